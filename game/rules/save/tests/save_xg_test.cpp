// Savegames of XG levels: a sector whose light function is half-way through
// its text, lines with their states and activators, and XG plane movers
// waiting on their delays come back as they were, and the loaded level goes
// on as the saved one did.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/defs/def_main.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "game/rules/save/sv_local.h"
#include "game/rules/save/tests/save_fixture.h"
#include "game/rules/xg/tests/xg_fixture.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/xg/xg_mover.h"
#include "game/rules/xg/xg_sector.h"
#include "kv/values.h"

namespace {

class SaveXg : public XgDefsTest {
 protected:
  void SetUp() override {
    XgDefsTest::SetUp();
    SV_UseTestNames(false);
    gameMode = GM_BREVANE;
    gameSkill = 2, gameEpisode = 1, gameMap = 1;
  }
  // The XG ticker and the XG plane movers, tic by tic.
  static void Run(int tics) {
    for (int i = 0; i < tics; i++) {
      Tics(1);
      Thinker* head = engineTable.thinkerHead;
      for (Thinker* th = head->next; th != head; th = th->next)
        if (th->function == reinterpret_cast<ThinkFunc>(&XG_PlaneMoverThinker)) th->function(th);
    }
  }
  std::string Save(const std::string& name) {
    std::string path = dir.file(name);
    EXPECT_EQ(P_SaveGame(path.c_str(), "xg"), 1) << TakeLog();
    return path;
  }
};

TEST_F(SaveXg, FunctionsLineStatesAndMoversComeBackAndGoOn) {
  // As many states as a new game needs, and the game's state table the
  // engine's own.
  std::string states;
  for (int i = 1; i < 500; i++) states += "State { ID = \"T" + std::to_string(i) + "\"; Tics = -1; }\n";
  ReadDefs(states + R"(
    Sector { ID = 50; Light fn = "azaz"; Light fn min tics = 35; Light fn max tics = 35; }
    Line { ID = 101; Flags = "ltf_player_use_a"; Flags2 = "ltf2_single ltf2_skills ltf2_when_act";
           Type = "ltt_chain"; Count = -1; Class = "ltc_plane_move"; Ip0 = "spref_line_tagged";
           Ip2 = "spref_current_floor"; Fp0 = 1; Fp2 = 64; Fp5 = 1; Fp6 = 0.5; })");
  engineTable.states = &::states;
  fake.values[EV_NUM_STATES] = countStates.num;
  fake.values[EV_NUMMOBJTYPES] = countMobjInfo.num;
  engineTable.mobjInfo = &::mobjInfo;
  wad::MapDesc map;
  for (int i = 0; i < 4; i++) {
    wad::Room r = wad::Room::rect(256 * i, 0, 256 * (i + 1), 256);
    r.tag = i ? 7 : 0;
    map.rooms.push_back(r);
  }
  map.rooms[0].special = 50;
  map.rooms[0].edges.resize(4);
  map.rooms[0].edges[0].special = 101;
  map.rooms[0].edges[0].tag = 7;
  map.things.push_back({64, 64, 90, 1});
  StartLevel(map);
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  Run(45);  // the first mover runs, the others wait; the light climbs
  ASSERT_NE(Sectors()[0].xg, nullptr);
  int light = Sectors()[0].lightLevel;

  std::string a = Save("a.ksg");
  Run(40);
  std::string later = Save("later.ksg");
  ASSERT_EQ(SV_LoadGame(a.c_str()), 1) << TakeLog();
  EXPECT_EQ(Sectors()[0].lightLevel, light);
  auto* xg = static_cast<XgLine*>(Lines()[0].xg);
  ASSERT_NE(xg, nullptr);
  EXPECT_TRUE(xg->active);
  EXPECT_EQ(xg->activator, P_PlayerMobj(&players[0])) << "the activator is the player's object again";
  int movers = 0;
  SV_ForEachThinker([&](Thinker* th) {
    movers += th->function == reinterpret_cast<ThinkFunc>(&XG_PlaneMoverThinker);
  });
  EXPECT_EQ(movers, 3);
  EXPECT_EQ(SV_WithoutGameId(SV_ReadUnpacked(Save("again.ksg"))), SV_WithoutGameId(SV_ReadUnpacked(a)));
  Run(40);
  EXPECT_EQ(SV_WithoutGameId(SV_ReadUnpacked(Save("loaded-later.ksg"))), SV_WithoutGameId(SV_ReadUnpacked(later)));
}

}  // namespace
