// The player of the real program on the first map of each IWAD, driven by
// console lines as its bindings would: `coord` prints player 1's start of
// the THINGS lump; walking, turning and strafing move it by the distance and
// in the direction the movement speeds give; walking on into a wall leaves
// it standing off the wall by its radius.
//
// A control pressed by a console line reaches the commands built after the
// tic that ran the line. In real time a starved program builds several
// commands at once when it runs again, so the press and the release would
// come late by different numbers of tics; the runs use a bare -timedemo,
// which builds one command a tic, so they are the same on any machine.
// `coord` is printed every tic while a control is held: the walk starts on
// the first tic that moves, and from there each tic's distance must match
// the speeds to 1 map unit. A turn is seen in the direction of the walk
// after it and must match the turning speeds for the 10 tics held; a
// direction must match to 0.5 degrees (the fine sine of a right angle is
// not quite 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

struct Point {
  double x, y;
};
struct Wall {
  Point a, b;
};
struct MapData {
  Point start{};
  int startAngle = 0;
  std::vector<Wall> walls;  // one-sided lines
};

uint32_t Word(const char* p) {
  return static_cast<uint32_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8 |
                               static_cast<uint8_t>(p[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24);
}
int Half(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Player 1's start (the last one in THINGS) and the one-sided lines of a map.
MapData ReadMap(const std::string& wad, const std::string& map) {
  std::ifstream in(wad, std::ios::binary);
  char header[12];
  in.read(header, 12);
  uint32_t count = Word(header + 4), offset = Word(header + 8);
  std::vector<char> dir(static_cast<size_t>(count) * 16);
  in.seekg(offset);
  in.read(dir.data(), static_cast<std::streamsize>(dir.size()));
  auto name = [&](uint32_t i) { return std::string(dir.data() + i * 16 + 8, strnlen(dir.data() + i * 16 + 8, 8)); };
  auto lump = [&](uint32_t i) {
    std::string data(Word(dir.data() + i * 16 + 4), '\0');
    in.seekg(Word(dir.data() + i * 16));
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
  };
  MapData m;
  for (uint32_t i = 0; i + 4 < count; i++) {
    if (name(i) != map) continue;
    std::string things = lump(i + 1), lines = lump(i + 2), vertexes = lump(i + 4);
    for (size_t at = 0; at + 10 <= things.size(); at += 10)
      if (Half(things, at + 6) == 1) {
        m.start = {static_cast<double>(Half(things, at)), static_cast<double>(Half(things, at + 2))};
        m.startAngle = Half(things, at + 4);
      }
    auto vertex = [&](int v) {
      return Point{static_cast<double>(Half(vertexes, v * 4)), static_cast<double>(Half(vertexes, v * 4 + 2))};
    };
    for (size_t at = 0; at + 14 <= lines.size(); at += 14)
      if (static_cast<uint16_t>(Half(lines, at + 12)) == 0xFFFF)
        m.walls.push_back({vertex(static_cast<uint16_t>(Half(lines, at))), vertex(static_cast<uint16_t>(Half(lines, at + 2)))});
    break;
  }
  return m;
}

double DistanceToWall(Point p, const Wall& w) {
  double dx = w.b.x - w.a.x, dy = w.b.y - w.a.y;
  double t = ((p.x - w.a.x) * dx + (p.y - w.a.y) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(p.x - w.a.x - t * dx, p.y - w.a.y - t * dy);
}

// The distance a move of the command's size held for n tics gives on the
// ground: the momentum grows by move x 2048 a tic, moves the player, then
// loses to friction (0xE800).
double Travel(int move, int tics) {
  int64_t v = 0, x = 0;
  for (int i = 0; i < tics; i++) {
    v += move * 2048;
    x += v;
    v = (v * 0xE800) >> 16;
  }
  return x / 65536.0;
}

// Positions printed once a tic from before a control was pressed: the tics
// from the first that moves on each lie the speeds' travel from the start
// (to 1 map unit). "" when they do; at least `least` tics must move.
std::string WalkMatches(const std::vector<Point>& tics, int move, size_t least) {
  if (tics.empty()) return "no positions";
  size_t first = 1;
  while (first < tics.size() && tics[first].x == tics[0].x && tics[first].y == tics[0].y) first++;
  if (tics.size() - first < least)
    return "moved on " + std::to_string(tics.size() - first) + " of " + std::to_string(tics.size()) + " tics";
  for (size_t i = first; i < tics.size(); i++) {
    const int n = static_cast<int>(i - first + 1);
    const double d = std::hypot(tics[i].x - tics[0].x, tics[i].y - tics[0].y);
    if (std::fabs(d - Travel(move, n)) >= 1.0)
      return "after " + std::to_string(n) + " tics moved " + std::to_string(d) + ", the speeds give " +
             std::to_string(Travel(move, n));
  }
  return "";
}

// Console lines that print the position on each of `count` tics from tic `from` on.
std::string EveryTic(int from, int count) {
  return "after " + std::to_string(from - 1) + " \"repeat " + std::to_string(count) + " 1 coord\"";
}

double Degrees(Point from, Point to) { return std::atan2(to.y - from.y, to.x - from.x) * 180 / M_PI; }
double AngleOff(double a, double b) {
  double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
  return std::fabs(d);
}

struct Level {
  const char* iwad;
  std::vector<std::string> warp;
  const char* map;
  const char* strafe;  // the side that is open at the start
  double strafeTurn;   // its direction from the facing
};

std::vector<Point> Coords(const std::string& log) {
  std::vector<Point> points;
  std::regex line("Console 0: X=(-?[0-9.e+]+) Y=(-?[0-9.e+]+)\n");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    points.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  return points;
}

std::vector<Point> Play(const std::string& data, const Level& level, const std::vector<std::string>& lines,
                        std::string* log) {
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 120;
  run.args = level.warp;
  run.args.insert(run.args.end(), {"-width", "320", "-height", "240", "-command"});
  run.args.insert(run.args.end(), lines.begin(), lines.end());
  run.args.push_back("-timedemo");  // last: it names no demo
  ProgramResult r = RunKelvarne(user, data + "/iwad/" + level.iwad, run);
  *log = ReadTextFile(user.file("Kelvarne.out"));
  EXPECT_EQ(r.exitCode, 0) << level.iwad << "\n" << r.output;
  return Coords(*log);
}

const Level kLevels[] = {
    {"Vorn.wad", {"-warp", "1", "1"}, "E1M1", "strafer", -90},
    {"Vorn2.wad", {"-warp", "1"}, "MAP01", "strafel", 90},
};

TEST(PlayerMoveRun, StartWalkTurnStrafeAndWallOnTheFirstMaps) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.map);
    MapData map = ReadMap(data + "/iwad/" + level.iwad, level.map);
    ASSERT_FALSE(map.walls.empty());
    const double facing = map.startAngle / 45 * 45.0;
    std::string log;

    // Forward for a second, then on for four more seconds into what stands ahead.
    std::vector<Point> walk = Play(data, level,
                                   {"after 35 coord", "after 36 +forward", EveryTic(36, 36), "after 176 coord",
                                    "after 211 coord", "after 212 quit!"},
                                   &log);
    ASSERT_EQ(walk.size(), 39u) << log;
    EXPECT_EQ(walk[0].x, map.start.x) << "coord prints player 1's start";
    EXPECT_EQ(walk[0].y, map.start.y);
    const std::vector<Point> second(walk.begin(), walk.begin() + 37);
    EXPECT_EQ(WalkMatches(second, 25, 20), "");
    EXPECT_LT(AngleOff(Degrees(walk[0], walk[36]), facing), 0.5);
    double nearest = 1e9;
    for (const Wall& w : map.walls) nearest = std::min(nearest, DistanceToWall(walk[38], w));
    EXPECT_GE(nearest, 15.9) << "held off every wall by the player's radius";
    EXPECT_LT(std::hypot(walk[38].x - walk[0].x, walk[38].y - walk[0].y), Travel(25, 175) - 100)
        << "something ahead stopped the walk";

    // Turning left for 10 tics, then walking a second.
    std::vector<Point> turn = Play(data, level,
                                   {"after 35 coord", "after 36 +left", "after 46 -left", "after 47 +forward",
                                    EveryTic(47, 36), "after 83 quit!"},
                                   &log);
    ASSERT_EQ(turn.size(), 37u) << log;
    double turned = Degrees(turn[0], turn.back()) - facing;
    int held = -1;
    for (int k = 1; k <= 20 && held < 0; k++) {  // 5 slow tics of 320, then 640 a tic
      double units = 320.0 * std::min(k, 5) + 640.0 * std::max(0, k - 5);
      if (AngleOff(turned, units / 65536 * 360) < 0.5) held = k;
    }
    EXPECT_EQ(held, 10) << "turned " << turned << " degrees; 10 tics give " << (5 * 320 + 5 * 640) / 65536.0 * 360;
    EXPECT_EQ(WalkMatches(turn, 25, 20), "");

    // Strafing a second to the open side.
    std::string press = std::string("after 36 +") + level.strafe, release = std::string("after 72 -") + level.strafe;
    std::vector<Point> side =
        Play(data, level, {"after 35 coord", press, EveryTic(36, 36), release, "after 73 quit!"}, &log);
    ASSERT_EQ(side.size(), 37u) << log;
    EXPECT_EQ(WalkMatches(side, 24, 20), "");
    EXPECT_LT(AngleOff(Degrees(side[0], side.back()), facing + level.strafeTurn), 0.5);
  }
}

}  // namespace
