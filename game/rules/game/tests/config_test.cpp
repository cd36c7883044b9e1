// The game's console variables and commands.
#include <fstream>
#include <sstream>

#include "engine/core/console/con_main.h"
#include "game_fixture.h"
#include "game/rules/player/p_player.h"

namespace {

// The module is started anew for each test, since that start registers the variables and commands
// which the tests look up by name.
class Config : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    StartModule();
  }
};

// Every setting with its current and hidden name; an empty text is a name
// that does not exist.
const std::pair<const char*, const char*> kNames[] = {
    {"input-mouse-x-sensi", "i_MouseSensiX"}, {"input-mouse-y-sensi", "i_MouseSensiY"},
    {"ctl-use-dclick", "dClickUse"}, {"ctl-look-mouse", "i_mLook"}, {"ctl-look-joy", "i_jLook"},
    {"ctl-run", "AlwaysRun"}, {"ctl-aim-noauto", "NoAutoAim"}, {"ctl-look-mouse-inverse", "i_mLookInvY"},
    {"ctl-look-joy-inverse", "i_jLookInvY"}, {"input-joy-x", "i_JoyXAxis"}, {"input-joy-y", "i_JoyYAxis"},
    {"input-joy-z", "i_JoyZAxis"}, {"input-joy-rx", ""}, {"input-joy-ry", ""}, {"input-joy-rz", ""},
    {"input-joy-slider1", ""}, {"input-joy-slider2", ""}, {"ctl-look-joy-delta", ""}, {"", "FPS"},
    {"ctl-look-spring", "Lookspring"}, {"ctl-look-pov", "PovLook"}, {"player-jump", "AllowJump"},
    {"hud-status-size", "d_sbSize"}, {"msg-echo", "EchoMsg"}, {"ctl-look-speed", "LookSpeed"},
    {"menu-scale", "MenuScale"}, {"menu-effect", "MenuEffects"}, {"menu-fog", "MenuFog"},
    {"menu-flash-r", "flash_R"}, {"menu-flash-g", "flash_G"}, {"menu-flash-b", "flash_B"},
    {"menu-flash-speed", "flash_Speed"}, {"menu-turningskull", "TurningSkull"}, {"hud-health", "hud_Health"},
    {"hud-armor", "hud_Armor"}, {"hud-ammo", "hud_Ammo"}, {"hud-keys", "hud_Keys"}, {"hud-frags", "hud_Frags"},
    {"hud-scale", "hud_Scale"}, {"hud-color-r", "hud_R"}, {"hud-color-g", "hud_G"}, {"hud-color-b", "hud_B"},
    {"", "s_3D"}, {"", "s_ReverbVol"}, {"", "ReverbDebug"}, {"game-zclip", "ZClip"},
    {"player-jump-power", "JumpPower"}, {"player-autoswitch", "AutoSwitch"}, {"msg-secret", "SecretMsg"},
    {"player-eyeheight", "EyeHeight"}, {"map-cheat-counter", "CounterCheat"}, {"hud-title", "LevelTitle"},
    {"hud-title-nonebbit", ""}, {"menu-color-r", "Menu_R"}, {"menu-color-g", "Menu_G"},
    {"menu-color-b", "Menu_B"}, {"server-game-coop-nodamage", "NoCoopDamage"},
    {"server-game-noteamdamage", "NoTeamDamage"}, {"server-game-coop-noweapons", "NoCoopWeapons"},
    {"server-game-coop-nothing", ""}, {"server-game-nobfg", ""}, {"map-alpha", "MapAlpha"},
    {"map-alpha-lines", ""}, {"map-rotate", ""}, {"msg-count", "MsgCount"}, {"msg-scale", "MsgScale"},
    {"msg-uptime", "MsgUptime"}, {"msg-blink", "MsgBlink"}, {"game-corpsetime", "CorpseTime"},
    {"music-custom", "s_Custom"}, {"server-game-deathmatch-killmsg", ""}, {"view-bob-weapon", ""},
    {"view-bob-height", ""}, {"player-camera-noclip", ""}, {"view-cross-type", "XHair"},
    {"view-cross-size", "XHairSize"}, {"view-cross-r", "XHairR"}, {"view-cross-g", "XHairG"},
    {"view-cross-b", "XHairB"}, {"server-game-deathmatch", "Deathmatch"},
    {"server-game-nomonsters", "NoMonsters"}, {"server-game-respawn", "Respawn"},
    {"server-game-jump", "n_Jump"}, {"server-game-episode", "n_Episode"}, {"server-game-map", "n_Map"},
    {"server-game-skill", "n_Skill"}, {"", "n_Slot"}, {"player-color", "n_Color"}, {"con-flat", "bgFlat"},
    {"con-zoom", "bgZoom"}, {"view-size", "d_ViewSize"}, {"hud-frags-all", "hud_ShowAllFrags"},
    {"msg-show", "Messages"}, {"chat-macro0", "ChatMacro0"}, {"chat-macro1", "ChatMacro1"},
    {"chat-macro2", "ChatMacro2"}, {"chat-macro3", "ChatMacro3"}, {"chat-macro4", "ChatMacro4"},
    {"chat-macro5", "ChatMacro5"}, {"chat-macro6", "ChatMacro6"}, {"chat-macro7", "ChatMacro7"},
    {"chat-macro8", "ChatMacro8"}, {"chat-macro9", "ChatMacro9"}, {"game-fastmonsters", "FastMonsters"},
    {"server-game-mapcycle", "MapCycle"}, {"server-game-mapcycle-noexit", ""},
};

