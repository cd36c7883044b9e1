// The heads-up display: fonts and map names, messages into the log, chat,
// the level title and the weapon sprites handed to the engine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/ui/hud/hu_local.h"
#include "game/ui/menus/m_local.h"
#include "kv/defs.h"
#include "kv/event.h"
#include "kv/fixed.h"
#include "kv/imports.h"
#include "kv/values.h"

// Runs the HUD: it loads fonts and map names, moves the console player's messages into the log,
// takes chat input, draws the overlay and copies weapon sprites to the engine. HU_Init must come
// before HU_Start, which uses the font height and the name tables to set up the title and chat
// lines. After that the ticker feeds the log, the responder edits the chat line while chatOn is
// set, and the drawer shows both. Chat leaves as console command lines, not by a direct network
// call.
PatchInfo hu_font[HU_FONTSIZE];
PatchInfo hu_font_a[HU_FONTSIZE];
PatchInfo hu_font_b[HU_FONTSIZE];
const char* mapNamesEpisodic[45];
const char* mapNamesBrevane[32];
const char* mapNamesKessarin[32];
const char* mapNamesQex[32];
const char* const kessarinAuthor = "The Kessarin Team";
int32_t chatOn = 0;
int chatDestination = HU_CHAT_EVERYBODY;
int hudShiftDown = 0, hudAltDown = 0;
int messageForced = 0;

namespace {
enum { POW_INVULNERABILITY = 0, POW_INVISIBILITY = 2, POW_INFRARED = 5 };
constexpr int kHoldTics = 140;

Player* hudPlayer = nullptr;
HudInputLine chatLine;
HudTextLine titleLine;
// While set, unforced messages wait in the player's message field; holdTics counts down to its
// release.
int messageHold = 0;
int holdTics = 0;
int started = 0;

// Characters typed with shift held.
const unsigned char* ShiftTable() {
  // Built on the first call and indexed by key code, so callers must keep the key below 128. Keys
  // without a shifted form map to themselves.
  static unsigned char table[128];
  static bool made = false;
  if (made) return table;
  for (int i = 0; i < 128; i++) table[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; c++) table[c] = static_cast<unsigned char>(c - 'a' + 'A');
  const char digits[] = ")!@#$%^&*(";
  for (int d = 0; d < 10; d++) table['0' + d] = static_cast<unsigned char>(digits[d]);
  table['\''] = '"', table[','] = '<', table['-'] = '_', table['.'] = '>', table['/'] = '?';
  table[';'] = ':', table['='] = '+', table['\\'] = '!', table['^'] = '"', table['`'] = '\'';
  made = true;
  return table;
}

// The console line: the command and the text as one quoted argument.
std::string QuotedLine(const std::string& command, const char* text) {
  // Allows two bytes for each text character, in case it needs escaping, plus two quotes and the
  // terminating zero.
  std::vector<char> line(command.size() + 2 * strlen(text) + 3);
  memcpy(line.data(), command.c_str(), command.size() + 1);
  M_AppendQuoted(line.data(), line.size(), text);
  return line.data();
}

const char* TextOrNewLevel(int number) { return number < 0 ? "NEWLEVEL" : G_Text(number); }

int ConsolePlayer() {
  int console = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
  // An out-of-range number falls back to 0, so the result can index players directly.
  return console >= 0 && console < GAME_MAXPLAYERS ? console : 0;
}

bool InGame(int player) { return players[player].plr && players[player].plr->inGame; }

// The map's entry of a 32-map edition table, NULL outside it.
const char* MapEntry(const char* const* table, int map) { return map >= 1 && map <= 32 ? table[map - 1] : nullptr; }

const char* TitleOfMap() {
  // The engine's own map name comes before the tables, but the two missions tested at the end
  // replace it, even with NULL when the map is outside 1 to 32.
  const char* title = reinterpret_cast<const char*>(BW_GetValue(EV_MAP_NAME));
  if (!title) {
    if (gameMode == GM_MONDREL || gameMode == GM_QUINTARY || gameMode == GM_ALTIVOR) {
      // Nine maps per episode: episode 2, map 3 reads index 11.
      if (gameEpisode >= 1 && gameEpisode <= 5 && gameMap >= 1 && gameMap <= 9)
        title = mapNamesEpisodic[(gameEpisode - 1) * 9 + gameMap - 1];
    } else {
      title = MapEntry(mapNamesBrevane, gameMap);
    }
  }
  if (gameMission == MI_KESSARIN) title = MapEntry(mapNamesKessarin, gameMap);
  else if (gameMission == MI_QEX) title = MapEntry(mapNamesQex, gameMap);
  return title;
}

void LoadFont(PatchInfo* font, const char* format) {
  char name[16];
  for (int c = HU_FONTSTART; c <= HU_FONTEND; c++) {
    snprintf(name, sizeof(name), format, c);
    HU_LoadPatchInfo(&font[c - HU_FONTSTART], name);
  }
}
}  // namespace

