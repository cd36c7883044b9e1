// The module's entry, its tables and its start-up steps.
#include <strings.h>

#include "game/rules/monsters/p_monsters.h"
#include "game_fixture.h"
#include "kv/map.h"
#include "kv/values.h"

namespace {

using Api = GameTest;

// GetGameAPI copies only the part of the engine's table that both sides know: the size word limits
// the copy on one side, sizeof(EngineApiTable) on the other. The test tries a size above and one
// below.
TEST_F(Api, EntryFillsTableAndCopiesEngineTableBySizeWord) {
  State* s = nullptr;
  EngineApiTable engine{};
  engine.size = sizeof(EngineApiTable) + 64;  // a larger table: the known part is taken
  engine.version = KV_ENGINE_VERSION;
  engine.states = &s;
  GameApiTable* t = GetGameAPI(&engine);
  EXPECT_EQ(t->size, static_cast<int>(sizeof(GameApiTable)));
  EXPECT_EQ(engineTable.states, &s);
  EXPECT_EQ(t->ticcmdSize, 8);
  EXPECT_EQ(t->sectorSize, static_cast<int>(sizeof(Sector)));
  EXPECT_EQ(t->lineSize, static_cast<int>(sizeof(Line)));
  EXPECT_EQ(t->polyobjSize, 0);
  EXPECT_EQ(t->BeginFrame, nullptr);
  EXPECT_NE(t->G_Ticker, nullptr);
  EXPECT_NE(t->G_Drawer, nullptr);
  EXPECT_NE(t->MobjThinker, nullptr);

  // A table that ends after its version word leaves every pointer NULL.
  engine.size = 8;
  // engine.states still holds &s, and so does engineTable from the first call. A NULL here means
  // that the size word alone decides and nothing of an earlier table is kept.
  GetGameAPI(&engine);
  EXPECT_EQ(engineTable.version, KV_ENGINE_VERSION);
  EXPECT_EQ(engineTable.states, nullptr);
}

TEST_F(Api, OldEngineIsRefusedBeforeAnythingIsSetUp) {
  EngineApiTable engine{};
  engine.size = sizeof(EngineApiTable);
  engine.version = 10703;
  // The entry takes an old version without complaint; G_PreInit refuses it, before it names the
  // configuration file or registers view-size.
  GetGameAPI(&engine);
  EXPECT_FATAL(G_PreInit(), "Ostyl requires at least Kelvarne 1.8.4");
  EXPECT_EQ(fake.configName, "");
  EXPECT_EQ(Con_FindVariable("view-size"), nullptr);
}

TEST_F(Api, PreInitNamesFilesRegistersActionsAndBindsPlayers) {
  StartModule();
  EXPECT_EQ(fake.configName, "Ostyl.cfg");
  EXPECT_EQ(fake.defsName, "Corva\\Corva.qed");
  EXPECT_STREQ(reinterpret_cast<const char*>(fake.values[EV_SKYFLAT_NAME]), "F_SKY1");
  EXPECT_STREQ(reinterpret_cast<const char*>(fake.values[EV_TEXTURES_DIR]), ">Data\\Corva\\Textures\\");
  EXPECT_EQ(fake.startupFiles, std::vector<std::string>{">Data\\Corva\\Corva.wad"});
  ASSERT_NE(fake.actions, nullptr);
  std::vector<std::string> names;
  for (GameAction* a = fake.actions; a->name[0]; a++) names.push_back(a->name);
  const std::vector<std::string> expected = {
      "left",    "right",   "forward", "backward", "strafel", "strafer",  "fire",    "use",
      "strafe",  "speed",   "weap1",   "weapon2",  "weap3",   "weapon4",  "weapon5", "weapon6",
      "weapon7", "weapon8", "weapon9", "nextwpn",  "prevwpn", "mlook",    "jlook",   "lookup",
      "lookdown", "lookcntr", "jump",  "demostop", "weapon1", "weapon3"};
  EXPECT_EQ(names, expected);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(players[i].plr, &fake.players[i]);
    EXPECT_EQ(fake.players[i].extraData, &players[i]);
  }
}

