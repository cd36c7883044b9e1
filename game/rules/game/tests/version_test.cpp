// Edition identification and the title loop.
#include <initializer_list>

#include "engine/core/console/con_main.h"
#include "game_fixture.h"
#include "kv/values.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

using Edition = GameTest;

// A fixture IWAD holding the given lumps, read back through its directory.
void LoadFixtureWad(const TempDir& dir, std::initializer_list<std::vector<std::string>> lists) {
  wad::Writer w;
  w.add("PLAYPAL", wad::Bytes(768, 0));
  for (const auto& list : lists)
    for (std::string name : list) {
      for (char& ch : name) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));  // as in a real WAD
      w.add(name, wad::Bytes{1});
    }
  w.save(dir.file("fixture.wad"), true);
  GameTest::UseWadFiles({dir.file("fixture.wad")});
}

std::vector<std::string> Seq(const char* fmt, int from, int to) {
  std::vector<std::string> out;
  char name[16];
  for (int i = from; i <= to; i++) {
    snprintf(name, sizeof(name), fmt, i);
    out.push_back(name);
  }
  return out;
}
const std::vector<std::string> kBrevane = {"map01", "map02", "map03", "map04", "map10", "map20", "map25",
                                           "map30", "map31", "map32", "vilen1", "vileo1", "vileq1", "grnrock"};
const std::vector<std::string> kQex = {"cavern5", "cavern7", "stonew1"};
const std::vector<std::string> kKessarin = {"_deutex_", "mc5", "mc11", "mc16", "mc20"};

TEST_F(Edition, LumpListsGiveModeAndMission) {
  auto altivor = Seq("E4M%d", 1, 9);
  altivor.push_back("M_EPI4");
  auto quintary = Seq("E2M%d", 1, 9);
  for (auto& n : Seq("E3M%d", 1, 9)) quintary.push_back(n);
  for (const char* n : {"CYBRE1", "CYBRD8", "FLOOR7_2"}) quintary.push_back(n);
  auto mondrel = Seq("E1M%d", 1, 9);
  for (const char* n : {"D_E1M1", "FLOOR4_8", "FLOOR7_2"}) mondrel.push_back(n);

  struct Case {
    std::initializer_list<std::vector<std::string>> lists;
    int mode, mission;
  } cases[] = {
      {{altivor, quintary, mondrel}, GM_ALTIVOR, MI_NONE},  // altivor is tried before quintary
      {{quintary, mondrel}, GM_QUINTARY, MI_NONE},
      {{mondrel}, GM_MONDREL, MI_NONE},
      {{kBrevane}, GM_BREVANE, MI_BREVANE},
      {{kBrevane, kQex}, GM_BREVANE, MI_QEX},
      {{kBrevane, kQex, kKessarin}, GM_BREVANE, MI_KESSARIN},
      {{mondrel, kQex, kKessarin}, GM_MONDREL, MI_NONE},  // missions are brevane editions
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    TempDir dir;
    LoadFixtureWad(dir, c.lists);
    IdentifyVersion();
    EXPECT_EQ(gameMode, c.mode);
    EXPECT_EQ(gameMission, c.mission);
    EXPECT_EQ(TakeLog().find("unknown"), std::string::npos);
  }
}

TEST_F(Edition, DataWithNoListIsUndeterminedWithWarning) {
  TempDir dir;
  auto partial = kBrevane;
  partial.pop_back();  // one lump short
  LoadFixtureWad(dir, {partial, kQex});
  IdentifyVersion();
  EXPECT_EQ(gameMode, GM_UNDETERMINED);
  EXPECT_EQ(gameMission, MI_NONE);
  EXPECT_EQ(TakeLog(), "\nIdentifyVersion: VORN version unknown.\n** Important data might be missing! **\n\n");
  EXPECT_EQ(G_DemoLetter(), '2');
}

TEST_F(Edition, OptionsDecideBeforeLumps) {
  struct Case {
    const char* args;
    int mode, mission;
  } cases[] = {
      {"-svorn", GM_MONDREL, MI_NONE},       {"-vorn", GM_QUINTARY, MI_NONE},
      {"-vorn2", GM_BREVANE, MI_BREVANE},    {"-vorn2 -kessarin", GM_BREVANE, MI_KESSARIN},
      {"-kessarin -qex", GM_BREVANE, MI_QEX}, {"-altivor", GM_ALTIVOR, MI_NONE},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    AddLump("cavern5"), AddLump("cavern7"), AddLump("stonew1");  // the Qex lumps do not count here
    SetArgs(c.args);
    IdentifyVersion();
    EXPECT_EQ(gameMode, c.mode) << c.args;
    EXPECT_EQ(gameMission, c.mission) << c.args;
  }
}

