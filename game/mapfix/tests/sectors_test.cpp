// Structure sectors and the early sector links.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/sectors/mf_sectors.h"
#include "mapfix_fixture.h"

using namespace mapfix;

TEST_F(MapFixTest, PillarInsideARoomIsAStructureLeftOutOfTheSectorBox) {
  int s = map.AddSector(0, 128);
  map.AddRoom(s, {{0, 0}, {256, 0}, {256, 256}, {0, 256}});
  // The pillar's walls belong to the same sector as the room but share no vertex with its outline.
  map.AddRoom(s, {{100, 100}, {100, 140}, {140, 100}});
  map.Finish();
  RunSteps(7);
  EXPECT_EQ(mf.sectorInfo[s] & 0x80, 0x80);
  for (int l = 0; l < 7; l++) EXPECT_EQ(Skipped(l), l >= 4) << l;
  const Box& box = mf.sectorBox[s];
  EXPECT_EQ(box.top, 256 * UNIT);
  EXPECT_EQ(box.bottom, 0);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 256 * UNIT);
}

TEST_F(MapFixTest, SectorBoxIgnoresDanglingLines) {
  int s = map.AddSector(0, 128);
  map.AddRoom(s, {{0, 0}, {64, 0}, {64, 64}, {0, 64}});
  // One end meets the room's corner at (64, 64), the other hangs loose. If the line counted, top
  // and right would be 300 instead of 64.
  map.AddLine(map.AddVertex(64, 64), map.AddVertex(300, 300), map.AddSide(s, 0, 1, 0));
  map.sides.back().textureOffset = 8 * UNIT;  // not part of a small loop
  map.Finish();
  RunSteps(7);
  EXPECT_EQ(mf.sectorBox[s].top, 64 * UNIT);
  EXPECT_EQ(mf.sectorBox[s].right, 64 * UNIT);
}

TEST_F(MapFixTest, Class28RingOfSixLinesTakesTheEnclosingSector) {
  // Five corners form a closed ring too, as the modulo joins the last to the first, but it is one
  // line short: its lines stay class 28 without a render sector.
  for (int corners : {5, 6}) {
    TestMap m;
    int outer = m.AddSector(0, 128), ring = m.AddSector(0, 128);
    m.AddRoom(outer, {{0, 0}, {512, 0}, {512, 512}, {0, 512}});
    std::vector<int> v;
    const std::pair<int, int> hexagon[6] = {{200, 200}, {200, 260}, {256, 300}, {312, 260}, {312, 200}, {256, 160}};
    for (int k = 0; k < corners; k++) v.push_back(m.AddVertex(hexagon[k].first, hexagon[k].second));
    std::vector<int> lines;
    for (int k = 0; k < corners; k++)
      lines.push_back(m.AddTwoSided(v[k], v[(k + 1) % corners], ring, outer, 0, 0, 0, 0, 0, 0));
    m.Finish();
    RunSteps(9);
    // Class, structure bit and change mark are set by hand after step 9, so the outcome depends on
    // the ring and not on what the earlier steps assigned.
    for (int l : lines) L(l).lineClass = 28;
    mf.sectorInfo[ring] |= 0x80;
    mf.sectorChanged[ring] = 0;
    LinkClass28Rings();
    for (int l : lines) {
      EXPECT_EQ(L(l).lineClass, corners == 6 ? 63 : 28) << corners;
      EXPECT_EQ(L(l).renderSector, corners == 6 ? outer : -1) << corners;
    }
    EXPECT_EQ(mf.sectorChanged[ring], corners == 6 ? 1 : 0);
    MF_FreeBuffers();
  }
}