TEST_F(Api, IwadCandidatesFollowTheEditionOptions) {
  StartModule();
  // Six folders with six names each make 36. Entry 35 is 5 * 6 + 5, the last name in the last
  // place, which is the bare file name. Entries 4 and 5 are equal: duplicates stay in.
  ASSERT_EQ(fake.iwads.size(), 36u);
  EXPECT_EQ(fake.iwads[0], ">Data\\Corva\\Qex.wad");
  EXPECT_EQ(fake.iwads[4], ">Data\\Corva\\Vorn.wad");
  EXPECT_EQ(fake.iwads[5], ">Data\\Corva\\Vorn.wad");
  EXPECT_EQ(fake.iwads[35], "Vorn.wad");

  TearDown();
  SetUp();
  SetArgs("-qex -vorn2");
  StartModule();
  // The folder changes slowest: both names are listed for one before the next, giving 2 * 6 = 12
  // entries.
  const std::vector<std::string> expected = {
      ">Data\\Corva\\Qex.wad", ">Data\\Corva\\Vorn2.wad", ">Data\\Qex.wad",      ">Data\\Vorn2.wad",
      ">Qex.wad",              ">Vorn2.wad",              ">Iwads\\Qex.wad",     ">Iwads\\Vorn2.wad",
      "..\\Iwads\\Qex.wad",    "..\\Iwads\\Vorn2.wad",    "Qex.wad",             "Vorn2.wad"};
  EXPECT_EQ(fake.iwads, expected);
}

TEST_F(Api, ValueQueries) {
  StartModule();
  // Texts and tables come back as addresses in an integer, hence the casts; an unknown number
  // gives 0.
  EXPECT_STREQ(reinterpret_cast<const char*>(G_GetValue(13)), "1.14.5");
  EXPECT_STREQ(reinterpret_cast<const char*>(G_GetValue(27)), "Corva 1.14.5");
  EXPECT_EQ(G_GetValue(12345), 0);

  // The action table: 74 names in name order ignoring case, two NULLs last.
  const ActionLink* links = reinterpret_cast<const ActionLink*>(G_GetValue(0x4006));
  ASSERT_NE(links, nullptr);
  int n = 0;
  for (; links[n].name; n++) {
    EXPECT_NE(links[n].func, nullptr);
    if (n) EXPECT_LT(strcasecmp(links[n - 1].name, links[n].name), 0) << links[n].name;
  }
  EXPECT_EQ(n, 74);
  EXPECT_EQ(links[n].func, nullptr);
  EXPECT_STREQ(links[0].name, "A_BabyMetal");
  EXPECT_STREQ(links[73].name, "A_XScream");
  // Names reach their own actions.
  EXPECT_STREQ(links[12].name, "A_Chase");
  EXPECT_EQ(links[12].func, reinterpret_cast<void (*)()>(&A_Chase));

  // The weapon bob: y never drops below 32.0, and x swings both ways.
  players[0].bob = 16 * 65536;
  // Each flag gathers over 64 tics, as one tic shows a single point of the swing. Values are 16.16
  // fixed point: 65536 is 1.0, the middle that x must pass on both sides.
  bool below = false, aboveOne = false, belowOne = false;
  for (leveltime = 0; leveltime < 64; leveltime++) {
    below |= G_GetValue(39) < 32 * 65536;
    aboveOne |= G_GetValue(38) > 65536;
    belowOne |= G_GetValue(38) < 65536;
  }
  EXPECT_FALSE(below);
  EXPECT_TRUE(aboveOne && belowOne);
  leveltime = 0;
  // A bob of 16.0 times a sine near 1.0 is about 2 to the 36th, hence 64 bits before the shift.
  EXPECT_EQ(G_GetValue(39), 32 * 65536 + ((16 * 65536) * static_cast<int64_t>(finesine[0]) >> 16));
}

// The buttons of a dropped command go into the next one, which wins where both change the weapon.
// 0x04 marks a weapon change and the number starts at bit 3, so 3 gives 0x04 + 0x18 = 0x1C. With
// 0x80 set the byte is a special command, and its bits must not mix with ordinary buttons.
TEST_F(Api, DroppedCommandsMergeIntoTheNext) {
  struct Case {
    uint8_t dropped, current, expected;
  } cases[] = {
      {0x01, 0x00, 0x01},                // attack survives
      {0x02, 0x08, 0x0A},                // use survives beside a jump
      {0x04 | (3 << 3), 0x00, 0x1C},     // a weapon change carries over
      {0x04 | (3 << 3), 0x04 | (5 << 3), 0x2C},  // the current change stays
      {0x84, 0x00, 0x00},                // special buttons never carry over
      {0x04 | (3 << 3), 0x81, 0x81},     // nor into a special command
  };
  for (const Case& c : cases) {
    TicCmd dropped{}, current{};
    dropped.buttons = c.dropped;
    current.buttons = c.current;
    G_DiscardTiccmd(&dropped, &current);
    EXPECT_EQ(current.buttons, c.expected) << std::hex << int(c.dropped) << " " << int(c.current);
  }
}

