// The multiplayer pages of the menu: MULTIPLAYER (join, host, close the
// server, disconnect), GAME SETUP (the settings of a net game) and PLAYER
// SETUP (name, colour and a preview of the player sprite), with the editor
// of the player-name field. They change settings directly and otherwise act
// only through console lines.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/game/g_qgl.h"
#include "game/ui/menus/m_local.h"
#include "kv/console.h"
#include "kv/event.h"
#include "kv/imports.h"
#include "kv/qgl.h"
#include "kv/sprite_info.h"
#include "kv/values.h"

namespace {

constexpr int kPlayerSprite = 28;

// Packs an address into the argument of a menu item. The action casts it back without a check, so
// the pointed-to type must fit the action: a uint8_t for M_ToggleByte, a TextField for
// M_EditField.
intptr_t Setting(void* address) { return reinterpret_cast<intptr_t>(address); }

// Changes ASCII letters alone, whatever the locale: 'b' (98) becomes 98 - 97 + 65 = 66, 'B'. Other
// values come back as they are.
int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// There is no bound here: dest must hold the whole text and its terminator. The callers pass
// buffers one byte longer than a TextField, which leaves room to append the cursor as well.
void CopyUpper(char* dest, const char* text) {
  while (*text) *dest++ = static_cast<char>(Upper(static_cast<unsigned char>(*text++)));
  *dest = 0;
}

// Width of one character in the small font.
int SmallCharWidth(int c) {
  c = Upper(c);
  // A character without a glyph counts as 4 wide. The test also keeps the index below inside
  // hu_font.
  if (c < HU_FONTSTART || c > HU_FONTEND) return 4;
  return hu_font[c - HU_FONTSTART].width;
}

// ---- MULTIPLAYER: one of three item sets, chosen on entry.
MenuItem multiItemsLocal[] = {
    {MIT_BUTTON, "PLAYER SETUP", M_PlayerSetup, 0, nullptr},
    {MIT_BUTTON, "JOIN GAME", M_JoinGame, 0, nullptr},
    {MIT_BUTTON, "HOST GAME", M_HostGame, 0, nullptr},
};
// GAME SETUP shares M_HostGame with HOST GAME, because the page is the same; M_Proceed later tells
// a running net game from a new one.
MenuItem multiItemsServer[] = {
    {MIT_BUTTON, "PLAYER SETUP", M_PlayerSetup, 0, nullptr},
    {MIT_BUTTON, "GAME SETUP", M_HostGame, 0, nullptr},
    {MIT_BUTTON, "CLOSE SERVER", M_CloseServer, 0, nullptr},
};
// DISCONNECT can share M_JoinGame because that action disconnects when a net game is running.
MenuItem multiItemsClient[] = {
    {MIT_BUTTON, "PLAYER SETUP", M_PlayerSetup, 0, nullptr},
    {MIT_BUTTON, "DISCONNECT", M_JoinGame, 0, nullptr},
};

// ---- GAME SETUP: the rule switches, in the order the page shows them.
enum { NUM_RULE_SWITCHES = 8 };
// The index ties three places together: this table, the items in GAME_SETUP_RULES and the rows in
// M_DrawGameSetup. The entries lose their type here and are read and flipped as single bytes, so a
// wider setting must not be added.
void* const ruleSwitches[NUM_RULE_SWITCHES] = {
    &cfg.noMonsters,    &cfg.respawn,        &cfg.jumpAllow, &cfg.noCoopDamage,
    &cfg.noCoopWeapons, &cfg.noCoopAnything, &cfg.noNetBFG,  &cfg.noTeamDamage,
};
uint8_t RuleSwitch(int i) { return *static_cast<uint8_t*>(ruleSwitches[i]); }

// The eleven items both layouts end with: skill, mode, eight switches and PROCEED. Inserting or
// moving one shifts the row numbers M_DrawGameSetup computes.
#define GAME_SETUP_RULES                                                               \
  {MIT_CHOICE, "SKILL :", M_SetupSkill, 0, nullptr},                                   \
      {MIT_CHOICE, "MODE :", M_DeathmatchMode, 0, nullptr},                            \
      {MIT_BUTTON, "MONSTERS :", M_ToggleByte, Setting(ruleSwitches[0]), nullptr},     \
      {MIT_BUTTON, "RESPAWN MONSTERS :", M_ToggleByte, Setting(ruleSwitches[1]), nullptr}, \
      {MIT_BUTTON, "ALLOW JUMPING :", M_ToggleByte, Setting(ruleSwitches[2]), nullptr}, \
      {MIT_BUTTON, "NO COOP DAMAGE :", M_ToggleByte, Setting(ruleSwitches[3]), nullptr}, \
      {MIT_BUTTON, "NO COOP WEAPONS :", M_ToggleByte, Setting(ruleSwitches[4]), nullptr}, \
      {MIT_BUTTON, "NO COOP OBJECTS :", M_ToggleByte, Setting(ruleSwitches[5]), nullptr}, \
      {MIT_BUTTON, "NO BFG 9000 :", M_ToggleByte, Setting(ruleSwitches[6]), nullptr},  \
      {MIT_BUTTON, "NO TEAM DAMAGE :", M_ToggleByte, Setting(ruleSwitches[7]), nullptr}, \
      {MIT_BUTTON, "PROCEED...", M_Proceed, 0, nullptr}

MenuItem gameSetupItems[] = {
    {MIT_CHOICE, "EPISODE :", M_SetupEpisode, 0, nullptr},
    {MIT_CHOICE, "MISSION :", M_SetupMap, 0, nullptr},
    GAME_SETUP_RULES,
};
// Without an EPISODE line each later item sits one row higher than in gameSetupItems.
MenuItem gameSetupItemsBrevane[] = {
    {MIT_CHOICE, "LEVEL :", M_SetupMap, 0, nullptr},
    GAME_SETUP_RULES,
};
#undef GAME_SETUP_RULES
constexpr int kGameSetupItems = sizeof(gameSetupItems) / sizeof(gameSetupItems[0]);
constexpr int kGameSetupItemsBrevane = sizeof(gameSetupItemsBrevane) / sizeof(gameSetupItemsBrevane[0]);
// 2 + 11 and 1 + 11 items. The drawer addresses rows by fixed offsets, so a change in the number
// of items has to stop the build until the offsets are checked too.
static_assert(kGameSetupItems == 13 && kGameSetupItemsBrevane == 12, "GAME SETUP items");

// ---- PLAYER SETUP
MenuItem playerSetupItems[] = {
    {MIT_BUTTON, "", M_EditField, Setting(&playerNameField), nullptr},
    {MIT_INERT, nullptr, nullptr, 0, nullptr},
    {MIT_INERT, nullptr, nullptr, 0, nullptr},
    {MIT_CHOICE, "COLOR:", M_PlayerColor, 0, nullptr},
    {MIT_INERT, nullptr, nullptr, 0, nullptr},
    {MIT_BUTTON, "ACCEPT CHANGES", M_AcceptPlayerSetup, 0, nullptr},
};

// Steps a value by one within low..high: right (1) up, left (0) down.
template <typename T>
void Step(T* value, intptr_t right, int low, int high) {
  // The limit is tested before the write, so an unsigned value at 0 does not wrap round. A value
  // already past the limit is not pulled in at once: with high 9, a map of 32 stays 32 on a step
  // right and becomes 31 on a step left.
  if (right) {
    if (*value < high) *value = static_cast<T>(*value + 1);
  } else if (*value > low) {
    *value = static_cast<T>(*value - 1);
  }
}

// The key and the character Shift gives it in the name field.
const char shiftTable[][2] = {
    {'\'', '"'}, {',', '<'}, {'-', '_'}, {'.', '>'}, {'/', '?'}, {'0', ')'}, {'1', '!'}, {'2', '@'}, {'3', '#'},
    {'4', '$'},  {'5', '%'}, {'6', '^'}, {'7', '&'}, {'8', '*'}, {'9', '('}, {';', ':'}, {'=', '+'},
};

void M_EditDone() { S_PlaySoundLocal(SFX_MENU_CONFIRM, nullptr); }

}  // namespace

