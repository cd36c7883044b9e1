// The intermission: numbers and times, the single-player count-up and its
// skipping, the way to the next level, and the teams of a net game.
#include "game/ui/tests/present_fixture.h"
#include "game/ui/intermission/wi_local.h"

namespace {

class Intermission : public PresentTest {
 protected:
  void SetUp() override {
    PresentTest::SetUp();
    char name[16];
    for (int i = 0; i < 10; i++) {
      snprintf(name, sizeof(name), "WINUM%d", i);
      AddLump(name, PatchData(11, 12));
    }
    for (const char* n : {"WIMINUS", "WICOLON", "WISUCKS", "WIPCNT", "WISPLAT", "WIURH0", "WIMAP0"})
      AddLump(n, PatchData(8, 8));
    fake.values[EV_NUMLUMPS] = static_cast<intptr_t>(fake.lumps.size());
    gameMode = GM_QUINTARY;
    info = IntermissionInfo{};
    info.last = 0;
    info.next = 1;
    info.plyr[0].inGame = 1;
  }
  void TearDown() override {
    WI_End();
    PresentTest::TearDown();
  }
  void Press() {
    players[0].cmd.buttons = BT_USE;
    WI_Ticker();
    players[0].cmd.buttons = 0;
    WI_Ticker();
  }
  IntermissionInfo info;
};

TEST_F(Intermission, NumbersAndTimes) {
  WI_Start(&info);
  drawn.clear();
  EXPECT_EQ(WI_DrawNumber(100, 0, -7, -1), 81);
  EXPECT_EQ(drawn, (std::vector<DrawnPatch>{{"WINUM7", 89, 0}, {"WIMINUS", 81, 0}}));
  drawn.clear();
  EXPECT_EQ(WI_DrawNumber(100, 0, 1994, 2), 0);
  EXPECT_TRUE(drawn.empty());
  WI_DrawTime(200, 0, 3600);
  EXPECT_EQ(drawn, (std::vector<DrawnPatch>{{"WISUCKS", 192, 0}}));
  drawn.clear();
  WI_DrawTime(200, 0, 65);  // 1:05
  EXPECT_EQ(drawn, (std::vector<DrawnPatch>{{"WINUM5", 189, 0}, {"WINUM0", 178, 0}, {"WICOLON", 170, 0},
                                            {"WINUM1", 159, 0}, {"WINUM0", 148, 0}}));
}

TEST_F(Intermission, SoloCountUpSkippedByUseThenNextLevel) {
  info.maxKills = 0;  // no monsters: 0%, not a division by zero
  info.maxItems = 4;
  info.plyr[0].items = 3;
  info.plyr[0].time = 35 * 70;
  info.parTime = 35 * 30;
  WI_Start(&info);
  EXPECT_EQ(wiState, WI_STATS);
  for (int i = 0; i < 40; i++) WI_Ticker();
  EXPECT_EQ(wiSubState, 3);  // kills done at once, pausing before the items
  Press();
  EXPECT_EQ(wiSubState, 10);
  EXPECT_EQ(wiKills[0], 0);
  EXPECT_EQ(wiItems[0], 75);
  EXPECT_EQ(wiTime, 70);
  EXPECT_EQ(wiPar, 30);
  Press();
  EXPECT_EQ(wiState, WI_NEXTLOC);
  // The episode map waits 140 tics (one ran in the press), then the 10-tic
  // end and the next level.
  for (int i = 0; i < 148 && gameAction == GAV_NOTHING; i++) WI_Ticker();
  EXPECT_EQ(gameAction, GAV_NOTHING);
  WI_Ticker();
  EXPECT_EQ(gameAction, GAV_WORLDDONE);
  drawn.clear();
  WI_Drawer();
  EXPECT_EQ(Drawn("WISPLAT"), (std::vector<DrawnPatch>{{"WISPLAT", 185, 164}}));
  EXPECT_EQ(Drawn("WIURH0"), (std::vector<DrawnPatch>{{"WIURH0", 148, 143}}));
}

TEST_F(Intermission, BrevaneSkipsTheEpisodeMap) {
  gameMode = GM_BREVANE;
  WI_Start(&info);
  Press();
  Press();
  EXPECT_EQ(wiState, WI_ENDCOUNT);
}

// A team's counts are its best member's; an episode outside the edition
// is held to its maps.
TEST_F(Intermission, TeamsTakeTheirBestMember) {
  fake.values[EV_NETGAME] = 1;
  for (int i = 0; i < 3; i++) {
    fake.players[i].inGame = 1;
    players[i].plr = &fake.players[i];
    info.plyr[i].inGame = 1;
  }
  cfg.playerColor[0] = cfg.playerColor[1] = 2;
  cfg.playerColor[2] = 3;
  info.plyr[0].kills = 4;
  info.plyr[1].kills = 7;
  info.plyr[2].kills = 1;
  info.plyr[0].frags[2] = 3;
  info.maxKills = 10;
  info.epsd = 7;
  WI_Start(&info);
  EXPECT_EQ(wiTeams[2].members, 2);
  EXPECT_EQ(wiTeams[2].kills, 7);
  EXPECT_EQ(wiTeams[2].frags[3], 3);
  EXPECT_EQ(wiTeams[2].totalFrags, 3);
  EXPECT_EQ(wiTeams[3].totalFrags, 0);
  EXPECT_EQ(info.epsd, 0);
  Press();
  EXPECT_EQ(wiKills[2], 70);
  EXPECT_EQ(wiKills[3], 10);
}

}  // namespace
