// Monsters of the real program on the first map of each IWAD: player 1
// walks three seconds toward the first monsters (console lines, as its
// bindings would), fires a second and then stands still for twenty
// seconds. Under -verbose the log tells which monsters went after the
// player and each hit it took: monsters near the start woke, the player's
// health dropped by pistol-sized hits. With the god cheat on (the `god` command)
// the same monsters wake and hit the player, and no hit takes any health.
//
// A control pressed by a console line reaches the commands built after the
// tic that ran it; a starved program builds several commands at once when
// it runs again, so in real time the walk's length (and where the player
// stands for the monsters) would follow the machine's load. A bare
// -timedemo builds one command a tic: the run is the same on any machine.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

struct Level {
  const char* iwad;
  std::vector<std::string> warp;
};
const Level kLevels[] = {{"Vorn.wad", {"-warp", "1", "1"}}, {"Vorn2.wad", {"-warp", "1"}}};

// The run on the level (with god on from the tenth tic); its log.
std::string RunLevel(const std::string& data, const Level& level, bool god) {
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 150;
  run.args = level.warp;
  run.args.insert(run.args.end(), {"-skill", "3", "-verbose", "-width", "320", "-height", "240", "-command"});
  if (god) run.args.push_back("after 10 god");
  run.args.insert(run.args.end(), {"after 35 +forward", "after 140 -forward", "after 141 +fire", "after 176 -fire",
                                   "after 876 coord", "after 877 quit!", "-timedemo"});  // last: it names no demo
  ProgramResult r = RunKelvarne(user, data + "/iwad/" + level.iwad, run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(log.find("Console 0: X="), std::string::npos) << "the level ran to the end of the script";
  return log;
}

// Monsters near the start went after the player.
void ExpectMonstersWoke(const std::string& log) {
  std::regex woke("A_Look: a monster of type [0-9]+ at -?[0-9]+ -?[0-9]+ goes after player 1\\.\n");
  EXPECT_GE(std::distance(std::sregex_iterator(log.begin(), log.end(), woke), std::sregex_iterator()), 2)
      << "monsters near the start woke\n" << log;
}

// A pistol, claw or fireball hit (a pellet of a shotgun is one too).
bool MonsterSizedHit(int damage) { return damage >= 3 && damage <= 24 && damage % 3 == 0; }

TEST(CombatRun, MonstersNearTheStartWakeAndHurtAPlayerWhoStandsStill) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.iwad);
    std::string log = RunLevel(data, level, /*god=*/false);
    ExpectMonstersWoke(log);
    std::regex hit("P_InflictDamage: player 1 loses ([0-9]+) health, ([0-9]+) left\\.\n");
    int hits = 0, last = 100;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), hit); it != std::sregex_iterator(); ++it) {
      int lost = std::stoi((*it)[1]);
      EXPECT_TRUE(MonsterSizedHit(lost)) << lost;
      EXPECT_EQ(std::stoi((*it)[2]), std::max(0, last - lost));
      last = std::stoi((*it)[2]);
      hits++;
    }
    EXPECT_GE(hits, 1) << "the player was hurt\n" << log;
    EXPECT_LT(last, 100);
  }
}

TEST(CombatRun, WithGodOnTheMonstersStillAttackAndThePlayerLosesNoHealth) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.iwad);
    std::string log = RunLevel(data, level, /*god=*/true);
    ExpectMonstersWoke(log);
    std::regex spared("P_InflictDamage: player 1 is not hurt by ([0-9]+) damage, ([0-9]+) health left\\.\n");
    int hits = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), spared); it != std::sregex_iterator(); ++it) {
      EXPECT_TRUE(MonsterSizedHit(std::stoi((*it)[1]))) << (*it)[1];
      EXPECT_EQ(std::stoi((*it)[2]), 100) << "the health stays at its full 100";
      hits++;
    }
    EXPECT_GE(hits, 1) << "the monsters hit the player\n" << log;
    EXPECT_EQ(log.find("P_InflictDamage: player 1 loses"), std::string::npos) << log;
  }
}

}  // namespace
