// The real program's sprites under Xvfb on E1M1: a monster placed in view
// of player 1's start is drawn where its map position projects in the view
// (the same view without it differs there and hardly anywhere else), and
// the weapon sprite, the IWAD's own picture, sits at the bottom of the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

constexpr int kW = 640, kH = 480;
// The view window above the status bar: 320 x 168 of the 320 x 200 screen.
constexpr double kViewH = kH * 168.0 / 200;
constexpr double kPi = 3.14159265358979323846;

// Where a map point lands in the view from (x, y) facing angle (degrees):
// the column of the view, and the depth. The renderer's projection: the
// vertical field of view is rend-camera-fov (90) divided by the aspect.
struct ViewPoint {
  double column, depth;
};
// Pixels per map unit at depth 1.
double Focal() { return (kViewH / 2) / std::tan(90 / (kW / kViewH) / 2 * kPi / 180); }
ViewPoint Project(double px, double py, double vx, double vy, double angle) {
  double a = angle * kPi / 180;
  double dx = px - vx, dy = py - vy;
  double forward = dx * std::cos(a) + dy * std::sin(a), left = -dx * std::sin(a) + dy * std::cos(a);
  return {kW / 2 - left / forward * Focal(), forward};
}

// Screenshots of E1M1 at the given tics, after the given console lines.
std::vector<Image> Shots(const std::string& data, std::vector<std::string> lines, const std::vector<int>& tics,
                         const std::string& keepAs) {
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 120;
  run.args = {"-warp", "1", "1", "-skill", "3", "-width", std::to_string(kW), "-height", std::to_string(kH), "-command"};
  for (int t : tics) lines.push_back("after " + std::to_string(t) + " screenshot");
  lines.push_back("after " + std::to_string(tics.back() + 1) + " quit!");
  run.args.insert(run.args.end(), lines.begin(), lines.end());
  // Last, so that it names no demo: one tic a pass of the main loop, each
  // drawn, so that a shot shows the tic it was asked at (the monster not yet
  // on its way) however busy the machine is.
  run.args.push_back("-timedemo");
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<Image> shots(tics.size());
  for (size_t i = 0; i < tics.size(); i++) {
    char name[16];
    snprintf(name, sizeof name, "VORN%02zu.TGA", i);
    EXPECT_TRUE(ReadTga(user.file(name), &shots[i])) << r.output;
    if (const char* keep = getenv("KV_DUMP_FRAMES"))  // to look at them
      std::filesystem::copy_file(user.file(name), std::string(keep) + "/" + keepAs + std::to_string(i) + ".tga",
                                 std::filesystem::copy_options::overwrite_existing);
  }
  return shots;
}

// Pixels of the rectangle whose colours differ clearly between the shots.
int Differing(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(a.height, y1); y++)
    for (int x = std::max(0, x0); x < std::min(a.width, x1); x++) {
      const uint8_t* p = a.at(x, y);
      const uint8_t* q = b.at(x, y);
      n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
    }
  return n;
}

// The mean colour difference of the picture's opaque pixels drawn with its
// top left at virtual (x, y), its palette colours scaled by the one factor
// that fits best (the shade of the light it is drawn in).
double ShadedError(const Image& image, const std::string& palette, const Picture& pic, int x, int y) {
  double sx = image.width / 320.0, sy = image.height / 200.0;
  std::vector<std::pair<const uint8_t*, const uint8_t*>> pairs;
  double sp = 0, pp = 0;
  for (int j = 0; j < pic.height; j++)
    for (int i = 0; i < pic.width; i++) {
      int c = pic.index[static_cast<size_t>(j) * pic.width + i];
      if (c < 0) continue;
      int px = static_cast<int>((x + i + 0.5) * sx), py = static_cast<int>((y + j + 0.5) * sy);
      if (px < 0 || py < 0 || px >= image.width || py >= image.height * 168 / 200) continue;
      const uint8_t* s = image.at(px, py);
      const uint8_t* p = reinterpret_cast<const uint8_t*>(palette.data()) + c * 3;
      for (int k = 0; k < 3; k++) {
        sp += s[k] * p[k];
        pp += p[k] * p[k];
      }
      pairs.push_back({s, p});
    }
  if (pairs.size() < 100 || pp == 0) return 1e9;
  double f = sp / pp, total = 0;
  for (auto& [s, p] : pairs)
    for (int k = 0; k < 3; k++) total += std::fabs(s[k] - f * p[k]);
  return total / (3 * pairs.size());
}

TEST(SpritesView, MonsterWhereItProjectsAndWeaponAtTheBottom) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  std::string iwad = data + "/iwad/Vorn.wad";
  std::vector<MapThingRecord> things;
  for (auto& [name, list] : MapsOf(iwad))
    if (name == "E1M1") things = list;
  ASSERT_FALSE(things.empty());
  const MapThingRecord* start = nullptr;
  for (const MapThingRecord& t : things)
    if (t.type == 1) start = &t;
  ASSERT_NE(start, nullptr);

  // A shirtless guard placed 256 units ahead of the start and 36 to its left,
  // facing it, on the floor; the same view without it.
  double mx = start->x + 256, my = start->y + 36;
  std::vector<Image> with = Shots(data, {"after 1 \"spawnmobj POSSESSED " + std::to_string(int(mx)) + " " +
                                             std::to_string(int(my)) + " floor 180\""},
                                  {3}, "monster");
  std::vector<Image> without = Shots(data, {}, {3, 40}, "plain");
  ASSERT_EQ(with[0].width, kW);
  ASSERT_EQ(without[0].width, kW);
  ASSERT_EQ(without[1].width, kW);

  // The sprite is about 40 units wide and 56 high; the eye is 41 above the
  // floor of the start, which the monster stands on too.
  ViewPoint at = Project(mx, my, start->x, start->y, start->angle);
  double focal = Focal();
  int column = static_cast<int>(std::lround(at.column));
  int feet = static_cast<int>(kViewH / 2 + 41 / at.depth * focal);
  int head = static_cast<int>(kViewH / 2 - (56 - 41) / at.depth * focal);
  int half = static_cast<int>(16 / at.depth * focal);
  int there = Differing(with[0], without[0], column - half, head, column + half, feet);
  EXPECT_GT(there, (2 * half) * (feet - head) / 8) << "column " << column << ", rows " << head << " to " << feet;
  // Everywhere else the two views agree.
  int elsewhere = Differing(with[0], without[0], 0, 0, kW, static_cast<int>(kViewH)) - there;
  EXPECT_LT(elsewhere, there / 5);

  // The weapon: the IWAD's pistol picture, shaded by the light of the
  // room, found near its resting place: its top in the lower half of the
  // view, and it reaches the view's bottom edge (168 of 200) or beyond.
  auto lumps = ReadWadLumps(iwad, "E1M1");
  Picture pistol = DecodePatch(lumps.at("PISGA0"));
  double best = 1e9;
  int bestX = 0, bestY = 0;
  for (int y = 0; y <= 60; y++)
    for (int x = -20; x <= 20; x++) {
      double e = ShadedError(without[1], lumps.at("PLAYPAL"), pistol, x - pistol.left, y - pistol.top);
      if (e < best) {
        best = e;
        bestX = x;
        bestY = y;
      }
    }
  EXPECT_LT(best, 12) << "at (" << bestX << ", " << bestY << ")";
  int top = bestY - pistol.top, bottom = top + pistol.height;
  EXPECT_GT(top, 84) << bestY;
  EXPECT_LT(top, 168) << bestY;
  EXPECT_GE(bottom, 166) << bestY;
}

}  // namespace
