// The analysis's field setters, picture queries and geometry helpers.
#include <climits>

#include "game/mapfix/data/mf_data.h"
#include "mapfix_fixture.h"

using namespace mapfix;

namespace {

// Two rooms side by side: sector 0 (0..128) and sector 1 (128..256), with a
// two-sided line 4 between them from (128,128) to (128,0).
void TwoRooms(TestMap& map) {
  // Sector 1 has its floor at 16 against 0, so the shared line has a lower step that faces sector
  // 0.
  int s0 = map.AddSector(0, 128), s1 = map.AddSector(16, 128);
  int a = map.AddVertex(0, 0), b = map.AddVertex(128, 0), c = map.AddVertex(128, 128), d = map.AddVertex(0, 128);
  int e = map.AddVertex(256, 0), f = map.AddVertex(256, 128);
  map.AddLine(a, b, map.AddSide(s0, 0, 1, 0));
  map.AddLine(c, d, map.AddSide(s0, 0, 1, 0));
  map.AddLine(d, a, map.AddSide(s0, 0, 1, 0));
  map.AddLine(b, e, map.AddSide(s1, 0, 1, 0));
  // This is the fifth line added and so number 4, which the tests below use directly; lines before
  // it must keep their count.
  map.AddTwoSided(c, b, s0, s1, 0, 0, 2, 0, 0, 0);
  map.AddLine(e, f, map.AddSide(s1, 0, 1, 0));
  map.AddLine(f, c, map.AddSide(s1, 0, 1, 0));
}

}  // namespace

TEST_F(MapFixTest, SettersKeepSkippedLinesWithoutRenderSectorAndFollowHeightSectors) {
  TwoRooms(map);
  map.Finish();
  // The buffers are allocated but no pass runs, so both render sectors still hold their starting
  // value of -1.
  MF_AllocBuffers();
  L(4).lineFlagsEx |= LFX_ANALYSIS_SKIP;
  SetLineRenderSector(4, 1);
  SetLineRenderSector2(4, 1);
  EXPECT_EQ(L(4).renderSector, -1);
  EXPECT_EQ(L(4).renderSector2, -1);
  SetLineRenderSector(0, 1);
  EXPECT_EQ(L(0).renderSector, 1);

  // Sector 1 takes its heights from sector 0, whose floor is set to 40 while sector 1's own floor
  // is 16. The copy must therefore give 40, and it also marks the target sector as changed.
  S(1).heightSector = 0;
  S(0).floorHeight = 40 * UNIT;
  CopyFloorSource(0, 1);
  EXPECT_EQ(S(0).floorSource, 40 * UNIT) << "the height sector's floor, not the source's own";
  EXPECT_EQ(mf.sectorChanged[0], 1);
}

TEST_F(MapFixTest, AnimatedPicturesAreCheckedAgainstTheLumpCount) {
  MarkAnimated(7, 1);
  MarkAnimated(8, 2);
  TwoRooms(map);
  map.Finish();
  // The second argument must match the kind given to MarkAnimated: picture 7 was marked with 1, so
  // asking with 2 fails. IsAnimatedTexture finds picture 8, which was marked with 2.
  EXPECT_TRUE(IsAnimatedPic(7, 1));
  EXPECT_FALSE(IsAnimatedPic(7, 2));
  EXPECT_TRUE(IsAnimatedTexture(8));
  // The log is emptied so that the message can come from the query for 1000 alone. A number past
  // the array gives false and a message instead of a read.
  TakeLog();
  EXPECT_FALSE(IsAnimatedPic(1000, 1));
  EXPECT_EQ(TakeLog(), "Anim num 1000 exceeds array size\n");
}

TEST_F(MapFixTest, LinesCrossAtEndPointsOnlyInModeZero) {
  // A vertical two-sided line and lines that meet it at its end or cross it.
  int s0 = map.AddSector(0, 128), s1 = map.AddSector(0, 128);
  int b = map.AddTwoSided(map.AddVertex(64, 0), map.AddVertex(64, 128), s0, s1, 0, 0, 0, 0, 0, 0);
  int meets = map.AddLine(map.AddVertex(0, 128), map.AddVertex(64, 128), map.AddSide(s0, 0, 1, 0));
  int crosses = map.AddLine(map.AddVertex(0, 64), map.AddVertex(128, 64), map.AddSide(s0, 0, 1, 0));
  // This line lies on top of part of the two-sided line, and a shared stretch does not count as a
  // crossing.
  int parallel = map.AddLine(map.AddVertex(64, 32), map.AddVertex(64, 96), map.AddSide(s0, 0, 1, 0));
  int corner = map.AddLine(map.AddVertex(64, 128), map.AddVertex(96, 160), map.AddSide(s0, 0, 1, 0));
  map.Finish();
  MF_AllocBuffers();
  struct Case {
    int a, mode;
    bool crossing;
  } cases[] = {{meets, 0, true}, {meets, 1, false}, {crosses, 0, true}, {crosses, 1, true},
               {parallel, 0, false}, {corner, 0, true}, {corner, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(LinesCross(c.a, b, c.mode), c.crossing) << c.a << " mode " << c.mode;
  // The crossing point is left in the shared context and replaced by later calls, so a call with a
  // known result, (64,64), comes right before the reads.
  ASSERT_TRUE(LinesCross(crosses, b, 1));
  EXPECT_EQ(mf.crossX, 64 * UNIT);
  EXPECT_EQ(mf.crossY, 64 * UNIT);
  EXPECT_FALSE(LinesCross(b, crosses, 0)) << "the second line must be two-sided";
}

TEST_F(MapFixTest, FacingSectorAnswersNoneForALineTouchingTheOther) {
  TwoRooms(map);
  // Line 4 runs from (128,128) down to (128,0): its front (right) side is west.
  int touching = map.AddLine(map.AddVertex(128, 64), map.AddVertex(64, 64), map.AddSide(0, 0, 1, 0));
  int west = map.AddLine(map.AddVertex(32, 32), map.AddVertex(64, 32), map.AddSide(1, 0, 1, 0));
  int east = map.AddLine(map.AddVertex(160, 32), map.AddVertex(192, 32), map.AddSide(0, 0, 1, 0));
  map.Finish();
  MF_AllocBuffers();
  EXPECT_EQ(FacingSectorOfLine(touching, 4), -1);
  // The field is cleared first, so the 4 read below must come from the next call.
  mf.lastTestedLine = -1;
  EXPECT_EQ(FacingSectorOfLine(west, 4), 0) << "wholly in front: the front sector";
  EXPECT_EQ(mf.lastTestedLine, 4);
  EXPECT_EQ(FacingSectorOfLine(east, 4), 1) << "wholly behind: the back sector";
  EXPECT_EQ(FacingSectorOfLine(0, 4), -1) << "in front, but the front sector is the line's own";
}

TEST_F(MapFixTest, BlockmapSearchNeverAnswersTheSearchedLine) {
  TwoRooms(map);
  int copy = map.AddLine(map.AddVertex(128, 0), map.AddVertex(128, 128), map.AddSide(1, 0, 1, 0));
  map.Finish();
  MF_AllocBuffers();
  EXPECT_EQ(FindDuplicateLine(4), copy);
  EXPECT_EQ(FindDuplicateLine(copy), 4);
  EXPECT_EQ(FindDuplicateLine(0), -1);
}
