#include "engine/world/map/p_nodetree.h"

#include <cstdint>
#include <vector>

#include "engine/core/modules/bw_game.h"
#include "engine/render/bsp/r_bsp.h"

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
  int32_t root = 0;  // the map's last node, where every descent starts
} copy;

// The nodes in the order of a walk from the root that takes a node's
// right child straight after it (a descent often finds its next node in
// the cache line it already has); nodes no walk reaches follow. Children
// that are subsectors or no node at all stay as they are.
void MakeCopy() {
  copy.made = true;
  copy.nodes = bw_map.nodes;
  copy.subsectors = bw_map.subsectors;
  copy.numNodes = bw_map.numNodes;
  copy.numSubsectors = bw_map.numSubsectors;
  copy.tree.clear();
  copy.root = 0;
  if (!bw_map.nodes || bw_map.numNodes <= 0) return;
  const int count = bw_map.numNodes;
  auto isNode = [count](int32_t child) {
    const uint32_t c = static_cast<uint32_t>(child);
    return !(c & NF_SUBSECTOR) && c < static_cast<uint32_t>(count);
  };
  std::vector<int32_t> place(static_cast<size_t>(count), -1);
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(count));
  std::vector<int32_t> stack{count - 1};
  while (!stack.empty()) {
    const int32_t n = stack.back();
    stack.pop_back();
    if (place[static_cast<size_t>(n)] >= 0) continue;
    place[static_cast<size_t>(n)] = static_cast<int32_t>(order.size());
    order.push_back(n);
    const BspNode& node = bw_map.nodes[n];
    if (isNode(node.children[1]) && place[static_cast<size_t>(node.children[1])] < 0) stack.push_back(node.children[1]);
    if (isNode(node.children[0]) && place[static_cast<size_t>(node.children[0])] < 0) stack.push_back(node.children[0]);
  }
  for (int32_t n = 0; n < count; n++)
    if (place[static_cast<size_t>(n)] < 0) {
      place[static_cast<size_t>(n)] = static_cast<int32_t>(order.size());
      order.push_back(n);
    }
  copy.tree.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    const BspNode& n = bw_map.nodes[order[static_cast<size_t>(i)]];
    CompactNode& c = copy.tree[static_cast<size_t>(i)];
    c = CompactNode{n.x, n.y, n.dx, n.dy, {n.children[0], n.children[1]}};
    for (int32_t& child : c.children)
      if (isNode(child)) child = place[static_cast<size_t>(child)];
  }
  copy.root = place[static_cast<size_t>(count - 1)];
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
  uint32_t n = static_cast<uint32_t>(copy.root);
  for (int steps = 0; steps <= numNodes; steps++) {
    if (n & NF_SUBSECTOR) {
      uint32_t s = n & ~NF_SUBSECTOR;
      return s < static_cast<uint32_t>(bw_map.numSubsectors) ? &bw_map.subsectors[s] : &bw_map.subsectors[0];
    }
    if (n >= static_cast<uint32_t>(numNodes)) break;
    const CompactNode& node = tree[n];
    n = static_cast<uint32_t>(node.children[R_PointOnPartitionSide(x, y, node.x, node.y, node.dx, node.dy)]);
  }
  return &bw_map.subsectors[0];
}