TEST_F(Api, TranslationTablesRecolourTheGreenRamp) {
  G_InitTranslation();
  // Three tables of 256 entries lie one after the other. Each moves colours 112 to 127 to another
  // ramp and keeps the place within it: 120 is 8 past the start, so the third table gives 32 + 8.
  // The neighbours 111 and 128 map to themselves.
  EXPECT_EQ(fake.translation[112], 96);
  EXPECT_EQ(fake.translation[256 + 127], 64 + 15);
  EXPECT_EQ(fake.translation[512 + 120], 32 + 8);
  EXPECT_EQ(fake.translation[111], 111);
  EXPECT_EQ(fake.translation[512 + 128], 128);
}

TEST_F(Api, ConsoleBackgroundUsesFlatAndZoom) {
  AddLump("F_START");
  conFlat = 10;
  conZoom = 1.5f;
  int w = 0, h = 0;
  G_ConsoleBackground(&w, &h);
  EXPECT_EQ(fake.calls.back(), "GL_BindFlat 11");
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 96);
  conZoom = 1.0f;
}

// Post-init with the options that choose the first game.
struct StartCase {
  const char* args;
  int mode;
  // The skill is counted from 0, so -skill 4 is stored as 3; without the option it is 2.
  int episode, map, skill;
  const char* log;  // a text the log must hold, or NULL
  const char* mapLump;
};

TEST_F(Api, PostInitStartOptions) {
  const StartCase cases[] = {
      {"-vorn2 -warp 7", GM_BREVANE, 1, 7, 2, nullptr, "map07"},
      {"-altivor -warp 2 3", GM_ALTIVOR, 2, 3, 2, nullptr, "E2M3"},
      {"-altivor -skill 4 -episode 3", GM_ALTIVOR, 3, 1, 3, nullptr, "E3M1"},
      {"-vorn -turbo 5 -warp 1 1", GM_QUINTARY, 1, 1, 2, "turbo scale: 10%\n", "E1M1"},
      {"-vorn -warp 1 2 -turbo", GM_QUINTARY, 1, 2, 2, "turbo scale: 200%\n", "E1M2"},
  };
  for (const StartCase& c : cases) {
    TearDown();
    SetUp();
    SetArgs(c.args);
    AddLump(c.mapLump);  // a map marker with no lumps after it
    AddLump("STTMINUS");  // the status bar cannot do without it
    AddLump("SWITCHES");
    // The lump count stops at the map marker, although two lumps are added after it, so the level
    // setup finds nothing behind the marker.
    fake.values[EV_NUMLUMPS] = 1;
    StartModule();
    G_PostInit();
    EXPECT_EQ(gameMode, c.mode) << c.args;
    EXPECT_EQ(gameEpisode, c.episode) << c.args;
    EXPECT_EQ(gameMap, c.map) << c.args;
    EXPECT_EQ(gameSkill, c.skill) << c.args;
    std::string log = TakeLog();
    if (c.log) EXPECT_NE(log.find(c.log), std::string::npos) << log;
    // The map is set up, and refused for its missing lumps: back to the title loop.
    EXPECT_NE(log.find(std::string("P_SetupLevel: map ") + c.mapLump + " cannot be played"), std::string::npos)
        << log;
    EXPECT_EQ(advanceDemo, 1);
  }
  // Left by the last row: 200% doubles a forward speed of 50 to 100 and a side speed of 24 to 48.
  EXPECT_EQ(forwardMove[1], 100);
  EXPECT_EQ(sideMove[0], 48);
}

TEST_F(Api, WarpOutsideBrevaneNeedsTwoArguments) {
  SetArgs("-altivor -warp 2");
  AddLump("STTMINUS");
  AddLump("SWITCHES");
  StartModule();
  // -altivor is argument 1, -warp is 2 and the episode is 3, so the map would be argument 4. In
  // Brevane one number is enough.
  EXPECT_FATAL(G_PostInit(), "There is no arg 4");
}

TEST_F(Api, PostInitWithoutOptionsStartsTitleLoopWithBanner) {
  SetArgs("-altivor");
  AddLump("STTMINUS");
  AddLump("SWITCHES");
  StartModule();
  // Drops what StartModule logged, so that the last check can ask for the version line at the very
  // start of the text.
  TakeLog();
  G_PostInit();
  EXPECT_EQ(advanceDemo, 1);
  EXPECT_EQ(demoSequence, -1);
  ASSERT_GE(fake.prints.size(), 2u);
  EXPECT_EQ(fake.prints[0], std::make_pair(1664, std::string("The Altivor VORN Startup\n")));
  EXPECT_EQ(fake.prints[1], std::make_pair(512, std::string("\n")));
  EXPECT_EQ(fake.borders.at(0), "FLOOR7_2");
  EXPECT_EQ(fake.borders.at(8), "brdr_bl");
  EXPECT_EQ(TakeLog().rfind("KELVARNE Version Ostyl Mar 10 2003 (1.8.4)\n", 0), 0u);
}

}  // namespace
