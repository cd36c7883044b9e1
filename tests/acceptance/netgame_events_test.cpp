// What the players of a network game see when something happens in it, as
// real processes on 127.0.0.1: a player killed by another falls on the
// killer's screen as it dies; the server's chat reaches each player once;
// and a server hosted after the player once joined another listens on
// every address.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

// A program of the run tree on a thread of its own.
struct Running {
  TempDir own;
  const TempDir& user;  // its own, or one that a run before it used
  KelvarneRun run;
  ProgramResult result;
  std::atomic<int> pid{-1};
  std::thread thread;

  Running() : user(own) { PrepareUserDir(own, /*realGame=*/true); }
  explicit Running(const TempDir& shared) : user(shared) {}
  ~Running() {
    if (thread.joinable()) {
      if (pid > 0) kill(pid, SIGKILL);
      thread.join();
    }
  }
  void Start(const std::string& iwad, std::vector<std::string> args, bool window, int seconds) {
    run.realGame = true;
    run.video = window;
    run.timeoutSeconds = seconds;
    run.args = std::move(args);
    run.started = [this](int p) { pid = p; };
    thread = std::thread([this, iwad] { result = RunKelvarne(user, iwad, run); });
  }
  const ProgramResult& Wait() {
    if (thread.joinable()) thread.join();
    return result;
  }
  std::string Log() const { return ReadTextFile(user.file("Kelvarne.out")); }
  bool WaitFor(const std::string& text, int seconds) { return WaitForText(user.file("Kelvarne.out"), text, seconds); }
};

std::vector<std::string> ServerArgs(int port, std::vector<std::string> more) {
  std::vector<std::string> args = {"-command", "server-ip-address 127.0.0.1", "net-ip-port " + std::to_string(port)};
  args.insert(args.end(), more.begin(), more.end());
  args.insert(args.end(), {"net init tcpip", "net server start"});
  return args;
}

std::vector<std::string> ClientArgs(int port, const std::string& name, std::vector<std::string> script) {
  std::vector<std::string> args = {"-width", "320", "-height", "240", "-connect", "127.0.0.1:" + std::to_string(port),
                                   "-command", "net-name " + name, "player-color 0"};
  args.insert(args.end(), script.begin(), script.end());
  return args;
}

// Pixels of the green player sprite (the untranslated colour) in a part of
// the frame given in fractions of its size.
int GreenPixels(const Image& image, double x0, double y0, double x1, double y1) {
  int n = 0;
  for (int y = static_cast<int>(y0 * image.height); y < static_cast<int>(y1 * image.height); y++)
    for (int x = static_cast<int>(x0 * image.width); x < static_cast<int>(x1 * image.width); x++) {
      const uint8_t* p = image.at(x, y);
      if (p[1] > 40 && p[1] > p[0] + 20 && p[1] > p[2] + 20) n++;
    }
  return n;
}

// Bravo joins a deathmatch first and stands on his start; Alpha joins
// beside him, turns to him and shoots him dead. Alpha's screenshots: Bravo
// standing before the shots, and a corpse on the floor a few seconds after
// the kill (a dead player stays down until he presses use, which Bravo
// never does): above the eye line nothing of him is left.
TEST(NetGameEvents, APlayerKilledByAnotherFallsOnTheKillersScreen) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string iwad = data + "/iwad/Arena.wad";
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  Running server, bravo, alpha;
  server.Start(iwad, ServerArgs(port, {"server-game-deathmatch 1", "server-game-deathmatch-killmsg 1", "after 9000 quit!"}),
               false, 420);
  ASSERT_TRUE(server.WaitFor("\" started.\n", 90)) << server.Log();
  bravo.Start(iwad, ClientArgs(port, "Bravo", {"after 6000 quit!"}), true, 420);
  ASSERT_TRUE(server.WaitFor("NetSv_NewPlayerEnters: spawning player 1.\n", 120)) << server.Log();
  ASSERT_TRUE(bravo.WaitFor("psv_sync", 120)) << bravo.Log();
  // Alpha, player 2, starts beside Bravo facing west: a quarter turn to
  // the left faces him.
  alpha.Start(iwad,
              ClientArgs(port, "Alpha",
                         {"after 350 +left", "after 365 -left", "after 420 screenshot", "after 450 +fire",
                          "after 700 -fire", "after 900 screenshot", "after 1000 quit!"}),
              true, 420);
  const ProgramResult& a = alpha.Wait();
  const std::string log = alpha.Log();
  if (const char* keep = getenv("KV_DUMP_FRAMES"))
    for (const char* shot : {"VORN00.TGA", "VORN01.TGA"})
      if (std::filesystem::exists(alpha.user.file(shot)))
        std::filesystem::copy_file(alpha.user.file(shot), std::string(keep) + "/death-" + shot,
                                   std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(a.exitCode, 0) << a.output;
  ASSERT_NE(log.find("Alpha gunned down Bravo"), std::string::npos) << log;
  Image before, after;
  ASSERT_TRUE(ReadTga(alpha.user.file("VORN00.TGA"), &before)) << log;
  ASSERT_TRUE(ReadTga(alpha.user.file("VORN01.TGA"), &after)) << log;
  // The eye line lies near 0.42 of the frame's height (the view above the
  // status bar): a corpse within 300 units lies wholly below 0.45.
  const int standing = GreenPixels(before, 0.2, 0.15, 0.8, 0.45), lying = GreenPixels(after, 0.2, 0.15, 0.8, 0.45);
  EXPECT_GT(standing, 100) << "Bravo was not in view before the shots";
  EXPECT_LT(lying, 10) << "Bravo still stands on Alpha's screen after his death";
  for (Running* r : {&bravo, &server}) {
    kill(r->pid, SIGTERM);
    EXPECT_EQ(r->Wait().exitCode, 0) << r->result.output;
  }
}