// Starts with the local set; M_Multiplayer replaces the items and both counts whenever the page is
// entered through it.
MenuPage multiplayerPage = {116, 70, M_DrawMultiplayer, 3, multiItemsLocal, 0, MENU_MAIN, hu_font_a, 8, 0, 3};
MenuPage gameSetupPage = {90,  54, M_DrawGameSetup, kGameSetupItems, gameSetupItems, 0, MENU_MULTIPLAYER,
                          hu_font_a, 8, 0, kGameSetupItems};
MenuPage playerSetupPage = {60, 52, M_DrawPlayerSetup, 6, playerSetupItems, 0, MENU_MULTIPLAYER, hu_font_b, 15, 0, 6};

// A draft of the name. M_PlayerSetup refills it on entry and M_AcceptPlayerSetup sends it to the
// console, so edits that are not accepted are dropped.
TextField playerNameField;
// The field being typed into, or null. M_EditField sets it, Enter and Escape clear it, and while
// it is set M_EditResponder takes the key presses.
TextField* activeField = nullptr;
// A draft like the name: copied from cfg.netColor on entry and written back on accept. 0 to 3 are
// fixed colours, 4 is automatic.
int playerSetupColor = 0;
int playerSetupFrame = 0;
int playerSetupTics = 0;

int M_ExecuteFormatted(int silent, const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  int length = vsnprintf(line, sizeof(line), format, ap);
  va_end(ap);
  // vsnprintf returns the length the full text needs, so 511 still fits with its terminator and
  // 512 does not. A cut line could be a different command, so it is logged and not run; a negative
  // length is a formatting error.
  if (length < 0 || length >= static_cast<int>(sizeof(line))) {
    Con_Log("M_ExecuteFormatted: line too long (more than %i characters); not run.\n",
            static_cast<int>(sizeof(line)) - 1);
    return 0;
  }
  return Con_ExecuteLine(line, silent);
}

