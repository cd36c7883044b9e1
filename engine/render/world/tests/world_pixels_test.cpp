// Frames of small fixture maps drawn through the renderer library in a
// window and read back: where a wall lands, how upper and lower textures
// are pegged, how a sector's light level darkens it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/modules/bw_qgl.h"
#include "kv/world.h"
#include "frame_dump.h"
#include "kv_display.h"
#include "kv_test.h"
#include "map_fixture.h"
#include "view_harness.h"
#include "refresh_fixture.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr fixed_t U = 0x10000;

// Palette indexes of the fixture's pictures (the palette is grey: index i is
// the grey i).
constexpr uint8_t kWall = 200, kMark = 250, kFloor = 100, kCeiling = 60;

// A 64 x 64 wall picture whose row y has the grey 4 y: its rows can be told apart.
wad::Picture Gradient() {
  wad::Picture p = wad::Picture::solid(64, 64, 0);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) p.pixels[size_t(y) * 64 + x] = uint8_t(4 * y);
  return p;
}

wad::Writer FixtureWad() {
  wad::Writer w;
  w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
  w.add("COLORMAP", wad::colormap(wad::greyPalette()));
  w.add("P_WALL", wad::patch(wad::Picture::solid(64, 128, kWall)));
  w.add("P_MARK", wad::patch(wad::Picture::solid(64, 128, kMark)));
  w.add("P_GRAD", wad::patch(Gradient()));
  w.add("PNAMES", PNames({"P_WALL", "P_MARK", "P_GRAD"}));
  w.add("TEXTURE1", TextureLump({{"DUMMY", 64, 128, 0, 0, 0, {{0, 0, 0}}},
                                 {"WALL", 64, 128, 0, 0, 0, {{0, 0, 0}}},
                                 {"MARK", 64, 128, 0, 0, 0, {{0, 0, 1}}},
                                 {"GRAD", 64, 64, 0, 0, 0, {{0, 0, 2}}},
                                 {"SKY1", 64, 128, 0, 0, 0, {{0, 0, 0}}}}));
  w.add("F_START");
  w.add("FLOOR", wad::flat(kFloor));
  w.add("CEIL", wad::flat(kCeiling));
  w.add("F_SKY", wad::flat(7));
  w.add("F_END");
  return w;
}

class WorldFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    FixtureWad().save(dir.file("fixture.wad"), true);
    testing::internal::CaptureStdout();
    bool ok = view.Start(kW, kH, KV_RUN_DIR, {dir.file("fixture.wad")}, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    started = true;
  }
  void TearDown() override {
    if (started) view.Stop();
  }
  // Sets the map up as the level setup does and draws it from (x, y) at eye
  // height eye above the floor, facing angle.
  std::vector<uint8_t> Draw(const wad::MapDesc& desc, int x, int y, int eye, angle_t angle) {
    map = FixtureMap{};
    map.Build(desc, true);
    testing::internal::CaptureStdout();
    ViewHarness::Prepare(map, "MAP01");
    testing::internal::GetCapturedStdout();
    EnginePlayer* p = view.Place(x * U, y * U, angle, eye, 0);
    qgl.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
    std::vector<uint8_t> f = view.Draw(p);
    DumpFrame(f, kW, kH, "fixture");
    return f;
  }
  static int Grey(const std::vector<uint8_t>& f, int x, int y) { return f[(size_t(y) * kW + x) * 3]; }
  // The first and last row of column x whose grey is within 6 of the given one.
  static std::pair<int, int> Rows(const std::vector<uint8_t>& f, int x, int grey) {
    int first = -1, last = -1;
    for (int y = 0; y < kH; y++)
      if (std::abs(Grey(f, x, y) - grey) <= 6) {
        if (first < 0) first = y;
        last = y;
      }
    return {first, last};
  }
  static std::pair<int, int> Columns(const std::vector<uint8_t>& f, int y, int grey) {
    int first = -1, last = -1;
    for (int x = 0; x < kW; x++)
      if (std::abs(Grey(f, x, y) - grey) <= 6) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
  // Where a point at view-relative distance d (along the view), lateral
  // offset side (to the left) and height dz lands, as the projection of the
  // view does it: vertical field of view fov / aspect, heights stretched 1.2.
  static double Row(double d, double dz) {
    double t = std::tan(90.0 / (4.0 / 3.0) / 2 * M_PI / 180);
    return kH / 2.0 - (1.2 * dz / d) / t * kH / 2.0;
  }
  static double Column(double d, double side) {
    double t = std::tan(90.0 / (4.0 / 3.0) / 2 * M_PI / 180) * (4.0 / 3.0);
    return kW / 2.0 - (side / d) / t * kW / 2.0;
  }

  TempDir dir;
  ViewHarness view;
  FixtureMap map;
  bool started = false;
};

