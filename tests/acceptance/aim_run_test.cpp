// Hitscan shots between a player and a zombie on a ledge 64 units above it,
// in a small map of the test: the zombie's shots reach the player below it;
// the player's pistol, looking straight ahead, hits the zombie with the
// autoaim and misses it (its shots end in the ledge's face) without.
//
// A bare -timedemo builds one tic command a tic, so the tics at which the
// console lines press and release the controls are those of the game.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

// The player's room (floor 0) and, 264 units ahead of the player, a ledge
// of floor 64 open toward the player: just wide enough for the zombie, which
// then stays in the line of the player's view (and, stuck, does not shoot),
// or as wide as the room, where it walks about and shoots.
void WriteLedgeMap(const TempDir& user, bool wide) {
  wad::MapDesc desc;
  desc.rooms.push_back(wad::Room::rect(0, 0, 300, 256, 0, 192));
  desc.rooms.push_back(wide ? wad::Room::rect(300, 0, 428, 256, 64, 192) : wad::Room::rect(300, 100, 356, 156, 64, 192));
  for (wad::Room& room : desc.rooms) {
    room.floorFlat = "FLOOR4_8";
    room.ceilingFlat = "CEIL3_5";
    room.wall = "STARTAN3";
    room.lower = "STARTAN3";
  }
  desc.things.push_back({64, 128, 0, 1});       // the player, facing the ledge
  desc.things.push_back({328, 128, 180, 3004});  // the zombie, facing the player
  wad::Writer pwad, gwa;
  pwad.addMap("E1M1", desc);
  gwa.addGLMap("E1M1", desc);
  pwad.save(user.file("ledge.wad"), false);
  gwa.save(user.file("ledge.gwa"), false);
}

std::string RunOnTheLedgeMap(const std::string& data, bool wide, const std::vector<std::string>& lines) {
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  WriteLedgeMap(user, wide);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 300;
  run.args = {"-warp", "1", "1", "-skill", "3", "-file", user.file("ledge.wad"), "-verbose", "-width", "320",
              "-height", "240", "-command"};
  run.args.insert(run.args.end(), lines.begin(), lines.end());
  run.args.push_back("-timedemo");  // last: it names no demo
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  EXPECT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(log.find("SetupLevel: E1M1 (GL data found)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nlevel-ran\n"), std::string::npos) << "the level ran to the end of the script\n" << log;
  return log;
}

int Matches(const std::string& log, const std::string& pattern) {
  std::regex re(pattern);
  return static_cast<int>(std::distance(std::sregex_iterator(log.begin(), log.end(), re), std::sregex_iterator()));
}

TEST(AimRun, ZombieOnALedgeHitsThePlayerBelow) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  // The player stands still for 20 seconds in the zombie's sight.
  std::string log = RunOnTheLedgeMap(data, /*wide=*/true, {"after 700 \"echo level-ran\"", "after 701 quit!"});
  EXPECT_GE(Matches(log, "A_Look: a monster of type [0-9]+ at 328 128 goes after player 1\\.\n"), 1) << log;
  EXPECT_GE(Matches(log, "P_InflictDamage: player 1 loses [0-9]+ health, [0-9]+ left\\.\n"), 1)
      << "the zombie's shots reached the player\n" << log;
}

TEST(AimRun, PistolLookingAheadHitsTheZombieOnTheLedgeOnlyWithTheAutoaim) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  for (bool autoaim : {true, false}) {
    SCOPED_TRACE(autoaim ? "autoaim on" : "ctl-aim-noauto 1");
    // God on (the zombie shoots back); the pistol fires for a second.
    std::string log = RunOnTheLedgeMap(data, /*wide=*/false, {autoaim ? "ctl-aim-noauto 0" : "ctl-aim-noauto 1", "after 10 god",
                                        "after 35 +fire", "after 70 -fire", "after 140 \"echo level-ran\"",
                                        "after 141 quit!"});
    int hits = Matches(log, "P_InflictDamage: a thing of type [0-9]+ at [0-9]+ [0-9]+ loses [0-9]+ health");
    if (autoaim) EXPECT_GE(hits, 1) << log;
    else EXPECT_EQ(hits, 0) << log;
  }
}

}  // namespace
