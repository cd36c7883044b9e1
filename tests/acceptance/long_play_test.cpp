// A level played for a long time: the first map of the 32-map edition has a
// wall that scrolls a unit a tic, whose offset leaves the range of a fixed
// value after some 32,700 tics (about sixteen minutes of play). The run goes
// on well past that, the tic clock made fast, and ends cleanly.
#include <gtest/gtest.h>

#include <string>

#include "accept_support.h"

namespace {

TEST(LongPlayRun, ScrollingWallsKeepScrollingPastTheirOffsetRange) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun k;
  k.realGame = true;
  k.timeoutSeconds = 900;  // 34,000 tics of the sanitizers' program on a busy machine
  k.args = {"-warp", "1", "-command", "settics 3500", "after 34000 \"echo long-run-done\"", "after 34002 quit!"};
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn2.wad", k);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.signal, 0) << r.output;
  EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
  const size_t error = r.output.find("runtime error:");
  EXPECT_EQ(error, std::string::npos) << r.output.substr(error == std::string::npos ? 0 : error, 2000);
  EXPECT_EQ(MissingInOrder(log, {"SetupLevel: map01", "long-run-done"}), "") << log.substr(0, 4000);
}

}  // namespace
