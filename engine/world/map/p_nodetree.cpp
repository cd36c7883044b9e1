#include "engine/world/map/p_nodetree.h"

#include <vector>

#include "engine/core/modules/bw_game.h"

namespace {

struct CompactNode {
  fixed_t x, y, dx, dy;
  int32_t children[2];
};

// The copy, and the map arrays it was made from: other arrays (another
// level, or the same one published again elsewhere) are copied anew.
struct Copy {
  bool made = false;
  const BspNode* nodes = nullptr;
  const Subsector* subsectors = nullptr;
  int numNodes = 0, numSubsectors = 0;
  std::vector<CompactNode> tree;
} copy;

// The side of the partition as R_PointOnNodeSide tells it.
inline int SideOf(fixed_t x, fixed_t y, const CompactNode& node) {
  if (!node.dx) return x <= node.x ? node.dy > 0 : node.dy < 0;
  if (!node.dy) return y <= node.y ? node.dx < 0 : node.dx > 0;
  fixed_t px = static_cast<fixed_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(node.x));
  fixed_t py = static_cast<fixed_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(node.y));
  if ((node.dy ^ node.dx ^ px ^ py) < 0) return (node.dy ^ px) < 0;
  int64_t left = (static_cast<int64_t>(node.dy >> 16) * px) >> 16;
  int64_t right = (static_cast<int64_t>(py) * (node.dx >> 16)) >> 16;
  return right >= left;
}

void MakeCopy() {
  copy.made = true;
  copy.nodes = bw_map.nodes;
  copy.subsectors = bw_map.subsectors;
  copy.numNodes = bw_map.numNodes;
  copy.numSubsectors = bw_map.numSubsectors;
  copy.tree.clear();
  if (!bw_map.nodes || bw_map.numNodes <= 0) return;
  copy.tree.resize(static_cast<size_t>(bw_map.numNodes));
  for (int i = 0; i < bw_map.numNodes; i++) {
    const BspNode& n = bw_map.nodes[i];
    copy.tree[static_cast<size_t>(i)] = CompactNode{n.x, n.y, n.dx, n.dy, {n.children[0], n.children[1]}};
  }
}

}  // namespace

void P_ForgetNodeCopy() {
  copy.made = false;
  copy.tree.clear();
}

Subsector* P_SubsectorUnder(fixed_t x, fixed_t y) {
  // The walk of R_SubsectorAtPoint, step for step.
  if (!bw_map.subsectors || bw_map.numSubsectors <= 0) return nullptr;
  if (bw_map.numNodes <= 0 || !bw_map.nodes) return &bw_map.subsectors[0];
  if (!copy.made || copy.nodes != bw_map.nodes || copy.numNodes != bw_map.numNodes ||
      copy.subsectors != bw_map.subsectors || copy.numSubsectors != bw_map.numSubsectors)
    MakeCopy();
  const CompactNode* tree = copy.tree.data();
  const int numNodes = bw_map.numNodes;
  uint32_t n = static_cast<uint32_t>(numNodes - 1);
  for (int steps = 0; steps <= numNodes; steps++) {
    if (n & NF_SUBSECTOR) {
      uint32_t s = n & ~NF_SUBSECTOR;
      return s < static_cast<uint32_t>(bw_map.numSubsectors) ? &bw_map.subsectors[s] : &bw_map.subsectors[0];
    }
    if (n >= static_cast<uint32_t>(numNodes)) break;
    const CompactNode& node = tree[n];
    n = static_cast<uint32_t>(node.children[SideOf(x, y, node)]);
  }
  return &bw_map.subsectors[0];
}
