// Joining a game as a player meets it on the real program: the server list
// counts the host that plays, and the client page's Connect waits for a
// server to be chosen and says on the page when the server did not answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"
#include "xcapture_support.h"

namespace {

struct Background {
  TempDir user;
  KelvarneRun run;
  std::atomic<int> pid{0};
  ProgramResult result;
  std::thread thread;
  std::string Log() const { return user.file("Kelvarne.out"); }
  void Start(const std::string& iwad) {
    PrepareUserDir(user, /*realGame=*/true);
    run.realGame = true;
    run.started = [this](int p) { pid = p; };
    thread = std::thread([this, iwad] { result = RunKelvarne(user, iwad, run); });
  }
  void Kill() {
    if (pid.load() > 0) kill(pid.load(), SIGKILL);
  }
  void Stop() {
    if (thread.joinable()) thread.join();
  }
};

// A server that plays (one with a window, started with -server) is counted
// in its record: a client's search lists it with one player.
TEST(JoinGameRun, TheServerListCountsTheHostThatPlays) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string iwad = data + "/iwad/Arena.wad";
  const std::string port = std::to_string(FreeUdpPort());
  Background host;
  host.run.video = true;
  host.run.timeoutSeconds = 120;
  host.run.args = {"-width", "320", "-height", "240", "-warp", "1", "-server", "-command", "net-ip-port " + port};
  host.Start(iwad);
  bool serving = WaitForText(host.Log(), "Server \"Brimwold\" started.\n", 90);

  ProgramResult client;
  if (serving) {
    TempDir dir;
    PrepareUserDir(dir, /*realGame=*/true);
    KelvarneRun run;
    run.realGame = true;
    run.timeoutSeconds = 60;
    // The answers come in while the search runs; it is asked again later.
    run.input = "net-ip-address 127.0.0.1\nnet-ip-port " + port +
                "\nnet init tcpip\nafter 70 \"net search\"\nafter 140 \"net search\"\nafter 175 quit!\n";
    client = RunKelvarne(dir, iwad, run);
  }
  host.Kill();
  host.Stop();
  ASSERT_TRUE(serving) << ReadTextFile(host.Log());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(client.output, m, std::regex("0: Brimwold +([0-9]+)/([0-9]+)"))) << client.output;
  EXPECT_EQ(m[1], "1") << client.output;
  EXPECT_EQ(m[2], "16") << client.output;
}

bool CaptureWindow(const std::string& id, Image* image) {
  return ::CaptureWindow(id, &image->width, &image->height, &image->rgb);
}

std::string OwnWindow(int pid) {
  ProgramResult found = Xdotool({"search", "--sync", "--all", "--pid", std::to_string(pid), "--name", "Kelvarne"});
  std::string window;
  std::istringstream(found.output) >> window;
  return window;
}

void Keys(const std::string& window, const std::vector<std::string>& keys, int pauseMs = 400) {
  for (const std::string& k : keys) {
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"key", k});
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

// JOIN GAME's page: with servers listed and none chosen, Connect cannot be
// reached; once one is chosen it can, and when that server does not answer
// the page says so where nothing was drawn before.
TEST(JoinGameRun, ConnectWaitsForAChosenServerAndAFailureShowsOnThePage) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  const std::string iwad = data + "/iwad/Arena.wad";
  const std::string port = std::to_string(FreeUdpPort());
  Background host, client;
  host.run.timeoutSeconds = 150;
  host.run.args = {"-server", "-command", "net-ip-port " + port};
  host.Start(iwad);
  client.run.video = true;
  client.run.timeoutSeconds = 150;
  client.run.args = {"-width", "640", "-height", "480", "-command", "net-ip-port " + port,
                     "net-ip-address 127.0.0.1", "client-connect-timeout 2", "net init tcpip",
                     "after 1 \"echo main-loop-running\"", "after 2 \"net setup client\""};
  bool serving = WaitForText(host.Log(), "Server \"Brimwold\" started.\n", 90);
  if (serving) client.Start(iwad);
  bool ready = serving && WaitForText(client.Log(), "main-loop-running\n", 90);
  std::string window = ready ? OwnWindow(client.pid.load()) : "";
  bool failed = false;
  Image listed, before, after;
  bool captured = false;
  if (!window.empty()) {
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the page opens the tic after
    Keys(window, {"Return"}, 3000);  // Search (focused first); the list is polled every second
    captured = CaptureWindow(window, &listed);
    {
      // From Search past Get From Master (and Connect, while it can be
      // reached) to the list; choose the server found, back to Connect.
      Keys(window, {"Tab", "Tab", "Down", "shift+Tab"});
      captured = CaptureWindow(window, &before) && captured;
      kill(host.pid.load(), SIGSTOP);  // listed still, but it answers no more
      Keys(window, {"Return"});
      failed = WaitForText(client.Log(), "Connection failed.", 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a frame drawn after it
      captured = CaptureWindow(window, &after) && captured;
    }
  }
  if (host.pid.load() > 0) kill(host.pid.load(), SIGCONT);
  host.Kill();
  client.Kill();
  host.Stop();
  client.Stop();
  std::string log = ReadTextFile(client.Log());
  ASSERT_TRUE(serving) << ReadTextFile(host.Log());
  ASSERT_TRUE(ready) << log;
  ASSERT_FALSE(window.empty()) << "no window of the client";
  ASSERT_TRUE(failed) << log;
  ASSERT_TRUE(captured);
  // Connect's lettering is drawn light while it can be pressed, Search's
  // always: with the server listed but not chosen, only Search's.
  const Region search{"Search", 0.27, 0.9, 0.47, 0.96, 0, 0, 0, 0}, connect{"Connect", 0.76, 0.9, 0.97, 0.96, 0, 0, 0, 0};
  EXPECT_GT(ShareBrighterThan(listed, search, 180), 0.02);
  EXPECT_LT(ShareBrighterThan(listed, connect, 180), 0.002) << "Connect can be pressed with no server chosen";
  EXPECT_GT(ShareBrighterThan(before, connect, 180), 0.02) << "Connect cannot be pressed with a server chosen";
  // The line under the address rows, above the buttons.
  const Region band{"status line", 0.05, 0.77, 0.95, 0.85, 0, 0, 0, 0};
  EXPECT_LT(ShareBrighterThan(before, band, 160), 0.002);
  EXPECT_GT(ShareBrighterThan(after, band, 160), 0.01);
}

}  // namespace