void HU_Init() {
  // A macro the configuration already set keeps its text.
  char name[16];
  for (int i = 0; i < 10; i++) {
    // The text for macro 0 comes last in the table: macros 1 to 9 use 204 to 212 and macro 0 uses
    // 213.
    const char* text = G_Text(i == 0 ? 213 : 203 + i);
    snprintf(name, sizeof(name), "chat-macro%d", i);
    if (!chatMacros[i] && text) Con_SetString(name, text);
  }
  // Texts 72 to 107 cover four episodes; the nine slots of the fifth get "NEWLEVEL".
  for (int i = 0; i < 45; i++) mapNamesEpisodic[i] = TextOrNewLevel(i < 36 ? 72 + i : -1);
  for (int i = 0; i < 32; i++) {
    mapNamesBrevane[i] = G_Text(108 + i);
    mapNamesKessarin[i] = G_Text(140 + i);
    mapNamesQex[i] = G_Text(172 + i);
  }

  LoadFont(hu_font, "STCFN%.3d");
  LoadFont(hu_font_a, "FONTA%.3d");
  LoadFont(hu_font_b, "FONTB%.3d");
  // Gaps in font B borrow its first glyph, so its characters all draw something as long as that
  // glyph itself was found.
  for (int i = 1; i < HU_FONTSIZE; i++)
    if (hu_font_b[i].lump == -1) hu_font_b[i] = hu_font_b[0];
}

void HU_Start() {
  if (started) started = 0;
  hudPlayer = &players[ConsolePlayer()];
  messageHold = 0;
  messageForced = 0;
  chatOn = 0;

  // The height is taken from the small font although the line is drawn in font A.
  HU_LineInit(&titleLine, 0, 167 - hu_font[0].height, hu_font_a, HU_FONTSTART);
  if (const char* title = TitleOfMap())
    for (; *title; title++) HU_LineAddChar(&titleLine, *title);

  // The line keeps a pointer to chatOn, so clearing that flag is enough to hide it.
  HU_InputInit(&chatLine, 0, hu_font[0].height + 1, hu_font_a, HU_FONTSTART, &chatOn);
  started = 1;
}

// The log ages before a new message is added, so a fresh message keeps its full time until the
// next tic.
void HU_Ticker() {
  HU_LogTicker();
  // Counted down before the hold is tested, so a waiting message can appear on the very tic the
  // hold ends.
  if (holdTics > 0 && --holdTics == 0) messageHold = 0;
  // A message blocked here or by the hold is not cleared; it stays pending until it can be shown
  // or the field is overwritten.
  if (!(msgShow || messageForced) || !hudPlayer || !hudPlayer->message) return;
  if (messageHold && !messageForced) return;
  HU_LogAdd(hudPlayer->message);
  // Cleared so that the same message is logged only once.
  hudPlayer->message = nullptr;
  holdTics = kHoldTics;
  // Only a forced message holds back the ones after it, and a further forced message still breaks
  // through.
  messageHold = messageForced;
  messageForced = 0;
}

void HU_Drawer() {
  HU_LogDraw();
  if (started && chatOn) HU_InputDraw(&chatLine);

  if (hudFragsAll) {
    int console = ConsolePlayer();
    char text[16];
    for (int i = 0; i < GAME_MAXPLAYERS; i++) {
      // A table of frags: player i has the row at 8 + 10 * i, and the count against player j
      // stands at x = 20 + 18 * j. The console player's row is marked with "=".
      int y = 8 + 10 * i;
      snprintf(text, sizeof(text), "%i%s", i, i == console ? "=" : ":");
      M_DrawSmallText(0, y, text);
      for (int j = 0; j < GAME_MAXPLAYERS; j++) {
        snprintf(text, sizeof(text), "%i", players[i].frags[j]);
        M_DrawSmallText(20 + 18 * j, y, text);
      }
    }
  }

  if (started && automapActive) {
    // The title sinks as the status bar shrinks: size 20 adds 0 and size 10 adds 16.
    titleLine.y = 167 - hu_font[0].height + (20 - G_StatusBarSize()) * 32 / 20;
    HU_LineDraw(&titleLine, 0);
  }
}