// ---- MULTIPLAYER
void M_Multiplayer(intptr_t) {
  // The GAME SETUP layout is chosen here, one page early, because M_GameSetup opens the page
  // without choosing one.
  if (gameMode == GM_BREVANE) {
    gameSetupPage.items = gameSetupItemsBrevane;
    gameSetupPage.itemCount = gameSetupPage.numVisItems = kGameSetupItemsBrevane;
  } else {
    gameSetupPage.items = gameSetupItems;
    gameSetupPage.itemCount = gameSetupPage.numVisItems = kGameSetupItems;
  }
  MenuItem* items = multiItemsLocal;
  int count = 3;
  // Outside a net game the local set stays. Within one, the server can change the game or close
  // it, while a client can just leave, hence the shorter list.
  if (BW_GetValue(EV_NETGAME)) {
    if (BW_GetValue(EV_SERVER)) {
      items = multiItemsServer;
    } else {
      items = multiItemsClient;
      count = 2;
    }
  }
  multiplayerPage.items = items;
  multiplayerPage.itemCount = multiplayerPage.numVisItems = count;
  // The sets differ in length: a cursor left on item 2 of a three-item set would lie past the end
  // of the client's two.
  multiplayerPage.firstItem = 0;
  multiplayerPage.lastOn = 0;
  M_SetupNextMenu(&multiplayerPage);
}

void M_HostGame(intptr_t) { M_GameSetup(); }

// One action for two labels. In a net game it disconnects and closes the menu; otherwise it starts
// the client setup and leaves the menu as it is.
void M_JoinGame(intptr_t) {
  if (BW_GetValue(EV_NETGAME)) {
    Con_ExecuteLine("net disconnect", 0);
    M_CloseMenu();
  } else {
    Con_ExecuteLine("net setup client", 0);
  }
}

void M_CloseServer(intptr_t) {
  Con_ExecuteLine("net server close", 0);
  M_CloseMenu();
}

void M_DrawMultiplayer() { M_DrawTitle("MULTIPLAYER", multiplayerPage.y - 20); }