// Every say of the dedicated server's console (each with its own number)
// reaches each of the two players in the game once.
TEST(NetGameEvents, TheServersChatReachesEachPlayerOnce) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string iwad = data + "/iwad/Arena.wad";
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  // From 20 s on, one say every 5 s for two minutes: the clients join in
  // that time however busy the machine.
  std::vector<std::string> says;
  for (int i = 0; i < 24; i++)
    says.push_back("after " + std::to_string(700 + 175 * i) + " \"say news-" + std::to_string(i) + "-end\"");
  says.push_back("after 5000 quit!");
  Running server, alpha, bravo;
  server.Start(iwad, ServerArgs(port, says), false, 420);
  ASSERT_TRUE(server.WaitFor("\" started.\n", 90)) << server.Log();
  alpha.Start(iwad, ClientArgs(port, "Alpha", {"after 3000 quit!"}), true, 420);
  ASSERT_TRUE(alpha.WaitFor("psv_sync", 120)) << alpha.Log();
  bravo.Start(iwad, ClientArgs(port, "Bravo", {"after 3000 quit!"}), true, 420);
  for (Running* c : {&alpha, &bravo}) {
    const ProgramResult& r = c->Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  kill(server.pid, SIGTERM);
  server.Wait();
  for (Running* c : {&alpha, &bravo}) {
    const std::string log = c->Log();
    std::map<std::string, int> heard;
    static const std::regex said("news-[0-9]+-end");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), said); it != std::sregex_iterator(); ++it)
      heard[it->str()]++;
    EXPECT_GE(heard.size(), 2u) << "a player heard almost nothing of the server\n" << log;
    for (const auto& [text, times] : heard) EXPECT_EQ(times, 1) << text << " in\n" << log;
  }
}

// The local addresses that UDP sockets on the port are bound to, from the
// kernel's table ("0.0.0.0" for every address).
std::vector<std::string> UdpBindings(int port) {
  std::vector<std::string> out;
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream words(line);
    std::string slot, local;
    words >> slot >> local;
    size_t colon = local.find(':');
    if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port) continue;
    uint32_t a = static_cast<uint32_t>(std::stoul(local.substr(0, colon), nullptr, 16));  // little-endian
    out.push_back(std::to_string(a & 255) + "." + std::to_string((a >> 8) & 255) + "." + std::to_string((a >> 16) & 255) +
                  "." + std::to_string(a >> 24));
  }
  return out;
}

