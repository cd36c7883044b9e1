// The angle clipper's clip ranges and occlusion ranges.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/base/m_tables.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/clip/c_clipper.h"
#include "engine/render/world/rend_view.h"
#include "kv_test.h"

namespace {

using Span = std::pair<int, int>;

class Clipper : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Z_InitWithSize(8 << 20);
    ArgInit("Kelvarne");
    M_InitAtanTable();
    C_InitPools();
  }
  void SetUp() override {
    C_ClearAll();
    rendView = {};
  }
  static std::vector<Span> Clips() {
    std::vector<Span> out;
    for (ClipNode* n = clipHead; n; n = n->next) out.push_back({n->start, n->end});
    return out;
  }
  static std::vector<Span> Occlusions() {
    std::vector<Span> out;
    for (OcclusionRange* r = occlusionHead; r; r = r->next) out.push_back({r->start, r->end});
    return out;
  }
};

TEST_F(Clipper, RangesMergeWhenTheyOverlapOrShareAnEnd) {
  struct Case {
    std::vector<Span> added;
    std::vector<Span> expected;
  } cases[] = {
      {{{0xF000, 0x1000}}, {{0, 0x1000}, {0xF000, 0xFFFF}}},  // across angle 0: two nodes
      {{{0, 30}, {10, 20}}, {{0, 30}}},
      {{{10, 20}, {25, 30}, {0, 40}}, {{0, 40}}},
      {{{10, 20}, {21, 30}}, {{10, 20}, {21, 30}}},  // adjoining ranges stay apart
      {{{10, 20}, {20, 30}}, {{10, 30}}},
      {{{100, 200}, {10, 20}, {150, 300}, {50, 60}}, {{10, 20}, {50, 60}, {100, 300}}},
      {{{10, 20}, {30, 40}, {15, 35}}, {{10, 40}}},
  };
  for (const Case& c : cases) {
    C_ClearAll();
    for (auto [s, e] : c.added) C_AddAngleRange(static_cast<uint16_t>(s), static_cast<uint16_t>(e));
    EXPECT_EQ(Clips(), c.expected) << "first range " << c.added[0].first;
  }
}

TEST_F(Clipper, OpenSpansAndAngles) {
  C_AddAngleRange(10, 20);
  C_AddAngleRange(21, 30);
  EXPECT_EQ(C_IsOrderedSpanOpen(15, 25), 1);
  EXPECT_EQ(C_IsOrderedSpanOpen(12, 18), 0);
  EXPECT_EQ(C_IsAngleOpen(10), 1);  // the ends themselves stay open
  EXPECT_EQ(C_IsAngleOpen(15), 0);
  EXPECT_EQ(C_IsSpanOpen(0xFF00, 5), 1);
  C_AddAngleRange(0xF000, 0x100);
  EXPECT_EQ(C_IsSpanOpen(0xFF00, 5), 0);
  EXPECT_EQ(C_IsFull(), 0);
  C_AddAngleRange(0, 0xFFFF);
  EXPECT_EQ(C_IsFull(), 1);
}

TEST_F(Clipper, PolygonBehindAWallIsHidden) {
  // A wall from (100, 50) to (100, -50) seen from the origin hides the
  // square behind it, not the one beside it.
  C_AddSegRange(100, 50, 100, -50);
  PolyVertex behind[] = {{200, 20}, {220, 20}, {220, -20}, {200, -20}};
  PolyVertex beside[] = {{200, 300}, {220, 300}, {220, 250}, {200, 250}};
  EXPECT_EQ(C_IsPolygonOpen(behind, 4), 0);
  EXPECT_EQ(C_IsPolygonOpen(beside, 4), 1);
  EXPECT_EQ(C_IsSegOpen(200, 20, 200, -20), 0);
  EXPECT_EQ(C_IsPointOpen(200, 10, 0), 0);
}

TEST_F(Clipper, RunningOutOfClipNodesIsFatal) {
  for (int i = 0; i < MAX_CLIPNODES; i++) C_AddAngleRange(static_cast<uint16_t>(i * 4), static_cast<uint16_t>(i * 4 + 1));
  EXPECT_EQ(Clips().size(), size_t(MAX_CLIPNODES));
  EXPECT_FATAL(C_AddAngleRange(1000, 1001), "C_NewRange: Out of clipnodes (max 128).");
}

TEST_F(Clipper, ClipRangesCutAndSplitOcclusions) {
  float n[3] = {0, 0, 1};
  C_AddOcclusion(100, 200, n, 0);
  C_AddAngleRange(150, 300);  // covers the end
  EXPECT_EQ(Occlusions(), (std::vector<Span>{{100, 150}}));

  C_ClearAll();
  C_AddOcclusion(100, 200, n, 1);
  C_AddAngleRange(120, 130);  // strictly inside: two pieces with the same plane
  ASSERT_EQ(Occlusions(), (std::vector<Span>{{100, 120}, {130, 200}}));
  EXPECT_EQ(occlusionHead->next->flags & ORF_TOP, ORF_TOP);
  EXPECT_EQ(occlusionHead->next->normal[2], 1);

  C_AddOcclusion(122, 128, n, 0);  // wholly clipped already: not added
  EXPECT_EQ(Occlusions().size(), 2u);
}

TEST_F(Clipper, CoincidingPlanesCollapse) {
  float a[3] = {0, 0, 2}, b[3] = {0, 0, 4};  // the same plane through the eye
  C_InsertOcclusion(100, 200, a, 0);
  C_InsertOcclusion(100, 200, b, 0);
  C_PruneOcclusions();
  EXPECT_EQ(Occlusions(), (std::vector<Span>{{100, 200}}));
}

TEST_F(Clipper, FloorEdgeHidesWhatLiesBelowIt) {
  // Eye at height 0; a floor edge at height 32 from (100, 50) to (100, -50):
  // beyond it, points below the plane through the eye and the edge are hidden.
  rendView.viewZ = 0;
  C_AddOcclusionPlane({100, 50}, {100, -50}, 32, 0);
  ASSERT_EQ(Occlusions().size(), 2u);  // across angle 0
  EXPECT_EQ(C_IsPointOpen(200, 0, 10), 0);   // under the sight line over the edge
  EXPECT_EQ(C_IsPointOpen(200, 0, 100), 1);  // above it
}

}  // namespace
