// Tag chains, vertex marks, marks from line specials and closed outlines.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/prep/mf_prep.h"
#include "mapfix_fixture.h"

using namespace mapfix;

// The chain head sits in the sector whose index equals the hash, whatever that sector's own tag
// is. Since 4 % 3 and 1 % 3 are both 1, S(1).tagHead is a, its tagNext is b, and -1 ends the
// chain.
TEST_F(MapFixTest, TagChainsHashByUnsignedTagAndKeepLowerIndexesFirst) {
  // Tags 1 and 4 share chain 1 of three sectors; -2 hashes as 0xFFFFFFFE % 3 = 2.
  int a = map.AddSector(0, 128, 1, 2, 4), b = map.AddSector(0, 128, 1, 2, 1), c = map.AddSector(0, 128, 1, 2, -2);
  map.AddRoom(a, {{0, 0}, {64, 0}, {64, 64}});
  map.AddRoom(b, {{100, 0}, {164, 0}, {164, 64}});
  map.AddRoom(c, {{200, 0}, {264, 0}, {264, 64}});
  int trigger = map.AddLine(map.AddVertex(0, 300), map.AddVertex(10, 300), map.AddSide(a, 0, 1, 0), -1, 1, 4);
  map.Finish();
  MF_AllocBuffers();
  BuildTagChains();
  EXPECT_EQ(S(1).tagHead, a);
  EXPECT_EQ(S(a).tagNext, b);
  EXPECT_EQ(S(b).tagNext, -1);
  EXPECT_EQ(S(2).tagHead, c);
  EXPECT_EQ(NextTaggedSector(trigger, -1), a) << "the lookup still compares the tags";
  // Sector b follows a in the chain but has tag 1, not 4, so the search passes it and ends.
  EXPECT_EQ(NextTaggedSector(trigger, a), -1);
  // No rebuild is needed: the search reads the line's present tag, and its hash 2 leads to the
  // chain that holds c.
  L(trigger).tag = -2;
  EXPECT_EQ(NextTaggedSector(trigger, -1), c);
}

// All three trigger lines have their front side in s0. Tag 5 leads to s1 and tag 7, used twice, to
// s2, so the links expected in the tagged sectors name s0, the sector of the trigger.
TEST_F(MapFixTest, LineSpecialsMarkTheirTaggedSectors) {
  int s0 = map.AddSector(0, 128), s1 = map.AddSector(0, 128, 1, 2, 5), s2 = map.AddSector(0, 128, 1, 2, 7);
  map.AddRoom(s0, {{0, 0}, {64, 0}, {64, 64}, {0, 64}});
  map.AddRoom(s1, {{100, 0}, {164, 0}, {164, 64}});
  map.AddRoom(s2, {{200, 0}, {264, 0}, {264, 64}});
  map.AddLine(map.AddVertex(0, 300), map.AddVertex(10, 300), map.AddSide(s0, 0, 1, 0), -1, 242, 5);
  map.AddLine(map.AddVertex(20, 300), map.AddVertex(30, 300), map.AddSide(s0, 0, 1, 0), -1, 0x4010, 7);
  map.AddLine(map.AddVertex(40, 300), map.AddVertex(50, 300), map.AddSide(s0, 0, 1, 0), -1, 213, 7);
  map.Finish();
  RunSteps(3);
  EXPECT_EQ(S(s1).heightSector, s0);
  for (int l : LinesOf(s1)) EXPECT_EQ(L(l).glowClass, 3) << l;
  EXPECT_EQ(mf.sectorInfo[s1], 0x50);
  EXPECT_EQ(mf.sectorInfo[s2], 0x13) << "a generalized ceiling special";
  EXPECT_TRUE(S(s0).flags & 0x0080) << "flag on the line's own front sector";
  EXPECT_FALSE(S(s2).flags & 0x0080);
  EXPECT_EQ(S(s2).floorLightSector, s0);
}

// Neither line has a texture, and both have a floor step: 0 to 16 and 8 to 16. In the second pair
// floor equals ceiling on both sides, which is the one case that leaves the vertexes unmarked.
TEST_F(MapFixTest, VertexesOfLinesLackingATextureAreMarkedUnlessBothSectorsAreClosed) {
  int s0 = map.AddSector(0, 128), s1 = map.AddSector(16, 128), s2 = map.AddSector(8, 8), s3 = map.AddSector(16, 16);
  int step = map.AddTwoSided(map.AddVertex(0, 0), map.AddVertex(0, 64), s0, s1, 0, 0, 0, 0, 0, 0);
  int closed = map.AddTwoSided(map.AddVertex(100, 0), map.AddVertex(100, 64), s2, s3, 0, 0, 0, 0, 0, 0);
  map.Finish();
  RunSteps(2);
  EXPECT_EQ(mf.vertexMarks[V1(step)], 1);
  EXPECT_EQ(mf.vertexMarks[V1(closed)], 0);
  EXPECT_EQ(mf.vertexLineCount[V1(step)], 1);
}

// In the plain triangle each corner joins two lines. The stray line from (10, 10) to (20, 20)
// shares no vertex with it, so its ends are loose and the sector loses bit 0x08.
TEST_F(MapFixTest, ClosedOutlinesAndSelfReferencingPolygons) {
  struct Case {
    const char* what;
    bool strayLine;
    int flags08;
  } cases[] = {{"a triangle whose lines all face it", false, 0x08}, {"the triangle with a stray line", true, 0}};
  for (const Case& c : cases) {
    // Each case needs a map of its own because Finish cannot run twice on one. Its buffers are
    // freed at the end of the pass, before the next map is opened.
    TestMap m;
    int s = m.AddSector(0, 128);
    m.AddRoom(s, {{0, 0}, {64, 0}, {0, 64}});
    if (c.strayLine) m.AddLine(m.AddVertex(10, 10), m.AddVertex(20, 20), m.AddSide(s, 0, 1, 0));
    m.Finish();
    RunSteps(4);
    EXPECT_EQ(S(s).flags & 0x08, c.flags08) << c.what;
    MF_FreeBuffers();
  }
}

TEST_F(MapFixTest, SelfReferencingSquareIsAClosedPolygonAndAZigzagIsNot) {
  struct Case {
    std::vector<std::pair<int, int>> points;
    bool closed;
    int info;
  } cases[] = {{{{0, 0}, {64, 0}, {64, 64}, {0, 64}}, true, 0x300},
               {{{0, 0}, {64, 0}, {64, 64}, {128, 64}, {128, 128}}, false, 0x100}};
  for (const Case& c : cases) {
    TestMap m;
    m.AddRoom(m.AddSector(0, 128), {{-100, -100}, {300, -100}, {300, 300}, {-100, 300}});
    int s = m.AddSector(0, 128);
    // The open case has five points but drops the closing line, so both shapes consist of four
    // lines. The zigzag differs only in its loose ends at (0, 0) and (128, 128).
    size_t n = c.closed ? c.points.size() : c.points.size() - 1;
    for (size_t i = 0; i < n; i++) {
      auto a = c.points[i], b = c.points[(i + 1) % c.points.size()];
      m.AddTwoSided(m.AddVertex(a.first, a.second), m.AddVertex(b.first, b.second), s, s, 0, 3, 0, 0, 3, 0);
    }
    m.Finish();
    RunSteps(8);
    // Bit 0x100 is expected in both cases; 0x200 is the part that depends on the outline being
    // closed.
    EXPECT_EQ(mf.sectorInfo[s], c.info);
    MF_FreeBuffers();
  }
}