// Each row is looked up under both names. The hidden name is an alias, not a second setting: it
// must share address, type and flags with the current one, apart from the two flags that keep it
// out of sight and out of the configuration file. A row with one empty text has a single name and
// skips the comparison.
TEST_F(Config, EveryVariableIsRegisteredUnderBothNames) {
  for (const auto& [current, hidden] : kNames) {
    const Cvar* c = *current ? Con_FindVariable(current) : nullptr;
    const Cvar* h = *hidden ? Con_FindVariable(hidden) : nullptr;
    if (*current) {
      ASSERT_NE(c, nullptr) << current;
      EXPECT_FALSE(c->flags & CVF_HIDE) << current;
    }
    if (*hidden) {
      ASSERT_NE(h, nullptr) << hidden;
      EXPECT_EQ(h->flags & (CVF_HIDE | CVF_NO_ARCHIVE), CVF_HIDE | CVF_NO_ARCHIVE) << hidden;
    }
    if (c && h) {
      EXPECT_EQ(c->ptr, h->ptr) << current;
      EXPECT_EQ(c->type, h->type) << current;
      // The limits are left out of the comparison: they may differ between the two names, as the
      // joystick axes below do.
      EXPECT_EQ(h->flags & ~(CVF_HIDE | CVF_NO_ARCHIVE), c->flags) << current;
    }
  }
  // Where the two names differ: the old joystick axis names know no look axis.
  EXPECT_EQ(Con_FindVariable("input-joy-x")->max, 4);
  EXPECT_EQ(Con_FindVariable("i_JoyXAxis")->max, 3);
  EXPECT_EQ(Con_FindVariable("input-joy-rx")->max, 4);
}

