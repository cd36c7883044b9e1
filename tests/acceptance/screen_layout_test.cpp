// What the real program draws where, under Xvfb: the full-screen HUD's
// icons sit whole above the bottom edge at two window sizes, its numbers
// clear of the next icon and of the right edge; a window of a given width is
// centred; view-size set from the console lays the view window out as the
// viewsize command does; the lines of the quit question stand apart; the
// weapon takes the light of the sector the player stands in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

// The mean colour difference of a sprite's opaque pixels drawn with its top
// left at (x, y) of the HUD's units, which are `scale` virtual units each.
double IconError(const Screen& screen, const Picture& pic, double x, double y, double scale) {
  const Image& image = screen.image();
  double sx = image.width / 320.0 * scale, sy = image.height / 200.0 * scale;
  long total = 0, count = 0;
  for (int j = 0; j < pic.height; j++)
    for (int i = 0; i < pic.width; i++) {
      int c = pic.index[static_cast<size_t>(j) * pic.width + i];
      if (c < 0) continue;
      int px = static_cast<int>((x + i + 0.5) * sx), py = static_cast<int>((y + j + 0.5) * sy);
      if (px < 0 || py < 0 || px >= image.width || py >= image.height) return 1e9;  // off the screen
      const uint8_t* s = image.at(px, py);
      Rgb want = screen.Colour(c);
      total += std::abs(s[0] - want.r) + std::abs(s[1] - want.g) + std::abs(s[2] - want.b);
      count++;
    }
  return count ? static_cast<double>(total) / (3 * count) : 1e9;
}

// The full-screen HUD of a new player on E1M1 (100% health, 50 bullets, no
// armour) at the default hud-scale 0.6: in its units (533 x 333) the
// stimpack icon's bottom-left corner is at (2, 331), the bullets' bottom at
// 331 too, the green armour's bottom-right corner at (484, 331). Each is
// drawn whole, in its own colours; the health's "100%" (in the HUD's red)
// ends before the bullets' icon begins, as far from it as the number is from
// its own icon.
class FullScreenHud : public testing::TestWithParam<std::pair<int, int>> {};

bool HudRed(const uint8_t* p) { return p[0] > 120 && p[1] < 60 && p[2] < 60; }

