// Wall segments: which walls clip the view's directions, and walls divided
// at the heights of other sectors that meet at their ends.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/base/m_tables.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/clip/c_clipper.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "map_fixture.h"
#include "refresh_fixture.h"

namespace {

wad::Writer WallWad() {
  wad::Writer w;
  w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
  w.add("P_SMALL", wad::patch(wad::Picture::solid(8, 8, 10)));
  w.add("PNAMES", PNames({"P_SMALL"}));
  w.add("TEXTURE1", TextureLump({{"DUMMY", 8, 8, 0, 0, 0, {{0, 0, 0}}}, {"WALL", 8, 8, 0, 0, 0, {{0, 0, 0}}}}));
  w.add("F_START");
  w.add("FLOOR", wad::flat(1));
  w.add("CEIL", wad::flat(2));
  w.add("F_SKY", wad::flat(3));
  w.add("F_END");
  return w;
}

class Walls : public RefreshFixture {
 protected:
  void SetUp() override {
    RefreshFixture::SetUp();
    Load(WallWad());
    M_InitAtanTable();
    C_InitPools();
    RL_InitAllLists();
    rendView = {};
    rendView.viewCos = 1;
    rendPlanes = PlaneState{};
    rendPlanes.tracker12 = rendPlanes.tracker32 = INT_MAX;
  }
  void TearDown() override {
    RL_FreeAllLists();
    RefreshFixture::TearDown();
  }
  // The seg of the given line whose front sector is `sector`.
  Seg* SegOf(int line, int sector) {
    for (Seg& s : map.segs)
      if (s.line == &map.lines[line] && s.frontSector == &map.sectors[sector]) return &s;
    return nullptr;
  }
  int LineAt(int x1, int y1, int x2, int y2) {
    for (size_t i = 0; i < map.lines.size(); i++) {
      const Line& l = map.lines[i];
      auto at = [](const Vertex* v, int x, int y) { return v->x == x << 16 && v->y == y << 16; };
      if ((at(l.v1, x1, y1) && at(l.v2, x2, y2)) || (at(l.v1, x2, y2) && at(l.v2, x1, y1))) return int(i);
    }
    return -1;
  }
  FixtureMap map;
};

TEST_F(Walls, SolidWallsAndClosedOpeningsClipTheirDirections) {
  // The viewer at (-128, 128) in room 0 looks east at the line x = 0 to a
  // second room, whose heights each case sets.
  struct Case {
    int16_t backFloor, backCeiling;
    const char* upper;
    const char* middle;
    bool clips;
  } cases[] = {
      {0, 128, "-", "-", false},     // open
      {64, 64, "WALL", "-", true},   // closed, both gaps textured
      {0, 0, "WALL", "-", true},     // closed by the back ceiling
      {64, 64, "-", "WALL", false},  // closed, but the upper gap has no texture and a middle one is there
  };
  for (const Case& c : cases) {
    wad::MapDesc desc;
    wad::Room a = wad::Room::rect(-256, 0, 0, 256, 0, 128);
    a.upper = c.upper;
    a.lower = "WALL";
    a.edges.resize(4);
    a.edges[2].middle = c.middle;  // the edge from (0, 256) to (0, 0)
    desc.rooms.push_back(a);
    desc.rooms.push_back(wad::Room::rect(0, 0, 256, 256, c.backFloor, c.backCeiling));
    map = FixtureMap{};
    map.Build(desc, false);
    map.Publish();
    R_InitVertexOwners();
    rendView.viewX = -128;
    rendView.viewY = 128;
    rendEyeZ = 41 << 16;
    rendView.viewZ = 41;
    C_ClearAll();
    Seg* seg = SegOf(LineAt(0, 0, 0, 256), 0);
    ASSERT_NE(seg, nullptr);
    rendPlanes.floorSector = rendPlanes.ceilingSector = &map.sectors[0];
    Rend_WallSeg(seg, seg->frontSector);
    EXPECT_EQ(C_IsSegOpen(0, 200, 0, 50) == 0, c.clips) << c.backFloor << "/" << c.backCeiling;
  }
  // A one-sided wall always clips.
  C_ClearAll();
  Seg* west = SegOf(LineAt(-256, 0, -256, 256), 0);
  ASSERT_NE(west, nullptr);
  rendView.viewX = -128;
  Rend_WallSeg(west, west->frontSector);
  EXPECT_EQ(C_IsSegOpen(-256, 50, -256, 200), 0);
}

TEST_F(Walls, AWallIsDividedAtTheHeightsOfSectorsAtItsEnds) {
  // Room 0's west wall ends at (0, 256), where room 1 (floor 32, ceiling 96) touches.
  wad::MapDesc desc;
  desc.rooms.push_back(wad::Room::rect(0, 0, 256, 256, 0, 128));
  desc.rooms.push_back(wad::Room::rect(0, 256, 256, 512, 32, 96));
  map.Build(desc, false);
  map.Publish();
  R_InitVertexOwners();
  Seg* seg = SegOf(LineAt(0, 0, 0, 256), 0);
  ASSERT_NE(seg, nullptr);
  static SurfacePoly poly;
  poly = SurfacePoly{};
  poly.type = RP_QUAD;
  Rend_WallDivisions(&poly, seg, &map.sectors[0], nullptr, 1);
  ASSERT_EQ(poly.type, RP_DIVQUAD);
  int end = seg->v1->y == 256 << 16 ? 0 : 1;  // the division of the end at (0, 256)
  ASSERT_EQ(poly.divs[end].num, 2);
  EXPECT_EQ(poly.divs[1 - end].num, 0);
  std::vector<float> heights(poly.divs[end].pos, poly.divs[end].pos + 2);
  EXPECT_EQ(heights, end == 0 ? (std::vector<float>{32, 96}) : (std::vector<float>{96, 32}));
  // A substituted subsector draws undivided walls.
  poly.type = RP_QUAD;
  rendPlanes.substituted = true;
  Rend_WallDivisions(&poly, seg, &map.sectors[0], nullptr, 1);
  EXPECT_EQ(poly.type, RP_QUAD);
}

}  // namespace
