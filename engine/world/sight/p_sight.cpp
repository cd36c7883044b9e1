/*
 * Decides whether one map object can see another, trying the cheap answers first: the reject
 * matrix, the water planes, then a shared subsector. Otherwise it fills the static trace record
 * and walks the BSP, where a solid line on the way ends the test and a two-sided one may narrow
 * the vertical window. The view is open if the walk ends with some window left. Because that
 * record is shared, it must be filled, and a new validCount drawn, before the walk starts.
 */
#include "engine/world/sight/p_sight.h"

#include "engine/world/map/p_mapdata.h"
#include "kv/fixed.h"

namespace {
// The current sight test (the tests do not nest).
struct SightTrace {
  fixed_t eyeZ;
  fixed_t targetX, targetY;
  Divline trace;
  // Heights relative to the eye, scaled to the full length of the trace, so openings at different
  // distances compare directly.
  fixed_t topSlope, bottomSlope;
  fixed_t box[4];  // max y, min y, min x, max x
};
SightTrace st;

// Deepest BSP the walk follows: a deeper one cannot come from a sound tree
// of at most 32768 nodes.
constexpr int MAX_DEPTH = 32768;

int CrossSubsector(int num) {
  if (num < 0 || num >= bw_map.numSubsectors) return 1;
  const Subsector* sub = P_SubsectorAt(num);
  const int first = sub->firstSeg;
  const int end = first + sub->segCount;
  const int32_t vc = validCount;
  for (int i = first; i < end && i < bw_map.numSegs; ++i) {
    const Seg* seg = P_SegAt(i);
    Line* line = seg->line;
    // Several segs can share a line; the mark lets it be tested once per sight check.
    if (!line || line->validCount == vc) continue;
    line->validCount = vc;
    if (line->bbox[BOXLEFT] > st.box[BOXRIGHT] || line->bbox[BOXRIGHT] < st.box[BOXLEFT] ||
        line->bbox[BOXBOTTOM] > st.box[BOXTOP] || line->bbox[BOXTOP] < st.box[BOXBOTTOM])
      continue;
    // A line matters only if its ends lie on different sides of the trace and, below, the eye and
    // target on different sides of the line. A point exactly on a line gives 2, which differs from
    // both sides and so counts as crossing.
    if (P_SightDivlineSide(line->v1->x, line->v1->y, &st.trace) ==
        P_SightDivlineSide(line->v2->x, line->v2->y, &st.trace))
      continue;
    Divline dl{line->v1->x, line->v1->y, line->dx, line->dy};
    if (P_SightDivlineSide(st.trace.x, st.trace.y, &dl) == P_SightDivlineSide(st.targetX, st.targetY, &dl)) continue;
    if (!(line->flags & ML_TWOSIDED)) return 0;
    const Sector* front = seg->frontSector;
    const Sector* back = seg->backSector;
    if (!front || !back) return 0;  // a two-sided flag without two sectors: a wall
    if (front->floorHeight == back->floorHeight && front->ceilingHeight == back->ceilingHeight) continue;
    const fixed_t openTop = front->ceilingHeight < back->ceilingHeight ? front->ceilingHeight : back->ceilingHeight;
    const fixed_t openBottom = front->floorHeight > back->floorHeight ? front->floorHeight : back->floorHeight;
    if (openTop <= openBottom) return 0;
    const fixed_t frac = P_DivlineIntercept(&st.trace, &dl);
    if (front->floorHeight != back->floorHeight) {
      // With the eye at 42 and a floor of 48 halfway along, the slope is 6 / 0.5 = 12. A window
      // from -42 to 14 shrinks to 12..14 and stays open; a floor of 66 would give 48 and close it.
      fixed_t slope = FixedDiv(P_WrapSub(openBottom, st.eyeZ), frac);
      if (slope > st.bottomSlope) st.bottomSlope = slope;
    }
    if (front->ceilingHeight != back->ceilingHeight) {
      fixed_t slope = FixedDiv(P_WrapSub(openTop, st.eyeZ), frac);
      if (slope < st.topSlope) st.topSlope = slope;
    }
    if (st.topSlope <= st.bottomSlope) return 0;
  }
  return 1;
}

// The eye's side is walked by recursion and the far side by the loop, entered only when the target
// lies across the node's line.
int CrossBSPNode(int32_t n, int depth) {
  while (!(static_cast<uint32_t>(n) & NF_SUBSECTOR)) {
    // A child outside the node array, or a walk deeper than any tree can
    // be (a cycle), ends the walk: nothing more is seen.
    if (n >= bw_map.numNodes || ++depth > MAX_DEPTH) return 0;
    const BspNode* node = P_NodeAt(n);
    int side = P_SightDivlineSide(st.trace.x, st.trace.y, node);
    if (side == 2) side = 0;
    if (side != P_SightDivlineSide(st.targetX, st.targetY, node)) {
      if (!CrossBSPNode(node->children[side], depth)) return 0;
      n = node->children[side ^ 1];
    } else {
      n = node->children[side];
    }
  }
  // A map without nodes starts the walk at -1, which stands for subsector 0.
  return CrossSubsector(n == -1 ? 0 : static_cast<int>(static_cast<uint32_t>(n) & ~NF_SUBSECTOR));
}

const Sector* HeightSector(const Sector* s) {
  const int h = s->heightSector;
  return h >= 0 && h < bw_map.numSectors ? P_SectorAt(h) : nullptr;
}

// 0 when the deep-water planes of sector s part the looker a from b.
bool WaterParts(const Sector* s, const MobjBase* a, const MobjBase* b) {
  const Sector* h = HeightSector(s);
  if (!h) return false;
  // Looker a is wholly at or below the plane and b's feet are at or above it: with the plane at
  // 64, a from 0 to 56 and b at 64 are parted.
  if (a->z + a->height <= h->floorHeight && b->z >= h->floorHeight) return true;
  if (a->z >= h->ceilingHeight && b->z + b->height <= h->ceilingHeight) return true;
  return false;
}
}  // namespace

