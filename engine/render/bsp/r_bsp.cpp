/*
 * Turns fixed-point map positions into binary angles and finds the subsector under a point. An
 * angle lookup folds the offset into one eighth of the circle, where R_SlopeDiv yields an index
 * into a table filled at start-up. R_AngleBetweenPoints passes its first point through the shared
 * view origin in bw_values, so a call leaves that origin changed. The subsector search is
 * separate: it descends the node tree by side tests and reads only bw_map.
 */
#include "engine/render/bsp/r_bsp.h"

#include <array>
#include <cmath>

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"

namespace {
std::array<angle_t, SLOPERANGE + 1> MakeTanToAngle() {
  std::array<angle_t, SLOPERANGE + 1> t{};
  for (int i = 0; i <= SLOPERANGE; i++)
    t[i] = static_cast<angle_t>(std::lround(std::atan(static_cast<double>(i) / SLOPERANGE) * 2147483648.0 / M_PI));
  t[1024] = 316933408;  // the stored value of atan(1/2)
  return t;
}
const std::array<angle_t, SLOPERANGE + 1> g_tanToAngle = MakeTanToAngle();
}  // namespace

const angle_t* tantoangle = g_tanToAngle.data();

// Computes num / den * 2048 as (num * 8) / (den / 256). The 64-bit shift keeps the top bits of
// num. With num 65536 and den 131072 this is 524288 / 512 = 1024, the entry for a slope of one
// half.
int R_SlopeDiv(uint32_t num, uint32_t den) {
  if (den < 512) return SLOPERANGE;
  uint64_t ans = (static_cast<uint64_t>(num) << 3) / (den >> 8);
  return ans <= SLOPERANGE ? static_cast<int>(ans) : SLOPERANGE;
}

angle_t R_PointToAngle(fixed_t x, fixed_t y) {
  // Differences and negations wrap as 32-bit values.
  uint32_t dx = static_cast<uint32_t>(x) - static_cast<uint32_t>(bw_values.viewX);
  uint32_t dy = static_cast<uint32_t>(y) - static_cast<uint32_t>(bw_values.viewY);
  if (!dx && !dy) return 0;
  auto T = [](uint32_t a, uint32_t b) { return tantoangle[R_SlopeDiv(a, b)]; };
  bool xNeg = static_cast<int32_t>(dx) < 0, yNeg = static_cast<int32_t>(dy) < 0;
  uint32_t ax = xNeg ? 0u - dx : dx, ay = yNeg ? 0u - dy : dy;
  // The smaller magnitude is the numerator, so the slope stays within the table; past the diagonal
  // the angle is counted back from the next axis. With dx 65536 and dy 131072, entry 1024 is taken
  // from 0x3FFFFFFF, which gives about 63.4 degrees.
  if (!xNeg && !yNeg) return ax > ay ? T(ay, ax) : 0x3FFFFFFFu - T(ax, ay);
  if (!xNeg) return ax > ay ? 0u - T(ay, ax) : 0xC0000000u + T(ax, ay);
  if (!yNeg) return ax > ay ? 0x7FFFFFFFu - T(ay, ax) : 0x40000000u + T(ax, ay);
  return ax > ay ? 0x80000000u + T(ay, ax) : 0xBFFFFFFFu - T(ax, ay);
}

angle_t R_AngleBetweenPoints(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  bw_values.viewX = x1;
  bw_values.viewY = y1;
  return R_PointToAngle(x2, y2);
}

int R_PointOnNodeSide(fixed_t x, fixed_t y, const BspNode* node) {
  return R_PointOnPartitionSide(x, y, node->x, node->y, node->dx, node->dy);
}

Subsector* R_SubsectorAtPoint(fixed_t x, fixed_t y) {
  if (!bw_map.subsectors || bw_map.numSubsectors <= 0) return nullptr;
  if (bw_map.numNodes <= 0 || !bw_map.nodes) return &bw_map.subsectors[0];
  // The root is the last node of the array.
  uint32_t n = static_cast<uint32_t>(bw_map.numNodes - 1);
  // A tree has no path longer than its node count: more steps mean a cycle.
  for (int steps = 0; steps <= bw_map.numNodes; steps++) {
    // The flag is tested before the range check, because a flagged child is a subsector index and
    // not a node.
    if (n & NF_SUBSECTOR) {
      uint32_t s = n & ~NF_SUBSECTOR;
      return s < static_cast<uint32_t>(bw_map.numSubsectors) ? &bw_map.subsectors[s] : &bw_map.subsectors[0];
    }
    if (n >= static_cast<uint32_t>(bw_map.numNodes)) break;
    const BspNode* node = &bw_map.nodes[n];
    n = static_cast<uint32_t>(node->children[R_PointOnNodeSide(x, y, node)]);
  }
  return &bw_map.subsectors[0];
}
