// The side of a partition, the subsector under a point, and the subsector
// polygons, vertex owners and sector boxes built for a level.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "engine/core/base/z_zone.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/bsp/r_bsp.h"
#include "kv/zone_tags.h"
#include "kv_test.h"
#include "map_fixture.h"

namespace {

constexpr fixed_t U = 0x10000;

TEST(NodeSide, EachBranchOfTheTest) {
  struct Case {
    BspNode node;
    fixed_t x, y;
    int side;
  } cases[] = {
      // Vertical partitions: dx 0.
      {{{0, 0, 0, 64 * U}}, -U, 0, 1},  // left of a line running north
      {{{0, 0, 0, 64 * U}}, U, 0, 0},
      {{{0, 0, 0, 64 * U}}, 0, 5 * U, 1},  // on it counts as x <= node x
      {{{0, 0, 0, -64 * U}}, -U, 0, 0},
      // Horizontal partitions: dy 0.
      {{{0, 0, 64 * U, 0}}, 0, -U, 0},  // below a line running east: its right
      {{{0, 0, 64 * U, 0}}, 0, U, 1},
      {{{0, 0, -64 * U, 0}}, 0, -U, 1},
      // Diagonals: the sign shortcut and the reduced products.
      {{{0, 0, 64 * U, 64 * U}}, 10 * U, -10 * U, 0},
      {{{0, 0, 64 * U, 64 * U}}, -10 * U, 10 * U, 1},
      {{{0, 0, 64 * U, 64 * U}}, 10 * U, 9 * U, 0},
      {{{0, 0, 64 * U, 64 * U}}, 9 * U, 10 * U, 1},
      {{{0, 0, 64 * U, 64 * U}}, 10 * U, 10 * U, 1},  // on the line: back
  };
  for (const Case& c : cases)
    EXPECT_EQ(R_PointOnNodeSide(c.x, c.y, &c.node), c.side) << c.node.dx << "," << c.node.dy << " at " << c.x << "," << c.y;
}

// Three rooms in a row, the middle one lower: rooms 0, 1, 2 are sectors and
// subsectors 0, 1, 2.
wad::MapDesc ThreeRooms() {
  wad::MapDesc m;
  m.rooms.push_back(wad::Room::rect(0, 0, 256, 256));
  m.rooms.push_back(wad::Room::rect(256, 0, 384, 256, 16, 96));
  m.rooms.push_back(wad::Room::rect(384, 0, 640, 256));
  return m;
}

class LevelPolygons : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Z_InitWithSize(8 << 20);
    map.Build(ThreeRooms(), GetParam());
    map.Publish();
  }
  void TearDown() override { Z_Shutdown(); }
  void BuildPolygons() {
    R_InitVertexOwners();
    if (GetParam())
      R_PolygonsFromSegs();
    else
      R_PolygonsFromBSP(bw_map.numNodes - 1, 0, {});
    R_FindFanStarts();
    R_InitSectorBounds();
  }
  FixtureMap map;
};

TEST_P(LevelPolygons, EveryRoomIsItsOwnConvexPolygon) {
  BuildPolygons();
  const float boxes[3][4] = {{0, 0, 256, 256}, {256, 0, 384, 256}, {384, 0, 640, 256}};
  for (int i = 0; i < 3; i++) {
    const Subsector& s = bw_map.subsectors[i];
    ASSERT_EQ(s.numVerts, 4) << i;
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(s.bbox[k], boxes[i][k]) << i << " " << k;
    EXPECT_FLOAT_EQ(s.midPoint[0], (boxes[i][0] + boxes[i][2]) / 2);
    EXPECT_FLOAT_EQ(s.midPoint[1], 128);
    // Clockwise: the signed area is negative.
    const PolyVertex* p = SubsectorPoly(&s);
    float area = 0;
    for (int k = 0; k < 4; k++) area += p[k].x * p[(k + 1) % 4].y - p[(k + 1) % 4].x * p[k].y;
    EXPECT_LT(area, 0) << i;
    EXPECT_EQ(s.analysisFlags & SSF_MIDPOINT_FAN, 0);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(sectorInfo[i].bounds[k], boxes[i][k]);
  }
}