// One room from x -64 to 256; its east wall carries the texture MARK
// between y -64 and 64.
wad::MapDesc MarkedRoom(int16_t light) {
  wad::MapDesc m;
  wad::Room r;
  r.outline = {{-64, -512}, {-64, 512}, {256, 512}, {256, 64}, {256, -64}, {256, -512}};
  r.edges.resize(6);
  r.edges[3].middle = "MARK";
  r.light = light;
  r.floor = 0;
  r.ceiling = 128;
  m.rooms.push_back(r);
  return m;
}

TEST_F(WorldFrame, AWallCoversTheColumnsAndRowsOfItsPlace) {
  std::vector<uint8_t> f = Draw(MarkedRoom(255), 0, 0, 41, 0);
  // Seen from 256 units, 41 units above the floor, ceiling at 128.
  double top = Row(256, 128 - 41), bottom = Row(256, -41);
  double left = Column(256, 64), right = Column(256, -64);
  auto [r0, r1] = Rows(f, kW / 2, kMark);
  EXPECT_NEAR(r0, top, 1.0);
  EXPECT_NEAR(r1 + 1, bottom, 1.0);
  auto [c0, c1] = Columns(f, kH / 2, kMark);
  EXPECT_NEAR(c0, left, 1.0);
  EXPECT_NEAR(c1 + 1, right, 1.0);
  // The rest of the wall, the ceiling above it and the floor below.
  EXPECT_NEAR(Grey(f, 40, kH / 2), kWall, 6);
  EXPECT_NEAR(Grey(f, kW / 2, int(top) - 20), kCeiling, 6);
  EXPECT_NEAR(Grey(f, kW / 2, int(bottom) + 20), kFloor, 6);
}

TEST_F(WorldFrame, LightLevelDarkensByTheShadingRatio) {
  std::vector<uint8_t> bright = Draw(MarkedRoom(255), 0, 0, 41, 0);
  std::vector<uint8_t> dim = Draw(MarkedRoom(160), 0, 0, 41, 0);
  // The east wall runs south, which takes 18 levels off; 256 units deep.
  double l = (160 - 18) / 255.0;
  double r = l - ((256 - 32) / 1024.0) * (1 - l);
  int x = kW / 2, y = kH / 2;
  EXPECT_NEAR(Grey(bright, x, y), kMark, 3);
  EXPECT_NEAR(Grey(dim, x, y), kMark * r, 3) << "ratio " << r;
}

// A step up into a second room: the line between them has a lower and an
// upper section, both of the gradient texture.
wad::MapDesc Step(int16_t flags) {
  wad::MapDesc m;
  wad::Room a = wad::Room::rect(-64, -256, 256, 256, 0, 128);
  wad::Room b = wad::Room::rect(256, -256, 512, 256, 32, 96);
  a.upper = a.lower = "GRAD";
  a.light = b.light = 255;
  a.edges.resize(4);
  for (wad::Edge& e : a.edges) e.flags = flags;
  m.rooms.push_back(a);
  m.rooms.push_back(b);
  return m;
}

TEST_F(WorldFrame, UpperAndLowerTexturesArePeggedByTheLineFlags) {
  struct Case {
    int16_t flags;
    int upperTopRow, lowerTopRow;  // texture rows at the top of each section
  } cases[] = {
      {0, 32, 0},                                   // upper hangs from the back ceiling, lower from the back floor
      {ML_DONTPEGTOP, 0, 0},                        // upper from the front ceiling
      {ML_DONTPEGBOTTOM, 32, 32},                   // lower as if from the front ceiling: 96 rows down
      {ML_DONTPEGTOP | ML_DONTPEGBOTTOM, 0, 32},
  };
  double upperTop = Row(256, 128 - 41), lowerTop = Row(256, 32 - 41);
  for (const Case& c : cases) {
    std::vector<uint8_t> f = Draw(Step(c.flags), 0, 0, 41, 0);
    int x = kW / 2;
    EXPECT_NEAR(Grey(f, x, int(upperTop) + 1), 4 * c.upperTopRow, 8) << "flags " << c.flags;
    EXPECT_NEAR(Grey(f, x, int(lowerTop) + 1), 4 * c.lowerTopRow, 8) << "flags " << c.flags;
  }
}

}  // namespace