// ---- GAME SETUP
void M_GameSetup() {
  // Brings the stored episode and map down to what the current mode offers before the page shows
  // them: a map of 20, reachable with GM_BREVANE, becomes 9 in the episodic modes. GM_BREVANE
  // itself keeps its map, since it has up to 32.
  switch (gameMode) {
    case GM_BREVANE:
      cfg.netEpisode = 1;
      break;
    case GM_ALTIVOR:
    case GM_QUINTARY: {
      uint8_t episodes = gameMode == GM_ALTIVOR ? 4 : 3;
      if (cfg.netEpisode > episodes) cfg.netEpisode = episodes;
      if (cfg.netMap > 9) cfg.netMap = 9;
      break;
    }
    case GM_MONDREL:
      cfg.netEpisode = 1;
      if (cfg.netMap > 9) cfg.netMap = 9;
      break;
    default:
      break;
  }
  M_SetupNextMenu(&gameSetupPage);
}

void M_Proceed(intptr_t) {
  // A running game gets the chosen map as a command. For a new one the line carries no settings;
  // they stay in cfg.
  if (BW_GetValue(EV_NETGAME)) {
    M_ExecuteFormatted(0, "setmap %i %i", cfg.netEpisode, cfg.netMap);
    M_CloseMenu();
  } else {
    Con_ExecuteLine("net setup server", 0);
  }
}

void M_SetupEpisode(intptr_t right) {
  // One episode in this mode, so either direction resets it to 1.
  if (gameMode == GM_MONDREL) {
    cfg.netEpisode = 1;
    return;
  }
  Step(&cfg.netEpisode, right, 1, gameMode == GM_ALTIVOR ? 4 : 3);
}

void M_SetupMap(intptr_t right) { Step(&cfg.netMap, right, 1, gameMode == GM_BREVANE ? 32 : 9); }
// The ranges of skill and mode match the name tables in M_DrawGameSetup, so a longer range needs a
// longer table.
void M_SetupSkill(intptr_t right) { Step(&cfg.netSkill, right, 0, 4); }
void M_DeathmatchMode(intptr_t right) { Step(&cfg.deathmatch, right, 0, 2); }
void M_PlayerColor(intptr_t right) { Step(&playerSetupColor, right, 0, 4); }

// Flips the lowest bit: 0 becomes 1 and 1 becomes 0. The argument must be the address of a byte,
// not of an int.
void M_ToggleByte(intptr_t setting) { *reinterpret_cast<uint8_t*>(setting) ^= 1; }

void M_DrawGameSetup() {
  static const char* const skillNames[] = {"BABY", "EASY", "MEDIUM", "HARD", "NIGHTMARE"};
  static const char* const modeNames[] = {"COOPERATIVE", "DEATHMATCH 1", "DEATHMATCH 2"};
  static const char* const yesNo[] = {"NO", "YES"};
  MenuPage* page = &gameSetupPage;
  char text[16];
  M_DrawTitle("GAME SETUP", page->y - 20);
  // Row of the map line: 0 without an EPISODE line, otherwise 1. Skill is row k + 1, mode k + 2
  // and the switches follow from k + 3; with k = 1 the last switch is row 11, just above PROCEED
  // on 12.
  int k = gameMode == GM_BREVANE ? 0 : 1;
  if (k) {
    snprintf(text, sizeof(text), "%i", cfg.netEpisode);
    M_DrawItemValue(page, 0, text);
  }
  snprintf(text, sizeof(text), "%i", cfg.netMap);
  M_DrawItemValue(page, k, text);
  // A value outside the table shows as an empty text instead of indexing past the names.
  M_DrawItemValue(page, k + 1, cfg.netSkill <= 4 ? skillNames[cfg.netSkill] : "");
  M_DrawItemValue(page, k + 2, cfg.deathmatch >= 0 && cfg.deathmatch <= 2 ? modeNames[cfg.deathmatch] : "");
  // The setting is stored as "no monsters" but labelled MONSTERS, so its answer is reversed. That
  // is why the loop below starts at 1.
  M_DrawItemValue(page, k + 3, RuleSwitch(0) ? "NO" : "YES");
  for (int i = 1; i < NUM_RULE_SWITCHES; i++) M_DrawItemValue(page, k + 3 + i, yesNo[RuleSwitch(i) != 0]);
}