int HU_Responder(InputEvent* ev) {
  if (ev->type != EV_KEY_DOWN && ev->type != EV_KEY_UP && ev->type != EV_KEY_REPEAT) return 0;
  bool down = ev->type == EV_KEY_DOWN || ev->type == EV_KEY_REPEAT;
  int key = ev->data1;
  // Shift and Alt are tracked even with chat closed and are never eaten, so their state is right
  // when chat opens and other handlers still see them.
  if (key == KEYCODE_SHIFT) {
    hudShiftDown = down;
    return 0;
  }
  if (key == KEYCODE_ALT) {
    hudAltDown = down;
    return 0;
  }
  if (!down || !chatOn) return 0;
  if (hudAltDown) {
    if (key < '0' || key > '9') return 0;
    chatOn = 0;
    // An unset macro arrives as NULL: nothing is sent, but the sound plays and chat closes.
    HU_SendChat(chatMacros[key - '0']);
    return 1;
  }
  if (key < 0 || key > 255) return 0;
  unsigned char c = static_cast<unsigned char>(key);
  // Letters go through the table even without shift, since HU_InputKey refuses lower case.
  if (c < 128 && (hudShiftDown || (c >= 'a' && c <= 'z'))) c = ShiftTable()[c];
  int eaten = HU_InputKey(&chatLine, c);
  if (c == KEYCODE_ENTER) {
    chatOn = 0;
    if (chatLine.line.length) HU_SendChat(chatLine.line.text);
  } else if (c == KEYCODE_ESCAPE) {
    // Escape sends nothing and leaves the text in the line; CCmdBeginChat clears it when chat next
    // opens.
    chatOn = 0;
  }
  return eaten;
}

// Sends one "chat" line for everybody, or one "chatNum" line for each player in the game whose
// colour matches the destination. Quoting keeps text with spaces as a single argument.
void HU_SendChat(const char* text) {
  if (text) {
    if (chatDestination == HU_CHAT_EVERYBODY) {
      Con_ExecuteLine(QuotedLine("chat ", text).c_str(), 0);
    } else {
      for (int i = 0; i < GAME_MAXPLAYERS; i++)
        if (InGame(i) && cfg.playerColor[i] == chatDestination)
          Con_ExecuteLine(QuotedLine("chatNum " + std::to_string(i) + " ", text).c_str(), 0);
    }
  }
  S_PlaySoundLocal(gameMode == GM_BREVANE ? 108 : 87, nullptr);
}

int CCmdBeginChat(int argc, char** argv) {
  if (!BW_GetValue(EV_NETGAME) || chatOn) return 0;
  int destination = HU_CHAT_EVERYBODY;
  if (argc >= 2) {
    char* end;
    long number = strtol(argv[1], &end, 10);
    // The whole argument must be a number from 0 to 3; "2x" fails on the leftover character.
    if (end == argv[1] || *end || number < 0 || number > 3) return 0;
    destination = static_cast<int>(number);
  }
  chatDestination = destination;
  chatOn = 1;
  HU_InputReset(&chatLine);
  return 1;
}

int CCmdMsgRefresh(int argc, char** argv) {
  if (chatOn) return 0;
  // Restarts the hold countdown only; the tics of the entries in the log are not touched.
  holdTics = kHoldTics;
  return 1;
}

// ---- Weapon sprites

void HU_UpdateWeaponSprites() {
  // Twice the eye height's distance from 41, in 16.16 fixed point; the shift by 12 leaves
  // sixteenths of a unit. An eye height of 42 gives 2 units, passed on as 32.
  fixed_t offset = (G_EyeHeight() - 41 * FRACUNIT) * 2;
  if (BW_GetValue(EV_VIEWWINDOW_HEIGHT) < 200) offset += (1 - G_StatusBarSize() * 32 / 40) * FRACUNIT;
  BW_SetValue(EV_PSPRITE_OFFSET_Y, offset >> 12);
  // Clients still get the offset above, but do not copy sprites from the game's player data.
  if (BW_GetValue(EV_CLIENT)) return;
  for (int i = 0; i < GAME_MAXPLAYERS; i++)
    if (InGame(i)) HU_CopyPlayerSprites(i);
}

void HU_CopyPlayerSprites(int player) {
  if (player < 0 || player >= GAME_MAXPLAYERS || !players[player].plr) return;
  Player& p = players[player];
  // Steady above 128 tics, then blinking as a warning: on while bit 8 is set, so on for 8 to 15
  // and off for 0 to 7.
  auto glowing = [](int tics) { return tics > 128 || (tics & 8); };
  for (int k = 0; k < 2; k++) {
    const PlayerSprite& from = p.psprites[k];
    EnginePlayerSprite& to = p.plr->psprites[k];
    // Copied even when null, so the engine learns that the sprite is gone; its other fields then
    // keep their old values.
    to.state = from.state;
    if (!from.state) continue;
    to.tics = from.tics;
    to.light = 1.0f;
    to.alpha = 1.0f;
    // An invisible player's sprite skips sector light and stays at full light, as do frames with
    // bit 0x8000 set.
    if (glowing(p.powers[POW_INVISIBILITY])) {
      to.alpha = 0.25f;
    } else if (!(from.state->frame & 0x8000) && p.plr->mo) {
      to.light = P_MobjSectorLight(p.plr->mo) / 255.0f;
    }
    if (glowing(p.powers[POW_INFRARED]) || p.powers[POW_INVULNERABILITY] > 30) to.light = 1.0f;
    // Added after the overrides, so full light ends at 1.1, while sector light 51 gives 0.2 + 0.1
    // = 0.3.
    to.light += 0.1f;
    to.x = from.sx / 65536.0f - povLook * 1300;
    to.y = from.sy / 65536.0f;
  }
}
