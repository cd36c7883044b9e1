// Configuration lines whose commands multiply, now or tic by tic, are
// stopped with a message that names them; the program still runs its own
// -command lines and quits when they say so.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "accept_support.h"

namespace {

TEST(ConsoleBoundsRun, LinesThatMultiplyTheirCommandsAreStoppedAndTheQuitStillRuns) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user);
  std::ofstream(user.file("autoexec.cfg")) << "repeat 2147483647 0 \"echo x\"\n"
                                              "alias b \"b;b\"\n"
                                              "b\n"
                                              "alias loop \"l;loop\"\n"
                                              "loop\n"
                                              "alias a \"after 1 a; after 1 a\"\n"
                                              "a\n";
  KelvarneRun run;
  run.timeoutSeconds = 300;
  // The quit is queued at tic 30, once the buffer is full.
  run.args = {"-command", "after 30 \"after 10 quit!\""};
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
  EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output.substr(0, 4000);
  for (const char* line : {"repeat 2147483647 0 \"echo x\"", "b", "loop", "a"})
    EXPECT_NE(log.find(std::string("Console: \"") + line + "\" started more than 65536 commands; the rest are not run.\n"),
              std::string::npos)
        << line;
}

}  // namespace
