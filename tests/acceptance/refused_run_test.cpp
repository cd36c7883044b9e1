// Values a player gives that the program cannot use are refused with a
// message and the level goes on; a fatal error in a window that nobody can
// answer (a display without a window manager) still ends the program.
#include <gtest/gtest.h>

#include <string>

#include "accept_support.h"
#include "kv_display.h"

namespace {

TEST(RefusedRun, ADisplayModeOrASkyOutsideItsBoundsIsRefusedAndTheLevelGoesOn) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 120;
  run.args = {"-width", "320", "-height", "240", "-warp", "1", "1", "-command",
              "after 10 \"setres 0 0\"", "after 12 \"skyrows 100000000\"", "after 14 \"skydetail 2147483647\"",
              "after 16 \"setres -1 600\"", "after 30 coord", "after 32 screenshot", "after 34 quit!"};
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.signal, 0) << r.output;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"GL_SetVideoMode: 0 x 0 is not a display mode; the mode stays 320 x 240.\n",
                                 "skyrows: (num) is at most 8.\n", "skydetail: (num) is at most 7.\n",
                                 "GL_SetVideoMode: -1 x 600 is not a display mode; the mode stays 320 x 240.\n",
                                 "Console 0: X=", "Wrote VORN00.TGA.\n"}),
            "")
      << log;
  EXPECT_EQ(log.find("Display mode: 0 x 0"), std::string::npos) << log;
  Image shot;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &shot)) << log;
  EXPECT_EQ(shot.width, 320);
  EXPECT_EQ(shot.height, 240);
  EXPECT_GT(ShareBrighterThan(shot, {"the view", 0, 0, 1, 0.8, 0, 0, 0, 0}, 12), 0.5);
}

// The private Xvfb of the tests has no window manager: a box there takes no
// focus and nobody answers it. The message goes to standard error instead
// and the program ends.
TEST(RefusedRun, AFatalErrorInAWindowWithoutAWindowManagerEndsTheProgram) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  ProgramOptions quick;
  quick.timeoutSeconds = 10;
  if (RunProgram("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, quick).output.find("window id") !=
      std::string::npos)
    GTEST_SKIP() << "the display has a window manager: its box would wait for an answer";
  TempDir user;
  PrepareUserDir(user);
  KelvarneRun run;
  run.video = true;
  run.timeoutSeconds = 60;
  run.args = {"-width", "320", "-height", "240", "-dumplump", "PLAYPAL"};
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_EQ(r.signal, 0) << r.output;
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("PLAYPAL dumped to PLAYPAL.dum."), std::string::npos) << r.output;
  EXPECT_NE(ReadTextFile(user.file("Kelvarne.out")).find("PLAYPAL dumped to PLAYPAL.dum."), std::string::npos);
}

}  // namespace
