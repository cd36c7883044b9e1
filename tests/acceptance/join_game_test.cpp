// Joining a game as a player meets it on the real program: the server list
// counts the host that plays, and the client page's Connect waits for a
// server to be chosen and says on the page when the server did not answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"
#include "capture_wait_support.h"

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
  host.run.timeoutSeconds = 900;  // bounds for a busy machine; the test ends both runs
  host.run.args = {"-width", "320", "-height", "240", "-warp", "1", "-server", "-command", "net-ip-port " + port};
  host.Start(iwad);
  bool serving = WaitForText(host.Log(), "Server \"Brimwold\" started.\n", 600);

  // The answers come in while a search runs; the client searches every two
  // seconds until its log lists the server.
  Background client;
  client.run.timeoutSeconds = 900;
  client.run.args = {"-command", "net-ip-address 127.0.0.1", "net-ip-port " + port, "net init tcpip",
                     "alias searching \"net search; after 70 searching\"", "searching"};
  bool listed = false;
  if (serving) {
    client.Start(iwad);
    listed = WaitForText(client.Log(), "0: Brimwold ", 600);
  }
  host.Kill();
  client.Kill();
  host.Stop();
  client.Stop();
  ASSERT_TRUE(serving) << ReadTextFile(host.Log());
  const std::string log = ReadTextFile(client.Log());
  ASSERT_TRUE(listed) << log;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("0: Brimwold +([0-9]+)/([0-9]+)"))) << log;
  EXPECT_EQ(m[1], "1") << log;
  EXPECT_EQ(m[2], "16") << log;
}

// Parts of the client page at 640 x 480: the lettering of its Search and
// Connect buttons, the right half of the list's first row (a server's row
// reaches across the columns, "(Searching...)" does not), and the line
// under the address rows, above the buttons.
const Region kSearch{"Search", 0.27, 0.9, 0.47, 0.96, 0, 0, 0, 0};
const Region kConnect{"Connect", 0.76, 0.9, 0.97, 0.96, 0, 0, 0, 0};
const Region kServerRow{"first row, right half", 0.5, 0.13, 0.97, 0.19, 0, 0, 0, 0};
const Region kStatus{"status line", 0.05, 0.77, 0.95, 0.85, 0, 0, 0, 0};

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
  host.run.timeoutSeconds = 900;  // bounds for a busy machine; the test ends both runs
  host.run.args = {"-server", "-command", "net-ip-port " + port};
  host.Start(iwad);
  client.run.video = true;
  client.run.timeoutSeconds = 900;
  client.run.args = {"-width", "640", "-height", "480", "-command", "net-ip-port " + port,
                     "net-ip-address 127.0.0.1", "client-connect-timeout 2", "net init tcpip",
                     "after 1 \"echo main-loop-running\"", "after 2 \"net setup client\""};
  bool serving = WaitForText(host.Log(), "Server \"Brimwold\" started.\n", 600);
  if (serving) client.Start(iwad);
  bool ready = serving && WaitForText(client.Log(), "main-loop-running\n", 600);
  std::string window = ready ? OwnWindowOf(client.pid.load()) : "";
  bool failed = false;
  Image page, listed, before, after;
  if (!window.empty()) {
    // Each step waits until the window shows what the program did; what
    // does not come is reported below.
    // The page opens the tic after: Search's lettering drawn light shows it.
    WaitForCapture(window, [](const Image& now) { return ShareBrighterThan(now, kSearch, 180) > 0.02; }, 300, &page);
    KeysTo(window, {"Return"});  // Search (focused first); the list is polled every second
    WaitForCapture(window, [](const Image& now) { return ShareBrighterThan(now, kServerRow, 160) > 0.005; }, 300,
                   &listed);
    // From Search past Get From Master (and Connect, while it cannot be
    // pressed) to the list; choose the server found, back to Connect.
    KeysTo(window, {"Tab", "Tab", "Down", "shift+Tab"});
    WaitForCapture(window, [](const Image& now) { return ShareBrighterThan(now, kConnect, 180) > 0.02; }, 300, &before);
    kill(host.pid.load(), SIGSTOP);  // listed still, but it answers no more
    KeysTo(window, {"Return"});
    failed = WaitForText(client.Log(), "Connection failed.", 120);
    WaitForCapture(window, [](const Image& now) { return ShareBrighterThan(now, kStatus, 160) > 0.01; }, 120, &after);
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
  EXPECT_GT(ShareBrighterThan(page, kSearch, 180), 0.02) << "the client page was never drawn";
  // Connect's lettering is drawn light while it can be pressed, Search's
  // always: with the server listed but not chosen, only Search's.
  EXPECT_GT(ShareBrighterThan(listed, kSearch, 180), 0.02);
  EXPECT_GT(ShareBrighterThan(listed, kServerRow, 160), 0.005) << "no server listed";
  EXPECT_LT(ShareBrighterThan(listed, kConnect, 180), 0.002) << "Connect can be pressed with no server chosen";
  EXPECT_GT(ShareBrighterThan(before, kConnect, 180), 0.02) << "Connect cannot be pressed with a server chosen";
  EXPECT_LT(ShareBrighterThan(before, kStatus, 160), 0.002);
  EXPECT_GT(ShareBrighterThan(after, kStatus, 160), 0.01) << "the failure is not shown on the page";
}

}  // namespace
