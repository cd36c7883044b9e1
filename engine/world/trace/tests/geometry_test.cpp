// Fixed-point geometry: sides of points and boxes, crossings, openings,
// distances.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/modules/bw_values.h"
#include "engine/world/trace/p_geometry.h"
#include "world_fixture.h"

namespace {

// Fills just the fields that the side tests and P_LineToDivline read. The line keeps pointers to
// the two vertices, so they must outlive it.
Line MakeLine(Vertex* v1, Vertex* v2) {
  Line l{};
  l.v1 = v1;
  l.v2 = v2;
  l.dx = v2->x - v1->x;
  l.dy = v2->y - v1->y;
  // The zero deltas have to be ruled out first, since the sign comparison would otherwise sort
  // them under a slope. From (0,60) to (100,0) the deltas are 100 and -60, which is negative.
  // P_LineBoxSide picks its corners by this value.
  l.slopeType = !l.dx ? ST_VERTICAL : !l.dy ? ST_HORIZONTAL : (l.dx > 0) == (l.dy > 0) ? ST_POSITIVE : ST_NEGATIVE;
  return l;
}

struct LineCase {
  int x1, y1, x2, y2;
};
// Each line appears in both directions because reversing it swaps the sides while the slope type
// stays the same.
const LineCase kLines[] = {
    {0, 0, 0, 100},   {0, 100, 0, 0},  // vertical, both ways
    {0, 0, 100, 0},   {100, 0, 0, 0},  // horizontal
    {0, 0, 100, 60},  {100, 60, 0, 0},  // positive slope
    {0, 60, 100, 0},  {100, 0, 0, 60},  // negative slope
};

TEST(Geometry, PointSidesFollowTheLinesDirection) {
  // Front (0) is on the right of v1 -> v2.
  Vertex a{0, 0}, up{0, U(100)}, right{U(100), 0};
  Line vertical = MakeLine(&a, &up), horizontal = MakeLine(&a, &right);
  EXPECT_EQ(P_LinePointSide(U(10), U(50), &vertical), 0);
  EXPECT_EQ(P_LinePointSide(U(-10), U(50), &vertical), 1);
  EXPECT_EQ(P_LinePointSide(U(50), U(-10), &horizontal), 0);
  EXPECT_EQ(P_LinePointSide(U(50), U(10), &horizontal), 1);
  Divline d;
  P_LineToDivline(&vertical, &d);
  EXPECT_EQ(P_DivlinePointSide(U(10), U(50), &d), 0);
  EXPECT_EQ(P_DivlinePointSide(U(-10), U(50), &d), 1);
  // The sign shortcut of the divline test: far points of every quadrant.
  Divline slope{0, 0, U(100), U(50)};
  // Here ex is negative and the other three values are positive, so the signs alone give the
  // answer.
  EXPECT_EQ(P_DivlinePointSide(U(-30000), U(30000), &slope), 1);
  EXPECT_EQ(P_DivlinePointSide(U(30000), U(-30000), &slope), 0);
  // All signs agree here, so the products decide: 99 * 100 is less than 50 * 200, which gives 0,
  // while a height of 101 gives 10100 against 10000 and so 1.
  EXPECT_EQ(P_DivlinePointSide(U(200), U(99), &slope), 0);
  EXPECT_EQ(P_DivlinePointSide(U(200), U(101), &slope), 1);
}

// Compares the two-corner shortcut with all four corners, for 121 box positions around each line.
TEST(Geometry, BoxSideAgreesWithPointSidesOrCrosses) {
  for (const LineCase& c : kLines) {
    Vertex v1{U(c.x1), U(c.y1)}, v2{U(c.x2), U(c.y2)};
    Line l = MakeLine(&v1, &v2);
    // Box edges at odd places: no corner lies exactly on a line.
    for (int bx = -57; bx <= 160; bx += 20) {
      for (int by = -57; by <= 160; by += 20) {
        // The order is top, bottom, left, right, as the BOX indices expect.
        fixed_t box[4] = {U(by + 10), U(by), U(bx), U(bx + 10)};
        int corners[4] = {P_LinePointSide(box[BOXLEFT], box[BOXTOP], &l), P_LinePointSide(box[BOXRIGHT], box[BOXTOP], &l),
                          P_LinePointSide(box[BOXLEFT], box[BOXBOTTOM], &l),
                          P_LinePointSide(box[BOXRIGHT], box[BOXBOTTOM], &l)};
        bool same = corners[0] == corners[1] && corners[1] == corners[2] && corners[2] == corners[3];
        int side = P_LineBoxSide(box, &l);
        if (same) EXPECT_EQ(side, corners[0]) << c.x1 << "," << c.y1 << " box " << bx << "," << by;
        else EXPECT_EQ(side, -1) << c.x1 << "," << c.y1 << " box " << bx << "," << by;
      }
    }
  }
  // A box whose right edge lies on a vertical line counts as crossing it.
  Vertex a{U(100), 0}, b{U(100), U(100)};
  Line vertical = MakeLine(&a, &b);
  // The right edge at 100 is not less than the line's x of 100, but the left edge at 80 is, so the
  // two comparisons differ and the result is -1.
  fixed_t touching[4] = {U(60), U(40), U(80), U(100)};
  EXPECT_EQ(P_LineBoxSide(touching, &vertical), -1);
}

TEST(Geometry, DivlineInterceptIsExactAndZeroWhenParallel) {
  Divline trace{0, 0, U(100), 0};
  Divline wall{U(25), U(-10), 0, U(20)};
  // The wall stands at 25 of 100 units, a quarter of 0x10000.
  EXPECT_EQ(P_DivlineIntercept(&trace, &wall), 0x4000);
  Divline behind{U(-50), U(-10), 0, U(20)};
  // At 50 units behind the start the fraction is minus one half. The path traversal relies on this
  // sign to drop what is behind.
  EXPECT_EQ(P_DivlineIntercept(&trace, &behind), -0x8000);
  Divline parallel{0, U(5), U(30), 0};
  EXPECT_EQ(P_DivlineIntercept(&trace, &parallel), 0);
}

class Opening : public WorldTest {};

TEST_F(Opening, TwoSidedGivesTheGapOneSidedOnlyClearsTheRange) {
  Sector front{}, back{};
  front.floorHeight = U(16);
  front.ceilingHeight = U(128);
  back.floorHeight = U(40);
  back.ceilingHeight = U(96);
  Vertex a{0, 0}, b{0, U(64)};
  Line l = MakeLine(&a, &b);
  l.frontSector = &front;
  l.backSector = &back;
  P_ComputeLineOpening(&l);
  // The opening lies between the lower ceiling, 96, and the higher floor, 40, so its range is 56;
  // the lower floor, 16, is reported separately.
  EXPECT_EQ(BW_GetValue(EV_OPENTOP), U(96));
  EXPECT_EQ(BW_GetValue(EV_OPENBOTTOM), U(40));
  EXPECT_EQ(BW_GetValue(EV_LOWFLOOR), U(16));
  EXPECT_EQ(BW_GetValue(EV_OPENRANGE), U(56));
  l.backSector = nullptr;
  P_ComputeLineOpening(&l);
  EXPECT_EQ(BW_GetValue(EV_OPENRANGE), 0);
  // These three still hold the results of the two-sided call, so a reader must check the range
  // before using them.
  EXPECT_EQ(BW_GetValue(EV_OPENTOP), U(96));
  EXPECT_EQ(BW_GetValue(EV_OPENBOTTOM), U(40));
  EXPECT_EQ(BW_GetValue(EV_LOWFLOOR), U(16));
}

TEST(Geometry, Distances) {
  // Negative legs count by their size, and half the smaller leg is taken off: 5.5, against the
  // exact 5 on the next line.
  EXPECT_EQ(P_QuickDistance(U(3), U(-4)), U(3) + U(4) - U(3) / 2);
  EXPECT_FLOAT_EQ(P_FixedVectorLength(U(-3), U(4)), 5.0f);
  MobjBase listener{}, emitter{};
  emitter.x = U(30);
  emitter.y = U(40);
  emitter.z = U(0);
  EXPECT_FLOAT_EQ(P_EmitterDistance(nullptr, &emitter, nullptr), 0);
  // The true distance is 50; the approximation gives 55, and the second step with a height
  // difference of 0 leaves it unchanged.
  EXPECT_FLOAT_EQ(P_EmitterDistance(&listener, &emitter, nullptr), 55);  // 30 + 40 - 15
  EXPECT_FLOAT_EQ(P_EmitterDistance(&listener, nullptr, nullptr), 0);
  const float point[3] = {0, 0, 10};
  EXPECT_NEAR(P_EmitterDistance(&listener, nullptr, point), 10, 0.01);
}

TEST_F(Opening, SectorBoundsInWholeUnits) {
  GridLayout g{.columns = 2, .rows = 1, .originX = -64, .originY = 32};
  WorldMap map(g);
  map.Publish();
  // The 9s lie outside the expected bounds, so an edge left unwritten would show.
  float box[4] = {9, 9, 9, 9};
  P_FloatSectorBounds(map.SectorRec(1), box);
  // The grid starts at x -64 and its cells are 128 wide, so the second one spans 64 to 192.
  EXPECT_EQ(box[0], 64);   // min x
  EXPECT_EQ(box[1], 32);   // min y
  EXPECT_EQ(box[2], 192);  // max x
  EXPECT_EQ(box[3], 160);  // max y
  Sector empty{};
  float untouched[4] = {1, 2, 3, 4};
  P_FloatSectorBounds(&empty, untouched);
  EXPECT_EQ(untouched[3], 4);
}

TEST(Geometry, FloatHelpersOfTheRenderer) {
  FloatDivline d{0, 0, 10, 0};
  // The partition points along positive x, so a negative y is on its right. For (5,-1) the
  // expression gives 10, hence side 1.
  const float above[2] = {5, -1}, below[2] = {5, 1};
  EXPECT_EQ(P_FloatDivlineSide(above, &d), 1);
  EXPECT_EQ(P_FloatDivlineSide(below, &d), 0);
  float out[2];
  // The segment runs from y -1 to y 1 and meets the partition halfway, at (5,0).
  EXPECT_FLOAT_EQ(P_FloatDivlineCross(above, below, &d, out), 0.5f);
  EXPECT_FLOAT_EQ(out[0], 5);
  EXPECT_FLOAT_EQ(out[1], 0);
}

}  // namespace
