// Data files loaded and unloaded while the real program runs: a PWAD made
// here carries a definitions lump (BW_DEFNS) with a new sprite, state and
// thing type, the sprite's picture, and its own status bar and a picture
// of the intermission. On a map of each IWAD, with the
// monsters awake and the player kept alive by god, the console loads it,
// spawns the new thing in front of the player and plays 100 tics; unloads
// it (the thing goes with a log line) and plays; loads it again, spawns
// the thing and resets the files to the start-up ones, and plays. Every
// step is drawn in a window and looked at in a screenshot; the player
// stands where it stood, the level goes on and no sanitizer speaks. The
// same steps at the title, during the intermission (whose music plays on)
// and in a network game of a dedicated server and two clients on
// 127.0.0.1, where the server's new thing lives in the clients' copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "step_support.h"
#include "kv_display.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr double kPi = 3.14159265358979323846;

// The new thing: a 32 x 48 full-bright picture of one colour, standing on
// the floor.
std::string ExtraDefinitions() {
  return "Sprite { ID = \"RBNX\"; }\n"
         "State { ID = \"RBNX_STND\"; Sprite = \"RBNX\"; Frame = 32768; Tics = 10; Next state = \"RBNX_STND\"; }\n"
         "Thing { ID = \"RBNX_THING\"; Name = \"Reload marker\"; VornEd number = 4242; Spawn state = \"RBNX_STND\";\n"
         "  Spawn health = 1000; Radius = 16.0; Height = 48.0; Mass = 100; Flags = \"mf_solid\"; }\n";
}

void WriteExtraWad(const std::string& path, int colour) {
  wad::Picture pic = wad::Picture::solid(32, 48, static_cast<uint8_t>(colour));
  pic.leftOffset = 16;
  pic.topOffset = 48;
  const std::string defs = ExtraDefinitions();
  wad::Writer w;
  w.add("BW_DEFNS", wad::Bytes(defs.begin(), defs.end()));
  w.add("S_START");
  w.add("RBNXA0", wad::patch(pic));
  w.add("S_END");
  // Pictures of the status bar and of the intermission that the file
  // replaces while it is loaded, and that are the IWAD's again after.
  w.add("STBAR", wad::patch(wad::Picture::solid(320, 32, static_cast<uint8_t>(colour))));
  w.add("WIOSTK", wad::patch(wad::Picture::solid(40, 12, static_cast<uint8_t>(colour))));
  w.save(path, /*iwad=*/false);
}

// The palette index of the most saturated green: nothing of the maps' start
// views is drawn in it.
int MarkerColour(const std::string& playpal, Rgb* rgb) {
  int best = 0, score = -1000;
  for (int i = 0; i < 256; i++) {
    int r = static_cast<uint8_t>(playpal[i * 3]), g = static_cast<uint8_t>(playpal[i * 3 + 1]),
        b = static_cast<uint8_t>(playpal[i * 3 + 2]);
    if (g - (r + b) / 2 > score) score = g - (r + b) / 2, best = i, *rgb = {r, g, b};
  }
  return best;
}

