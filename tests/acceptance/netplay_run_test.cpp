// Network play with real processes on 127.0.0.1: a dedicated server on
// Arena.wad and two clients in windows under Xvfb, Alice (player 1) and
// Bob (player 2), played by console lines as their bindings run them.
//
// Where everybody stands is read from the logs: every second the server
// prints both players (`setcon n; coord`; its own player 0, made local with
// `makelocp 0`, lets it give the console back), and each client prints
// itself and the other. Between moves the players stand still for seconds,
// so each log shows the same rest points in the same order whatever the
// clocks of the three processes: a rest point is a position printed at
// least three times running. Every rest point a client shows of a player
// lies within kNear map units of a place where the server had him stand
// (printed at least twice running: on a busy machine the server's prints
// of a short stay, such as the start of a new map, can be fewer than a
// client's).
//
// The frag: Alice walks onto Bob's start before he joins; the server spawns
// him there and he telefrags her. The server's map cycle (frag limit 1)
// announces "--- Bob REACHES 1 FRAGS ---" from its own count to everybody.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"
#include "relay_support.h"

namespace {

constexpr double kNear = 16.0;  // map units

struct Point {
  double x, y;
};
double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The positions a log prints, per player, in order.
std::map<int, std::vector<Point>> Coords(const std::string& log) {
  std::map<int, std::vector<Point>> out;
  static const std::regex line(R"(Console (\d+): X=(-?[0-9.e+-]+) Y=(-?[0-9.e+-]+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    out[std::stoi((*it)[1])].push_back({std::stod((*it)[2]), std::stod((*it)[3])});
  return out;
}

// Positions printed at least `runs` times running (within half a unit).
std::vector<Point> RestPoints(const std::vector<Point>& points, size_t runs = 3) {
  std::vector<Point> rest;
  for (size_t i = 0; i < points.size();) {
    size_t j = i;
    while (j + 1 < points.size() && Distance(points[j + 1], points[i]) < 0.5) j++;
    if (j - i + 1 >= runs && (rest.empty() || Distance(rest.back(), points[i]) >= 0.5)) rest.push_back(points[i]);
    i = j + 1;
  }
  return rest;
}

std::string Describe(const std::vector<Point>& points) {
  std::string s;
  for (const Point& p : points) s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
  return s;
}

// One Kelvarne of the run tree on a thread of its own.
class Peer {
 public:
  explicit Peer(const std::string& name) : name_(name) { PrepareUserDir(user_, /*realGame=*/true); }
  ~Peer() {
    if (pid_ > 0 && thread_.joinable()) kill(pid_, SIGCONT), kill(pid_, SIGKILL);
    if (thread_.joinable()) thread_.join();
    KeepLogOfAFailure();
  }
  void Start(std::vector<std::string> args, int timeoutSeconds) {
    std::vector<std::string> all = {"-userdir", user_.path(), "-gl", std::string(KV_RUN_DIR) + "/qrKVOpenGL.so"};
    all.insert(all.end(), args.begin(), args.end());
    thread_ = std::thread([this, all, timeoutSeconds] {
      ProgramOptions options;
      options.workDir = user_.path();
      options.timeoutSeconds = timeoutSeconds;
      options.env = {"ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null"};
      options.started = [this](int pid) { pid_ = pid; };
      result_ = RunProgram(std::string(KV_RUN_DIR) + "/Kelvarne", all, options);
    });
  }
  // Waits for the program to end by itself.
  const ProgramResult& Wait() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }
  // Asks a program that runs on (the server) to stop.
  const ProgramResult& Stop() {
    if (pid_ > 0 && thread_.joinable()) kill(pid_, SIGTERM);
    return Wait();
  }
  std::string Log() const { return ReadTextFile(user_.file("Kelvarne.out")); }
  bool WaitFor(const std::function<bool(const std::string&)>& done, int seconds) {
    for (int i = 0; i < seconds * 10; i++) {
      if (done(Log())) return true;
      if (!thread_.joinable() || result_.exitCode != -1 || result_.signal) return done(Log());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  const std::string& name() const { return name_; }
  int pid() const { return pid_; }

 private:
  // A failed test leaves the peer's log in the build tree's Testing/netplay
  // folder: the order of what the three programs did is found there.
  void KeepLogOfAFailure() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test || !testing::Test::HasFailure()) return;
    const std::string dir = std::string(KV_BINARY_DIR) + "/Testing/netplay";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + test->name() + "-" + name_ + ".out") << Log();
  }