TEST_F(Config, LimitsProtectionAndDefaultsThatMatter) {
  struct Case {
    const char* name;
    int flags;
    float min, max;
  } cases[] = {
      {"view-size", CVF_PROTECTED, 3, 11},      {"hud-status-size", CVF_PROTECTED, 1, 20},
      {"view-cross-type", 0xA, 0, 0},           {"msg-uptime", CVF_NO_MAX, 35, 0},
      {"input-mouse-x-sensi", CVF_NO_MAX, 0, 0}, {"menu-scale", 0, 0.1f, 1},
      {"player-eyeheight", 0, 41, 54},          {"server-game-map", 0, 1, 31},
  };
  for (const Case& c : cases) {
    const Cvar* v = Con_FindVariable(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->flags, c.flags) << c.name;
    EXPECT_FLOAT_EQ(v->min, c.min) << c.name;
    // With CVF_NO_MAX there is no upper limit, so the 0 in the table is a filler and must not be
    // compared.
    if (!(c.flags & CVF_NO_MAX)) EXPECT_FLOAT_EQ(v->max, c.max) << c.name;
  }
  EXPECT_EQ(Con_GetByte("player-color"), 4);  // outside its range: colour by player number
  EXPECT_EQ(Con_GetInt("view-size"), 10);
  EXPECT_FLOAT_EQ(Con_GetFloat("menu-scale"), 0.9f);
  // In tics: at 35 a second this is 5 seconds, and the lower limit of 35 above is one second.
  EXPECT_EQ(Con_GetInt("msg-uptime"), 175);
}

// Only the names are looked up and no command is run. A command registered but not listed goes
// unnoticed, so new names must be added by hand.
TEST_F(Config, EveryCommandIsRegistered) {
  for (const char* name :
       {"spy", "screenshot", "viewsize", "sbsize", "pause", "crosshair", "cheat", "god", "noclip", "warp",
        "reveal", "give", "kill", "vornfont", "beginchat", "msgrefresh", "automap", "dumpxg", "helpscreen",
        "savegame", "loadgame", "soundmenu", "quicksave", "endgame", "togglemsgs", "quickload", "quit",
        "togglegamma", "stopfinale", "spawnmobj", "coord", "makelocp", "makecam", "setlock", "lockmode",
        "setcolor", "setmap", "startcycle", "endcycle"})
    EXPECT_NE(Con_FindCommand(name), nullptr) << name;
}

// A variable holds the address of a game field, so a console line takes effect in that field at
// once, under either name.
TEST_F(Config, ConsoleChangesTheFieldsItPointsTo) {
  ASSERT_TRUE(Con_ExecuteLine("ctl-run 1", 0));
  EXPECT_EQ(cfg.alwaysRun, 1);
  ASSERT_TRUE(Con_ExecuteLine("AlwaysRun 0", 0));
  EXPECT_EQ(cfg.alwaysRun, 0);
  // A byte variable over a word writes the low byte only.
  cfg.echoMsg = 0x0101;
  ASSERT_TRUE(Con_ExecuteLine("msg-echo 0", 0));
  // Only the low byte of 0x0101 is cleared; a write of the full width would leave 0.
  EXPECT_EQ(cfg.echoMsg, 0x0100);
  ASSERT_TRUE(Con_ExecuteLine("view-cross-g 7", 0));
  // The colour parts are separate variables over one array in the order r, g, b, so g is element 1
  // and the flash's b below is element 2.
  EXPECT_EQ(cfg.xhairColor[1], 7);
  ASSERT_TRUE(Con_ExecuteLine("menu-flash-b 0.25", 0));
  EXPECT_FLOAT_EQ(cfg.flashColor[2], 0.25f);
  ASSERT_TRUE(Con_ExecuteLine("server-game-skill 4", 0));
  EXPECT_EQ(cfg.netSkill, 4);
  ASSERT_TRUE(Con_ExecuteLine("con-flat 3", 0));
  EXPECT_EQ(conFlat, 3);
  // The quotes keep the two words together as one argument and are not stored.
  ASSERT_TRUE(Con_ExecuteLine("chat-macro3 \"hello there\"", 0));
  ASSERT_NE(chatMacros[3], nullptr);
  EXPECT_STREQ(chatMacros[3], "hello there");
}

