// The control panel of the real program in a window under Xvfb, clicked
// with xdotool as a player clicks: a press and release with no time between
// them on the gamma slider's right arrow is one step, as a held press is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "accept_support.h"
#include "kv_display.h"

namespace {

// The value a configuration file gives a variable, or "" when it has none.
std::string ConfigValue(const std::string& config, const std::string& name) {
  std::istringstream in(config);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
  return "";
}

TEST(ControlPanelRun, QuickClicksOnASliderArrowEachStepOnce) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 90;
  // The console's timers wait while the panel is open: the quit runs once
  // it is closed. The echo runs in the same line as the panel's opening.
  run.args = {"-width", "640", "-height", "480", "-command", "after 20 \"panel; echo panel-open\"",
              "after 21 quit!"};
  std::atomic<int> pid{0};
  run.started = [&pid](int p) { pid = p; };
  ProgramResult result;
  std::thread program([&] { result = RunKelvarne(user, data + "/iwad/Vorn.wad", run); });

  bool open = WaitForText(user.file("Kelvarne.out"), "panel-open\n", 60);
  std::string window = open ? FocusWindowOf(pid.load()) : "";
  if (!window.empty()) {
    // The panel's mouse starts at the screen's centre (320, 240); the Video
    // page's first row is the gamma slider (0.1 to 3, step 0.01), its right
    // arrow about (607, 52) at 640 x 480.
    Xdotool({"mousemove_relative", "--sync", "--", "287", "-188"});
    Xdotool({"click", "--repeat", "3", "--delay", "150", "1"});  // each a press and release at once
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"key", "Escape"});  // closes the panel
  }
  program.join();
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_TRUE(open) << log;
  ASSERT_FALSE(window.empty()) << "no window of the program";
  ASSERT_FALSE(result.timedOut) << log;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::string gamma = ConfigValue(ReadTextFile(user.file("Ostyl.cfg")), "vid-gamma");
  ASSERT_FALSE(gamma.empty()) << log;
  EXPECT_NEAR(atof(gamma.c_str()), 1.03, 0.001) << "three clicks from 1";
}

}  // namespace