TEST_P(LevelPolygons, SubsectorUnderAPoint) {
  struct Case {
    int x, y, subsector;
  } cases[] = {{10, 10, 0}, {250, 200, 0}, {300, 128, 1}, {383, 1, 1}, {600, 100, 2}};
  for (const Case& c : cases) {
    Subsector* s = R_SubsectorAtPoint(c.x * U, c.y * U);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s - bw_map.subsectors, c.subsector) << c.x << "," << c.y;
  }
}

TEST_P(LevelPolygons, VertexOwnersListEachSectorOnce) {
  BuildPolygons();
  // The corner (256, 0) is touched by four lines of rooms 0 and 1.
  int corner = -1;
  for (int i = 0; i < bw_map.numVertexes; i++)
    if (bw_map.vertexes[i].x == 256 * U && bw_map.vertexes[i].y == 0) corner = i;
  ASSERT_GE(corner, 0);
  const VertexOwners& o = vertexOwners[corner];
  std::multiset<int> owners(o.sectors, o.sectors + o.count);
  EXPECT_EQ(owners, (std::multiset<int>{0, 1}));
  const VertexOwners& outer = vertexOwners[0];  // (0, 0): room 0 alone
  EXPECT_EQ(outer.count, 1);
}

INSTANTIATE_TEST_SUITE_P(NodesAndGLNodes, LevelPolygons, testing::Bool());

class BrokenTrees : public testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(8 << 20);
    map.Build(ThreeRooms(), false);
    map.Publish();
  }
  void TearDown() override { Z_Shutdown(); }
  FixtureMap map;
};

TEST_F(BrokenTrees, AMapWithoutNodesAnswersSubsectorZero) {
  bw_map.numNodes = 0;
  EXPECT_EQ(R_SubsectorAtPoint(600 * U, 100 * U), &bw_map.subsectors[0]);
  // The one subsector is clipped by its segs alone.
  R_PolygonsFromBSP(-1, 0, {});
  EXPECT_EQ(bw_map.subsectors[0].numVerts, 4);
}

TEST_F(BrokenTrees, ChildIndexesThatLoopOrLeaveTheTreeEndTheWalk) {
  ASSERT_GE(bw_map.numNodes, 2);
  int root = bw_map.numNodes - 1;
  for (int32_t bad : {root, bw_map.numNodes + 5, int32_t(NF_SUBSECTOR | 77)}) {
    for (BspNode& n : map.nodes) n.children[0] = n.children[1] = bad;
    Subsector* s = R_SubsectorAtPoint(10 * U, 10 * U);
    EXPECT_EQ(s, &bw_map.subsectors[0]);
    testing::internal::CaptureStdout();
    R_PolygonsFromBSP(root, 0, {});
    testing::internal::GetCapturedStdout();
  }
}

// A chain of nodes as deep as a node lump can make, each with the root's
// partition: walked without a frame per level or a path per level, the
// subsectors below it get the polygons the plain tree gives them.
TEST_F(BrokenTrees, AChainAsDeepAsTheLumpAllowsGivesThePlainTreesPolygons) {
  R_PolygonsFromBSP(bw_map.numNodes - 1, 0, {});
  std::vector<std::array<float, 5>> plain;
  for (const Subsector& s : map.subsectors) plain.push_back({float(s.numVerts), s.bbox[0], s.bbox[1], s.bbox[2], s.bbox[3]});
  const BspNode root = map.nodes.back();
  const int leafSide = (static_cast<uint32_t>(root.children[1]) & NF_SUBSECTOR) ? 1 : 0;
  ASSERT_TRUE(static_cast<uint32_t>(root.children[leafSide]) & NF_SUBSECTOR);
  while (map.nodes.size() < 32767) {
    BspNode link = root;
    link.children[leafSide ^ 1] = static_cast<int32_t>(map.nodes.size() - 1);
    map.nodes.push_back(link);
  }
  map.Publish();
  testing::internal::CaptureStdout();
  R_PolygonsFromBSP(bw_map.numNodes - 1, 0, {});
  testing::internal::GetCapturedStdout();
  // The root's leaf is named by every link as well; the other subsectors
  // lie below the whole chain, at its full depth.
  const size_t leaf = static_cast<uint32_t>(root.children[leafSide]) & ~NF_SUBSECTOR;
  for (size_t i = 0; i < plain.size(); i++) {
    if (i == leaf) continue;
    const Subsector& s = map.subsectors[i];
    EXPECT_EQ(s.numVerts, plain[i][0]) << i;
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(s.bbox[k], plain[i][k + 1]) << i << " " << k;
  }
}