TEST_F(Edition, RealIwads) {
  REQUIRE_GAME_DATA(data);
  struct Case {
    const char* file;
    const char* args;
    int mode, mission;
    const char* banner;
  } cases[] = {
      {"Vorn.wad", "", GM_ALTIVOR, MI_NONE, "The Altivor VORN Startup\n"},
      {"Vorn2.wad", "", GM_BREVANE, MI_QEX, "VORN 2: Qex Edition Startup\n"},
      {"Vorn2.wad", "-vorn2", GM_BREVANE, MI_BREVANE, "VORN 2: Brevane Startup\n"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    SetArgs(c.args);
    UseWadFiles({data + "/iwad/" + c.file});
    IdentifyVersion();
    EXPECT_EQ(gameMode, c.mode) << c.file;
    EXPECT_EQ(gameMission, c.mission) << c.file;
    EXPECT_STREQ(G_EditionBanner(), c.banner);
  }
}

// What one title step shows: a page with its tics, or the demo requested.
std::string StepText() {
  if (gameAction == GAV_PLAYDEMO) return std::string("demo ") + pendingDemo;
  return std::string(pageName ? pageName : "-") + " " + std::to_string(pageTics);
}

TEST_F(Edition, TitleStepsByMode) {
  struct Case {
    int mode, mission;
    std::vector<std::string> steps;  // one full cycle, then the first again
  } cases[] = {
      {GM_ALTIVOR, MI_NONE,
       {"TITLEPIC 170", "demo ADEMO1", "CREDIT 200", "demo ADEMO2", "CREDIT 200", "demo ADEMO3", "demo ADEMO4",
        "TITLEPIC 170"}},
      {GM_BREVANE, MI_QEX,
       {"TITLEPIC 385", "demo XDEMO1", "CREDIT 200", "demo XDEMO2", "TITLEPIC 385", "demo XDEMO3", "TITLEPIC 385"}},
      {GM_QUINTARY, MI_NONE,
       {"TITLEPIC 170", "demo QDEMO1", "CREDIT 200", "demo QDEMO2", "HELP2 200", "demo QDEMO3", "TITLEPIC 170"}},
      {GM_UNDETERMINED, MI_KESSARIN,
       {"TITLEPIC 170", "demo KDEMO1", "CREDIT 200", "demo KDEMO2", "HELP2 200", "demo KDEMO3", "TITLEPIC 170"}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    gameMode = c.mode;
    gameMission = c.mission;
    G_StartTitle();
    std::vector<std::string> seen;
    for (size_t i = 0; i < c.steps.size(); i++) {
      gameAction = GAV_NOTHING;
      G_NextTitleStep();
      seen.push_back(StepText());
    }
    EXPECT_EQ(seen, c.steps) << c.mode;
  }
  EXPECT_EQ(fake.calls.at(0), "S_StartMusic intro 0");
  gameMode = GM_BREVANE;
  demoSequence = -1;
  G_NextTitleStep();
  EXPECT_EQ(fake.calls.back(), "S_StartMusicByIndex 66 0");
}

// The loop through the ticker: the page stays for its tics, a demo lump that
// is missing is reported and the loop goes on.
TEST_F(Edition, TitleLoopRunsThroughTheTicker) {
  gameMode = GM_ALTIVOR;
  AddLump("TITLEPIC");
  G_StartTitle();
  G_Ticker();  // the first step
  ASSERT_STREQ(pageName, "TITLEPIC");
  EXPECT_EQ(gameState, GS_DEMOSCREEN);
  G_Drawer();
  EXPECT_EQ(fake.calls.back(), "GL_DrawPatchFullScreen TITLEPIC");
  int tics = 1;
  while (TakeLog().find("G_DoPlayDemo: invalid demo lump \"ADEMO1\".\n") == std::string::npos && tics < 1000) {
    G_Ticker();
    tics++;
  }
  EXPECT_EQ(tics, 172);  // the page counts 170 tics down below 0; the step after runs the demo request
  G_Ticker();
  EXPECT_STREQ(pageName, "CREDIT");
  EXPECT_EQ(pageTics, 200 - 1);
}

// The demo lump names a file; the name reaches the playdemo command quoted
// and cannot add commands of its own.
std::vector<std::string> playedDemos;
int ranOther = 0;
int PlayDemoCmd(int argc, char** argv) {
  playedDemos.push_back(argc == 2 ? argv[1] : "(" + std::to_string(argc) + " words)");
  return 1;
}
int OtherCmd(int, char**) {
  ranOther++;
  return 1;
}

TEST_F(Edition, DemoLumpTextIsAQuotedFileName) {
  static const Ccmd cmds[] = {{"other", OtherCmd, nullptr}, {nullptr, nullptr, nullptr}};
  Con_RegisterCommands(cmds);
  // The engine's playdemo is stood in for: the test sees the words it is given.
  Ccmd* playdemo = Con_FindCommand("playdemo");
  ASSERT_NE(playdemo, nullptr);
  playdemo->func = PlayDemoCmd;
  playedDemos.clear();
  ranOther = 0;
  auto demoLump = [](const std::string& name, const std::string& text) {
    std::string data = text;
    data.resize(64, '\0');
    AddLump(name, data);
  };
  demoLump("ADEMO1", "demo\\first.dem");
  demoLump("ADEMO2", "x.dem; other");
  demoLump("ADEMO3", "bad\nother");
  AddLump("ADEMO4", "short");

  G_RequestPlayDemo("ADEMO1");
  G_DoPlayDemo();
  EXPECT_EQ(gameState, GS_WAITING);
  G_RequestPlayDemo("ADEMO2");
  G_DoPlayDemo();
  EXPECT_EQ(playedDemos, (std::vector<std::string>{"demo\\first.dem", "x.dem; other"}));
  EXPECT_EQ(ranOther, 0);

  for (const char* bad : {"ADEMO3", "ADEMO4", "ADEMO9"}) {
    advanceDemo = 0;
    G_RequestPlayDemo(bad);
    G_DoPlayDemo();
    EXPECT_EQ(advanceDemo, 1) << bad;
    EXPECT_NE(TakeLog().find(std::string("invalid demo lump \"") + bad), std::string::npos);
  }
  EXPECT_EQ(playedDemos.size(), 2u);
  EXPECT_EQ(ranOther, 0);
}

TEST_F(Edition, DemoEndWaitsAndAdvances) {
  gameState = GS_WAITING;
  D_NetWorldEvent(3, 0, nullptr);
  EXPECT_EQ(gameState, GS_WAITING);
  EXPECT_EQ(advanceDemo, 1);
  advanceDemo = 0;
  D_NetWorldEvent(3, 1, nullptr);
  EXPECT_EQ(advanceDemo, 0);
}

}  // namespace
