// The status bar, automap and cheats of the real program on E1M1 under
// Xvfb: the bar's digits, read from a screenshot by comparing the IWAD's
// own number patches at their places, equal the player's values after
// firing and after the cheats; the automap draws the one-sided walls of the
// start area in the wall colour along their projected lines; the cheat
// commands and a cheat typed on the keyboard say what they did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

int Half(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

std::vector<Picture> Digits(const std::map<std::string, std::string>& lumps, const char* prefix) {
  std::vector<Picture> digits;
  for (int d = 0; d < 10; d++) digits.push_back(DecodePatch(lumps.at(prefix + std::to_string(d))));
  return digits;
}

struct Bar {
  int ready, health, armor, bullets, maxBullets;
};

Bar ReadBar(const Image& image, const std::map<std::string, std::string>& lumps) {
  Screen screen(image, lumps.at("PLAYPAL"));
  std::vector<Picture> tall = Digits(lumps, "STTNUM"), small = Digits(lumps, "STYSNUM");
  return {ReadNumber(screen, tall, 44, 171, 3, 30), ReadNumber(screen, tall, 90, 171, 3, 30),
          ReadNumber(screen, tall, 221, 171, 3, 30), ReadNumber(screen, small, 288, 173, 3, 65),
          ReadNumber(screen, small, 314, 173, 3, 65)};
}

std::string PrintBar(const Bar& b) {
  std::ostringstream s;
  s << "ready " << b.ready << ", health " << b.health << ", armour " << b.armor << ", bullets " << b.bullets << "/"
    << b.maxBullets;
  return s.str();
}

ProgramResult RunE1M1(const TempDir& user, const std::string& data, const std::vector<std::string>& lines,
                      int timeout = 120) {
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = timeout;
  run.args = {"-warp", "1", "1", "-skill", "3", "-width", "640", "-height", "400", "-command"};
  run.args.insert(run.args.end(), lines.begin(), lines.end());
  return RunKelvarne(user, data + "/iwad/Vorn.wad", run);
}

TEST(StatusBarRun, DigitsEqualThePlayersValuesAfterFiringAndCheats) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  ProgramResult r = RunE1M1(user, data,
                            {"after 30 god", "after 35 screenshot", "after 36 +fire", "after 80 -fire",
                             "after 120 screenshot", "after 121 \"give ar\"", "after 140 screenshot",
                             "after 141 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  auto lumps = ReadWadLumps(data + "/iwad/Vorn.wad", "E1M1");
  Image start, fired, given;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &start)) << log;
  ASSERT_TRUE(ReadTga(user.file("VORN01.TGA"), &fired)) << log;
  ASSERT_TRUE(ReadTga(user.file("VORN02.TGA"), &given)) << log;

  // A new player (in god mode, so that the monsters the shots wake leave its
  // health alone): 100% health, no armour, 50 bullets of at most 200.
  Bar b = ReadBar(start, lumps);
  EXPECT_EQ(b.health, 100) << PrintBar(b);
  EXPECT_EQ(b.armor, 0) << PrintBar(b);
  EXPECT_EQ(b.ready, 50) << PrintBar(b);
  EXPECT_EQ(b.bullets, 50) << PrintBar(b);
  EXPECT_EQ(b.maxBullets, 200) << PrintBar(b);
  // Firing the pistol for more than a second spends bullets: the ready
  // number and the panel show the same count.
  b = ReadBar(fired, lumps);
  EXPECT_LT(b.ready, 50) << PrintBar(b);
  EXPECT_GT(b.ready, 30) << PrintBar(b);
  EXPECT_EQ(b.bullets, b.ready) << PrintBar(b);
  EXPECT_EQ(b.health, 100) << PrintBar(b);
  // "give ar": full ammunition and the blue armour.
  b = ReadBar(given, lumps);
  EXPECT_EQ(b.ready, 200) << PrintBar(b);
  EXPECT_EQ(b.bullets, 200) << PrintBar(b);
  EXPECT_EQ(b.armor, 200) << PrintBar(b);
  EXPECT_EQ(b.health, 100) << PrintBar(b);
}

// The automap's projection of map point (x, y) in window pixels: the window
// centred on the player at the level's first scale, the frame 320 x 168 in
// virtual units squeezed vertically about y 83.5.
struct Projection {
  double cx, cy, scale;  // map units, frame units per map unit
  double X(double x) const { return ((x - cx) * scale + 160); }
  double Y(double y) const { return 83.5 + ((84 - (y - cy) * scale) - 83.5) * 0.8333333; }
};

