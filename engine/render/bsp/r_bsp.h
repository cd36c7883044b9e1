// Fixed-point map geometry shared by the engine and the game module: the
// side of a partition a point lies on, the angle from one point to another
// and the subsector under a point. Exports: R_AngleBetweenPoints (101),
// R_SubsectorAtPoint (102).
#pragma once

#include <cstdint>

#include "kv/engine_exports.h"
#include "kv/map.h"
#include "kv/tables.h"

// Entry i: the binary angle of atan(i / 2048), 0 .. 0x20000000.
constexpr int SLOPERANGE = 2048;
extern const angle_t* tantoangle;

// Index into tantoangle for num / den (both non-negative): 2048 for a
// denominator below 512 or a slope above 1.
int R_SlopeDiv(uint32_t num, uint32_t den);
// The angle of (x, y) seen from the view origin (engine values 14 and 15).
angle_t R_PointToAngle(fixed_t x, fixed_t y);
// 0 when the point is on the front (right) of the partition through (nx, ny)
// along (ndx, ndy), 1 on the back. Inline: the world's descents call it for
// every node they pass.
inline int R_PointOnPartitionSide(fixed_t x, fixed_t y, fixed_t nx, fixed_t ny, fixed_t ndx, fixed_t ndy) {
  if (!ndx) return x <= nx ? ndy > 0 : ndy < 0;
  if (!ndy) return y <= ny ? ndx < 0 : ndx > 0;
  fixed_t px = static_cast<fixed_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(nx));
  fixed_t py = static_cast<fixed_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(ny));
  if ((ndy ^ ndx ^ px ^ py) < 0) return (ndy ^ px) < 0;
  int64_t left = (static_cast<int64_t>(ndy >> 16) * px) >> 16;
  int64_t right = (static_cast<int64_t>(py) * (ndx >> 16)) >> 16;
  return right >= left;
}
// The same for a node of the map's tree.
int R_PointOnNodeSide(fixed_t x, fixed_t y, const BspNode* node);
