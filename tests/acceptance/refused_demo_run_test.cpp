// -playdemo and -timedemo start the program for one demo: a demo that is
// refused ends it with the reason and a failing exit status (the title
// loop ran on before).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "accept_support.h"
#include "kv_display.h"
#include "platform/lzss/lzss.h"

namespace {

TEST(RefusedDemoRun, ADemoThatCannotBePlayedEndsTheProgramAsAFailure) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  struct Case {
    const char* option;
    const char* name;
    enum { NONE, RAW, EMPTY_PACKED } file;
    const char* reason;
  } cases[] = {
      {"-playdemo", "junk", Case::RAW, "Demo_BeginPlayback: \"junk\" is not a demo file of this engine.\n"},
      {"-timedemo", "empty", Case::EMPTY_PACKED, "Demo_BeginPlayback: \"empty\" cannot be played: the demo holds no records.\n"},
      {"-timedemo", "../outside", Case::NONE,
       "Demo_BeginPlayback: \"../outside\" is refused: the path may not climb out of its directory.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    ASSERT_EQ(mkdir(user.file("demo").c_str(), 0755), 0);
    std::string path = user.file(std::string("demo/") + c.name);
    if (c.file == Case::RAW) std::ofstream(path) << std::string(64, 'm');
    if (c.file == Case::EMPTY_PACKED) {
      LZFile* f = LZ_Open(path.c_str(), "wp");
      ASSERT_NE(f, nullptr);
      LZ_Close(f);
    }
    KelvarneRun run;
    run.realGame = true;
    run.video = true;
    run.timeoutSeconds = 240;
    run.args = {"-width", "320", "-height", "240", c.option, c.name};
    ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
    std::string log = ReadTextFile(user.file("Kelvarne.out"));
    ASSERT_FALSE(r.timedOut) << log;
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    EXPECT_EQ(MissingInOrder(log, {c.reason, std::string(c.option) + ": the demo \"" + c.name +
                                                 "\" cannot be played; quitting.\n"}),
              "")
        << log;
  }
}

}  // namespace
