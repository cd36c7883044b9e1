/*
 * Moves or turns a polyobject as a trial: vertices are put in the new place first, map objects in
 * the way are then looked for, and a blocked attempt is reversed. Both operations take the
 * polyobject out of the blockmap chains beforehand and link it again on either outcome, relying on
 * the block range that the last linking left in po->bbox. validCount is the shared mark that keeps
 * a line used by several segs from being updated twice, so a new count must be drawn before each
 * pass over the lines.
 */
#include "engine/world/polyobj/po_man.h"

#include <cstring>

#include "engine/world/map/p_mapdata.h"
#include "kv/fixed.h"
#include "kv/tables.h"
#include "kv/zone_tags.h"

namespace {
// While this is null, objects still block a polyobject but are not pushed.
PolyobjPushFunc pushCallback = nullptr;
// Map objects are looked for this far beyond a moving line's box.
constexpr fixed_t BLOCK_MARGIN = 32 * FRACUNIT;

// A number with the top bit set holds an array index in its low 31 bits, so 0x80000000 is
// polyobject 0 and 0x80000005 is polyobject 5; the rest are tags. The callers use the result
// without a null test and count on the fatal error to stop a failed lookup.
Polyobj* Resolve(int num, const char* message) {
  Polyobj* po = nullptr;
  if (num < 0) {
    int index = num & 0x7FFFFFFF;
    if (index < bw_map.numPolyobjs && gx.polyobjSize > 0) po = P_PolyobjAt(index);
  } else {
    po = PO_FindByTag(num);
  }
  if (!po) Con_FatalError(message, num);
  return po;
}

// True when an earlier seg of the polyobject starts at the same vertex.
bool SharedStart(const Polyobj* po, int i) {
  for (int j = 0; j < i; ++j)
    if (po->segs[j]->v1 == po->segs[i]->v1) return true;
  return false;
}

// Needs a fresh validCount. Start vertices alone are shifted, since in a closed loop a seg's end
// is the start of its neighbour. A pure shift leaves a line's deltas and slope as they were, so
// its box is all that needs adjusting.
void MoveSegs(Polyobj* po, fixed_t dx, fixed_t dy) {
  const int32_t vc = validCount;
  for (int i = 0; i < po->numSegs; ++i) {
    Seg* seg = po->segs[i];
    Line* line = seg->line;
    if (line && line->validCount != vc) {
      line->bbox[BOXTOP] += dy;
      line->bbox[BOXBOTTOM] += dy;
      line->bbox[BOXLEFT] += dx;
      line->bbox[BOXRIGHT] += dx;
      line->validCount = vc;
    }
    if (!SharedStart(po, i)) {
      seg->v1->x += dx;
      seg->v1->y += dy;
    }
    // Saved points are kept per seg entry, not per vertex, so they shift even where the vertex is
    // shared.
    po->prevPts[i].x += dx;
    po->prevPts[i].y += dy;
  }
}

// There is no early exit: later segs are still tested after a hit so that objects in their way get
// pushed too.
bool AnySegBlocked(Polyobj* po) {
  bool blocked = false;
  for (int i = 0; i < po->numSegs; ++i)
    if (PO_CheckMobjBlocking(po->segs[i], po)) blocked = true;
  return blocked;
}

void UpdateLines(Polyobj* po, angle_t delta) {
  const int32_t vc = validCount;
  for (int i = 0; i < po->numSegs; ++i) {
    Seg* seg = po->segs[i];
    if (seg->line && seg->line->validCount != vc) {
      PO_UpdateSegLine(seg);
      seg->line->validCount = vc;
    }
    seg->angle += delta;
  }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

struct BlockCheck {
  Seg* seg;
  Polyobj* po;
  int blocked;
};

// Returns 1 even after a hit, so the walk goes on to the other objects in the block.
int CheckMobj(MobjBase* mo, void* data) {
  auto* c = static_cast<BlockCheck*>(data);
  if (!(mo->ddflags & DDMF_SOLID) && !mo->dplayer) return 1;
  const Line* line = c->seg->line;
  const fixed_t box[4] = {mo->y + mo->radius, mo->y - mo->radius, mo->x - mo->radius, mo->x + mo->radius};
  // Edges that just touch do not block. An object at x 210 with radius 16 has its left edge at
  // 194, so it clears a vertical line at 192 but not one moved to 200.
  if (box[BOXRIGHT] <= line->bbox[BOXLEFT] || box[BOXLEFT] >= line->bbox[BOXRIGHT] ||
      box[BOXTOP] <= line->bbox[BOXBOTTOM] || box[BOXBOTTOM] >= line->bbox[BOXTOP])
    return 1;
  // Overlapping boxes are not enough for a slanted line, which may still pass a corner of the
  // object by.
  if (P_LineBoxSide(box, line) != -1) return 1;
  if (pushCallback) pushCallback(mo, c->seg, c->po);
  c->blocked = 1;
  return 1;
}
}  // namespace

Polyobj* PO_FindByTag(int tag) {
  if (bw_map.numPolyobjs <= 0 || gx.polyobjSize <= 0 || !bw_map.polyobjs) return nullptr;
  for (int i = 0; i < bw_map.numPolyobjs; ++i) {
    Polyobj* po = P_PolyobjAt(i);
    if (po->tag == tag) return po;
  }
  return nullptr;
}

// The old x and y are copied first because the new y needs the old x. For a quarter turn, cosine 0
// and sine 1, (-16, -16) becomes (16, -16), and about the spot (176, 176) that lands on (192,
// 160), give or take table rounding.
void PO_RotatePoint(int an, fixed_t* x, fixed_t* y, fixed_t sx, fixed_t sy) {
  an &= FINEMASK;
  const fixed_t c = finecosine[an], s = finesine[an];
  const fixed_t tx = *x, ty = *y;
  *x = FixedMul(tx, c) - FixedMul(ty, s) + sx;
  *y = FixedMul(ty, c) + FixedMul(tx, s) + sy;
}

void PO_UpdateSegLine(Seg* seg) {
  Line* line = seg->line;
  const Vertex* a = seg->v1;
  const Vertex* b = seg->v2;
  line->bbox[BOXLEFT] = a->x < b->x ? a->x : b->x;
  line->bbox[BOXRIGHT] = a->x < b->x ? b->x : a->x;
  line->bbox[BOXBOTTOM] = a->y < b->y ? a->y : b->y;
  line->bbox[BOXTOP] = a->y < b->y ? b->y : a->y;
  line->dx = line->v2->x - line->v1->x;
  line->dy = line->v2->y - line->v1->y;
  if (!line->dx) line->slopeType = ST_VERTICAL;
  else if (!line->dy) line->slopeType = ST_HORIZONTAL;
  else line->slopeType = FixedDiv(line->dy, line->dx) > 0 ? ST_POSITIVE : ST_NEGATIVE;
}

int PO_CheckMobjBlocking(Seg* seg, Polyobj* po) {
  const Line* line = seg->line;
  if (!line || bw_map.blockmapWidth <= 0 || bw_map.blockmapHeight <= 0) return 0;
  // Clamping keeps the block loops inside the map when the line's box, widened by the margin,
  // reaches past its edge.
  const int left = Clamp(P_BlockColumn(line->bbox[BOXLEFT] - BLOCK_MARGIN), 0, bw_map.blockmapWidth - 1);
  const int right = Clamp(P_BlockColumn(line->bbox[BOXRIGHT] + BLOCK_MARGIN), 0, bw_map.blockmapWidth - 1);
  const int bottom = Clamp(P_BlockRow(line->bbox[BOXBOTTOM] - BLOCK_MARGIN), 0, bw_map.blockmapHeight - 1);
  const int top = Clamp(P_BlockRow(line->bbox[BOXTOP] + BLOCK_MARGIN), 0, bw_map.blockmapHeight - 1);
  BlockCheck c{seg, po, 0};
  for (int y = bottom; y <= top; ++y)
    for (int x = left; x <= right; ++x) P_ForEachMobjInBlock(x, y, CheckMobj, &c);
  return c.blocked;
}

// Leaves po->bbox in block columns and rows, not map units. Unlinking reads that range back, so
// the polyobject must be unlinked before this runs again, or its records in the old cells would
// stay behind.
extern "C" void PO_LinkToBlockmap(Polyobj* po) {
  if (po->numSegs <= 0) return;
  fixed_t minX = po->segs[0]->v1->x, maxX = minX, minY = po->segs[0]->v1->y, maxY = minY;
  for (int i = 1; i < po->numSegs; ++i) {
    const Vertex* v = po->segs[i]->v1;
    if (v->x < minX) minX = v->x;
    if (v->x > maxX) maxX = v->x;
    if (v->y < minY) minY = v->y;
    if (v->y > maxY) maxY = v->y;
  }
  po->bbox[BOXRIGHT] = P_BlockColumn(maxX);
  po->bbox[BOXLEFT] = P_BlockColumn(minX);
  po->bbox[BOXTOP] = P_BlockRow(maxY);
  po->bbox[BOXBOTTOM] = P_BlockRow(minY);
  if (!bw_map.polyBlockmap) return;
  for (int y = po->bbox[BOXBOTTOM]; y <= po->bbox[BOXTOP]; ++y) {
    for (int x = po->bbox[BOXLEFT]; x <= po->bbox[BOXRIGHT]; ++x) {
      const int cell = P_BlockCell(x, y);
      if (cell < 0) continue;
      PolyLink** head = &bw_map.polyBlockmap[cell];
      if (!*head) {
        auto* link = static_cast<PolyLink*>(Z_Malloc(sizeof(PolyLink), ZONE_LEVEL, nullptr));
        *link = PolyLink{po, nullptr, nullptr};
        *head = link;
        continue;
      }
      PolyLink* link = *head;
      while (link->next && link->polyobj) link = link->next;
      // The walk stopped at an emptied record or at the last one. An emptied record is reused, so
      // moving back and forth between the same cells does not lengthen their chains.
      if (!link->polyobj) {
        link->polyobj = po;
        continue;
      }
      auto* added = static_cast<PolyLink*>(Z_Malloc(sizeof(PolyLink), ZONE_LEVEL, nullptr));
      *added = PolyLink{po, link, nullptr};
      link->next = added;
    }
  }
}

extern "C" void PO_UnlinkFromBlockmap(Polyobj* po) {
  if (!bw_map.polyBlockmap) return;
  for (int y = po->bbox[BOXBOTTOM]; y <= po->bbox[BOXTOP]; ++y) {
    for (int x = po->bbox[BOXLEFT]; x <= po->bbox[BOXRIGHT]; ++x) {
      const int cell = P_BlockCell(x, y);
      if (cell < 0) continue;
      for (PolyLink* link = bw_map.polyBlockmap[cell]; link; link = link->next) {
        if (link->polyobj == po) {
          // The record stays in the chain with no owner, so code that walks a chain has to expect
          // a null polyobj.
          link->polyobj = nullptr;
          break;
        }
      }
    }
  }
}

extern "C" PolyobjPushFunc PO_SetPushCallback(PolyobjPushFunc fn) {
  pushCallback = fn;
  return fn;
}

extern "C" int PO_MovePolyobj(int num, fixed_t dx, fixed_t dy) {
  Polyobj* po = Resolve(num, "PO_MovePolyobj:  Invalid polyobj number: %d\n");
  PO_UnlinkFromBlockmap(po);
  P_NewValidCount();
  MoveSegs(po, dx, dy);
  if (AnySegBlocked(po)) {
    // The lines carry the current mark from the first shift, so without a new count their boxes
    // would not move back.
    P_NewValidCount();
    MoveSegs(po, -dx, -dy);
    PO_LinkToBlockmap(po);
    return 0;
  }
  // The spot moves only on success. Turns rebuild the points around it, so a stale spot would
  // throw the polyobject back to its old place at the next turn.
  po->startSpot.x += dx;
  po->startSpot.y += dy;
  PO_LinkToBlockmap(po);
  return 1;
}

extern "C" int PO_RotatePolyobj(int num, angle_t delta) {
  Polyobj* po = Resolve(num, "PO_RotatePolyobj: Invalid polyobj number: %d\n");
  // The index comes from the total angle because the points are rebuilt from originalPts, which
  // are relative to the spot, and so rounding does not add up over many turns. The sum wraps:
  // 0xC0000000 plus 0x40000000 is angle 0.
  const int an = static_cast<int>((po->angle + delta) >> ANGLETOFINESHIFT);
  PO_UnlinkFromBlockmap(po);
  for (int i = 0; i < po->numSegs; ++i) {
    Vertex* v = po->segs[i]->v1;
    po->prevPts[i] = *v;
    *v = po->originalPts[i];
    PO_RotatePoint(an, &v->x, &v->y, po->startSpot.x, po->startSpot.y);
  }
  // Each seg is tested before its own line is brought up to date.
  const int32_t vc = P_NewValidCount();
  bool blocked = false;
  for (int i = 0; i < po->numSegs; ++i) {
    Seg* seg = po->segs[i];
    if (PO_CheckMobjBlocking(seg, po)) blocked = true;
    if (seg->line && seg->line->validCount != vc) {
      PO_UpdateSegLine(seg);
      seg->line->validCount = vc;
    }
    seg->angle += delta;
  }
  if (blocked) {
    // The vertices go back first, since UpdateLines derives boxes and slopes from them; the
    // negated delta wraps and cancels the one added to the seg angles.
    for (int i = 0; i < po->numSegs; ++i) *po->segs[i]->v1 = po->prevPts[i];
    P_NewValidCount();
    UpdateLines(po, 0u - delta);
    PO_LinkToBlockmap(po);
    return 0;
  }
  po->angle += delta;
  PO_LinkToBlockmap(po);
  return 1;
}