  std::string name_;
  TempDir user_;
  std::thread thread_;
  std::atomic<int> pid_{-1};
  ProgramResult result_;
};

// What ended a run badly: a sanitizer's report, a crash, a time-out.
std::string Trouble(const Peer& peer, const ProgramResult& r, bool stopped) {
  std::string why;
  if (r.timedOut) why += "timed out; ";
  if (r.signal && !(stopped && r.signal == SIGTERM)) why += "signal " + std::to_string(r.signal) + "; ";
  if (!r.signal && r.exitCode != 0) why += "exit code " + std::to_string(r.exitCode) + "; ";
  for (const char* bad : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
    if (r.output.find(bad) != std::string::npos) why += std::string(bad) + "; ";
  return why.empty() ? "" : peer.name() + ": " + why;
}

// The server prints both players every second; with a frag limit its map
// cycle announces the first player who reaches it.
// The clients end by themselves, then the server is stopped; none of them
// may have crashed or reported a fault.
void ExpectAllEndWell(Peer& server, Peer& alice, Peer& bob) {
  for (Peer* p : {&alice, &bob, &server}) {
    const ProgramResult& r = p == &server ? p->Stop() : p->Wait();
    EXPECT_EQ(Trouble(*p, r, p == &server), "") << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
  }
}

std::vector<std::string> ServerArgs(const std::string& iwad, int port, bool fragLimit) {
  std::vector<std::string> args = {"-dedicated", "-iwad", iwad, "-command", "server-ip-address 127.0.0.1",
                                   "net-ip-port " + std::to_string(port)};
  if (fragLimit) args.insert(args.end(), {"server-game-mapcycle \"frags:1 01, 02\"", "startcycle"});
  args.insert(args.end(), {"net init tcpip", "net server start", "after 35 \"makelocp 0\"",
                           "repeat 600 35 \"setcon 1; coord; setcon 2; coord; setcon 0\""});
  return args;
}

bool StartServer(Peer& server, const std::string& iwad, int port, bool fragLimit) {
  server.Start(ServerArgs(iwad, port, fragLimit), 600);
  if (!server.WaitFor([](const std::string& l) { return l.find("TCP/IP initialized") != std::string::npos; }, 90)) {
    ADD_FAILURE() << server.Log();
    return false;
  }
  // Clients are sent to it once it serves.
  if (!server.WaitFor([](const std::string& l) { return l.find("\" started.") != std::string::npos; }, 90)) {
    ADD_FAILURE() << "the server did not start serving\n" << server.Log();
    return false;
  }
  return true;
}

// A client: its name, colour and the address it connects to, then its own
// script; it prints itself and the other player every second.
std::vector<std::string> ClientArgs(const std::string& iwad, const std::string& name, int color, int self, int port,
                                    const std::vector<std::string>& script) {
  const int other = 3 - self;
  std::vector<std::string> args = {"-win", "-width", "320", "-height", "240", "-iwad", iwad, "-command",
                                   "net-name " + name, "player-color " + std::to_string(color),
                                   "connect 127.0.0.1 " + std::to_string(port),
                                   "repeat 200 35 \"coord; setcon " + std::to_string(other) + "; coord; setcon " +
                                       std::to_string(self) + "\""};
  args.insert(args.end(), script.begin(), script.end());
  return args;
}

bool ShowsAliceOnBobsStart(const std::string& log) {
  std::vector<Point> alice = Coords(log)[1];
  return !alice.empty() && std::fabs(alice.back().x - 608) < 24 && std::fabs(alice.back().y + 128) < 24;
}

// The positions from the first one within kNear of any the server printed:
// until the first frame with a player's object comes (a lost one is sent
// again two seconds later), a client shows the player where its own level
// set-up spawned him, which the server need not have chosen.
std::vector<Point> FromFirstKnown(const std::vector<Point>& shown, const std::vector<Point>& truth) {
  for (size_t i = 0; i < shown.size(); i++)
    for (const Point& t : truth)
      if (Distance(shown[i], t) < kNear) return std::vector<Point>(shown.begin() + static_cast<long>(i), shown.end());
  return {};
}

// Every rest point a client shows of each player, once it has the player's
// copy, is one the server shows.
void ExpectRestPointsMatch(const Peer& server, const Peer& client) {
  auto serverCoords = Coords(server.Log()), clientCoords = Coords(client.Log());
  for (int player : {1, 2}) {
    std::vector<Point> truth = RestPoints(serverCoords[player], 2),
                       seen = RestPoints(FromFirstKnown(clientCoords[player], serverCoords[player]));
    ASSERT_FALSE(seen.empty()) << client.name() << " shows no rest point of player " << player;
    for (const Point& p : seen) {
      double best = 1e9;
      for (const Point& t : truth) best = std::min(best, Distance(p, t));
      EXPECT_LT(best, kNear) << client.name() << " shows player " << player << " resting at (" << p.x << ", " << p.y
                             << ") where the server never had him stand; where the server had him stand: " << Describe(truth);
    }
  }
}

// The client saw the other player stand in places at least 32 units apart.
void ExpectSawMove(const Peer& client, int other) {
  std::vector<Point> rest = RestPoints(Coords(client.Log())[other]);
  double farthest = 0;
  for (const Point& a : rest)
    for (const Point& b : rest) farthest = std::max(farthest, Distance(a, b));
  EXPECT_GT(farthest, 32.0) << client.name() << " did not see player " << other << " move: " << Describe(rest);
}

TEST(NetPlayRun, TwoClientsSeeEachOtherMoveAndAFragIsCountedEverywhere) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string arena = data + "/iwad/Arena.wad";
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  Peer server("server"), alice("Alice"), bob("Bob");
  ASSERT_TRUE(StartServer(server, arena, port, true));

  // Alice (colour 3, the start at 544, -64) steps south, then east onto the
  // start of colour 2, Bob's; she presses use every second, which brings her
  // back once she is dead; later she walks and turns. Bob is started once
  // the server has her on his start: on a busy machine his start and join
  // can take a minute of her game time, all before her walks.
  alice.Start(ClientArgs(arena, "Alice", 3, 1, port,
                         {"after 150 +strafel", "after 158 -strafel", "after 250 +backward", "after 259 -backward",
                          "alias press \"+use; after 2 -use\"", "after 400 \"repeat 100 35 press\"",
                          "after 3200 +forward", "after 3210 -forward", "after 3400 +left", "after 3420 -left",
                          "after 3500 +forward", "after 3510 -forward", "after 4000 quit!"}),
              360);
  ASSERT_TRUE(server.WaitFor(ShowsAliceOnBobsStart, 120)) << "the server never had Alice on Bob's start\n"
                                                          << alice.Log() << "\n" << server.Log();

  bob.Start(ClientArgs(arena, "Bob", 2, 2, port,
                       {"after 300 +forward", "after 310 -forward", "after 500 +right", "after 528 -right",
                        "after 600 +forward", "after 610 -forward", "after 1700 quit!"}),
            300);
  ExpectAllEndWell(server, alice, bob);

  for (Peer* p : {&server, &alice, &bob})
    EXPECT_NE(p->Log().find("--- Bob REACHES 1 FRAGS ---"), std::string::npos) << p->name() << ":\n" << p->Log();
  ExpectSawMove(alice, 2);
  ExpectSawMove(bob, 1);
  ExpectRestPointsMatch(server, alice);
  ExpectRestPointsMatch(server, bob);
}

