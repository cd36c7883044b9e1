// Path traversal: what a trace collects, in which order, and where it stops.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/modules/bw_values.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/trace/p_geometry.h"
#include "world_fixture.h"

namespace {

struct Seen {
  fixed_t frac;
  bool line;
  void* what;
};
std::vector<Seen> seen;
int stopAfter = -1;

int Record(Intercept* in) {
  seen.push_back({in->frac, in->isaline != 0, in->isaline ? static_cast<void*>(in->d.line) : in->d.mobj});
  return static_cast<int>(seen.size()) != stopAfter;
}

class Traverse : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    seen.clear();
    stopAfter = -1;
  }
  // The x of a vertical line met.
  static int X(const Seen& s) { return static_cast<Line*>(s.what)->v1->x >> 16; }
};

TEST_F(Traverse, LinesAndObjectsNearestFirst) {
  WorldMap map({.columns = 5, .rows = 1});
  map.Publish();
  TestMobj* far = Spawn(450, 64);
  TestMobj* near = Spawn(200, 70);
  EXPECT_EQ(P_TraversePath(U(10), U(64), U(600), U(64), PT_ADDLINES | PT_ADDMOBJS, Record), 1);
  ASSERT_EQ(seen.size(), 6u);
  std::vector<void*> order;
  for (const Seen& s : seen) order.push_back(s.what);
  EXPECT_EQ(order, (std::vector<void*>{map.LineRec(map.GridLine(1, 0, 1, 1)), &near->base,
                                       map.LineRec(map.GridLine(2, 0, 2, 1)), map.LineRec(map.GridLine(3, 0, 3, 1)),
                                       &far->base, map.LineRec(map.GridLine(4, 0, 4, 1))}));
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].frac, seen[i].frac);
  // Only what the flags ask for.
  seen.clear();
  P_TraversePath(U(10), U(64), U(600), U(64), PT_ADDMOBJS, Record);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].line);
}

TEST_F(Traverse, CallbackZeroStopsAndReturnsZero) {
  WorldMap map({.columns = 5, .rows = 1});
  map.Publish();
  stopAfter = 2;
  EXPECT_EQ(P_TraversePath(U(10), U(64), U(600), U(64), PT_ADDLINES, Record), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(X(seen[1]), 256);
}

TEST_F(Traverse, EndPointIsDeliveredWhatLiesBehindTheStartIsNot) {
  WorldMap map({.columns = 3, .rows = 1});
  map.Publish();
  // Ends exactly on the line at x 128: fraction 0x10000.
  P_TraversePath(U(10), U(64), U(128), U(64), PT_ADDLINES, Record);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].frac, 0x10000);
  // Starts past the line at x 128 (same cell): it is behind, never offered.
  seen.clear();
  P_TraversePath(U(140), U(64), U(300), U(64), PT_ADDLINES, Record);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(X(seen[0]), 256);
}

TEST_F(Traverse, StartOnACellEdgeMovesOneUnit) {
  WorldMap map({.columns = 3, .rows = 1});
  map.Publish();
  P_TraversePath(U(128), U(0), U(300), U(100), PT_ADDLINES, Record);
  auto* t = reinterpret_cast<const Divline*>(BW_GetValue(EV_TRACE_ADDRESS));
  EXPECT_EQ(t->x, U(129));
  EXPECT_EQ(t->y, U(1));
  EXPECT_EQ(t->dx, U(171));
  EXPECT_EQ(t->dy, U(99));
  P_TraversePath(U(130), U(3), U(300), U(100), PT_ADDLINES, Record);
  EXPECT_EQ(t->x, U(130));
  EXPECT_EQ(t->y, U(3));
}

TEST_F(Traverse, CollectsFromAtMost64Cells) {
  WorldMap map({.columns = 80, .rows = 1});
  map.Publish();
  P_TraversePath(U(10), U(64), U(80 * 128 - 10), U(64), PT_ADDLINES, Record);
  // The vertical line at x = 128 k lies in column k: columns 1..63 give theirs.
  ASSERT_EQ(seen.size(), 63u);
  EXPECT_EQ(X(seen.back()), 63 * 128);
  // Backwards along the same strip.
  seen.clear();
  P_TraversePath(U(80 * 128 - 10), U(64), U(10), U(64), PT_ADDLINES, Record);
  ASSERT_EQ(seen.size(), 64u);  // columns 79 down to 16
  EXPECT_EQ(X(seen.front()), 79 * 128);
  EXPECT_EQ(X(seen.back()), 16 * 128);
}

TEST_F(Traverse, EqualFractionsComeInTheOrderCollected) {
  WorldMap map({.columns = 3, .rows = 1});
  map.Publish();
  TestMobj* first = Spawn(200, 64);
  TestMobj* second = Spawn(200, 64);  // newest first in its cell's ring
  P_TraversePath(U(10), U(64), U(300), U(64), PT_ADDMOBJS, Record);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].frac, seen[1].frac);
  EXPECT_EQ(seen[0].what, &second->base);
  EXPECT_EQ(seen[1].what, &first->base);
}

TEST_F(Traverse, CameraPlayersAreNotObjectsOnThePath) {
  WorldMap map({.columns = 3, .rows = 1});
  map.Publish();
  EnginePlayer camera{};
  camera.flags = EPF_CAMERA;
  Spawn(200, 64)->base.dplayer = &camera;
  P_TraversePath(U(10), U(64), U(300), U(64), PT_ADDMOBJS, Record);
  EXPECT_TRUE(seen.empty());
}

MobjBase* victim = nullptr;
int RemoveVictim(Intercept* in) {
  Record(in);
  if (victim) {
    P_DetachMobj(victim);
    P_DiscardThinker(&victim->thinker);
    victim = nullptr;
  }
  return 1;
}

TEST_F(Traverse, ObjectRemovedByAnEarlierCallbackIsNotOffered) {
  WorldMap map({.columns = 3, .rows = 1});
  map.Publish();
  TestMobj* near = Spawn(100, 64);
  TestMobj* far = Spawn(250, 64);
  victim = &far->base;
  P_TraversePath(U(10), U(64), U(300), U(64), PT_ADDMOBJS, RemoveVictim);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].what, &near->base);
}

// A callback that starts a traversal of its own: the outer one goes on
// safely over the array the inner one left.
int Nested(Intercept* in) {
  seen.push_back({in->frac, true, in->d.line});
  if (seen.size() == 1) P_TraversePath(U(10), U(200), U(1000), U(200), PT_ADDLINES | PT_ADDMOBJS, Record);
  return 1;
}

TEST_F(Traverse, NestedTraversalInACallbackIsMemorySafe) {
  WorldMap map({.columns = 9, .rows = 2});
  map.Publish();
  // The inner trace meets 200 objects: the array grows (and moves) under
  // the outer traversal, which holds 8 lines.
  for (int i = 0; i < 200; ++i) Spawn(20 + i * 4, 200, 0, 1);
  P_TraversePath(U(10), U(64), U(1000), U(64), PT_ADDLINES, Nested);
  EXPECT_GT(seen.size(), 200u);
}

}  // namespace