// ---- PLAYER SETUP
void M_PlayerSetup(intptr_t) {
  const char* name = "";
  Cvar* var = Con_FindVariable("n_plrname");
  // The variable holds the address of a string pointer. Its existence, its type and both pointers
  // are tested before the name is read; if one test fails the field starts empty.
  if (var && var->type == CVT_CHARPTR && var->ptr && *static_cast<char**>(var->ptr))
    name = *static_cast<char**>(var->ptr);
  // Cuts a long name to the field and ends it with a zero. Going through "%s" keeps a percent sign
  // in the name from acting as a format.
  snprintf(playerNameField.text, sizeof(playerNameField.text), "%s", name);
  playerNameField.firstVisible = 0;
  playerSetupColor = cfg.netColor;
  M_SetupNextMenu(&playerSetupPage);
}

void M_AcceptPlayerSetup(intptr_t) {
  // The longest line: the prefix and a name whose every character is escaped.
  char line[16 + 2 * TEXTFIELD_SIZE];
  cfg.netColor = static_cast<uint8_t>(playerSetupColor);
  // "n_plrname " takes 10 of the 16 extra bytes, which leaves 6 for the quotes and the terminator.
  strcpy(line, "n_plrname ");
  M_AppendQuoted(line, sizeof(line), playerNameField.text);
  Con_ExecuteLine(line, 0);
  // In a net game the new name and colour are also sent as commands; outside one, the variable and
  // cfg are enough.
  if (BW_GetValue(EV_NETGAME)) {
    strcpy(line, "setname ");
    M_AppendQuoted(line, sizeof(line), playerNameField.text);
    Con_ExecuteLine(line, 0);
    M_ExecuteFormatted(0, "setcolor %i", playerSetupColor);
  }
  M_SetupNextMenu(&multiplayerPage);
}