// The same game through a relay that drops a tenth of the datagrams each way
// and sends some out of order: two minutes of walking and turning, every
// rest point of the clients' copies within kNear of the server's, and every
// program ends well.
TEST(NetPlayRun, OverALossyLineTheCopiesStayWithTheServer) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string arena = data + "/iwad/Arena.wad";
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  LossyRelay relay(port, 0.10, 0.05, 25);
  ASSERT_TRUE(relay.ok());
  Peer server("server"), alice("Alice"), bob("Bob");
  ASSERT_TRUE(StartServer(server, arena, port, false));
  // 20 rounds of six seconds: a short walk, a turn, and time to stand.
  auto play = [](const char* turn) {
    return std::vector<std::string>{"alias walk \"+forward; after 6 -forward\"",
                                    std::string("alias turn \"+") + turn + "; after 14 -" + turn + "\"",
                                    "after 300 \"repeat 20 210 walk\"", "after 405 \"repeat 20 210 turn\"",
                                    "after 4800 quit!"};
  };
  alice.Start(ClientArgs(arena, "Alice", 3, 1, relay.port(), play("right")), 400);
  ASSERT_TRUE(alice.WaitFor([](const std::string& l) { return l.find("psv_sync") != std::string::npos; }, 120))
      << alice.Log();
  bob.Start(ClientArgs(arena, "Bob", 2, 2, relay.port(), play("left")), 400);
  ExpectAllEndWell(server, alice, bob);
  EXPECT_GT(relay.dropped(), relay.passed() / 20) << "the line lost datagrams";
  EXPECT_GT(relay.reordered(), 0) << "the line reordered datagrams";
  ExpectSawMove(alice, 2);
  ExpectSawMove(bob, 1);
  ExpectRestPointsMatch(server, alice);
  ExpectRestPointsMatch(server, bob);
}