TEST_F(BrokenTrees, SegsOnTheWrongSideClipEverythingAway) {
  // The partition of the root turned around: subsector 2 ends up behind it.
  BspNode& root = map.nodes.back();
  root.dx = -root.dx;
  root.dy = -root.dy;
  testing::internal::CaptureStdout();
  R_PolygonsFromBSP(bw_map.numNodes - 1, 0, {});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("All clipped away: subsector"), std::string::npos) << out;
  R_FindFanStarts();
  int empty = 0;
  for (const Subsector& s : map.subsectors)
    if (s.numVerts == 0) {
      empty++;
      EXPECT_EQ(s.analysisFlags & SSF_MIDPOINT_FAN, SSF_MIDPOINT_FAN);
      EXPECT_EQ(s.verts, nullptr);
    }
  EXPECT_GT(empty, 0);
}

TEST(Polygons, ClippingKeepsTheRightSide) {
  PolyVertex square[MAX_POLY_VERTICES] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  int n = 4;
  Partition cut{5, 0, 0, 1};  // x = 5 running north: keeps x >= 5
  R_ClipPolygon(square, &n, &cut, 1);
  ASSERT_EQ(n, 4);
  PolyBounds b = R_PolygonBounds(square, n);
  EXPECT_FLOAT_EQ(b.minX, 5);
  EXPECT_FLOAT_EQ(b.maxX, 10);
  // A partition through a corner adds no copy of it.
  PolyVertex tri[MAX_POLY_VERTICES] = {{0, 0}, {0, 10}, {10, 0}};
  n = 3;
  Partition diag{0, 0, 1, 1};
  R_ClipPolygon(tri, &n, &diag, 1);
  EXPECT_EQ(n, 3);
}

TEST(Polygons, TheVertexLimitIsFatal) {
  PolyVertex poly[MAX_POLY_VERTICES];
  for (int i = 0; i < MAX_POLY_VERTICES; i++) {
    double a = -2 * M_PI * i / MAX_POLY_VERTICES;
    poly[i] = {static_cast<float>(100 * std::cos(a)), static_cast<float>(100 * std::sin(a))};
  }
  int n = MAX_POLY_VERTICES;
  Partition cut{99.9f, 0, 0, 1};  // cuts off vertex 0 alone: one more vertex than before
  EXPECT_FATAL(R_ClipPolygon(poly, &n, &cut, 1), "Too many points in clipper.");
}

TEST(Polygons, FanStartAvoidsSlivers) {
  // Three collinear vertices first: a fan from vertex 0 would hold a
  // triangle of no area; vertex 1 is the first start without one.
  PolyVertex poly[] = {{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 0}};
  EXPECT_EQ(R_FanStart(poly, 5), 1);
  PolyVertex tri[] = {{0, 0}, {0, 0}, {1, 1}};
  EXPECT_EQ(R_FanStart(tri, 3), 0);  // a triangle is always fine
  PolyVertex line[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  EXPECT_EQ(R_FanStart(line, 4), -1);
}

}  // namespace