TEST(AutomapRun, ShowsTheWallsOfTheStartArea) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  ProgramResult r = RunE1M1(user, data,
                            {"after 34 screenshot", "after 35 automap", "after 45 screenshot", "after 46 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  Image view, map;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &view)) << log;
  ASSERT_TRUE(ReadTga(user.file("VORN01.TGA"), &map)) << log;

  auto lumps = ReadWadLumps(data + "/iwad/Vorn.wad", "E1M1");
  const std::string &things = lumps.at("E1M1/THINGS"), &lines = lumps.at("E1M1/LINEDEFS"),
                    &vertexes = lumps.at("E1M1/VERTEXES"), &palette = lumps.at("PLAYPAL");
  double px = 0, py = 0;
  for (size_t at = 0; at + 10 <= things.size(); at += 10)
    if (Half(things, at + 6) == 1) px = Half(things, at), py = Half(things, at + 2);
  // The level's box (the GL vertexes lie on its lines, within it).
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (size_t at = 0; at + 4 <= vertexes.size(); at += 4) {
    minX = std::min(minX, double(Half(vertexes, at))), maxX = std::max(maxX, double(Half(vertexes, at)));
    minY = std::min(minY, double(Half(vertexes, at + 2))), maxY = std::max(maxY, double(Half(vertexes, at + 2)));
  }
  double minScale = std::min(320 / (maxX - minX), 168 / (maxY - minY));
  Projection p{px, py, std::min(minScale / 0.7, 168.0 / 32)};

  Rgb wall{static_cast<uint8_t>(palette[176 * 3]), static_cast<uint8_t>(palette[176 * 3 + 1]),
           static_cast<uint8_t>(palette[176 * 3 + 2])};
  double sx = map.width / 320.0, sy = map.height / 200.0;
  auto wallNear = [&](const Image& shot, double vx, double vy) {
    int cx = static_cast<int>(vx * sx), cy = static_cast<int>(vy * sy);
    for (int dy = -2; dy <= 2; dy++)
      for (int dx = -2; dx <= 2; dx++) {
        int x = cx + dx, y = cy + dy;
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
        const uint8_t* s = shot.at(x, y);
        if (std::abs(s[0] - wall.r) < 24 && std::abs(s[1] - wall.g) < 24 && std::abs(s[2] - wall.b) < 24) return true;
      }
    return false;
  };
  // Points along the one-sided lines near the start (within 256 units) that
  // fall well inside the map's frame.
  int points = 0, onWall = 0, inView = 0;
  for (size_t at = 0; at + 14 <= lines.size(); at += 14) {
    if (static_cast<uint16_t>(Half(lines, at + 12)) != 0xFFFF) continue;
    int v1 = static_cast<uint16_t>(Half(lines, at)), v2 = static_cast<uint16_t>(Half(lines, at + 2));
    double x1 = Half(vertexes, v1 * 4), y1 = Half(vertexes, v1 * 4 + 2);
    double x2 = Half(vertexes, v2 * 4), y2 = Half(vertexes, v2 * 4 + 2);
    for (double t = 0.2; t <= 0.8; t += 0.2) {
      double x = x1 + t * (x2 - x1), y = y1 + t * (y2 - y1);
      if (std::hypot(x - px, y - py) > 256) continue;
      double vx = p.X(x), vy = p.Y(y);
      if (vx < 4 || vx > 316 || vy < 4 || vy > 160) continue;
      points++;
      if (wallNear(map, vx, vy)) onWall++;
      if (wallNear(view, vx, vy)) inView++;
    }
  }
  ASSERT_GT(points, 10);
  EXPECT_GT(onWall, points * 6 / 10) << onWall << " of " << points << " points of the start area's walls";
  // The 3D view before the map opened has no such lines there.
  EXPECT_LT(inView, points * 2 / 10) << inView << " of " << points << " points without the map";
}

TEST(CheatRun, CommandsAndTypedSequenceSayWhatTheyDid) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  ProgramResult r = RunE1M1(user, data,
                            {"after 35 god", "after 36 god", "after 37 noclip", "after 38 noclip",
                             "after 39 \"give all\"", "after 40 kill", "after 41 \"cheat qxgod\"", "after 42 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"Unharmable: on\n", "Unharmable: off\n", "Walking through walls: on\n",
                                 "Walking through walls: off\n", "Ammo given.\n", "What do you mean, 'l'?\n",
                                 "What do you mean, 'l'?\n", " monsters killed.\n", "Unharmable: on\n"}),
            "")
      << log;
}

// The god-mode sequence typed on the keyboard into the game's window does
// what `god` does, and typed again undoes it.
TEST(CheatRun, SequenceTypedOnTheKeyboardDoesWhatItsCommandDoes) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 90;
  run.args = {"-warp", "1", "1", "-width", "640", "-height", "400", "-command", "after 35 \"echo level-running\""};
  std::atomic<int> pid{0};
  run.started = [&](int p) { pid = p; };
  ProgramResult result;
  std::thread program([&] { result = RunKelvarne(user, data + "/iwad/Vorn.wad", run); });
  const std::string log = user.file("Kelvarne.out");
  bool ready = WaitForText(log, "level-running\n", 60);
  std::string window;
  if (ready) window = FocusWindowOf(pid.load());
  bool on = false, off = false;
  if (!window.empty()) {
    Xdotool({"type", "--delay", "60", "qxgod"});
    on = WaitForText(log, "Unharmable: on\n", 20);
    Xdotool({"type", "--delay", "60", "qxgod"});
    off = WaitForText(log, "Unharmable: off\n", 20);
  }
  // Out through the console, as a player would.
  Xdotool({"key", "grave"});
  Xdotool({"type", "--delay", "20", "quit!"});
  Xdotool({"key", "Return"});
  program.join();
  std::string text = ReadTextFile(log);
  ASSERT_TRUE(ready) << text;
  ASSERT_FALSE(window.empty()) << "no window of the program";
  EXPECT_TRUE(on) << text;
  EXPECT_TRUE(off) << text;
  EXPECT_FALSE(result.timedOut) << text;
}

}  // namespace