// What went wrong in a run: a sanitizer's report, a crash, a time-out.
std::string Trouble(const ProgramResult& r) {
  std::string why;
  if (r.timedOut) why += "timed out; ";
  if (r.signal) why += "signal " + std::to_string(r.signal) + "; ";
  if (!r.signal && r.exitCode != 0) why += "exit code " + std::to_string(r.exitCode) + "; ";
  for (const char* bad : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
    if (r.output.find(bad) != std::string::npos) why += std::string(bad) + "; ";
  return why;
}

std::string Tail(const std::string& s) { return s.substr(s.size() > 6000 ? s.size() - 6000 : 0); }

struct Coord {
  double x, y;
};
std::vector<Coord> Coords(const std::string& log, int player) {
  std::vector<Coord> out;
  std::regex line("Console " + std::to_string(player) + R"(: X=(-?[0-9.e+-]+) Y=(-?[0-9.e+-]+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The three reloads of a run: each one's console line, printed with the
// player's position before and after it.
const char* const kReloads[] = {"load extra.wad", "unload extra.wad", "reset"};

// The console lines of the three steps from the given tic, 100 tics apart,
// each followed by a screenshot 90 tics later; spawn (when not empty)
// follows the two loads.
std::vector<std::string> ReloadScript(int from, const std::string& spawn, const std::string& before = "coord",
                                      bool shots = true) {
  std::vector<std::string> lines;
  auto at = [&](int tic, const std::string& line) { lines.push_back("after " + std::to_string(tic) + " \"" + line + "\""); };
  at(from, before + "; load extra.wad; " + before);
  if (!spawn.empty()) at(from + 2, spawn);
  if (shots) at(from + 90, "screenshot");
  at(from + 100, before + "; unload extra.wad; " + before);
  if (shots) at(from + 190, "screenshot");
  // Loaded again, so that the reset has a file to take away.
  at(from + 195, "load extra.wad");
  if (!spawn.empty()) at(from + 197, spawn);
  at(from + 200, before + "; reset; " + before);
  if (shots) at(from + 290, "screenshot");
  return lines;
}

// A run of the real program with the PWAD in its user directory; its log.
struct RunLog {
  ProgramResult result;
  std::string log;
  std::vector<Image> shots;
};
RunLog RunWithExtra(const std::string& data, const std::string& iwad, std::vector<std::string> args,
                 const std::vector<std::string>& lines, int colour, int shots) {
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  WriteExtraWad(user.file("extra.wad"), colour);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 900;  // a bound for a busy machine
  args.insert(args.end(), {"-verbose", "-width", std::to_string(kW), "-height", std::to_string(kH), "-command"});
  args.insert(args.end(), lines.begin(), lines.end());
  run.args = args;
  RunLog out;
  out.result = RunKelvarne(user, data + "/iwad/" + iwad, run);
  out.log = ReadTextFile(user.file("Kelvarne.out"));
  for (int i = 0; i < shots; i++) {
    char name[16];
    snprintf(name, sizeof name, "VORN%02d.TGA", i);
    Image shot;
    EXPECT_TRUE(ReadTga(user.file(name), &shot)) << name << "\n" << Tail(out.log);
    out.shots.push_back(shot);
  }
  return out;
}

// Every reload logged its update and kept the player where it stood.
void ExpectPlayerInPlace(const std::string& log, int player) {
  std::vector<Coord> c = Coords(log, player);
  ASSERT_GE(c.size(), 2 * std::size(kReloads)) << log;
  for (size_t i = 0; i + 1 < c.size(); i += 2) {
    EXPECT_EQ(c[i].x, c[i + 1].x) << "reload " << i / 2;
    EXPECT_EQ(c[i].y, c[i + 1].y) << "reload " << i / 2;
  }
}

// The marker stands 96 units ahead of the player and 40 to its left, where
// the weapon is not drawn: its picture covers the columns around a quarter
// of the view's width from the left, from a little above the eye's row
// down. The share of a box inside it drawn in the marker colour.
double MarkerShare(const Image& shot, const Rgb& rgb) {
  const double viewH = shot.height * 168.0 / 200;
  Region box{"marker", 0.22, 0.5 * viewH / shot.height, 0.29, 0.62 * viewH / shot.height,
             static_cast<uint8_t>(rgb.r), static_cast<uint8_t>(rgb.g), static_cast<uint8_t>(rgb.b), 40};
  return ShareNear(shot, box);
}

struct Level {
  const char* iwad;
  const char* map;
};

TEST(ReloadRun, LoadUnloadAndResetDuringALevelOfEachIwad) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  for (const Level& level : {Level{"Vorn.wad", "E1M1"}, Level{"Vorn2.wad", "MAP01"}}) {
    SCOPED_TRACE(level.iwad);
    const std::string iwad = data + "/iwad/" + level.iwad;
    const MapThingRecord* start = nullptr;
    auto maps = MapsOf(iwad);
    for (auto& [name, things] : maps)
      if (name == level.map)
        for (const MapThingRecord& t : things)
          if (t.type == 1 && !start) start = &t;
    ASSERT_NE(start, nullptr);
    Rgb rgb{};
    const int colour = MarkerColour(ReadWadLumps(iwad).at("PLAYPAL"), &rgb);
    // The marker 96 units ahead of the start and 40 to its left, facing the player.
    const double a = start->angle * kPi / 180;
    const int mx = static_cast<int>(std::lround(start->x + 96 * std::cos(a) - 40 * std::sin(a)));
    const int my = static_cast<int>(std::lround(start->y + 96 * std::sin(a) + 40 * std::cos(a)));
    const std::string spawn = "spawnmobj RBNX_THING " + std::to_string(mx) + " " + std::to_string(my) + " floor " +
                              std::to_string((start->angle + 180) % 360);
    // A former human 128 units to the right of the start, facing the player,
    // so that a monster hears the shot that wakes the monsters near the
    // start on any map; then the three reloads, and a last stretch of play.
    const int hx = static_cast<int>(std::lround(start->x + 128 * std::sin(a)));
    const int hy = static_cast<int>(std::lround(start->y - 128 * std::cos(a)));
    std::vector<std::string> lines = {"after 10 god",
                                      "after 12 \"spawnmobj POSSESSED " + std::to_string(hx) + " " +
                                          std::to_string(hy) + " floor " + std::to_string((start->angle + 90) % 360) +
                                          "\"",
                                      "after 20 +fire", "after 22 -fire"};
    for (const std::string& l : ReloadScript(60, spawn)) lines.push_back(l);
    lines.insert(lines.end(), {"after 450 coord", "after 452 quit!"});
    RunLog run = RunWithExtra(data, level.iwad, WarpOf(level.map), lines, colour, 3);
    ASSERT_EQ(Trouble(run.result), "") << Tail(run.result.output);

    EXPECT_EQ(Count(run.log, "Updating state...\n"), 4) << run.log;
    EXPECT_EQ(Count(run.log, "ReadLumpDefs: 1 definition lump read.\n"), 2) << run.log;
    // The thing type was there to spawn, twice, and went with its file twice.
    EXPECT_EQ(Count(run.log, "is removed: its type is no longer defined.\n"), 2) << run.log;
    EXPECT_EQ(Count(run.log, "\nSetupLevel: "), 1) << "the level was set up once and went on\n" << run.log;
    std::regex woke("A_Look: a monster of type [0-9]+ at -?[0-9]+ -?[0-9]+ goes after player 1\\.\n");
    EXPECT_TRUE(std::regex_search(run.log, woke)) << "the monsters were awake\n" << run.log;
    ExpectPlayerInPlace(run.log, 0);
    // The last coord, after the reset and 150 more tics, finds the player still there.
    std::vector<Coord> c = Coords(run.log, 0);
    ASSERT_EQ(c.size(), 7u) << run.log;
    EXPECT_LT(std::hypot(c.back().x - start->x, c.back().y - start->y), 64) << "the player stands near its start";

    // Drawn: the marker in front of the player after the load; gone after
    // the unload and after the reset.
    ASSERT_EQ(run.shots.size(), 3u);
    EXPECT_GT(MarkerShare(run.shots[0], rgb), 0.5) << "the new sprite is drawn";
    EXPECT_LT(MarkerShare(run.shots[1], rgb), 0.05) << "the thing went with its file";
    EXPECT_LT(MarkerShare(run.shots[2], rgb), 0.05) << "the thing went with the reset";
  }
}

TEST(ReloadRun, LoadUnloadAndResetAtTheTitleAndDuringTheIntermission) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  Rgb rgb{};
  const int colour = MarkerColour(ReadWadLumps(data + "/iwad/Vorn.wad").at("PLAYPAL"), &rgb);
  {
    SCOPED_TRACE("title");
    std::vector<std::string> lines = ReloadScript(30, "");
    lines.push_back("after 420 quit!");
    RunLog run = RunWithExtra(data, "Vorn.wad", {}, lines, colour, 3);
    ASSERT_EQ(Trouble(run.result), "") << Tail(run.result.output);
    EXPECT_EQ(Count(run.log, "Updating state...\n"), 4) << run.log;
    // The title loop goes on after the last reload.
    size_t last = run.log.rfind("Updating state...\n");
    EXPECT_NE(run.log.find("Title step ", last), std::string::npos) << run.log;
    // The page is drawn: most of the screen is not black.
    for (const Image& shot : run.shots)
      EXPECT_LT(ShareNear(shot, {"screen", 0, 0, 1, 1, 0, 0, 0, 8}), 0.5) << "the page is drawn";
  }
  {
    SCOPED_TRACE("intermission");
    // From E1M1's start to its exit switch, as the intermission run walks it;
    // the reloads while the counts show, then the next map.
    std::vector<std::string> lines = {"after 35 god",       "after 36 noclip",     "after 40 +strafel",
                                      "after 162 -strafel", "after 230 +backward", "after 255 -backward",
                                      "after 310 +left",    "after 364 -left",     "after 380 +use",
                                      "after 382 -use"};
    for (const std::string& l : ReloadScript(420, "", "echo reload")) lines.push_back(l);
    lines.insert(lines.end(), {"after 720 +use", "after 722 -use", "after 750 +use", "after 752 -use",
                               "after 780 +use", "after 782 -use", "after 850 coord", "after 852 quit!"});
    RunLog run = RunWithExtra(data, "Vorn.wad", {"-warp", "1", "1", "-skill", "3"}, lines, colour, 3);
    ASSERT_EQ(Trouble(run.result), "") << Tail(run.result.output);
    EXPECT_EQ(MissingInOrder(run.log, {"SetupLevel: E1M1", "WI_Start: kills ", "Updating state...\n",
                                       "Updating state...\n", "Updating state...\n", "Updating state...\n",
                                       "S_StartMusic: ", "SetupLevel: E1M2", "Console 0: X="}),
              "")
        << "the intermission's music plays on after the last reload, then the next map starts\n"
        << run.log;
    for (const Image& shot : run.shots)
      EXPECT_LT(ShareNear(shot, {"screen", 0, 0, 1, 1, 0, 0, 0, 8}), 0.5) << "the intermission is drawn";
  }
}

// ---- A network game: a dedicated server on Arena.wad and two clients, each
// reloading on its own while the others play on. Each step starts once the
// logs show the step before it done (see step_support.h), so that a busy
// machine, which starts and runs the three programs at their own paces,
// changes only how long the run takes.

struct Peer {
  TempDir user;
  std::thread thread;
  ProgramResult result;
  std::string LogFile() const { return user.file("Kelvarne.out"); }
  std::string Log() const { return ReadTextFile(LogFile()); }
};

void StartPeer(Peer& peer, const std::string& iwad, bool video, std::vector<std::string> args, int colour, int steps) {
  PrepareUserDir(peer.user, /*realGame=*/true);
  WriteExtraWad(peer.user.file("extra.wad"), colour);
  for (const std::string& line : StepLines(peer.user, steps)) args.push_back(line);
  KelvarneRun run;
  run.realGame = true;
  run.video = video;
  run.timeoutSeconds = 1500;  // a bound: the test quits each program once it is done
  run.args = args;
  peer.thread = std::thread([&peer, iwad, run] { peer.result = RunKelvarne(peer.user, iwad, run); });
}

TEST(ReloadRun, LoadUnloadAndResetInANetworkGame) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string arena = data + "/iwad/Arena.wad";
  Rgb rgb{};
  const int colour = MarkerColour(ReadWadLumps(arena).at("PLAYPAL"), &rgb);
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  // Each client reloads once both are in and ends with the file loaded.
  // (A client that lacks the server's new thing while it exists drops the
  // frames that name its state until it has the file again: it says so,
  // and plays on once it has.) Then the server reloads, with both players
  // in, and spawns the new thing, which the clients' copies then hold, on
  // the start of a fourth player. Last, each client shows both players.
  const MapThingRecord* spot = nullptr;
  auto maps = MapsOf(arena);
  for (auto& [name, things] : maps)
    if (name == "MAP01")
      for (const MapThingRecord& t : things)
        if (t.type == 4 && !spot) spot = &t;
  ASSERT_NE(spot, nullptr);
  const std::string spawn = "spawnmobj RBNX_THING " + std::to_string(spot->x) + " " + std::to_string(spot->y) + " floor 0";
  const std::vector<std::string> serverArgs = {
      "-command", "server-ip-address 127.0.0.1", "net-ip-port " + std::to_string(port), "net init tcpip",
      "net server start", "after 35 \"makelocp 0\""};
  auto clientArgs = [&](const char* name) {
    return std::vector<std::string>{"-width", std::to_string(kW), "-height", std::to_string(kH), "-command",
                                    std::string("net-name ") + name, "connect 127.0.0.1 " + std::to_string(port)};
  };
  Peer server, alice, bob;
  StartPeer(server, arena, false, serverArgs, colour, 2);
  ASSERT_TRUE(WaitForText(server.LogFile(), "TCP/IP initialized", 600)) << server.Log();
  // A client is in once the server has spawned its player and it has set
  // the level up and taken the server's tic.
  auto joined = [&](Peer& client, int player) {
    return WaitForText(server.LogFile(), "NetSv_NewPlayerEnters: spawning player " + std::to_string(player) + ".\n",
                       600) &&
           WaitForText(client.LogFile(), "SetupLevel: ", 600) && WaitForText(client.LogFile(), "psv_sync", 600);
  };
  StartPeer(alice, arena, true, clientArgs("Alice"), colour, 3);
  bool in = joined(alice, 1);
  if (in) {
    StartPeer(bob, arena, true, clientArgs("Bob"), colour, 3);
    in = joined(bob, 2);
  }
  bool done = in;
  // The clients' reloads, from a second after the step starts.
  std::vector<std::string> clientReloads = ReloadScript(35, "", "coord");
  clientReloads.push_back("after " + std::to_string(35 + 205) + " \"load extra.wad\"");
  clientReloads.push_back("after " + std::to_string(35 + 210) + " \"echo client-reloads-done\"");
  for (Peer* p : {&alice, &bob})
    if (done) RunStep(p->user, 1, clientReloads);
  for (Peer* p : {&alice, &bob})
    done = done && WaitForText(p->LogFile(), "client-reloads-done", 900);
  // The server's reloads, then both players shown once more. Commands due
  // in the same tic run in the order of their places in the console's
  // queue, which a busy queue reuses in any order: what must run in order
  // is given tics of its own.
  std::vector<std::string> serverReloads;
  auto at = [&](int tic, const std::string& line) {
    serverReloads.push_back("after " + std::to_string(tic) + " \"" + line + "\"");
  };
  auto both = [&](int tic) {  // player 1, then player 2
    for (const char* line : {"setcon 1", "coord", "setcon 2", "coord", "setcon 0"}) at(tic++, line);
  };
  for (int k = 0; k < 3; k++) {
    const int from = 35 + 100 * k;
    if (k == 2) {  // loaded again, so that the reset has a file to take away
      at(from - 10, "load extra.wad");
      at(from - 8, spawn);
    }
    both(from);
    at(from + 6, kReloads[k]);
    both(from + 7);
    if (k == 0) at(from + 14, spawn);
  }
  both(35 + 400);
  at(35 + 410, "echo server-reloads-done");
  if (done) RunStep(server.user, 1, serverReloads);
  done = done && WaitForText(server.LogFile(), "server-reloads-done", 900);
  // Each client shows itself and the other player.
  for (Peer* p : {&alice, &bob}) {
    const int self = p == &alice ? 1 : 2;
    if (done)
      RunStep(p->user, 2,
              {"after 1 coord", "after 2 \"setcon " + std::to_string(3 - self) + "\"", "after 3 coord",
               "after 4 \"setcon " + std::to_string(self) + "\"", "after 5 \"echo client-shown-done\""});
  }
  for (Peer* p : {&alice, &bob})
    done = done && WaitForText(p->LogFile(), "client-shown-done", 600);
  // Bob leaves first, then Alice, then the server stops; each is quit even
  // when a step was not done, so that the run ends and its logs tell why.
  std::vector<Peer*> started = {&server, &alice};
  if (bob.thread.joinable()) started.push_back(&bob);
  for (Peer* p : {&bob, &alice})
    if (p->thread.joinable()) {
      RunStep(p->user, 3, {"quit!"});
      p->thread.join();
    }
  RunStep(server.user, 2, {"quit!"});
  server.thread.join();
  ASSERT_TRUE(in) << "the clients joined\n" << server.Log() << "\n" << alice.Log() << "\n" << bob.Log();
  ASSERT_TRUE(done) << "every step was done\n" << server.Log() << "\n" << alice.Log() << "\n" << bob.Log();

  for (Peer* p : started) {
    EXPECT_EQ(Trouble(p->result), "") << Tail(p->result.output);
    EXPECT_EQ(Count(p->Log(), "Updating state...\n"), p == &server ? 4 : 5) << p->Log();
  }
  // The server had both players in the game around each of its reloads and
  // after them: each `both` showed player 1 and then player 2.
  const std::string serverLog = server.Log();
  EXPECT_EQ(Count(serverLog, "is removed: its type is no longer defined.\n"), 2) << serverLog;
  EXPECT_EQ(Coords(serverLog, 1).size(), 7u) << serverLog;
  EXPECT_EQ(Coords(serverLog, 2).size(), 7u) << serverLog;
  ExpectPlayerInPlace(serverLog, 1);
  ExpectPlayerInPlace(serverLog, 2);
  // Each client kept its player in place through its own reloads and saw
  // the other player at the end.
  for (Peer* p : {&alice, &bob}) {
    const int self = p == &alice ? 1 : 2;
    const std::string log = p->Log();
    std::vector<Coord> mine = Coords(log, self), other = Coords(log, 3 - self);
    ASSERT_EQ(mine.size(), 7u) << log;
    for (size_t i = 0; i + 1 < 6; i += 2) EXPECT_EQ(mine[i].x, mine[i + 1].x) << log;
    ASSERT_EQ(other.size(), 1u) << log;
    // Where the server last had the other player.
    std::vector<Coord> truth = Coords(serverLog, 3 - self);
    ASSERT_FALSE(truth.empty());
    EXPECT_LT(std::hypot(other[0].x - truth.back().x, other[0].y - truth.back().y), 16) << log;
  }
}

}  // namespace
