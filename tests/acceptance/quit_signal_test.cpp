// The operator stops the game with a signal: a dedicated server started in
// the background gets SIGTERM, a game in a window gets SIGINT (Ctrl-C);
// each quits as "quit!" does: the network left, the configuration written,
// exit status 0, and at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "accept_support.h"
#include "kv_display.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SignalledRun {
  ProgramResult result;
  bool ready = false;        // the log showed the line to wait for
  double secondsToExit = -1;  // from the signal to the end of the process
};

// Runs the program, waits (bounded) for the line in its log, sends the
// signal and measures until the program has ended.
SignalledRun RunAndSignal(const TempDir& user, const std::string& iwad, KelvarneRun run, const std::string& line,
                          int signal) {
  SignalledRun out;
  std::atomic<int> pid{0};
  run.started = [&](int p) { pid = p; };
  Clock::time_point sent{}, ended{};
  std::thread program([&] {
    out.result = RunKelvarne(user, iwad, run);
    ended = Clock::now();
  });
  out.ready = WaitForText(user.file("Kelvarne.out"), line, run.timeoutSeconds);
  while (!pid) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  sent = Clock::now();
  if (out.ready) kill(pid, signal);
  program.join();
  out.secondsToExit = std::chrono::duration<double>(ended - sent).count();
  return out;
}

TEST(QuitSignal, ADedicatedServerStopsOnSigtermWithItsConfigurationWritten) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.timeoutSeconds = 90;
  run.args = {"-command", "server-name Signalled", "net-ip-port " + std::to_string(FreeUdpPort()),
              "net init tcpip", "net server start"};
  SignalledRun r = RunAndSignal(user, data + "/iwad/Vorn.wad", run, "Server \"Signalled\" started.\n", SIGTERM);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_TRUE(r.ready) << log;
  EXPECT_FALSE(r.result.timedOut) << log;
  EXPECT_EQ(r.result.signal, 0) << log;
  EXPECT_EQ(r.result.exitCode, 0) << r.result.output;
  EXPECT_LT(r.secondsToExit, 3.0) << log;
  EXPECT_NE(log.find("SIGTERM received: quitting.\n"), std::string::npos) << log;
  std::string config = ReadTextFile(user.file("Ostyl.cfg"));
  EXPECT_NE(config.find("# CONSOLE VARIABLES"), std::string::npos) << config;
  EXPECT_NE(config.find("server-name \"Signalled\""), std::string::npos) << config;
}

TEST(QuitSignal, AGameInAWindowQuitsOnSigint) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 90;
  run.args = {"-width", "320", "-height", "240", "-warp", "1", "1", "-command", "con-alpha 40", "after 10 \"echo playing\""};
  SignalledRun r = RunAndSignal(user, data + "/iwad/Vorn.wad", run, "playing\n", SIGINT);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_TRUE(r.ready) << log;
  EXPECT_FALSE(r.result.timedOut) << log;
  EXPECT_EQ(r.result.signal, 0) << log;
  EXPECT_EQ(r.result.exitCode, 0) << r.result.output;
  EXPECT_LT(r.secondsToExit, 3.0) << log;
  EXPECT_NE(log.find("SIGINT received: quitting.\n"), std::string::npos) << log;
  EXPECT_NE(ReadTextFile(user.file("Ostyl.cfg")).find("con-alpha 40"), std::string::npos);
}

}  // namespace