TEST_P(FullScreenHud, IconsSitWholeAboveTheBottomEdgeAndTextsStandApart) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  auto [width, height] = GetParam();
  TempDir user;
  ProgramResult r = RunGameInWindow(user, data + "/iwad/Vorn.wad",
                            {"-warp", "1", "1", "-skill", "3", "-width", std::to_string(width), "-height",
                             std::to_string(height)},
                            {"after 20 \"give ar\"", "after 30 \"viewsize 11\"", "after 40 screenshot",
                             "after 41 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  Image shot;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &shot)) << log;
  ASSERT_EQ(shot.width, width);

  auto lumps = ReadWadLumps(data + "/iwad/Vorn.wad");
  Screen screen(shot, lumps.at("PLAYPAL"));
  const double scale = 0.6;
  const int W = static_cast<int>(320 / scale), H = static_cast<int>(200 / scale);
  Picture stim = DecodePatch(lumps.at("STIMA0")), ammo = DecodePatch(lumps.at("AMMOA0")),
          armour = DecodePatch(lumps.at("ARM2A0"));  // "give ar": the blue armour, 200%
  // The HUD's red numbers right of the stimpack: runs of red columns (a
  // run goes on over less than 6 units without red, the room between two
  // glyphs of a number). The first is the health, the second the bullets;
  // the bullets' icon stands 2 units left of its number, the icon's width
  // further left.
  const double px = width / 320.0 * scale, py = height / 200.0 * scale;
  const int x0 = static_cast<int>((stim.width + 2) * px), yTop = static_cast<int>((H - 14) * py);
  const int reach = static_cast<int>(std::ceil(6 * px));
  auto redColumn = [&](int x) {
    for (int y = yTop; y < height; y++)
      if (HudRed(shot.at(x, y))) return true;
    return false;
  };
  std::vector<std::pair<int, int>> numbers;
  for (int x = x0; x < width / 2; x++) {
    if (!redColumn(x)) continue;
    if (!numbers.empty() && x - numbers.back().second <= reach) numbers.back().second = x;
    else numbers.emplace_back(x, x);
  }
  ASSERT_GE(numbers.size(), 2u) << "no health and bullets numbers at " << width << "x" << height;
  const double ammoX = numbers[1].first / px - 2 - ammo.width;
  struct Icon {
    const char* what;
    const Picture& pic;
    double x, y;
  } icons[] = {
      {"health", stim, 2.0, H - 2.0 - stim.height},
      {"ammunition", ammo, ammoX, H - 2.0 - ammo.height},
  };
  for (const Icon& icon : icons) {
    double best = 1e9;  // within a unit of where it should be
    for (double dx = -1; dx <= 1; dx += 0.5) best = std::min(best, IconError(screen, icon.pic, icon.x + dx, icon.y, scale));
    EXPECT_LT(best, 40) << icon.what << " icon at " << width << "x" << height;
  }
  // The armour block stands at the right edge, moved left as far as its
  // number needs: the number ends 2 units before the edge (200% ran past it).
  double armourBest = 1e9;
  for (double dx = -48; dx <= 1; dx += 0.5)
    armourBest = std::min(armourBest, IconError(screen, armour, W - 49.0 - armour.width + dx, H - 2.0 - armour.height, scale));
  EXPECT_LT(armourBest, 40) << "armour icon at " << width << "x" << height;
  for (int x = static_cast<int>((W - 1.5) * px); x < width; x++)
    EXPECT_FALSE(redColumn(x)) << "the armour number runs past the right edge at column " << x << " of " << width;
  // The health number ends at least 2 units before the bullets' icon.
  EXPECT_LT(numbers[0].second, static_cast<int>((ammoX - 2) * px))
      << "the health number runs into the bullets' icon at " << width << "x" << height;
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, FullScreenHud,
                         testing::Values(std::make_pair(640, 480), std::make_pair(1280, 720)));

// The mean colour difference of two screenshots over a region (fractions).
double MeanDifference(const Image& a, const Image& b, double x0, double y0, double x1, double y1) {
  long total = 0, count = 0;
  for (int y = static_cast<int>(y0 * a.height); y < static_cast<int>(y1 * a.height); y++)
    for (int x = static_cast<int>(x0 * a.width); x < static_cast<int>(x1 * a.width); x++) {
      const uint8_t *p = a.at(x, y), *q = b.at(x, y);
      total += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
      count++;
    }
  return count ? static_cast<double>(total) / (3 * count) : 0;
}

// view-size is protected ("view-size 6" is refused with a message); set
// with force it lays the view window out as the viewsize command does: size
// 6 leaves the border around a smaller view, at the top left too.
TEST(ViewSizeRun, ForcedVariableLaysTheViewOutAsTheCommandDoes) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  ProgramResult r = RunGameInWindow(user, data + "/iwad/Vorn.wad",
                            {"-warp", "1", "1", "-skill", "3", "-width", "640", "-height", "400"},
                            {"after 30 \"view-size 6\"", "after 31 screenshot", "after 32 \"view-size force 6\"",
                             "after 40 screenshot", "after 41 \"viewsize 6\"", "after 50 screenshot",
                             "after 51 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(log.find("view-size is protected. You shouldn't change its value.\n"), std::string::npos) << log;
  Image before, forced, command;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &before)) << log;
  ASSERT_TRUE(ReadTga(user.file("VORN01.TGA"), &forced)) << log;
  ASSERT_TRUE(ReadTga(user.file("VORN02.TGA"), &command)) << log;
  // Size 6: the view window is (64, 34) to (256, 134) of 320 x 200.
  EXPECT_GT(MeanDifference(before, command, 0, 0, 0.18, 0.15), 8) << "the border of size 6 at the top left";
  EXPECT_LT(MeanDifference(forced, command, 0, 0, 0.18, 0.15), 2) << "forced view-size 6 and viewsize 6";
  EXPECT_LT(MeanDifference(forced, command, 0, 0, 1, 0.8), 4) << "forced view-size 6 and viewsize 6";
}

bool Red(const uint8_t* p) { return p[0] > 140 && p[1] < 90 && p[2] < 90; }

// The runs of frame rows (first, last) with some of the menu's red.
std::vector<std::pair<int, int>> RedRows(const Image& image, int y0, int y1) {
  std::vector<std::pair<int, int>> runs;
  for (int y = y0; y < y1; y++) {
    int red = 0;
    for (int x = 0; x < image.width; x++) red += Red(image.at(x, y));
    if (red < 3) continue;
    if (!runs.empty() && runs.back().second == y - 1) runs.back().second = y;
    else runs.emplace_back(y, y);
  }
  return runs;
}

// The quit question (Menu, QUIT GAME: a message picked by the game tic,
// then the answer line, text 18): each line of font A (7 units, 15 rows at 480
// with the menu's 0.9) is a run of red rows of its own, apart from the
// next; two lines that touch make one run twice as tall.
class QuitQuestion : public testing::TestWithParam<const char*> {};

