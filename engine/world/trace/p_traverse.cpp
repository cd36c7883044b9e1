/*
 * Walks the blockmap cells along a trace, collects the lines and map objects it crosses, then
 * hands them to a callback by growing distance. P_TraversePath sets the global trace first,
 * because both collectors measure against it, and then fills one shared intercept array cell by
 * cell. P_TraverseIntercepts picks the nearest entry over and over instead of sorting. Trace and
 * array are shared by nested calls, so a traversal started inside a callback replaces both.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/world/map/p_mapdata.h"
#include "engine/world/trace/p_geometry.h"
#include "kv/fixed.h"
#include "kv/game_api.h"
#include "kv/zone_tags.h"

Divline trace;

namespace {
constexpr int INTERCEPT_STEP = 128;
constexpr int MAX_TRAVERSE_CELLS = 64;
constexpr fixed_t MAPBLOCKMASK = (128 << 16) - 1;
// Shifting a fixed-point coordinate right by 7 makes one 128-unit cell equal to FRACUNIT, so the
// whole part is the cell number and the fraction the place inside it.
constexpr int MAPBTOFRAC = 7;

Intercept* intercepts = nullptr;
int interceptCount = 0;
int interceptCapacity = 0;

void AddIntercept(fixed_t frac, int isLine, void* what) {
  if (interceptCount == interceptCapacity) {
    interceptCapacity += INTERCEPT_STEP;
    // The array lives as long as the program, outside the zone.
    size_t bytes = sizeof(Intercept) * static_cast<size_t>(interceptCapacity);
    // The block may move here, so a pointer obtained from P_Intercepts does not survive a later
    // collection.
    auto* grown = static_cast<Intercept*>(realloc(intercepts, bytes));
    if (!grown) Con_FatalError("P_TraversePath: no memory for %d intercepts.\n", interceptCapacity);
    intercepts = grown;
  }
  Intercept& in = intercepts[interceptCount++];
  in.frac = frac;
  in.isaline = isLine;
  if (isLine) in.d.line = static_cast<Line*>(what);
  else in.d.mobj = static_cast<MobjBase*>(what);
}

bool Long(fixed_t d) { return d > 16 * FRACUNIT || d < -16 * FRACUNIT; }

int AddLineIntercepts(Line* line, void*) {
  int s1, s2;
  // A long trace is treated as an endless line and the map line's ends are tested against it;
  // lines past its end are collected too, and the limit in P_TraverseIntercepts drops them. For a
  // short trace the roles swap, as P_DivlinePointSide discards the low eight bits of the delta,
  // which matter more the shorter it is.
  if (Long(trace.dx) || Long(trace.dy)) {
    s1 = P_DivlinePointSide(line->v1->x, line->v1->y, &trace);
    s2 = P_DivlinePointSide(line->v2->x, line->v2->y, &trace);
  } else {
    s1 = P_LinePointSide(trace.x, trace.y, line);
    s2 = P_LinePointSide(P_WrapAdd(trace.x, trace.dx), P_WrapAdd(trace.y, trace.dy), line);
  }
  if (s1 == s2) return 1;
  Divline dl;
  P_LineToDivline(line, &dl);
  fixed_t frac = P_DivlineIntercept(&trace, &dl);
  // A negative fraction lies behind the start. The return value of 1 keeps the cell iteration
  // going.
  if (frac < 0) return 1;
  AddIntercept(frac, 1, line);
  return 1;
}

int AddMobjIntercepts(MobjBase* mo, void*) {
  if (mo->dplayer && (mo->dplayer->flags & EPF_CAMERA)) return 1;
  const fixed_t r = mo->radius;
  fixed_t x1 = P_WrapSub(mo->x, r), x2 = P_WrapAdd(mo->x, r), y1, y2;
  // The object is reduced to one diagonal of its square, chosen to lie across the trace: with dx
  // 100 and dy 50 it runs from upper left to lower right.
  if ((trace.dx ^ trace.dy) > 0) {
    y1 = P_WrapAdd(mo->y, r);
    y2 = P_WrapSub(mo->y, r);
  } else {
    y1 = P_WrapSub(mo->y, r);
    y2 = P_WrapAdd(mo->y, r);
  }
  if (P_DivlinePointSide(x1, y1, &trace) == P_DivlinePointSide(x2, y2, &trace)) return 1;
  Divline dl{x1, y1, P_WrapSub(x2, x1), P_WrapSub(y2, y1)};
  fixed_t frac = P_DivlineIntercept(&trace, &dl);
  if (frac < 0) return 1;
  AddIntercept(frac, 0, mo);
  return 1;
}

inline fixed_t Abs(fixed_t v) { return v < 0 ? P_WrapSub(0, v) : v; }
}  // namespace

Intercept* P_Intercepts(int* count) {
  if (count) *count = interceptCount;
  return intercepts;
}

int P_TraverseIntercepts(InterceptFunc fn, fixed_t maxfrac) {
  // The number of rounds is fixed at the start, so the loop ends even if a nested traversal
  // changes interceptCount.
  for (int round = interceptCount; round > 0; --round) {
    fixed_t dist = INT_MAX;
    int best = -1;
    for (int i = 0; i < interceptCount; ++i) {
      // The strict comparison keeps equal fractions in the order collected, and it skips spent
      // entries, which are set to INT_MAX.
      if (intercepts[i].frac < dist) {
        dist = intercepts[i].frac;
        best = i;
      }
    }
    if (dist > maxfrac || best < 0) return 1;
    // The callback gets its own copy: should it start a traversal of its
    // own, the array may be rebuilt or moved under this one.
    Intercept in = intercepts[best];
    // A map object that an earlier callback removed is not offered.
    if (!in.isaline && in.d.mobj->thinker.function == ThinkerRemoved()) {
      intercepts[best].frac = INT_MAX;
      continue;
    }
    if (!fn(&in)) return 0;
    // A nested traversal may have left fewer entries, in which case this slot is no longer in use.
    if (best < interceptCount) intercepts[best].frac = INT_MAX;
  }
  return 1;
}

extern "C" int P_TraversePath(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int flags, InterceptFunc fn) {
  P_NewValidCount();
  interceptCount = 0;
  const fixed_t ox = bw_map.blockmapOriginX, oy = bw_map.blockmapOriginY;
  // A start exactly on a cell edge would make the first partial step 0 when walking left or down.
  if ((P_WrapSub(x1, ox) & MAPBLOCKMASK) == 0) x1 = P_WrapAdd(x1, FRACUNIT);
  if ((P_WrapSub(y1, oy) & MAPBLOCKMASK) == 0) y1 = P_WrapAdd(y1, FRACUNIT);
  trace = {x1, y1, P_WrapSub(x2, x1), P_WrapSub(y2, y1)};

  x1 = P_WrapSub(x1, ox);
  y1 = P_WrapSub(y1, oy);
  x2 = P_WrapSub(x2, ox);
  y2 = P_WrapSub(y2, oy);
  const int xt1 = x1 >> MAPBLOCKSHIFT, yt1 = y1 >> MAPBLOCKSHIFT;
  const int xt2 = x2 >> MAPBLOCKSHIFT, yt2 = y2 >> MAPBLOCKSHIFT;

  int mapxstep, mapystep;
  fixed_t partial, xstep, ystep;
  if (xt2 > xt1) {
    mapxstep = 1;
    // This is the share of a cell left before the first vertical edge: from 10 units into the cell
    // it is 118/128, or 60416.
    partial = FRACUNIT - ((x1 >> MAPBTOFRAC) & (FRACUNIT - 1));
    ystep = FixedDiv(P_WrapSub(y2, y1), Abs(P_WrapSub(x2, x1)));
  } else if (xt2 < xt1) {
    mapxstep = -1;
    partial = (x1 >> MAPBTOFRAC) & (FRACUNIT - 1);
    ystep = FixedDiv(P_WrapSub(y2, y1), Abs(P_WrapSub(x2, x1)));
  } else {
    mapxstep = 0;
    partial = FRACUNIT;
    // With no change of column, this puts yintercept 256 rows away, out of reach of a walk of at
    // most 64 cells, so only the row is stepped.
    ystep = 256 * FRACUNIT;
  }
  fixed_t yintercept = P_WrapAdd(y1 >> MAPBTOFRAC, FixedMul(partial, ystep));

  if (yt2 > yt1) {
    mapystep = 1;
    partial = FRACUNIT - ((y1 >> MAPBTOFRAC) & (FRACUNIT - 1));
    xstep = FixedDiv(P_WrapSub(x2, x1), Abs(P_WrapSub(y2, y1)));
  } else if (yt2 < yt1) {
    mapystep = -1;
    partial = (y1 >> MAPBTOFRAC) & (FRACUNIT - 1);
    xstep = FixedDiv(P_WrapSub(x2, x1), Abs(P_WrapSub(y2, y1)));
  } else {
    mapystep = 0;
    partial = FRACUNIT;
    xstep = 256 * FRACUNIT;
  }
  fixed_t xintercept = P_WrapAdd(x1 >> MAPBTOFRAC, FixedMul(partial, xstep));

  int mapx = xt1, mapy = yt1;
  for (int cells = 0; cells < MAX_TRAVERSE_CELLS; ++cells) {
    if ((flags & PT_ADDLINES) && !P_ForEachLineInBlock(mapx, mapy, AddLineIntercepts, nullptr)) return 0;
    if ((flags & PT_ADDMOBJS) && !P_ForEachMobjInBlock(mapx, mapy, AddMobjIntercepts, nullptr)) return 0;
    if (mapx == xt2 && mapy == yt2) break;
    // yintercept is the height at which the trace meets the next vertical edge. If that is in the
    // current row, the trace leaves through the side; otherwise it leaves through the top or
    // bottom.
    if ((yintercept >> FRACBITS) == mapy) {
      yintercept = P_WrapAdd(yintercept, ystep);
      mapx += mapxstep;
    } else if ((xintercept >> FRACBITS) == mapx) {
      xintercept = P_WrapAdd(xintercept, xstep);
      mapy += mapystep;
    }
  }
  return P_TraverseIntercepts(fn, FRACUNIT);
}