// The smallest power of two not below n: 41 gives 64, 64 stays 64, and 0 or less gives 1. Stopping
// at 1 << 30 keeps the shift from overflowing an int.
int M_CeilPow2(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

void M_DrawRedText(int x, int y, const char* text) { M_DrawText(x, y, text, hu_font_a, 1, 0, 0); }

void M_DrawPlayerSetup() {
  MenuPage* page = &playerSetupPage;
  M_DrawTitle("PLAYER SETUP", page->y - 20);
  int alpha[4] = {0, 0, 0, 0};
  // The preview and its label take over the alpha current at this point: 255 gives 1.0, 51 gives
  // 0.2.
  gqgl.QG_GetIntegerv(QGL_CURRENT_ALPHA, alpha);
  float opacity = alpha[0] / 255.0f;
  M_DrawEditField(page, 0, &playerNameField);

  // Automatic cycles through the four colours, five units of menuTime each: at 12 it shows colour
  // 2, at 20 it is back to 0. The bind value below holds the colour from bit 28 up, above the 24
  // bits of the lump index.
  int color = playerSetupColor == 4 ? (menuTime / 5) % 4 : playerSetupColor;
  SpriteFrameInfo info{};
  R_SpriteFrameInfo(kPlayerSprite, playerSetupFrame, &info);
  // The bind takes the sprite lump record, not the lump number (with that
  // it binds nothing and the preview is a white box).
  BW_SetValue(EV_BIND_SPRITE, (static_cast<intptr_t>(color) << 28) + (info.lumpIndex & 0xFFFFFF));
  // Subtracting the frame's own offsets keeps the figure standing on one spot while frames of
  // different size alternate.
  GL_DrawColorRect(162 - info.offX, page->y + 70 - info.offY, M_CeilPow2(info.width), M_CeilPow2(info.height), 1, 1,
                   1, opacity);
  if (playerSetupColor == 4) {
    // M_DrawRedText takes no alpha, so the opacity is set beforehand.
    gqgl.QG_Color4f(1, 1, 1, opacity);
    M_DrawRedText(184, page->y + 49, "AUTOMATIC");
  }
}

void M_PlayerSetupTicker() {
  if (currentMenu != &playerSetupPage) return;
  // A new frame on every 15th call while the page is current; the mask gives frames 0 to 7, and
  // the same one may come up twice running.
  if (++playerSetupTics > 14) {
    playerSetupTics = 0;
    playerSetupFrame = M_Random() & 7;
  }
}

// ---- The text field
void M_EditField(intptr_t option) {
  TextField* field = reinterpret_cast<TextField*>(option);
  activeField = field;
  // The whole buffer is kept so that Escape can restore it.
  memcpy(field->oldText, field->text, sizeof(field->oldText));
  M_EditFieldScroll(field);
}

int M_CharsThatFit(const char* text) {
  int count = 0, width = 0;
  for (; text[count]; count++) {
    width += SmallCharWidth(static_cast<unsigned char>(text[count]));
    // The character that crosses the limit is not counted, while an exact fit is. If three
    // characters fill the width exactly, the result is 3.
    if (width > TEXTFIELD_WIDTH) break;
  }
  return count;
}

void M_EditFieldScroll(TextField* field) {
  // One byte more than the field, for the appended cursor.
  char shown[TEXTFIELD_SIZE + 1];
  CopyUpper(shown, field->text);
  strcat(shown, "_");
  int length = static_cast<int>(strlen(shown));
  // Finds the first start from which everything to the end fits, so the end of the text stays in
  // view. With ten equal characters of which seven fit, that is 3. The cursor is counted even
  // while it blinks off, or the text would jump.
  int first = 0;
  while (first < length && M_CharsThatFit(shown + first) < length - first) first++;
  field->firstVisible = first;
}

int M_EditResponder(InputEvent* ev) {
  TextField* field = activeField;
  // 0 leaves the event to others. Once a field is active, key presses and repeats return 1 even
  // when they change nothing.
  if (!field || (ev->type != EV_KEY_DOWN && ev->type != EV_KEY_REPEAT)) return 0;
  int key = ev->data1;
  switch (key) {
    // The text was edited in place, so Enter has nothing to copy; it shows the field from its
    // start again.
    case MKEY_ENTER:
      field->firstVisible = 0;
      activeField = nullptr;
      M_EditDone();
      return 1;
    case MKEY_ESCAPE:
      field->firstVisible = 0;
      memcpy(field->text, field->oldText, sizeof(field->text));
      activeField = nullptr;
      return 1;
    case MKEY_BACKSPACE: {
      size_t length = strlen(field->text);
      if (length) field->text[length - 1] = 0;
      M_EditFieldScroll(field);
      return 1;
    }
    default:
      break;
  }
  int c = Upper(key);
  // The test uses the upper-case form, so 'a' passes as 'A', while '[', just after 'Z', is
  // swallowed.
  if (c < ' ' || c > 'Z') return 1;
  // Letters are stored as the key gives them, even though the field shows capitals. Shift affects
  // just the keys in shiftTable: '1' becomes '!', and a letter stays as it is.
  int typed = key;
  if (menuShiftDown) {
    for (const auto& entry : shiftTable)
      if (entry[0] == c) typed = static_cast<unsigned char>(entry[1]);
  }
  size_t length = strlen(field->text);
  if (length >= TEXTFIELD_MAXTYPED) return 1;
  field->text[length] = static_cast<char>(typed);
  field->text[length + 1] = 0;
  M_EditFieldScroll(field);
  return 1;
}

void M_DrawEditField(MenuPage* page, int index, TextField* field) {
  int y = page->y + index * page->lineHeight + 5;
  M_DrawSaveLoadBorder(page->x + 11, y);
  char shown[TEXTFIELD_SIZE + 1];
  CopyUpper(shown, field->text);
  // Bit 3 of menuTime makes the cursor visible for eight units and hidden for the next eight.
  if (field == activeField && (menuTime & 8)) strcat(shown, "_");
  int length = static_cast<int>(strlen(shown));
  // Brought into 0..length so that the start stays inside the copy even if the text became shorter
  // after the last scroll; at length, nothing is drawn.
  int first = field->firstVisible < 0 ? 0 : field->firstVisible > length ? length : field->firstVisible;
  char* from = shown + first;
  from[M_CharsThatFit(from)] = 0;
  M_DrawText(page->x + 5, y, from, hu_font_a, 1, 1, 1);
}
