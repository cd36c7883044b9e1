// Random streams, screenshots, quoting, values from the definitions, and the
// script reader.
#include <unistd.h>

#include <fstream>

#include "game/rules/mobj/p_mobj.h"
#include "game_fixture.h"

namespace {

using Misc = GameTest;

char* testText = nullptr;

TEST_F(Misc, RandomStreamsFollowTheTableWithTheirOwnCursors) {
  M_ClearRandom();
  EXPECT_EQ(P_Random(), 8);
  EXPECT_EQ(P_Random(), 109);
  EXPECT_EQ(P_Random(), 220);
  EXPECT_EQ(M_Random(), 8);  // the other cursor is untouched by the first
  EXPECT_EQ(P_Random(), 222);
  EXPECT_EQ(rndTable[255], 249);
  for (int i = 4; i < 254; i++) P_Random();
  EXPECT_EQ(P_Random(), 249);  // place 255
  EXPECT_EQ(P_Random(), 0);    // wraps to place 0
  EXPECT_EQ(P_Random(), 8);
  M_ClearRandom();
  EXPECT_EQ(M_Random(), 8);
  EXPECT_EQ(P_Random(), 8);
}

struct InDir {
  char old[4096];
  explicit InDir(const std::string& dir) {
    EXPECT_NE(getcwd(old, sizeof(old)), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InDir() { EXPECT_EQ(chdir(old), 0); }
};

TEST_F(Misc, ScreenshotTakesTheFirstFreeNumber) {
  TempDir dir;
  InDir in(dir.path());
  for (int i = 0; i < 5; i++) std::ofstream(dir.file("VORN0" + std::to_string(i) + ".TGA")) << "x";
  gameAction = GAV_SCREENSHOT;
  G_GameTicker();
  EXPECT_EQ(gameAction, GAV_NOTHING);
  EXPECT_EQ(fake.calls.back(), "M_SaveScreenshotTGA VORN05.TGA 24");
  EXPECT_NE(TakeLog().find("Wrote VORN05.TGA.\n"), std::string::npos);

  for (int i = 6; i < 100; i++) std::ofstream(dir.file((i < 10 ? "VORN0" : "VORN") + std::to_string(i) + ".TGA")) << "x";
  size_t calls = fake.calls.size();
  M_ScreenShot();
  EXPECT_EQ(fake.calls.size(), calls);
  EXPECT_EQ(TakeLog(), "M_ScreenShot: Couldn't find a valid filename (too many shots already?)");
}

TEST_F(Misc, AppendQuotedEscapesQuotesAndBackslashes) {
  char line[64] = "chat ";
  EXPECT_EQ(M_AppendQuoted(line, sizeof(line), "say \"hi\""), 1);
  EXPECT_STREQ(line, "chat \"say \\\"hi\\\"\"");
  // A trailing backslash cannot swallow the closing quote and let a second
  // command follow: the console reads back exactly the text.
  Cvar v{"test-text", CVF_NO_ARCHIVE, CVT_CHARPTR, &testText, 0, 0, "A text."};
  Con_RegisterVariable(&v);
  char set[64] = "test-text ";
  EXPECT_EQ(M_AppendQuoted(set, sizeof(set), "a\\\";quit!"), 1);
  EXPECT_TRUE(Con_ExecuteLine(set, 0));
  EXPECT_STREQ(testText, "a\\\";quit!");

  // A text that does not fit leaves the line as it was and writes nothing
  // past the buffer, its escapes and closing quote counted.
  struct Fit {
    const char* text;
    int fits;
    const char* line;
  } fits[] = {
      {"abcd", 1, "say \"abcd\""},        // 4 + 6 + the end byte: 11 of 11
      {"abcde", 0, "say "},                // one more
      {"ab\"d", 0, "say "},               // the escape counts
      {"", 1, "say \"\""},
  };
  for (const Fit& f : fits) {
    std::vector<char> buffer(11, 'x');
    memcpy(buffer.data(), "say ", 5);
    EXPECT_EQ(M_AppendQuoted(buffer.data(), buffer.size(), f.text), f.fits) << f.text;
    EXPECT_STREQ(buffer.data(), f.line) << f.text;
  }
}

TEST_F(Misc, WeaponAndPlayerValuesFromDefinitions) {
  fake.defValues = {{"Player|Max ammo|Shell", "0x40"},  {"Player|Clip ammo|Cell", "010"},
                    {"Weapon Info|2|Type", "CELL"},      {"Weapon Info|3|Type", "noammo"},
                    {"Weapon Info|4|Type", "plasma"},    {"Weapon Info|1|Per shot", "3"},
                    {"Weapon Info|1|Up", "PISTOLUP"},    {"Weapon Info|5|Up", "NOSUCHSTATE"},
                    {"Player|Health", "150"},            {"Player|Weapon", "2"},
                    {"Weapon Info|2|Owned", "1"},        {"Player|Init ammo|Shell", "20"},
                    {"Player|Health|Type", "7"}};
  fake.defStates = {{"PISTOLUP", 99}};
  WeaponInfo saved[NUM_WEAPONS];
  memcpy(saved, weaponInfo, sizeof(saved));
  P_InitValues();
  EXPECT_EQ(maxAmmo[1], 64);
  EXPECT_EQ(maxAmmo[0], 200);
  EXPECT_EQ(clipAmmo[2], 8);
  EXPECT_EQ(weaponInfo[2].ammo, 2);
  EXPECT_EQ(weaponInfo[3].ammo, 5);
  EXPECT_EQ(weaponInfo[4].ammo, 3);  // an unknown type leaves the entry
  EXPECT_EQ(weaponInfo[1].perShot, 3);
  EXPECT_EQ(weaponInfo[1].upState, 99);
  EXPECT_EQ(weaponInfo[5].upState, 0);  // an undefined state gives 0
  EXPECT_EQ(weaponInfo[6].upState, 83);

  G_ResetPlayerLife(0);
  const Player& p = players[0];
  EXPECT_EQ(p.health, 150);
  EXPECT_EQ(p.readyWeapon, 2);
  EXPECT_EQ(p.pendingWeapon, 2);
  EXPECT_EQ(p.weaponOwned[2], 1);
  EXPECT_EQ(p.weaponOwned[1], 1);
  EXPECT_EQ(p.ammo[0], 50);
  EXPECT_EQ(p.ammo[1], 20);
  EXPECT_EQ(p.maxAmmo[1], 64);
  EXPECT_EQ(p.attackDown, 1);
  EXPECT_EQ(p.update & 0x37F7, 0x37F7);
  memcpy(weaponInfo, saved, sizeof(saved));
  maxAmmo[1] = 50;
  clipAmmo[2] = 20;
}

// What a level gave a player ends with it: powers, keys, the screen's
// flashes and the invisible object's shadow.
TEST_F(Misc, ClearingThePlayersLevelStateEndsItsInvisibility) {
  Player& p = players[0];
  EnginePlayer plr{};
  Mobj mo{};
  plr.mo = &mo;
  EnginePlayer* saved = p.plr;
  p.plr = &plr;
  p.powers[2] = 1000;
  p.keys[1] = 1;
  p.damageCount = p.bonusCount = 5;
  plr.extraLight = plr.fixedColormap = plr.lookDir = 3;
  mo.flags = MF_SHADOW | MF_SOLID;
  G_ClearPlayerLevelState(0);
  EXPECT_EQ(mo.flags, MF_SOLID);
  EXPECT_EQ(p.powers[2], 0);
  EXPECT_EQ(p.keys[1], 0);
  EXPECT_EQ(p.damageCount + p.bonusCount, 0);
  EXPECT_EQ(plr.extraLight + plr.fixedColormap + plr.lookDir, 0);
  plr.mo = nullptr;  // a player without an object is cleared too
  G_ClearPlayerLevelState(0);
  p.plr = saved;
}

// ---- Script reader

class Script : public GameTest {
 protected:
  void Open(const std::string& text, const char* name = "ANIMDEFS") {
    AddLump(name, text);
    SC_Open(name);
  }
  void TearDown() override {
    SC_Close();
    GameTest::TearDown();
  }
  std::vector<std::string> Tokens() {
    std::vector<std::string> out;
    while (SC_ReadToken()) out.push_back(std::string(scToken) + "@" + std::to_string(scLine));
    return out;
  }
};

TEST_F(Script, Tokens) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;  // token@line
  } cases[] = {
      {"a=b", {"a@1", "=@1", "b@1"}},
      {"{x|y}", {"{@1", "x@1", "|@1", "y@1", "}@1"}},
      {"flat \"two words\nhere\" end", {"flat@1", "two words\nhere@1", "end@1"}},
      {"; comment\nword // more\nnext", {"word@2", "next@3"}},
      {"a;b\nc", {"a@1", "c@2"}},
      {"one /* x\ny\nz */ skipped\ntwo", {"one@1", "two@4"}},
      {"tail", {"tail@1"}},
      {"x/y a//b", {"x/y@1", "a@1"}},
  };
  for (const Case& c : cases) {
    Open(c.text);
    EXPECT_EQ(Tokens(), c.tokens) << c.text;
    EXPECT_EQ(scEnd, 1);
  }
}

TEST_F(Script, LongTokensContinueAsFurtherTokens) {
  std::string plain(70, 'p');
  Open(plain + " \"" + std::string(65, 'q') + "\"");
  ASSERT_TRUE(SC_ReadToken());
  EXPECT_EQ(std::string(scToken), std::string(63, 'p'));
  ASSERT_TRUE(SC_ReadToken());
  EXPECT_EQ(std::string(scToken), "ppppppp");
  ASSERT_TRUE(SC_ReadToken());
  EXPECT_EQ(std::string(scToken), std::string(63, 'q'));
  ASSERT_TRUE(SC_ReadToken());
  EXPECT_EQ(std::string(scToken), "qq\"");  // the rest is an ordinary token
}

TEST_F(Script, NumbersPushBackAndMatching) {
  Open("10 0x1F 017 flat -3");
  SC_RequireNumber();
  EXPECT_EQ(scNumber, 10);
  SC_RequireNumber();
  EXPECT_EQ(scNumber, 31);
  SC_PushBack();
  SC_RequireNumber();
  EXPECT_EQ(scNumber, 31);
  SC_RequireNumber();
  EXPECT_EQ(scNumber, 15);
  SC_RequireToken();
  static const char* const words[] = {"texture", "FLAT", nullptr};
  EXPECT_EQ(SC_TokenIndex(words), 1);
  EXPECT_TRUE(SC_TokenIs("Flat"));
  EXPECT_TRUE(SC_GetNumber());
  EXPECT_EQ(scNumber, -3);
  EXPECT_FALSE(SC_GetNumber());
}

TEST_F(Script, ErrorsNameTheScriptAndLine) {
  Open("1\n2\n12x");
  SC_RequireNumber();
  SC_RequireNumber();
  EXPECT_FATAL(SC_GetNumber(), "SC_GetNumber: Bad numeric constant \"12x\".\nScript ANIMDEFS, Line 3");

  Open("word\n; c\n", "SWITCHES");
  SC_RequireToken();
  EXPECT_FATAL(SC_RequireNumber(), "Script error, \"SWITCHES\" line 3: Missing integer.");
  EXPECT_FATAL(SC_Fail(nullptr), "Script error, \"SWITCHES\" line 3: Bad syntax.");
  EXPECT_FATAL(SC_RequireToken(), "Missing string.");

  SC_Close();
  EXPECT_FATAL(SC_ReadToken(), "SC_ call before SC_Open().");
}

}  // namespace