// The lines of a log after the first `from` bytes.
std::string After(const std::string& log, size_t from) { return log.size() > from ? log.substr(from) : ""; }

// The last position a log prints of a player, or none.
bool LastCoord(const std::string& log, int player, Point* out) {
  std::vector<Point> points = Coords(log)[player];
  if (points.empty()) return false;
  *out = points.back();
  return true;
}

// A client whose process gets no processor time for a while (stopped for
// three seconds while the other player walks) comes back to the server's
// world: within five seconds of its own game time after it runs again, it
// shows the other player within kNear of where the server has her, and
// none of the programs logs an error.
TEST(NetPlayRun, AClientStarvedForThreeSecondsComesBackToTheServersWorld) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string arena = data + "/iwad/Arena.wad";
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  Peer server("server"), alice("Alice"), bob("Bob");
  ASSERT_TRUE(StartServer(server, arena, port, false));
  // Alice says so a second before each walk of 20 tics; walks are 12 s apart.
  alice.Start(ClientArgs(arena, "Alice", 3, 1, port,
                         {"alias warn \"echo Alice-walks-soon\"", "alias turn \"+right; after 10 -right\"",
                          "after 200 \"repeat 30 420 warn\"", "after 235 \"repeat 30 420 +forward\"",
                          "after 255 \"repeat 30 420 -forward\"", "after 300 \"repeat 30 420 turn\"",
                          "after 8000 quit!"}),
              480);
  ASSERT_TRUE(alice.WaitFor([](const std::string& l) { return l.find("psv_sync") != std::string::npos; }, 120))
      << alice.Log();
  bob.Start(ClientArgs(arena, "Bob", 2, 2, port, {"after 8000 quit!"}), 480);
  // Bob is in the game once he shows Alice where the server has her.
  auto bobShowsAlice = [&](const std::string& log) {
    Point seen, truth;
    return LastCoord(log, 1, &seen) && LastCoord(server.Log(), 1, &truth) && Distance(seen, truth) < kNear;
  };
  ASSERT_TRUE(bob.WaitFor(bobShowsAlice, 180)) << bob.Log();

  // Bob is stopped for three seconds from just before Alice's next walk;
  // then the server has her resting at a new place (two equal reports).
  const size_t aliceFrom = alice.Log().size();
  ASSERT_TRUE(alice.WaitFor([&](const std::string& l) { return After(l, aliceFrom).find("Alice-walks-soon") != std::string::npos; }, 120))
      << alice.Log();
  Point before;
  ASSERT_TRUE(LastCoord(server.Log(), 1, &before));
  const size_t serverFrom = server.Log().size();
  ASSERT_EQ(kill(bob.pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the stop itself, not a wait for the program
  const size_t bobFrom = bob.Log().size();
  ASSERT_EQ(kill(bob.pid(), SIGCONT), 0);
  Point rest{};
  auto restsElsewhere = [&](const std::string& log) {
    std::vector<Point> seen = Coords(After(log, serverFrom))[1];
    if (seen.size() < 2) return false;
    const Point last = seen[seen.size() - 1], previous = seen[seen.size() - 2];
    rest = last;
    return Distance(last, previous) < 0.5 && Distance(last, before) > 32;
  };
  ASSERT_TRUE(server.WaitFor(restsElsewhere, 60)) << "the server never had Alice walk and rest again\n" << server.Log();

  // Bob prints Alice once every 35 of his tics: five prints are five seconds
  // of his game time.
  ASSERT_TRUE(bob.WaitFor([&](const std::string& l) { return Coords(After(l, bobFrom))[1].size() >= 5; }, 120))
      << bob.Log();
  std::vector<Point> shown = Coords(After(bob.Log(), bobFrom))[1];
  EXPECT_LT(Distance(shown[4], rest), kNear) << "Bob shows Alice at (" << shown[4].x << ", " << shown[4].y
                                             << ") five seconds after he ran again; the server has her at (" << rest.x
                                             << ", " << rest.y << "); after he ran again he showed " << Describe(shown);

  // And he goes on following her: her next rest is his too.
  const size_t serverAgain = server.Log().size();
  Point next{};
  ASSERT_TRUE(server.WaitFor([&](const std::string& l) {
    std::vector<Point> seen = Coords(After(l, serverAgain))[1];
    if (seen.size() < 2) return false;
    next = seen.back();
    return Distance(seen[seen.size() - 2], next) < 0.5 && Distance(next, rest) > 32;
  }, 60)) << "the server never had Alice walk again\n" << server.Log();
  EXPECT_TRUE(bob.WaitFor([&](const std::string& l) {
    Point seen;
    return LastCoord(l, 1, &seen) && Distance(seen, next) < kNear;
  }, 60)) << "Bob never showed Alice at her next rest (" << next.x << ", " << next.y << ")\n" << bob.Log();
  EXPECT_EQ(server.Log().find("has left"), std::string::npos) << "the server dropped a client\n" << server.Log();

  for (Peer* p : {&alice, &bob, &server}) {
    const ProgramResult& r = p->Stop();
    EXPECT_EQ(Trouble(*p, r, true), "") << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
  }
  // Errors, leaving out the sound and music start-up, which find no device
  // here, and the server's report of a player who has not joined yet.
  static const std::regex error("[Ee]rror|dropped|[Ii]nvalid|[Oo]ut of bounds");
  static const std::regex expected("^(QM_|QS_|Mus_|Error: 'coord' failed)");
  for (Peer* p : {&server, &alice, &bob}) {
    std::istringstream log(p->Log());
    for (std::string line; std::getline(log, line);)
      if (std::regex_search(line, error) && !std::regex_search(line, expected))
        ADD_FAILURE() << p->name() << " logged an error: " << line;
  }
}

// A server whose process dies says no goodbye: once the transport gives up
// on it (10 to 20 s without an answer), the client says that the
// connection was lost, leaves the game for the title pages, and runs on to
// be quit as usual.
TEST(NetPlayRun, AClientWhoseServerVanishesSaysSoAndRunsOn) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string arena = data + "/iwad/Arena.wad";
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  Peer server("server"), alice("Alice");
  ASSERT_TRUE(StartServer(server, arena, port, false));
  alice.Start(ClientArgs(arena, "Alice", 3, 1, port, {}), 480);
  ASSERT_TRUE(alice.WaitFor([](const std::string& l) { return l.find("psv_sync") != std::string::npos; }, 120))
      << alice.Log();
  ASSERT_EQ(kill(server.pid(), SIGKILL), 0);
  server.Wait();
  const std::string lost = "The connection to the server was lost: it stopped answering.";
  ASSERT_TRUE(alice.WaitFor([&](const std::string& l) { return l.find(lost) != std::string::npos; }, 120))
      << alice.Log();
  // Out of the network game no level is left to stand in: her
  // once-a-second `coord` fails from then on.
  ASSERT_TRUE(alice.WaitFor([&](const std::string& l) {
    size_t at = l.find(lost);
    return at != std::string::npos && l.find("'coord' failed", at) != std::string::npos;
  }, 60)) << alice.Log();
  const std::string log = alice.Log();
  EXPECT_EQ(log.find("Console ", log.find(lost)), std::string::npos) << log;
  const ProgramResult& r = alice.Stop();
  EXPECT_EQ(Trouble(alice, r, true), "") << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
}

}  // namespace