// A player joins a server once (none answers: the address and port are
// kept in the configuration all the same); later, from the same user
// folder, a hosted server listens on every address, or on the one its
// operator named.
TEST(NetGameEvents, AServerHostedAfterJoiningListensWhereItsOperatorSays) {
  REQUIRE_GAME_DATA(data);
  const std::string iwad = data + "/iwad/Arena.wad";
  struct Case {
    const char* what;
    std::vector<std::string> setting;
    std::string bound;
  } cases[] = {
      {"no address named", {}, "0.0.0.0"},
      {"the operator's address", {"server-ip-address 127.0.0.1"}, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    KelvarneRun join;
    join.realGame = true;
    join.args = {"-command", "client-connect-timeout 1", "connect 127.0.0.1:" + std::to_string(port), "after 10 quit!"};
    ProgramResult joined = RunKelvarne(user, iwad, join);
    ASSERT_EQ(joined.exitCode, 0) << joined.output;
    ASSERT_NE(ReadTextFile(user.file("Ostyl.cfg")).find("net-ip-address \"127.0.0.1\""), std::string::npos)
        << ReadTextFile(user.file("Ostyl.cfg"));

    std::vector<std::string> host = {"-command"};
    host.insert(host.end(), c.setting.begin(), c.setting.end());
    host.insert(host.end(), {"net init tcpip", "net server start", "after 1400 quit!"});
    Running server(user);
    server.Start(iwad, host, false, 240);
    ASSERT_TRUE(server.WaitFor("\" started.\n", 90)) << server.Log();
    std::vector<std::string> bound = UdpBindings(port);
    kill(server.pid, SIGTERM);
    server.Wait();
    EXPECT_EQ(bound, std::vector<std::string>{c.bound}) << server.Log();
  }
}

// The share of pixels of a part of two frames (fractions of their size)
// whose colours differ clearly.
double ChangedShare(const Image& a, const Image& b, double x0, double y0, double x1, double y1) {
  if (a.width != b.width || a.height != b.height || !a.width) return 0;
  long changed = 0, all = 0;
  for (int y = static_cast<int>(y0 * a.height); y < static_cast<int>(y1 * a.height); y++)
    for (int x = static_cast<int>(x0 * a.width); x < static_cast<int>(x1 * a.width); x++, all++) {
      const uint8_t *p = a.at(x, y), *q = b.at(x, y);
      changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
    }
  return all ? static_cast<double>(changed) / all : 0;
}

// The first screenshot the log names after `from`, and where its line ends.
bool ShotAfter(const Running& client, size_t from, Image* image, size_t* end) {
  const std::string log = client.Log();
  static const std::regex wrote("Wrote (VORN[0-9]+\\.TGA)\\.");
  std::smatch m;
  if (log.size() <= from) return false;
  const std::string rest = log.substr(from);
  if (!std::regex_search(rest, m, wrote)) return false;
  *end = from + static_cast<size_t>(m.position(0) + m.length(0));
  return ReadTga(client.user.file(m[1].str()), image);
}

bool WaitShotAfter(const Running& client, size_t from, Image* image, size_t* end) {
  for (int i = 0; i < 600; i++) {
    if (ShotAfter(client, from, image, end)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A client whose dedicated server is stopped (Ctrl-C) or whose server
// vanishes says why in the message box of the menu over the title pages:
// its world is no level any more (`coord` fails), a key closes the box and
// Escape opens the menu.
TEST(NetGameEvents, AClientWhoseServerEndsShowsWhyAndReturnsToTheTitle) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  const std::string iwad = data + "/iwad/Arena.wad";
  struct Case {
    const char* what;
    int signal;
    std::string why;
  } cases[] = {
      {"stopped", SIGINT, "The server closed the game.\n"},
      {"vanished", SIGKILL, "The connection to the server was lost: it stopped answering.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    Running server, alice;
    server.Start(iwad, ServerArgs(port, {}), false, 420);
    ASSERT_TRUE(server.WaitFor("\" started.\n", 90)) << server.Log();
    alice.Start(iwad, ClientArgs(port, "Alice", {"repeat 400 35 coord", "repeat 200 70 screenshot", "after 14000 quit!"}),
                true, 480);
    ASSERT_TRUE(alice.WaitFor("Console 1: X=", 120)) << alice.Log();
    ASSERT_EQ(kill(server.pid, c.signal), 0);
    server.Wait();
    ASSERT_TRUE(alice.WaitFor(c.why, 120)) << alice.Log();
    const size_t lost = alice.Log().find(c.why) + c.why.size();

    Image box, closed, menu;
    size_t at = 0;
    ASSERT_TRUE(WaitShotAfter(alice, lost, &box, &at)) << alice.Log();
    ASSERT_TRUE(WaitShotAfter(alice, at, &box, &at)) << alice.Log();  // one drawn wholly after the end
    std::string log = alice.Log();
    EXPECT_EQ(log.find("Console ", lost), std::string::npos) << "the world still runs as a level\n" << log.substr(lost);
    EXPECT_NE(log.find("'coord' failed", lost), std::string::npos) << log.substr(lost);

    const std::string window = FocusWindowOf(alice.pid);
    ASSERT_FALSE(window.empty());
    KeysTo(window, {"space"});
    const size_t pressed = alice.Log().size();
    ASSERT_TRUE(WaitShotAfter(alice, pressed, &closed, &at)) << alice.Log();
    ASSERT_TRUE(WaitShotAfter(alice, at, &closed, &at)) << alice.Log();
    EXPECT_GT(ChangedShare(box, closed, 0.05, 0.3, 0.95, 0.7), 0.02) << "no message box that a key closed";
    KeysTo(window, {"Escape"});
    const size_t escaped = alice.Log().size();
    ASSERT_TRUE(WaitShotAfter(alice, escaped, &menu, &at)) << alice.Log();
    ASSERT_TRUE(WaitShotAfter(alice, at, &menu, &at)) << alice.Log();
    EXPECT_GT(ChangedShare(closed, menu, 0.05, 0.1, 0.95, 0.9), 0.02) << "Escape opened no menu";
    if (const char* keep = getenv("KV_DUMP_FRAMES"))  // every frame of the run, to look at
      for (const auto& f : std::filesystem::directory_iterator(alice.user.path()))
        if (f.path().extension() == ".TGA")
          std::filesystem::copy_file(f.path(), std::string(keep) + "/" + c.what + "-" + f.path().filename().string(),
                                     std::filesystem::copy_options::overwrite_existing);
    kill(alice.pid, SIGTERM);
    EXPECT_EQ(alice.Wait().exitCode, 0) << alice.result.output;
  }
}

}  // namespace
