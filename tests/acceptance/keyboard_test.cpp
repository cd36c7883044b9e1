// Real keys typed into the program's window under Xvfb (xdotool through
// the X test extension): the console key opens the console, a typed command
// runs with Enter, and a typed quit! ends the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

TEST(KeyboardRun, ConsoleKeyTypedCommandAndTypedQuit) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.video = true;
  run.realGame = true;
  // The delayed echo marks the main loop reading the devices once a tic.
  run.args = {"-width", "640", "-height", "480", "-command", "after 1 \"echo main-loop-running\""};
  run.timeoutSeconds = 60;
  std::atomic<int> pid{0};
  run.started = [&](int p) { pid = p; };
  ProgramResult result;
  std::thread program([&] { result = RunKelvarne(user, data + "/iwad/Vorn.wad", run); });

  const std::string log = user.file("Kelvarne.out");
  bool ready = WaitForText(log, "main-loop-running\n", 40);
  std::string window;
  // Its own window gets the keyboard focus; the keys then go through the X
  // test extension as a user's would.
  if (ready) window = FocusWindowOf(pid.load());
  if (!window.empty()) {
    Xdotool({"key", "grave"});
    Xdotool({"type", "--delay", "20", "echo typed-by-xdotool"});
    Xdotool({"key", "Return"});
    if (WaitForText(log, "\ntyped-by-xdotool\n", 20)) {
      Xdotool({"type", "--delay", "20", "quit!"});
      Xdotool({"key", "Return"});
    }
  }
  program.join();
  std::string text = ReadTextFile(log);
  ASSERT_TRUE(ready) << text;
  ASSERT_FALSE(window.empty()) << "no window of the program";
  ASSERT_FALSE(result.timedOut) << text;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The typed line is echoed as the console's input, then runs.
  EXPECT_EQ(MissingInOrder(text, {"main-loop-running\n", ">echo typed-by-xdotool\n", "typed-by-xdotool\n", ">quit!\n"}), "")
      << text;
}

}  // namespace
