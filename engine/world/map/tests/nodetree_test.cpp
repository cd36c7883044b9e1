// The subsector under a point found through the compact copy of the node
// tree: always the one the descent of the map's own nodes finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/render/bsp/r_bsp.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/map/p_nodetree.h"
#include "world_fixture.h"

namespace {

class NodeTree : public WorldTest {};

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s;
  }
  int Below(int n) { return static_cast<int>((Next() >> 8) % static_cast<uint32_t>(n)); }
};

void ExpectTheTreeWalkEverywhere(Rng& rng, int points) {
  for (int i = 0; i < points; ++i) {
    // Whole units, fractions, and now and then a partition's own start.
    fixed_t x = static_cast<fixed_t>(rng.Next() >> (i % 3 ? 7 : 2)) - (1 << 24);
    fixed_t y = static_cast<fixed_t>(rng.Next() >> (i % 3 ? 7 : 2)) - (1 << 24);
    if (i % 5 == 0) x &= ~0xFFFF;
    if (i % 7 == 0 && bw_map.numNodes > 0) {
      const BspNode& n = bw_map.nodes[rng.Below(bw_map.numNodes)];
      x = n.x, y = n.y;
    }
    ASSERT_EQ(P_SubsectorUnder(x, y), R_SubsectorAtPoint(x, y)) << "point " << x << "," << y;
  }
}

// A tree of random partitions (every slope, with fractions, level and
// upright ones) whose children are other nodes, before or after (cycles),
// subsectors, subsectors and nodes out of range, and -1.
std::vector<BspNode> RandomTree(Rng& rng, int count, int subsectors) {
  std::vector<BspNode> nodes(static_cast<size_t>(count), BspNode{});
  for (int i = 0; i < count; ++i) {
    BspNode& n = nodes[static_cast<size_t>(i)];
    n.x = static_cast<fixed_t>(rng.Next() >> 7) - (1 << 24);
    n.y = static_cast<fixed_t>(rng.Next() >> 7) - (1 << 24);
    n.dx = rng.Below(6) == 0 ? 0 : static_cast<fixed_t>(rng.Next()) >> rng.Below(12);
    n.dy = rng.Below(6) == 0 ? 0 : static_cast<fixed_t>(rng.Next()) >> rng.Below(12);
    for (int32_t& child : n.children) {
      const int kind = rng.Below(40);
      if (kind == 0) child = -1;
      else if (kind == 1) child = count + rng.Below(5);
      else if (kind == 2) child = static_cast<int32_t>(NF_SUBSECTOR | static_cast<uint32_t>(subsectors + rng.Below(5)));
      else if (kind < 6 && i + 1 < count) child = i + 1 + rng.Below(count - i - 1);  // a way back up: cycles
      else if (kind < 20 || i == 0)
        child = static_cast<int32_t>(NF_SUBSECTOR | static_cast<uint32_t>(rng.Below(subsectors)));
      else child = rng.Below(i);
    }
  }
  return nodes;
}

TEST_F(NodeTree, TheCopyFindsWhatTheDescentOfTheMapsNodesFinds) {
  WorldMap map({.columns = 7, .rows = 5, .roomWidth = 96, .roomHeight = 80, .originX = -200, .originY = 64});
  map.Publish();
  Rng rng{5};
  for (int x = -264; x <= 7 * 96; x += 8)
    for (int y = 0; y <= 64 + 5 * 80 + 64; y += 8)
      ASSERT_EQ(P_SubsectorUnder(U(x), U(y)), R_SubsectorAtPoint(U(x), U(y)));
  ExpectTheTreeWalkEverywhere(rng, 2000);

  // Trees of every shape over the map's subsectors, each array published
  // in turn (the copy follows the arrays).
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<BspNode> tree = RandomTree(rng, 1 + rng.Below(400), bw_map.numSubsectors);
    bw_map.nodes = tree.data();
    bw_map.numNodes = static_cast<int32_t>(tree.size());
    ExpectTheTreeWalkEverywhere(rng, 3000);
    // The same array changed at a new level's setup (its blockmap first).
    const std::vector<BspNode> next = RandomTree(rng, static_cast<int>(tree.size()), bw_map.numSubsectors);
    std::copy(next.begin(), next.end(), tree.begin());
    P_SetupBlockmap(0);
    ExpectTheTreeWalkEverywhere(rng, 1000);
  }

  bw_map.numNodes = 0;
  EXPECT_EQ(P_SubsectorUnder(0, 0), &bw_map.subsectors[0]);
  bw_map.subsectors = nullptr;
  EXPECT_EQ(P_SubsectorUnder(0, 0), nullptr);
}

}  // namespace
