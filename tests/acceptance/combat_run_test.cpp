// Monsters of the real program on the first map of each IWAD: player 1
// walks three seconds toward the first monsters (console lines, as its
// bindings would), fires a second and then stands still for twenty
// seconds. Under -verbose the log tells which monsters went after the
// player and each hit it took: monsters near the start woke, the player's
// health dropped by pistol-sized hits, and no monster action or combat
// rule said it was not built.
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

TEST(CombatRun, MonstersNearTheStartWakeAndHurtAPlayerWhoStandsStill) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const Level levels[] = {{"Vorn.wad", {"-warp", "1", "1"}}, {"Vorn2.wad", {"-warp", "1"}}};
  for (const Level& level : levels) {
    SCOPED_TRACE(level.iwad);
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    KelvarneRun run;
    run.realGame = true;
    run.video = true;
    run.timeoutSeconds = 150;
    run.args = level.warp;
    run.args.insert(run.args.end(), {"-skill", "3", "-verbose", "-width", "320", "-height", "240", "-command",
                                     "after 35 +forward", "after 140 -forward", "after 141 +fire", "after 176 -fire",
                                     "after 876 coord", "after 877 quit!"});
    ProgramResult r = RunKelvarne(user, data + "/iwad/" + level.iwad, run);
    std::string log = ReadTextFile(user.file("Kelvarne.out"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(log.find("Console 0: X="), std::string::npos) << "the level ran to the end of the script";

    std::regex woke("A_Look: a monster of type [0-9]+ at -?[0-9]+ -?[0-9]+ goes after player 1\\.\n");
    EXPECT_GE(std::distance(std::sregex_iterator(log.begin(), log.end(), woke), std::sregex_iterator()), 2)
        << "monsters near the start woke\n" << log;
    std::regex hit("P_InflictDamage: player 1 loses ([0-9]+) health, ([0-9]+) left\\.\n");
    int hits = 0, last = 100;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), hit); it != std::sregex_iterator(); ++it) {
      int lost = std::stoi((*it)[1]);
      EXPECT_TRUE(lost >= 3 && lost <= 24 && lost % 3 == 0) << "a pistol, claw or fireball hit: " << lost;
      EXPECT_EQ(std::stoi((*it)[2]), std::max(0, last - lost));
      last = std::stoi((*it)[2]);
      hits++;
    }
    EXPECT_GE(hits, 1) << "the player was hurt\n" << log;
    EXPECT_LT(last, 100);
    for (const char* unbuilt : {"A_", "P_InflictDamage: not built", "P_SpecialThing: not built"}) {
      size_t at = log.find(unbuilt);
      for (; at != std::string::npos; at = log.find(unbuilt, at + 1)) {
        size_t end = log.find('\n', at);
        EXPECT_EQ(log.substr(at, end - at).find("not built yet"), std::string::npos) << log.substr(at, end - at);
      }
    }
  }
}

}  // namespace
