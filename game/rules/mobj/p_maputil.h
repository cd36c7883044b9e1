// Small geometry helpers of the movement and collision rules.
#pragma once

#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_mobj.h"
#include "kv/imports.h"

constexpr int ML_BLOCKMONSTERS = 0x0002;

// The opening of a two-sided line: its lowest ceiling, its highest floor
// and the other floor (the engine's rule of P_ComputeLineOpening).
struct LineOpening {
  fixed_t top, bottom, lowFloor, range;
};
inline LineOpening P_LineOpening(const Line* ld) {
  const Sector* front = ld->frontSector;
  const Sector* back = ld->backSector;
  LineOpening op;
  op.top = front->ceilingHeight < back->ceilingHeight ? front->ceilingHeight : back->ceilingHeight;
  if (front->floorHeight > back->floorHeight) {
    op.bottom = front->floorHeight;
    op.lowFloor = back->floorHeight;
  } else {
    op.bottom = back->floorHeight;
    op.lowFloor = front->floorHeight;
  }
  op.range = op.top - op.bottom;
  return op;
}

inline fixed_t P_ApproxDistance(fixed_t dx, fixed_t dy) {
  dx = std::abs(dx);
  dy = std::abs(dy);
  return dx + dy - (dx < dy ? dx : dy) / 2;
}

// The same for differences of positions far apart, which need 64 bits.
inline int64_t P_ApproxDistance64(int64_t dx, int64_t dy) {
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  return dx + dy - (dx < dy ? dx : dy) / 2;
}

inline bool P_IsRemoved(const Mobj* mo) { return mo->thinker.function == ThinkerRemoved(); }

// The blockmap cells of a box widened on every side.
struct BlockRange {
  int xl, xh, yl, yh;
};
inline BlockRange P_BlockRange(const fixed_t* box, fixed_t widen) {
  fixed_t ox = *engineTable.blockmapOriginX, oy = *engineTable.blockmapOriginY;
  // In 64 bits: a box at the edge of the map's space, widened, lies past it.
  auto cell = [](int64_t v) { return static_cast<int>(v >> MAPBLOCKSHIFT); };
  const int64_t left = box[BOXLEFT], right = box[BOXRIGHT], bottom = box[BOXBOTTOM], top = box[BOXTOP];
  return {cell(left - ox - widen), cell(right - ox + widen), cell(bottom - oy - widen), cell(top - oy + widen)};
}

// Whether the line crosses the object's present box (it is stuck in it).
inline bool P_LineCrossesPresentBox(const Mobj* mo, const Line* ld) {
  if (mo->x + mo->radius <= ld->bbox[BOXLEFT] || mo->x - mo->radius >= ld->bbox[BOXRIGHT] ||
      mo->y + mo->radius <= ld->bbox[BOXBOTTOM] || mo->y - mo->radius >= ld->bbox[BOXTOP])
    return false;
  fixed_t box[4];
  box[BOXTOP] = mo->y + mo->radius;
  box[BOXBOTTOM] = mo->y - mo->radius;
  box[BOXRIGHT] = mo->x + mo->radius;
  box[BOXLEFT] = mo->x - mo->radius;
  return P_LineBoxSide(box, ld) == -1;
}