int P_SightDivlineSide(fixed_t x, fixed_t y, const Divline* d) {
  if (!d->dx) {
    if (x == d->x) return 2;
    return x > d->x ? d->dy < 0 : d->dy > 0;
  }
  if (!d->dy) {
    if (y == d->y) return 2;
    return y > d->y ? d->dx > 0 : d->dx < 0;
  }
  // Products of whole units.
  const int64_t left = int64_t(d->dy >> 16) * (P_WrapSub(x, d->x) >> 16);
  const int64_t right = int64_t(P_WrapSub(y, d->y) >> 16) * (d->dx >> 16);
  if (right < left) return 0;
  return left == right ? 2 : 1;
}

int P_RejectAllows(const Sector* a, const Sector* b) {
  const uint8_t* reject = bw_map.rejectMatrix;
  const int ia = P_SectorIndex(a), ib = P_SectorIndex(b);
  if (!reject || ia < 0 || ib < 0 || ia >= bw_map.numSectors || ib >= bw_map.numSectors) return 1;
  // One row of bits per looking sector: with 9 sectors, a = 1 and b = 2 give bit 11, which is bit
  // 3 of byte 1. A missing or too short matrix rejects nothing.
  const int64_t bit = int64_t(ia) * bw_map.numSectors + ib;
  if ((bit >> 3) >= rejectLength) return 1;
  return !(reject[bit >> 3] & (1 << (bit & 7)));
}

extern "C" int P_HasLineOfSight(MobjBase* t1, MobjBase* t2) {
  if (!t1->subsector || !t2->subsector) return 0;
  const Sector* s1 = t1->subsector->sector;
  const Sector* s2 = t2->subsector->sector;
  if (!P_RejectAllows(s1, s2)) return 0;
  // Each call checks one looker against one sector's planes, so the second swaps the objects.
  if (WaterParts(s1, t1, t2) || WaterParts(s2, t2, t1)) return 0;
  if (t1->subsector == t2->subsector) return 1;

  P_NewValidCount();
  // The eye sits at three quarters of the height: 42 for an object 56 tall standing at 0.
  st.eyeZ = t1->z + t1->height - (t1->height >> 2);
  st.targetX = t2->x;
  st.targetY = t2->y;
  st.trace = {t1->x, t1->y, P_WrapSub(t2->x, t1->x), P_WrapSub(t2->y, t1->y)};
  st.topSlope = P_WrapSub(t2->z + t2->height, st.eyeZ);
  st.bottomSlope = P_WrapSub(t2->z, st.eyeZ);
  st.box[BOXTOP] = t1->y > t2->y ? t1->y : t2->y;
  st.box[BOXBOTTOM] = t1->y > t2->y ? t2->y : t1->y;
  st.box[BOXLEFT] = t1->x > t2->x ? t2->x : t1->x;
  st.box[BOXRIGHT] = t1->x > t2->x ? t1->x : t2->x;
  return CrossBSPNode(bw_map.numNodes - 1, 0);
}