TEST_F(Config, HiddenNamesStayOutOfTheConfigurationFile) {
  TempDir dir;
  // The path must be set before M_SaveDefaults, so that the file goes to the temporary folder and
  // can be read back from there.
  Con_SetConfigPath(dir.file("Ostyl.cfg").c_str());
  M_SaveDefaults();
  std::ifstream in(dir.file("Ostyl.cfg"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string cfgText = text.str();
  // The line break before the name ties the match to the start of a line, so a longer name that
  // ends in the same text does not count.
  EXPECT_NE(cfgText.find("\nctl-run 0\n"), std::string::npos);
  EXPECT_NE(cfgText.find("\nview-size force 10\n"), std::string::npos);
  for (const char* hidden : {"AlwaysRun", "d_ViewSize", "FPS ", "n_Color", "ChatMacro0"})
    EXPECT_EQ(cfgText.find(std::string("\n") + hidden), std::string::npos) << hidden;
}

TEST_F(Config, ViewAndStatusBarSizeCommands) {
  struct Case {
    const char* line;
    int viewSize, statusSize;
  } cases[] = {
      {"viewsize 99", 11, 20}, {"viewsize 0x9", 9, 20}, {"viewsize -", 8, 20}, {"viewsize 010", 8, 20},
      {"viewsize +", 9, 20},   {"sbsize 0", 9, 1},      {"sbsize +", 9, 2},    {"viewsize 2", 3, 2},
  };
  // The rows run in order and each starts from the sizes the last one left. From 10 and 20, 99 is
  // cut to 11, 0x9 gives 9 and - gives 8. 010 is read as octal and stays 8, where decimal would
  // give 10. Status bar size 0 is raised to 1, + makes it 2, and view size 2 is raised to 3.
  for (const Case& c : cases) {
    EXPECT_TRUE(Con_ExecuteLine(c.line, 0)) << c.line;
    EXPECT_EQ(viewSizeVar, c.viewSize) << c.line;
    EXPECT_EQ(viewSize, c.viewSize) << c.line;  // the view window follows
    EXPECT_EQ(cfg.sbarScale, c.statusSize) << c.line;
  }
  // The count equals the number of rows that step with + or -, three of the eight.
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "S_LocalSound 22"), 3);
  TakeLog();
  EXPECT_TRUE(Con_ExecuteLine("viewsize", 0));
  EXPECT_EQ(TakeLog(), "Usage: viewsize (size)\nSize can be: +, -, (num).\n");
}

TEST_F(Config, PauseScreenshotAndFont) {
  ASSERT_TRUE(Con_ExecuteLine("pause", 0));
  TicCmd cmd{};
  // The console command only leaves a request; it reaches the game as buttons 0x81 in the next
  // command built.
  G_BuildTiccmd(&cmd);
  EXPECT_EQ(cmd.buttons, 0x81);
  // The same cmd is passed again with 0x81 still in it, so the 0 also shows that G_BuildTiccmd
  // starts the buttons afresh.
  G_BuildTiccmd(&cmd);
  EXPECT_EQ(cmd.buttons, 0);  // the request is carried once
  menuActive = 1;
  // With the menu open the line is still accepted, but no request is left behind.
  ASSERT_TRUE(Con_ExecuteLine("pause", 0));
  EXPECT_EQ(pauseRequest, 0);
  menuActive = 0;

  ASSERT_TRUE(Con_ExecuteLine("screenshot", 0));
  EXPECT_EQ(gameAction, GAV_SCREENSHOT);

  ASSERT_TRUE(Con_ExecuteLine("vornfont", 0));
  ASSERT_NE(fake.font, nullptr);
  EXPECT_EQ(fake.font->flags, 1);
  EXPECT_FLOAT_EQ(fake.font->sizeX, 1.5f);
  EXPECT_FLOAT_EQ(fake.font->sizeY, 2.0f);
  EXPECT_EQ(fake.font->height, 8);
  // A writable array, since filterText changes the text in place; only the lower-case letters
  // change, not the comma, space or digit.
  char text[] = "Hello, 1";
  fake.font->filterText(text);
  EXPECT_STREQ(text, "HELLO, 1");
}

}  // namespace