TEST_P(QuitQuestion, LinesStandApart) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  ProgramResult r = RunGameInWindow(user, data + "/iwad/" + GetParam(), {"-width", "640", "-height", "480"},
                            {"after 40 quit", "after 50 screenshot", "after 51 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  Image shot;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &shot)) << log;
  std::vector<std::pair<int, int>> runs = RedRows(shot, shot.height / 4, shot.height * 3 / 4);
  ASSERT_GE(runs.size(), 2u) << "the message and the answer line";
  for (const auto& run : runs) EXPECT_LE(run.second - run.first + 1, 20) << "rows from " << run.first;
}

INSTANTIATE_TEST_SUITE_P(Iwads, QuitQuestion, testing::Values("Vorn.wad", "Vorn2.wad"));

// The mean of all channels over a region (fractions of the frame).
double MeanLevel(const Image& image, double x0, double y0, double x1, double y1) {
  long total = 0, count = 0;
  for (int y = static_cast<int>(y0 * image.height); y < static_cast<int>(y1 * image.height); y++)
    for (int x = static_cast<int>(x0 * image.width); x < static_cast<int>(x1 * image.width); x++) {
      const uint8_t* p = image.at(x, y);
      total += p[0] + p[1] + p[2];
      count++;
    }
  return count ? static_cast<double>(total) / (3 * count) : 0;
}

// Vorn2 MAP10 starts the player on a 64-unit pad (light 164, special 3: a
// strobe of 35 dark tics and 5 bright ones) whose one neighbour is as
// bright, so the strobe's dark light is 0. The pistol takes that light: it
// is black but for 5 tics in 40, a little lit when the pad flashes.
// A bare -timedemo (no demo named) makes the main loop run one tic per
// pass and draw each of them, so that a shot every 2 tics is a frame of
// its own however slowly the machine runs the program.
TEST(WeaponLightRun, PistolFollowsTheStrobeOfThePlayersSector) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  std::vector<std::string> lines;
  const int kFirst = 30, kStep = 2, kShots = 41;
  for (int i = 0; i < kShots; i++) lines.push_back("after " + std::to_string(kFirst + kStep * i) + " screenshot");
  lines.push_back("after " + std::to_string(kFirst + kStep * kShots) + " quit!");
  lines.push_back("-timedemo");  // last, so that it names no demo
  ProgramResult r = RunGameInWindow(user, data + "/iwad/Vorn2.wad", {"-warp", "10", "-width", "320", "-height", "240"}, lines,
                            /*timeout=*/600);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<int> bright;  // the shots with the pistol lit
  std::string levels;
  for (int i = 0; i < kShots; i++) {
    char name[16];
    snprintf(name, sizeof name, "VORN%02d.TGA", i);
    Image shot;
    ASSERT_TRUE(ReadTga(user.file(name), &shot)) << name << "\n" << log;
    double level = MeanLevel(shot, 0.47, 0.67, 0.53, 0.79);  // the pistol's grip and barrel
    levels += std::to_string(static_cast<int>(level)) + " ";
    if (level > 15) bright.push_back(i);
  }
  // In 82 tics two or three flashes of 5 tics (at most 3 shots each), 40
  // tics (20 shots) apart.
  std::vector<int> starts;
  for (size_t k = 0; k < bright.size(); k++)
    if (k == 0 || bright[k - 1] != bright[k] - 1) starts.push_back(bright[k]);
  ASSERT_GE(starts.size(), 2u) << levels;
  EXPECT_LE(bright.size(), 3 * starts.size()) << levels;
  for (size_t k = 1; k < starts.size(); k++) EXPECT_NEAR(starts[k] - starts[k - 1], 20, 1) << levels;
}

// -win 800 opens an 800 x 600 window centred on the display (the tests'
// display has no window manager to place it).
TEST(WindowRun, AWindowOfAGivenWidthIsCentredAtItsSize) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  ProgramOptions options;
  options.workDir = user.path();
  options.timeoutSeconds = kLeastRunSeconds;
  options.env = {"ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null"};
  std::atomic<int> pid{0};
  options.started = [&pid](int p) { pid = p; };
  const std::string program = KelvarnePath(), runDir = program.substr(0, program.rfind('/'));
  ProgramResult result;
  std::thread run([&] {
    result = RunProgram(program, {"-win", "800", "-userdir", user.path(), "-gl", runDir + "/qrKVOpenGL.so", "-iwad",
                                  data + "/iwad/Vorn.wad", "-command", "after 10 \"echo window-up\"", "after 20 quit!"},
                        options);
  });
  bool up = WaitForText(user.file("Kelvarne.out"), "window-up\n", 300);
  std::string geometry, display;
  if (up) {
    std::string window = OwnWindowOf(pid.load());
    if (!window.empty()) geometry = Xdotool({"getwindowgeometry", window}).output;
    display = Xdotool({"getdisplaygeometry"}).output;
  }
  run.join();
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_TRUE(up) << log;
  int x = -1, y = -1, w = 0, h = 0, dw = 0, dh = 0;
  size_t at = geometry.find("Position: ");
  ASSERT_NE(at, std::string::npos) << geometry;
  sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y);
  at = geometry.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << geometry;
  sscanf(geometry.c_str() + at, "Geometry: %dx%d", &w, &h);
  ASSERT_EQ(sscanf(display.c_str(), "%d %d", &dw, &dh), 2) << display;
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(x, (dw - 800) / 2) << geometry;
  EXPECT_EQ(y, (dh - 600) / 2) << geometry;
}

}  // namespace
