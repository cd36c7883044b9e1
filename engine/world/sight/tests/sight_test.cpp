// Line of sight: the reject matrix, deep water, and the vertical window
// narrowed at every opening along the way.
#include <gtest/gtest.h>

#include "engine/world/map/p_mapdata.h"
#include "engine/world/sight/p_sight.h"
#include "world_fixture.h"

namespace {

class Sight : public WorldTest {};

// Three rooms in a row; the middle one has the heights given.
GridLayout Row(RoomHeights middle) {
  GridLayout g{.columns = 3, .rows = 1};
  g.heights = {{0, 128}, middle, {0, 128}};
  return g;
}

TEST_F(Sight, ThroughAWindowAndNotBelowItsSill) {
  WorldMap map(Row({40, 88}));  // a window: sill at 40, lintel at 88
  map.Publish();
  TestMobj* looker = Spawn(64, 64);  // eye at 56 - 14 = 42
  struct Case {
    int z, height;
    bool seen;
  } cases[] = {
      {0, 56, true},    // standing beyond the window
      {0, 16, false},   // crouching below the sill's line
      {100, 20, true},  // floating, seen through the top of the window
      {126, 2, false},  // just under the far ceiling: above the lintel's line
  };
  for (const Case& c : cases) {
    TestMobj* target = Spawn(320, 64, c.z, 16, c.height);
    EXPECT_EQ(P_HasLineOfSight(&looker->base, &target->base), c.seen) << "z " << c.z << " height " << c.height;
    P_DetachMobj(&target->base);
  }
}

TEST_F(Sight, ClosedDoorBlocksOpenDoorDoesNot) {
  for (int doorTop : {0, 128}) {
    WorldMap map(Row({0, doorTop}));
    map.Publish();
    TestMobj* looker = Spawn(64, 64);
    TestMobj* target = Spawn(320, 64);
    EXPECT_EQ(P_HasLineOfSight(&looker->base, &target->base), doorTop > 0) << "door top " << doorTop;
    P_DetachMobj(&looker->base);
    P_DetachMobj(&target->base);
  }
}

TEST_F(Sight, RejectMatrixAnswersFirstEvenSideBySide) {
  WorldMap map({.columns = 2, .rows = 1});
  map.Publish();
  TestMobj* a = Spawn(120, 64);
  TestMobj* b = Spawn(136, 64);
  EXPECT_TRUE(P_HasLineOfSight(&a->base, &b->base));
  map.SetRejectBit(0, 1);
  EXPECT_FALSE(P_HasLineOfSight(&a->base, &b->base));
  EXPECT_TRUE(P_HasLineOfSight(&b->base, &a->base));  // the matrix has a direction
}

TEST_F(Sight, SameSubsectorAlwaysSees) {
  WorldMap map({.columns = 1, .rows = 1});
  map.Publish();
  TestMobj* a = Spawn(20, 20);
  TestMobj* b = Spawn(100, 100, 120, 16, 8);
  EXPECT_TRUE(P_HasLineOfSight(&a->base, &b->base));
}

TEST_F(Sight, DeepWaterSurfacePartsAboveFromBelow) {
  // Room 2 holds the planes that rooms 0 and 1 show: a surface at 64.
  GridLayout g{.columns = 3, .rows = 1};
  g.heights = {{0, 128}, {0, 128}, {64, 128}};
  WorldMap map(g);
  map.Publish();
  map.SectorRec(0)->heightSector = 2;
  TestMobj* diver = Spawn(64, 64, 0, 16, 56);       // top at 56, below the surface
  TestMobj* swimmer = Spawn(150, 64, 70, 16, 20);   // above it
  TestMobj* other = Spawn(150, 100, 0, 16, 40);     // below it too
  EXPECT_FALSE(P_HasLineOfSight(&diver->base, &swimmer->base));
  EXPECT_FALSE(P_HasLineOfSight(&swimmer->base, &diver->base));  // the target's sector counts the same way
  EXPECT_TRUE(P_HasLineOfSight(&diver->base, &other->base));
}

TEST_F(Sight, BrokenTreeEndsTheWalk) {
  WorldMap map({.columns = 4, .rows = 1});
  map.Publish();
  TestMobj* a = Spawn(64, 64);
  TestMobj* b = Spawn(448, 64);
  ASSERT_TRUE(P_HasLineOfSight(&a->base, &b->base));
  BspNode* root = P_NodeAt(bw_map.numNodes - 1);
  const int32_t saved = root->children[0];
  root->children[0] = bw_map.numNodes - 1;  // a cycle
  EXPECT_FALSE(P_HasLineOfSight(&a->base, &b->base));
  root->children[0] = bw_map.numNodes + 5;  // outside the node array
  EXPECT_FALSE(P_HasLineOfSight(&a->base, &b->base));
  root->children[0] = saved;
}

TEST(SightSide, WholeUnitSidesWithOnTheLine) {
  Divline d{0, 0, U(100), U(50)};
  EXPECT_EQ(P_SightDivlineSide(U(200), U(100), &d), 2);
  EXPECT_EQ(P_SightDivlineSide(U(200), U(99), &d), 0);
  EXPECT_EQ(P_SightDivlineSide(U(200), U(101), &d), 1);
  Divline vertical{U(10), 0, 0, U(5)};
  EXPECT_EQ(P_SightDivlineSide(U(10), U(77), &vertical), 2);
  EXPECT_EQ(P_SightDivlineSide(U(11), 0, &vertical), 0);
  EXPECT_EQ(P_SightDivlineSide(U(9), 0, &vertical), 1);
}

}  // namespace
