/*
 * Drives the multiplayer pages, the name editor and the player preview, with replacements standing
 * in for the console commands, the sound and the sprite lookup. An action that a test runs through
 * Pick or Key passes the menu code and ends in a console line, a changed setting or a recorded
 * drawing call, and the test compares that. The captures, the configuration and the edit field are
 * globals, so SetUp must clear the captures and restart the console before a page is opened.
 * M_Multiplayer builds the item lists from the net state and the edition, which is why tests set
 * those first and look items up by label afterwards.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/rules/tests/game_fixture.h"
#include "game/ui/tests/menu_fixture.h"
#include "kv/event.h"
#include "kv/qgl.h"
#include "kv/sprite_info.h"
#include "kv/values.h"

// The engine's console (engine/core/console), started afresh by the fixture.
void Con_Init();
void Con_Shutdown();

namespace {

std::vector<std::string> lines;  // the console lines the net and game commands received
// Filled by PlaySound in the order of the calls. It is separate from fake.calls, where the fixture
// logs what its own replacements receive.
std::vector<int> sounds;
char* playerName = nullptr;  // storage of the n_plrname variable
// The arguments of the last SpriteFrame call; -1 means that no lookup has happened yet.
int spriteAsked = -1, frameAsked = -1;

// Puts each argument in brackets, so that the way the console split the line stays visible: "net
// setup client" is stored as "net [setup] [client]", while a quoted name with a blank stays within
// one pair.
int CaptureCommand(int argc, char** argv) {
  std::string line = argv[0];
  for (int i = 1; i < argc; i++) line += std::string(" [") + argv[i] + "]";
  lines.push_back(line);
  return 1;
}
void PlaySound(int sound, MobjBase*) { sounds.push_back(sound); }
// Clears the whole record before filling it, so a field not set here reads as zero and not as
// whatever the caller had on its stack.
void SpriteFrame(int sprite, int frame, SpriteFrameInfo* info) {
  spriteAsked = sprite, frameAsked = frame;
  *info = SpriteFrameInfo{};
  info->lumpIndex = 0x7000123;  // the sprite record the bind takes; bits above 24 must not reach the value
  info->lump = 0x12345;         // the lump number, which the bind does not take
  info->offX = 20, info->offY = 50;
  info->width = 33, info->height = 56;
}

// Each test starts with a bare console, the GM_QUINTARY edition, an open menu and no active edit
// field. Tests that need the player name must also call UseNameVariable.
class Multi : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // The console without the engine's network commands and variables, so
    // that the captures below receive what the pages execute.
    Con_Shutdown();
    // The console has to be shut down and started again before the captures are registered;
    // otherwise the names "net" and "setname" would already belong to the engine's commands.
    Con_Init();
    lines.clear();
    sounds.clear();
    // Static, so the table still exists when a test body executes the commands after SetUp has
    // returned. The row of null pointers ends it.
    static const Ccmd commands[] = {{"net", CaptureCommand, ""},
                                    {"setmap", CaptureCommand, ""},
                                    {"setname", CaptureCommand, ""},
                                    {"setcolor", CaptureCommand, ""},
                                    {nullptr, nullptr, nullptr}};
    Con_RegisterCommands(commands);
    SetExport(export_ordinal::S_PlaySoundLocal, reinterpret_cast<void*>(&PlaySound));
    SetExport(export_ordinal::R_SpriteFrameInfo, reinterpret_cast<void*>(&SpriteFrame));
    gameMode = GM_QUINTARY;
    menuActive = 1;
    activeField = nullptr;
    cfg.menuEffects = 1;  // texts drawn whole
    for (PatchInfo& glyph : hu_font) glyph.width = 10;  // the field measures in the small font
  }
  void TearDown() override {
    // A field left active would take the keys of the next test, so it is released here as well as
    // in SetUp.
    activeField = nullptr;
    MenuTest::TearDown();  // frees the name the console stored
  }
  // Not part of SetUp, because one test needs a console that does not know n_plrname. The console
  // writes the value through the address of playerName.
  static void UseNameVariable() {
    static const Cvar var = {"n_plrname", 0, CVT_CHARPTR, &playerName, 0, 0, ""};
    Con_RegisterVariable(&var);
  }
  // Calls the editor directly, past M_Responder. The result is 1 when the editor ate the key and 0
  // when the menu should go on with it.
  static int EditKey(int key, int type = EV_KEY_DOWN) {
    InputEvent ev{type, key, 0, 0, 0, 0, 0};
    return M_EditResponder(&ev);
  }
  // The texts drawn in font A, by their y; characters without a glyph
  // (blanks) leave no trace.
  static std::map<int, std::string> FontARows() {
    std::map<int, std::string> rows;
    for (const std::string& call : Calls("GL_DrawPatchCurrentColor FONTA")) {
      int code = 0, x = 0, y = 0;
      // The glyph number has leading zeros but %d reads it as decimal: FONTA078 gives 78, the
      // letter N. The x is parsed only to reach y, so a row's letters stand in the order in which
      // they were drawn.
      sscanf(call.c_str(), "GL_DrawPatchCurrentColor FONTA%d %d %d", &code, &x, &y);
      rows[y] += static_cast<char>(code);
    }
    return rows;
  }
  // The cast keeps characters above 127 from becoming negative key numbers.
  static void Type(const char* text) {
    for (; *text; text++) EditKey(static_cast<unsigned char>(*text));
  }
  // Returns the first item whose label matches exactly, or null. Items without a text are skipped
  // before strcmp can see them.
  static const MenuItem* Item(const MenuPage& page, const char* text) {
    for (int i = 0; i < page.itemCount; i++)
      if (page.items[i].text && !strcmp(page.items[i].text, text)) return &page.items[i];
    return nullptr;
  }
  // Without an argument the action gets the item's own option, as for a button. Value items are
  // given 0 for a step left and 1 for a step right. A missing label fails the test but ends only
  // this helper, so the caller goes on.
  static void Pick(const MenuPage& page, const char* text, intptr_t argument = -1) {
    const MenuItem* item = Item(page, text);
    ASSERT_NE(item, nullptr) << text;
    item->action(argument < 0 ? item->option : argument);
  }
  static std::vector<std::string> Texts(const MenuPage& page) {
    std::vector<std::string> texts;
    for (int i = 0; i < page.itemCount; i++) texts.push_back(page.items[i].text ? page.items[i].text : "-");
    return texts;
  }
};

TEST_F(Multi, MultiplayerPageItemsFollowTheNetStateAndTheEdition) {
  struct Case {
    int netGame, server, mode;
    std::vector<std::string> items;
    int setupItems;
    const char* firstSetupItem;
  } cases[] = {
      {0, 0, GM_QUINTARY, {"PLAYER SETUP", "JOIN GAME", "HOST GAME"}, 13, "EPISODE :"},
      {0, 1, GM_ALTIVOR, {"PLAYER SETUP", "JOIN GAME", "HOST GAME"}, 13, "EPISODE :"},  // a local game's server
      {1, 1, GM_MONDREL, {"PLAYER SETUP", "GAME SETUP", "CLOSE SERVER"}, 13, "EPISODE :"},
      {1, 0, GM_BREVANE, {"PLAYER SETUP", "DISCONNECT"}, 12, "LEVEL :"},
  };
  for (const Case& c : cases) {
    fake.values[EV_NETGAME] = c.netGame;
    fake.values[EV_SERVER] = c.server;
    gameMode = c.mode;
    // The remembered position must not be used, since the list is rebuilt: a client's page has two
    // items, and index 2 would lie behind its end.
    multiplayerPage.lastOn = 2;
    M_Multiplayer(0);
    EXPECT_EQ(currentMenu, &multiplayerPage);
    EXPECT_EQ(itemOn, 0);
    EXPECT_EQ(Texts(multiplayerPage), c.items);
    EXPECT_EQ(multiplayerPage.numVisItems, multiplayerPage.itemCount);
    // GM_BREVANE has no episode row, so its list has 12 items and begins with the level. The other
    // editions listed here have 13.
    EXPECT_EQ(gameSetupPage.itemCount, c.setupItems);
    EXPECT_EQ(gameSetupPage.numVisItems, c.setupItems);
    EXPECT_STREQ(gameSetupPage.items[0].text, c.firstSetupItem);
    EXPECT_STREQ(gameSetupPage.items[c.setupItems - 1].text, "PROCEED...");
  }
  EXPECT_EQ(multiplayerPage.prevPage, MENU_MAIN);
  EXPECT_EQ(gameSetupPage.prevPage, MENU_MULTIPLAYER);
  EXPECT_EQ(playerSetupPage.prevPage, MENU_MULTIPLAYER);
  // Backspace goes back through the page table.
  menuActive = 1;
  M_SetupNextMenu(&playerSetupPage);
  EXPECT_EQ(Key(MKEY_BACKSPACE), 1);
  EXPECT_EQ(currentMenu, &multiplayerPage);
}

TEST_F(Multi, PageActionsExecuteTheirLines) {
  struct Case {
    int netGame, server;
    const char* item;
    std::vector<std::string> lines;
    // Leaving or closing a net game shuts the menu, while opening the client setup keeps it up.
    int menuStays;
  } cases[] = {
      {0, 0, "JOIN GAME", {"net [setup] [client]"}, 1},
      {1, 0, "DISCONNECT", {"net [disconnect]"}, 0},
      {1, 1, "CLOSE SERVER", {"net [server] [close]"}, 0},
  };
  for (const Case& c : cases) {
    fake.values[EV_NETGAME] = c.netGame;
    fake.values[EV_SERVER] = c.server;
    lines.clear();
    menuActive = 1;
    M_Multiplayer(0);
    Pick(multiplayerPage, c.item);
    EXPECT_EQ(lines, c.lines) << c.item;
    EXPECT_EQ(menuActive, c.menuStays) << c.item;
  }

  // PROCEED: outside a net game the server setup, else the map change.
  cfg.netEpisode = 2, cfg.netMap = 7;
  for (int netGame : {0, 1}) {
    fake.values[EV_NETGAME] = netGame;
    lines.clear();
    menuActive = 1;
    M_Multiplayer(0);
    M_HostGame(0);
    EXPECT_EQ(currentMenu, &gameSetupPage);
    Pick(gameSetupPage, "PROCEED...");
    // Episode 2 and map 7 exist in GM_QUINTARY, so M_HostGame leaves them alone and they reach the
    // setmap line unchanged.
    EXPECT_EQ(lines, std::vector<std::string>{netGame ? "setmap [2] [7]" : "net [setup] [server]"});
    // The map change closes the menu; the server setup leaves it open.
    EXPECT_EQ(menuActive, !netGame);
  }
}

TEST_F(Multi, GameSetupBringsEpisodeAndMapIntoTheEdition) {
  struct Case {
    // Values beyond the edition are pulled down to its last episode or map: 6 and 12 become 4 and
    // 9 in GM_ALTIVOR. GM_BREVANE forces episode 1 but keeps map 30, and GM_UNDETERMINED changes
    // nothing.
    int mode, episode, map, wantEpisode, wantMap;
  } cases[] = {
      {GM_BREVANE, 3, 30, 1, 30},  {GM_ALTIVOR, 6, 12, 4, 9}, {GM_ALTIVOR, 4, 9, 4, 9},
      {GM_QUINTARY, 4, 10, 3, 9}, {GM_MONDREL, 3, 31, 1, 9}, {GM_UNDETERMINED, 6, 31, 6, 31},
  };
  for (const Case& c : cases) {
    gameMode = c.mode;
    cfg.netEpisode = static_cast<uint8_t>(c.episode), cfg.netMap = static_cast<uint8_t>(c.map);
    M_HostGame(0);
    EXPECT_EQ(currentMenu, &gameSetupPage);
    EXPECT_EQ(cfg.netEpisode, c.wantEpisode) << c.mode;
    EXPECT_EQ(cfg.netMap, c.wantMap) << c.mode;
  }
}

TEST_F(Multi, ValueStepsStopAtTheirLimits) {
  struct Case {
    int mode;
    const char* item;
    // A right value of 1 steps up and 0 steps down. A step at a limit leaves the value as it is
    // and does not wrap.
    int start, right;
    int want;
  } cases[] = {
      {GM_ALTIVOR, "EPISODE :", 3, 1, 4},   {GM_ALTIVOR, "EPISODE :", 4, 1, 4},
      {GM_QUINTARY, "EPISODE :", 3, 1, 3},  {GM_QUINTARY, "EPISODE :", 1, 0, 1},
      {GM_QUINTARY, "EPISODE :", 2, 0, 1},  {GM_MONDREL, "EPISODE :", 1, 1, 1},
      {GM_QUINTARY, "MISSION :", 9, 1, 9},  {GM_QUINTARY, "MISSION :", 1, 0, 1},
      {GM_BREVANE, "LEVEL :", 9, 1, 10},    {GM_BREVANE, "LEVEL :", 32, 1, 32},
      {GM_QUINTARY, "SKILL :", 4, 1, 4},    {GM_QUINTARY, "SKILL :", 0, 0, 0},
      {GM_QUINTARY, "SKILL :", 2, 1, 3},    {GM_QUINTARY, "MODE :", 2, 1, 2},
      {GM_QUINTARY, "MODE :", 1, 0, 0},     {GM_QUINTARY, "MODE :", 0, 0, 0},
  };
  for (const Case& c : cases) {
    gameMode = c.mode;
    // Rebuilds the page for the edition first, because "LEVEL :" and "MISSION :" are labels of
    // different editions for the same setting, cfg.netMap.
    M_Multiplayer(0);
    std::string item = c.item;
    // The game mode is an int and the other settings are single bytes, so each needs a pointer of
    // its own width; a wider write through the byte pointer's address would spill into the
    // neighbouring settings.
    int* wide = item == "MODE :" ? &cfg.deathmatch : nullptr;
    uint8_t* byte = item == "EPISODE :" ? &cfg.netEpisode : item == "SKILL :" ? &cfg.netSkill : &cfg.netMap;
    if (wide) *wide = c.start;
    else *byte = static_cast<uint8_t>(c.start);
    Pick(gameSetupPage, c.item, c.right);
    EXPECT_EQ(wide ? *wide : *byte, c.want) << c.item << " from " << c.start << (c.right ? " right" : " left");
  }

  // The colour choice: 0..3 and 4 (automatic).
  playerSetupColor = 3;
  Pick(playerSetupPage, "COLOR:", 1);
  EXPECT_EQ(playerSetupColor, 4);
  Pick(playerSetupPage, "COLOR:", 1);
  EXPECT_EQ(playerSetupColor, 4);
  playerSetupColor = 0;
  Pick(playerSetupPage, "COLOR:", 0);
  EXPECT_EQ(playerSetupColor, 0);
}

TEST_F(Multi, GameSetupShowsTheValuesBesideTheirItems) {
  struct Case {
    int mode;
    // Rows are 8 apart from y 54. Without the episode row everything moves up by one, so the skill
    // stands at 70 in GM_QUINTARY and at 62 in GM_BREVANE.
    std::map<int, std::string> rows;  // y: page y + item x 8
  } cases[] = {
      {GM_QUINTARY,
       {{54, "2"}, {62, "7"}, {70, "NIGHTMARE"}, {78, "DEATHMATCH1"}, {86, "YES"}, {94, "YES"}, {102, "NO"},
        {110, "NO"}, {118, "NO"}, {126, "NO"}, {134, "NO"}, {142, "YES"}}},
      {GM_BREVANE,
       {{54, "7"}, {62, "NIGHTMARE"}, {70, "DEATHMATCH1"}, {78, "YES"}, {86, "YES"}, {94, "NO"}, {102, "NO"},
        {110, "NO"}, {118, "NO"}, {126, "NO"}, {134, "YES"}}},
  };
  for (const Case& c : cases) {
    gameMode = c.mode;
    cfg.netEpisode = 2, cfg.netMap = 7, cfg.netSkill = 4, cfg.deathmatch = 1;
    cfg.noMonsters = 0, cfg.respawn = 1, cfg.jumpAllow = 0, cfg.noCoopDamage = 0, cfg.noCoopWeapons = 0;
    cfg.noCoopAnything = 0, cfg.noNetBFG = 0, cfg.noTeamDamage = 1;
    M_Multiplayer(0);
    fake.calls.clear();
    M_DrawGameSetup();
    EXPECT_EQ(FontARows(), c.rows) << c.mode;
    // Each value stands 4 pixels after its label: "SKILL :" is 6 glyphs (a narrow I) and one blank.
    int skillRow = c.mode == GM_BREVANE ? 62 : 70;
    // The first N drawn is that of NIGHTMARE, as the values above it are digits. The x starts at
    // the page's 90, adds the label's glyphs, then 4 for the blank and 4 for the gap.
    EXPECT_EQ(Calls("GL_DrawPatchCurrentColor FONTA078")[0], "GL_DrawPatchCurrentColor FONTA078 " +
                                                                std::to_string(90 + 6 * kFontAWidth - kNarrowI + 4 + 4) + " " +
                                                                std::to_string(skillRow));
  }
  cfg.noMonsters = 1;
  fake.calls.clear();
  M_DrawGameSetup();
  // Row 78 is the monsters row because the last case left the edition at GM_BREVANE; in
  // GM_QUINTARY it would be the game mode.
  EXPECT_EQ(FontARows()[78], "NO");  // the monsters switch reads the other way
}

TEST_F(Multi, RuleSwitchesFlipTheLowBitOfTheirOwnSetting) {
  M_Multiplayer(0);
  struct Case {
    const char* item;
    int32_t* setting;
  } cases[] = {
      {"MONSTERS :", &cfg.noMonsters},          {"RESPAWN MONSTERS :", &cfg.respawn},
      {"ALLOW JUMPING :", &cfg.jumpAllow},      {"NO COOP DAMAGE :", &cfg.noCoopDamage},
      {"NO COOP WEAPONS :", &cfg.noCoopWeapons}, {"NO COOP OBJECTS :", &cfg.noCoopAnything},
      {"NO BFG 9000 :", &cfg.noNetBFG},         {"NO TEAM DAMAGE :", &cfg.noTeamDamage},
  };
  for (const Case& c : cases) {
    for (const Case& other : cases) *other.setting = 0;
    *c.setting = 2;
    // Starting from 2 tells a flip of the low bit from a plain negation: the setting goes 2, 3, 2,
    // where a negation would give 0 and lose the upper bit.
    Pick(gameSetupPage, c.item);
    EXPECT_EQ(*c.setting, 3) << c.item;
    Pick(gameSetupPage, c.item);
    EXPECT_EQ(*c.setting, 2) << c.item;
    for (const Case& other : cases) {
      // All other settings were zeroed before the switch was used, so an action wired to the wrong
      // field shows up here by name.
      if (other.setting != c.setting) {
        EXPECT_EQ(*other.setting, 0) << c.item << " changed " << other.item;
      }
    }
  }
}

TEST_F(Multi, PlayerSetupLoadsAndAcceptWritesBack) {
  UseNameVariable();
  // Naming a variable with a value sets it. The quotes keep "Old Name" together as one argument.
  Con_ExecuteLine("n_plrname \"Old Name\"", 0);
  cfg.netColor = 2;
  M_PlayerSetup(0);
  EXPECT_EQ(currentMenu, &playerSetupPage);
  EXPECT_STREQ(playerNameField.text, "Old Name");
  EXPECT_EQ(playerSetupColor, 2);

  // Leaving without ACCEPT CHANGES keeps the old name and colour.
  M_EditField(playerSetupPage.items[0].option);
  Type("x");
  playerSetupColor = 4;
  // Opening the page again loads the name from the variable and the colour from cfg.netColor,
  // which throws away the unaccepted edit.
  M_PlayerSetup(0);
  EXPECT_STREQ(playerNameField.text, "Old Name");
  EXPECT_EQ(playerSetupColor, 2);

  // Accepted outside a net game: the name and the colour, no net lines.
  strcpy(playerNameField.text, "Say \"hi\"; setcolor 9");
  playerSetupColor = 4;
  Pick(playerSetupPage, "ACCEPT CHANGES");
  // The quotes and the semicolon must come through as text. Were they not escaped, the name would
  // end early and the rest could run as a setcolor command, which the empty list of lines rules
  // out.
  EXPECT_STREQ(playerName, "Say \"hi\"; setcolor 9");
  EXPECT_EQ(cfg.netColor, 4);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(currentMenu, &multiplayerPage);

  // In a net game the server hears of both.
  fake.values[EV_NETGAME] = 1;
  strcpy(playerNameField.text, "Bo");
  playerSetupColor = 1;
  Pick(playerSetupPage, "ACCEPT CHANGES");
  EXPECT_STREQ(playerName, "Bo");
  EXPECT_EQ(lines, (std::vector<std::string>{"setname [Bo]", "setcolor [1]"}));
  EXPECT_EQ(cfg.netColor, 1);
}

TEST_F(Multi, PlayerSetupWithoutTheNameVariableStartsEmpty) {
  // The field is a global that keeps its text between openings, so M_PlayerSetup has to clear it
  // itself when the console has no name to give.
  strcpy(playerNameField.text, "stale");
  M_PlayerSetup(0);
  EXPECT_STREQ(playerNameField.text, "");
  EXPECT_EQ(currentMenu, &playerSetupPage);
  Pick(playerSetupPage, "ACCEPT CHANGES");  // the console reports the unknown name
  EXPECT_EQ(currentMenu, &multiplayerPage);
}

TEST_F(Multi, LongestNamesStayWithinTheField) {
  UseNameVariable();
  Con_SetString("n_plrname", std::string(300, 'n').c_str());
  M_PlayerSetup(0);
  // Loading cuts the 300 characters to 255, one more than the 254 that can be typed.
  EXPECT_EQ(std::string(playerNameField.text), std::string(255, 'n'));

  // A typed name of quotes doubles in the line; the console refuses a
  // command that long and keeps the old name.
  memset(playerNameField.text, '"', 254);
  // memset writes no terminator, so it is set by hand. The 254 quotes take 508 characters once
  // doubled.
  playerNameField.text[254] = 0;
  Pick(playerSetupPage, "ACCEPT CHANGES");
  EXPECT_EQ(std::string(playerName), std::string(300, 'n'));
}

TEST_F(Multi, OverlongFormattedLineIsNotRun) {
  // The text would be 512 characters long: 11 for "setcolor 1 " and 501 more. It is dropped whole,
  // not cut, since a shortened command could mean something else.
  EXPECT_EQ(M_ExecuteFormatted(0, "setcolor %i %s", 1, std::string(501, 'x').c_str()), 0);
  EXPECT_TRUE(lines.empty());
  EXPECT_NE(TakeLog().find("line too long"), std::string::npos);
  EXPECT_NE(M_ExecuteFormatted(0, "setcolor %i", 3), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"setcolor [3]"});
}

TEST_F(Multi, EditorKeys) {
  struct Case {
    const char* start;
    int shift;
    std::vector<int> keys;
    const char* want;
  } cases[] = {
      {"", 0, {'a', 'B', '1', ' ', '='}, "aB1 ="},
      {"", 1, {'a', '1', '2', '\'', ',', '-', '.', '/', ';', '=', '0', '9'}, "a!@\"<_>?:+)("},
      {"", 1, {'[', '\\', ']', '`', '{', 'Z' + 1, 31, MKEY_RIGHT, MKEY_F1, MKEY_SHIFT}, ""},  // eaten, ignored
      {"AB", 0, {MKEY_BACKSPACE, 'c'}, "Ac"},
      {"", 0, {MKEY_BACKSPACE}, ""},
  };
  for (const Case& c : cases) {
    strcpy(playerNameField.text, c.start);
    M_EditField(reinterpret_cast<intptr_t>(&playerNameField));
    // Set after the field is opened and before any key, because the editor reads this global to
    // choose the shifted character: '1' becomes '!' and '-' becomes '_'. The letter 'a' is stored
    // as it came.
    menuShiftDown = c.shift;
    for (int key : c.keys) EXPECT_EQ(EditKey(key), 1) << key;
    EXPECT_STREQ(playerNameField.text, c.want);
    EXPECT_EQ(activeField, &playerNameField);
  }
  // A held key types again, but releases are handed back. The release of Enter must not count as a
  // confirmation, so the field stays active.
  EXPECT_EQ(EditKey('x', EV_KEY_REPEAT), 1);
  EXPECT_EQ(EditKey('y', EV_KEY_UP), 0);
  EXPECT_EQ(EditKey(MKEY_ENTER, EV_KEY_UP), 0);
  EXPECT_EQ(activeField, &playerNameField);
  EXPECT_TRUE(sounds.empty());

  // Enter keeps the text and confirms; Escape brings the old text back.
  EXPECT_EQ(EditKey(MKEY_ENTER), 1);
  EXPECT_EQ(activeField, nullptr);
  // Confirming plays one sound; leaving by Escape plays none, so the count is still 1 at the end.
  EXPECT_EQ(sounds, std::vector<int>{21});
  EXPECT_STREQ(playerNameField.text, "x");
  EXPECT_EQ(EditKey('q'), 0);  // no field: the menu goes on with the key
  // Opening the field saves its text at that moment, "x", and Escape drops the "yz" typed since.
  M_EditField(reinterpret_cast<intptr_t>(&playerNameField));
  Type("yz");
  EXPECT_EQ(EditKey(MKEY_ESCAPE), 1);
  EXPECT_EQ(activeField, nullptr);
  EXPECT_STREQ(playerNameField.text, "x");
  EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(Multi, EditorTakesAtMost254Characters) {
  playerNameField.text[0] = 0;
  M_EditField(reinterpret_cast<intptr_t>(&playerNameField));
  // The last 46 keys find the field full and leave it unchanged.
  for (int i = 0; i < 300; i++) EditKey('a' + i % 26);
  EXPECT_EQ(strlen(playerNameField.text), 254u);
  EditKey(MKEY_BACKSPACE);
  EditKey('!');
  EXPECT_EQ(strlen(playerNameField.text), 254u);
  // Backspace frees index 253, the last one in use, and the next key fills it again, so a full
  // field can still be edited at its end.
  EXPECT_EQ(playerNameField.text[253], '!');
}

TEST_F(Multi, LongNameScrollsToKeepItsEndAndTheCursorVisible) {
  // Glyphs are 10 wide, characters without one 4: 200 pixels hold 20 glyphs.
  M_EditField(reinterpret_cast<intptr_t>(&playerNameField));
  struct Case {
    const char* text;
    // The first visible character is the smallest index from which the rest and the 10 pixel
    // cursor fit into 200 pixels. 25 letters and the cursor take 260, so 6 letters are scrolled
    // away.
    int first;
  } cases[] = {
      {"", 0},
      {"ABCDEFGHIJKLMNOPQRS", 0},   // 19 and the cursor fit
      {"ABCDEFGHIJKLMNOPQRST", 1},  // 20 and the cursor do not
      {"abcdefghijklmnopqrstuvwxy", 6},
      {"ABCDEFGHIJKLMNOPQR     ", 1},  // 17 glyphs, 5 blanks and the cursor: 200 pixels from the 2nd
  };
  for (const Case& c : cases) {
    playerNameField.text[0] = 0;
    // The text was emptied directly and not by a key, so the scroll position must be worked out
    // again by hand before typing.
    M_EditFieldScroll(&playerNameField);
    Type(c.text);
    EXPECT_EQ(playerNameField.firstVisible, c.first) << c.text;
  }
  for (int i = 0; i < 3; i++) EditKey(MKEY_BACKSPACE);  // 18 glyphs, 2 blanks and the cursor fit
  // 18 glyphs, 2 blanks and the cursor take 180 + 8 + 10 = 198 pixels, so the text scrolls back to
  // its start when it gets shorter.
  EXPECT_EQ(playerNameField.firstVisible, 0);
  // No cursor is counted here: 200 pixels hold exactly 20 glyphs of width 10.
  EXPECT_EQ(M_CharsThatFit("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 20);
  EXPECT_EQ(M_CharsThatFit("abc"), 3);
  EditKey(MKEY_ESCAPE);
  EXPECT_EQ(playerNameField.firstVisible, 0);
}

TEST_F(Multi, NameFieldShowsTheScrolledTextAndABlinkingCursor) {
  AddLump("M_LSCNTR");
  strcpy(playerNameField.text, "abcdefghijklmnopqrstuvwxy");
  struct Case {
    int active, menuTime;
    const char* shown;
  } cases[] = {
      {1, 8, "GHIJKLMNOPQRSTUVWXY_"},
      {1, 7, "GHIJKLMNOPQRSTUVWXY"},
      {0, 8, "ABCDEFGHIJKLMNOPQRST"},  // cut after 200 pixels
  };
  for (const Case& c : cases) {
    activeField = nullptr;
    playerNameField.firstVisible = 0;
    // Opening the field scrolls it from 0 to 6, which leaves 19 letters and room for the cursor.
    // That room stays empty while the cursor is dark, as at menuTime 7.
    if (c.active) M_EditField(reinterpret_cast<intptr_t>(&playerNameField));
    menuTime = c.menuTime;
    fake.calls.clear();
    M_DrawEditField(&playerSetupPage, 0, &playerNameField);
    std::map<int, std::string> rows = FontARows();
    EXPECT_EQ(rows, (std::map<int, std::string>{{52 + 5, c.shown}})) << c.menuTime;
    // The first 33 characters are the call's name, a blank and the glyph name with its three
    // digits; what remains is the position of the first letter.
    EXPECT_EQ(Calls("GL_DrawPatchCurrentColor")[0].substr(33), " 65 57") << c.menuTime;
    EXPECT_EQ(Calls("GL_DrawTiledRect"), std::vector<std::string>{"GL_DrawTiledRect 68 53 192 14 8 14"});  // the frame
  }
}

TEST_F(Multi, WhileTheNameIsEditedTheMenuKeysGoToTheField) {
  UseNameVariable();
  Con_ExecuteLine("n_plrname Ann", 0);
  menuActive = 1;
  M_PlayerSetup(0);
  itemOn = 0;
  EXPECT_EQ(Key(MKEY_ENTER), 1);
  EXPECT_EQ(activeField, &playerNameField);
  // Through the field these keys make "An", then "Ane", and Escape restores "Ann". Down has no
  // effect on the text and must not move the menu cursor either.
  for (int key : {int(MKEY_BACKSPACE), int(MKEY_DOWN), int('e'), int(MKEY_ESCAPE)}) EXPECT_EQ(Key(key), 1) << key;
  EXPECT_EQ(activeField, nullptr);
  EXPECT_EQ(menuActive, 1);  // Escape left the field, not the menu
  EXPECT_EQ(currentMenu, &playerSetupPage);
  EXPECT_EQ(itemOn, 0);
  EXPECT_STREQ(playerNameField.text, "Ann");
  // With no field active the same key now reaches the menu and closes it.
  EXPECT_EQ(Key(MKEY_ESCAPE), 1);
  EXPECT_EQ(menuActive, 0);
}

TEST_F(Multi, CeilPow2) {
  struct Case {
    // The result is the smallest power of two not below n, so exact powers stay as they are and 0
    // gives 1.
    int n, want;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {33, 64}, {64, 64}, {65, 128}};
  for (const Case& c : cases) EXPECT_EQ(M_CeilPow2(c.n), c.want) << c.n;
}

TEST_F(Multi, PreviewBindsTheSpriteInTheChosenColour) {
  fake.qglIntegers[QGL_CURRENT_ALPHA] = 51;
  playerSetupFrame = 5;
  struct Case {
    // Choices 0 to 3 are shown as they are. Choice 4 runs through the four colours, 5 tics each:
    // menuTime 14 gives 14 / 5 = 2, and 20 gives 4, which wraps to 0.
    int choice, menuTime, color;
  } cases[] = {{0, 0, 0}, {3, 7, 3}, {4, 0, 0}, {4, 4, 0}, {4, 5, 1}, {4, 14, 2}, {4, 19, 3}, {4, 20, 0}};
  for (const Case& c : cases) {
    playerSetupColor = c.choice;
    menuTime = c.menuTime;
    fake.calls.clear();
    fake.qgl.clear();
    M_DrawPlayerSetup();
    EXPECT_EQ(spriteAsked, 28);
    EXPECT_EQ(frameAsked, 5);
    // The colour sits above bit 27 and the sprite record in the low 24 bits. For colour 3 the
    // value is 0x30000123, so stray upper bits of the record would spoil it.
    EXPECT_EQ(fake.values[EV_BIND_SPRITE], (static_cast<intptr_t>(c.color) << 28) + 0x000123) << c.menuTime;
    // At (162 - 20, 52 + 70 - 50), 33 x 56 rounded up to 64 x 64, opacity 51 / 255.
    std::vector<std::string> rects;
    for (const std::string& call : fake.calls)
      if (call.rfind("GL_DrawColorRect", 0) == 0) rects.push_back(call);
    EXPECT_EQ(rects, std::vector<std::string>{"GL_DrawColorRect 142 72 64 64 1 1 1 0.2"});
    // Only the automatic choice draws a text, so only then is the colour set to white at the
    // current opacity.
    bool automatic = std::find(fake.qgl.begin(), fake.qgl.end(), "QG_Color4f 1 1 1 0.2") != fake.qgl.end();
    EXPECT_EQ(automatic, c.choice == 4);
    EXPECT_EQ(FontARows()[52 + 49], c.choice == 4 ? "AUTOMATIC" : "");
  }
}

TEST_F(Multi, PreviewFrameChangesEvery15TicsOnThePlayerSetupPageOnly) {
  playerSetupTics = 0;
  playerSetupFrame = 0;
  currentMenu = &gameSetupPage;
  for (int i = 0; i < 40; i++) M_PlayerSetupTicker();
  // On another page neither the tic counter nor the random index may move.
  EXPECT_EQ(playerSetupTics, 0);
  EXPECT_EQ(rndIndex, 0);

  currentMenu = &playerSetupPage;
  for (int i = 0; i < 14; i++) M_PlayerSetupTicker();
  EXPECT_EQ(rndIndex, 0);
  // The 15th tic steps the random index before reading the table, so entry 1 is used first. The
  // mask keeps the frame within 0 to 7, and the counter restarts at 0 for the next 15.
  M_PlayerSetupTicker();
  EXPECT_EQ(rndIndex, 1);
  EXPECT_EQ(playerSetupFrame, rndTable[1] & 7);
  EXPECT_EQ(playerSetupTics, 0);
  for (int i = 0; i < 15; i++) M_PlayerSetupTicker();
  EXPECT_EQ(rndIndex, 2);
  EXPECT_EQ(playerSetupFrame, rndTable[2] & 7);
}

}  // namespace
