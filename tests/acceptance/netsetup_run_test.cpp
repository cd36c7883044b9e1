// The network setup pages in two windows under Xvfb, driven by keys as a
// player would: on one program the menu's HOST GAME leads through GAME
// SETUP to the protocol and server pages and a server starts; on another
// JOIN GAME leads to the client page, whose search finds that server on
// 127.0.0.1, and Connect joins it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "capture_wait_support.h"
#include "kv_display.h"

namespace {

// The window of exactly this process, focused.
std::string FocusOwnWindow(int pid) {
  std::string window = OwnWindowOf(pid);
  if (!window.empty()) Xdotool({"windowfocus", "--sync", window});
  return window;
}

// The right half of the client page's first list row at 640 x 480: a
// server's row reaches across the columns, "(Searching...)" does not.
const Region kServerRow{"first row, right half", 0.5, 0.13, 0.97, 0.19, 0, 0, 0, 0};

struct Window {
  TempDir user;
  KelvarneRun run;
  std::atomic<int> pid{0};
  ProgramResult result;
  std::thread thread;
  std::string Log() const { return user.file("Kelvarne.out"); }
};

void Start(Window& w, const std::string& iwad, const std::vector<std::string>& lines) {
  PrepareUserDir(w.user, /*realGame=*/true);
  w.run.video = true;
  w.run.realGame = true;
  w.run.timeoutSeconds = 900;  // a bound for a busy machine: the test ends both programs
  w.run.args = {"-width", "640", "-height", "480", "-command", "after 1 \"echo main-loop-running\""};
  w.run.args.insert(w.run.args.end(), lines.begin(), lines.end());
  w.run.started = [&w](int p) { w.pid = p; };
  w.thread = std::thread([&w, iwad] { w.result = RunKelvarne(w.user, iwad, w.run); });
}

TEST(NetSetupRun, AServerStartedFromThePagesIsJoinedFromThePagesOfAnother) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  const std::string iwad = data + "/iwad/Arena.wad";
  const std::string port = std::to_string(FreeUdpPort());
  Window server, client;
  Start(server, iwad, {"net-protocol 0", "net-ip-port " + port});
  Start(client, iwad, {"net-protocol 0", "net-ip-port " + port, "net-ip-address 127.0.0.1"});

  bool ready = WaitForText(server.Log(), "main-loop-running\n", 60) && WaitForText(client.Log(), "main-loop-running\n", 60);
  bool started = false, found = false, joined = false;
  std::string serverWindow, clientWindow;
  if (ready) serverWindow = FocusOwnWindow(server.pid.load());
  if (!serverWindow.empty()) {
    // Menu: MULTIPLAYER, HOST GAME, then PROCEED... (the last item of GAME SETUP).
    KeysTo(serverWindow, {"Escape", "Down", "Return", "Down", "Down", "Return", "Up", "Return"});
    // The protocol page comes first (no driver yet): OK starts TCP/IP; the
    // server page then has Start focused.
    KeysTo(serverWindow, {"Return"});
    if (WaitForText(server.Log(), "N_Init: TCP/IP initialized.\n", 60)) {
      KeysTo(serverWindow, {"Return"});
      started = WaitForText(server.Log(), "Server \"Brimwold\" started.\n", 60);
    }
  }
  if (started) clientWindow = FocusOwnWindow(client.pid.load());
  if (!clientWindow.empty()) {
    KeysTo(clientWindow, {"Escape", "Down", "Return", "Down", "Return"});  // MULTIPLAYER, JOIN GAME
    KeysTo(clientWindow, {"Return"});                       // OK on the protocol page
    if (WaitForText(client.Log(), "N_Init: TCP/IP initialized.\n", 60)) {
      KeysTo(clientWindow, {"Return"});  // Search: the list is polled every second
      Image listed;
      WaitForCapture(clientWindow, [](const Image& now) { return ShareBrighterThan(now, kServerRow, 160) > 0.005; }, 300,
                     &listed);
      // To the list, select the first server, back to Connect.
      KeysTo(clientWindow, {"Tab", "Tab", "Tab", "Down", "shift+Tab"});
      KeysTo(clientWindow, {"Return"});
      found = WaitForText(client.Log(), "Connected.\n", 60);
      joined = found && WaitForText(server.Log(), "NetSv_NewPlayerEnters: spawning player 1.\n", 60) &&
               WaitForText(client.Log(), "Game state: Map=1 Episode=1", 60);
    }
  }
  // A join ends both programs as a player's Ctrl-C does (the client first),
  // anything else kills them.
  for (Window* w : {&client, &server}) {
    if (w->pid.load() > 0) kill(w->pid.load(), joined ? SIGTERM : SIGKILL);
    w->thread.join();
  }
  std::string serverLog = ReadTextFile(server.Log()), clientLog = ReadTextFile(client.Log());
  ASSERT_TRUE(ready) << serverLog << clientLog;
  ASSERT_FALSE(serverWindow.empty()) << "no window of the server";
  ASSERT_TRUE(started) << serverLog;
  ASSERT_FALSE(clientWindow.empty()) << "no window of the client";
  ASSERT_TRUE(found) << clientLog;
  ASSERT_TRUE(joined) << serverLog;
  EXPECT_EQ(MissingInOrder(clientLog, {"Connected.\n", "Cl_AnswerHandshake: myConsole:1", "Game state: Map=1 Episode=1"}),
            "")
      << clientLog;
  EXPECT_EQ(MissingInOrder(serverLog, {"Server \"Brimwold\" started.\n", "D_NetWorldEvent: Sending a handshake to player 1.\n"}),
            "")
      << serverLog;
  EXPECT_EQ(server.result.exitCode, 0) << server.result.output;
  EXPECT_EQ(client.result.exitCode, 0) << client.result.output;
}

}  // namespace
