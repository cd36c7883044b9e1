// Frames of small fixture maps drawn through the renderer library in a
// window and read back: where a wall lands, how upper and lower textures
// are pegged, how a sector's light level darkens it, and how the fields of
// the map analysis change what is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/lights/lum_main.h"
#include "engine/render/data/r_data.h"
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
constexpr uint8_t kWall = 200, kMark = 250, kFloor = 100, kCeiling = 60, kSelf = 180;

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
  w.add("SELF", wad::flat(kSelf));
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
  // edit, when given, sets fields of the records before the level is prepared.
  std::vector<uint8_t> Draw(const wad::MapDesc& desc, int x, int y, int eye, angle_t angle,
                            const std::function<void(FixtureMap&)>& edit = nullptr) {
    return Draw(wad::buildMap(desc), x, y, eye, angle, edit);
  }
  std::vector<uint8_t> Draw(const wad::MapLumps& lumps, int x, int y, int eye, angle_t angle,
                            const std::function<void(FixtureMap&)>& edit) {
    map = FixtureMap{};
    map.BuildFromLumps(lumps, true);
    if (edit) edit(map);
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

// Three rooms in a row, x -64..256, 256..512 and 512..768, all 128 high at
// floor 0: the third room's sides are given to the second sector, so the
// line at x 512 has that sector on both sides (a self-referencing sector of
// two subsectors, whose floor flat SELF differs from the first room's FLOOR).
wad::MapLumps SelfReferencingRow() {
  wad::MapDesc m;
  for (int i = 0; i < 3; i++) {
    wad::Room r = wad::Room::rect(i ? 256 * i : -64, -256, 256 * (i + 1), 256, 0, 128);
    r.light = 255;
    if (i) r.floorFlat = "SELF";
    m.rooms.push_back(r);
  }
  wad::MapLumps lumps = wad::buildMap(m);
  for (size_t at = 28; at + 2 <= lumps.sidedefs.size(); at += 30)
    if (lumps.sidedefs[at] == 2 && lumps.sidedefs[at + 1] == 0) lumps.sidedefs[at] = 1;
  return lumps;
}

TEST_F(WorldFrame, ASelfReferencingSectorDrawsTheFloorOfItsRenderSector) {
  wad::MapLumps lumps = SelfReferencingRow();
  // As the analysis leaves it: the self-referencing line links to the first
  // room, and the subsectors that hold a seg of it look for a substitute.
  auto link = [](FixtureMap& m) {
    int selfLines = 0;
    for (Line& l : m.lines)
      if (l.backSector && l.frontSector == l.backSector && l.frontSector == &m.sectors[1]) {
        l.renderSector = 0;
        selfLines++;
      }
    ASSERT_EQ(selfLines, 1);
    for (Subsector& s : m.subsectors)
      for (int k = 0; k < s.segCount; k++)
        if (const Line* l = m.segs[s.firstSeg + k].line; l && l->renderSector >= 0) s.analysisFlags |= 0x8;
  };
  // The floor of the second sector, 384 units ahead (second room) and 640
  // (third room), seen from 41 units above the floor.
  int near = int(Row(384, -41)) + 2, far = int(Row(640, -41)) + 2;
  std::vector<uint8_t> plain = Draw(lumps, 0, 0, 41, 0, nullptr);
  EXPECT_NEAR(Grey(plain, kW / 2, near), kSelf, 6);
  EXPECT_NEAR(Grey(plain, kW / 2, far), kSelf, 6);
  std::vector<uint8_t> linked = Draw(lumps, 0, 0, 41, 0, link);
  EXPECT_NEAR(Grey(linked, kW / 2, near), kFloor, 6);
  EXPECT_NEAR(Grey(linked, kW / 2, far), kFloor, 6);
  // The viewer's own room is drawn as before.
  int own = int(Row(128, -41)) + 2;
  EXPECT_NEAR(Grey(linked, kW / 2, own), kFloor, 6);
}

TEST_F(WorldFrame, GlowingTextureIsFullBrightOnlyWhereTheLineGlowClassAllows) {
  // A dim room whose east wall carries MARK, which is made to glow; a
  // glowing floor flat keeps the wall shaded.
  int mark = R_LookupTextureNum("MARK");
  int floor = W_GetNumForName("FLOOR");
  ASSERT_GT(mark, 0);
  R_SetGlowFlag(0x80000000u | 0x10000u | uint32_t(mark));
  double l = (160 - 18) / 255.0;
  double shaded = kMark * (l - ((256 - 32) / 1024.0) * (1 - l));
  struct Case {
    uint8_t glowClass;
    bool floorGlows;
    int glowWall;  // rend-glow-wall: a glowing flat lights the walls beside it
    double wall;   // -1: brighter than the shaded wall
  } cases[] = {
      {1, false, 1, kMark},
      {2, false, 1, kMark},
      {0, false, 1, shaded},
      {1, true, 0, shaded},
      {1, true, 1, -1},
  };
  for (const Case& c : cases) {
    R_SetGlowFlag((c.floorGlows ? 0x10000u : 0) | uint32_t(floor));
    lumGlowWall = c.glowWall;
    std::vector<uint8_t> f = Draw(MarkedRoom(160), 0, 0, 41, 0, [&](FixtureMap& m) {
      for (Line& line : m.lines)
        if (line.sideNum[0] >= 0 && m.sides[line.sideNum[0]].midTexture == mark) line.glowClass = c.glowClass;
    });
    if (c.wall < 0)
      EXPECT_GT(Grey(f, kW / 2, kH / 2), shaded + 20) << "the floor's glow on the wall";
    else
      EXPECT_NEAR(Grey(f, kW / 2, kH / 2), c.wall, 3) << "glow class " << int(c.glowClass) << " floor glows " << c.floorGlows;
    // A glowing flat is itself drawn full bright, unshaded by the light level.
    int y = int(Row(256, -41)) + 20;
    if (c.floorGlows) EXPECT_NEAR(Grey(f, kW / 2, y), kFloor, 3);
    else EXPECT_LT(Grey(f, kW / 2, y), kFloor - 10);
  }
  R_SetGlowFlag(uint32_t(floor));
  lumGlowWall = 1;
}

}  // namespace
