/*
 * Keeps two linked lists of view angles for the current viewpoint: spans closed by solid walls,
 * and spans with a plane through the eye that hides points on one side of it. C_InitPools
 * allocates both pools, and C_ClearAll empties them before a new set of walls is added. Adding a
 * solid span first trims the occlusion ranges it covers, then merges into the clip list. The open
 * tests read these lists, and those that take map points also need rendView to hold the eye
 * position the spans were added with.
 */
#include "engine/render/clip/c_clipper.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/base/m_args.h"
#include "engine/core/base/m_tables.h"
#include "engine/core/base/m_vector.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/console/con_msg.h"
#include "engine/render/world/rend_view.h"
#include "kv/tables.h"
#include "kv/zone_tags.h"

// Sorted by start, with no two nodes overlapping or sharing an end; C_AddOrderedRange keeps it so,
// and the span tests rely on it.
ClipNode* clipHead;
// Sorted by start as well, but ranges may overlap here, since several planes can cover the same
// angles.
OcclusionRange* occlusionHead;
int occlusionPoolSize;

namespace {
ClipNode* clipPool;
OcclusionRange* occlusionPool;
int occlusionCursor;
// One past the highest record handed out since the pools were cleared: the
// clearing of a frame clears no further.
int clipTouched, occlusionTouched;

bool Contains(const ClipNode* n, uint16_t start, uint16_t end) { return n->start <= start && end <= n->end; }
}  // namespace

// The -maxor option can raise the occlusion pool but not lower it: 4096 gives 4096 records, 100
// still gives 2048.
void C_InitPools() {
  occlusionPoolSize = MIN_OCCLUSION_RANGES;
  if (int i = ArgFindWithParams("-maxor", 1)) {
    int n = atoi(Argv(i + 1));
    if (n > occlusionPoolSize) occlusionPoolSize = n;
  }
  clipPool = static_cast<ClipNode*>(Z_MallocClear(sizeof(ClipNode) * MAX_CLIPNODES, ZONE_STATIC, nullptr));
  occlusionPool = static_cast<OcclusionRange*>(
      Z_MallocClear(sizeof(OcclusionRange) * occlusionPoolSize, ZONE_STATIC, nullptr));
  // Marking both pools as fully touched makes the C_ClearAll below reset them whole.
  clipTouched = MAX_CLIPNODES;
  occlusionTouched = occlusionPoolSize;
  C_ClearAll();
}

void C_ClearAll() {
  if (!clipPool) return;
  memset(clipPool, 0, sizeof(ClipNode) * clipTouched);
  memset(occlusionPool, 0, sizeof(OcclusionRange) * occlusionTouched);
  clipTouched = occlusionTouched = 0;
  clipHead = nullptr;
  occlusionHead = nullptr;
  occlusionCursor = 0;
}

// Takes the first free node and leaves it unlinked; the caller puts it into the list. Running out
// is fatal.
ClipNode* C_NewRange(uint16_t start, uint16_t end) {
  for (int i = 0; i < MAX_CLIPNODES; i++) {
    ClipNode* n = &clipPool[i];
    if (n->used) continue;
    if (i >= clipTouched) clipTouched = i + 1;
    n->used = 1;
    n->prev = n->next = nullptr;
    n->start = start;
    n->end = end;
    return n;
  }
  Con_FatalError("C_NewRange: Out of clipnodes (max %d).\n", MAX_CLIPNODES);
}

// Clears the node's own links too, so a loop that unlinks must fetch next beforehand.
void C_UnlinkRange(ClipNode* node) {
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  if (clipHead == node) clipHead = node->next;
  node->used = 0;
  node->prev = node->next = nullptr;
}

// A span that wraps past angle 0 becomes two ordered ones: 0xF000..0x1000 is stored as
// 0xF000..0xFFFF and 0..0x1000.
int C_AddAngleRange(uint16_t start, uint16_t end) {
  if (end < start) {
    C_AddOrderedRange(start, 0xFFFF);
    C_AddOrderedRange(0, end);
  } else {
    C_AddOrderedRange(start, end);
  }
  return 1;
}

void C_AddOrderedRange(uint16_t start, uint16_t end) {
  C_CutOcclusions(start, end);
  if (!clipHead) {
    clipHead = C_NewRange(start, end);
    return;
  }
  // Without this return, adding 10..20 inside 0..30 would match neither merge case below and be
  // linked as an overlapping node.
  for (ClipNode* n = clipHead; n; n = n->next)
    if (Contains(n, start, end)) return;
  // Nodes inside the new span go first, so a node that still overlaps it sticks out at one end and
  // the merge needs to move just one of its ends.
  for (ClipNode* n = clipHead; n;) {
    ClipNode* next = n->next;
    if (n->start >= start && n->end <= end) C_UnlinkRange(n);
    n = next;
  }
  ClipNode* after = nullptr;
  for (ClipNode* n = clipHead; n; n = n->next) {
    if (n->start < end) after = n;
    if (n->start >= start && n->start <= end) {
      n->start = start;
      return;
    }
    if (n->end >= start && n->end <= end) {
      // The new span may bridge two nodes: with 10..20 and 30..40, adding 15..35 stretches the
      // first to 40 and drops the second.
      if (n->next && n->next->start <= end) {
        n->end = n->next->end;
        C_UnlinkRange(n->next);
      } else {
        n->end = end;
      }
      return;
    }
  }
  ClipNode* node = C_NewRange(start, end);
  if (after) {
    node->prev = after;
    node->next = after->next;
    if (after->next) after->next->prev = node;
    after->next = node;
  } else {
    node->next = clipHead;
    if (clipHead) clipHead->prev = node;
    clipHead = node;
  }
}

// The factor of 100 keeps two decimals of the coordinates through the cast to int.
uint16_t C_PointAngle(float x, float y) {
  return static_cast<uint16_t>(M_VectorAngle16(static_cast<int>(100 * y), static_cast<int>(100 * x)));
}

uint16_t C_MapPointAngle(float x, float y) { return C_PointAngle(x - rendView.viewX, y - rendView.viewY); }

// Angles grow counterclockwise, so the second end of a wall seen from its front is where the span
// starts. From the origin, (100, 50) to (100, -50) runs from about 0xED1C to 0x12E4 and wraps.
void C_AddSegRange(float x1, float y1, float x2, float y2) {
  C_AddAngleRange(C_MapPointAngle(x2, y2), C_MapPointAngle(x1, y1));
}

// Searches in a ring from the record after the last one handed out, so a run of additions does not
// rescan the used records at the front. The record at the cursor is tried last.
OcclusionRange* C_NewOcclusionRange(uint16_t start, uint16_t end, const float normal[3], int top) {
  int from = occlusionCursor;
  for (int k = 1; k <= occlusionPoolSize; k++) {
    int i = (from + k) % occlusionPoolSize;
    OcclusionRange* r = &occlusionPool[i];
    if (r->flags & ORF_USED) continue;
    if (i >= occlusionTouched) occlusionTouched = i + 1;
    occlusionCursor = i;
    r->next = r->prev = nullptr;
    r->flags = ORF_USED | (top ? ORF_TOP : 0);
    r->start = start;
    r->end = end;
    memcpy(r->normal, normal, sizeof(r->normal));
    return r;
  }
  Con_FatalError("C_NewOcclusionRange: Out of oranges (max %i).\n", occlusionPoolSize);
}

void C_UnlinkOcclusion(OcclusionRange* range) {
  if (range->prev) range->prev->next = range->next;
  if (range->next) range->next->prev = range->prev;
  if (occlusionHead == range) occlusionHead = range->next;
  range->prev = range->next = nullptr;
  range->flags &= ~ORF_USED;
}

namespace {
void LinkOcclusionAfter(OcclusionRange* r, OcclusionRange* after) {
  if (after) {
    r->prev = after;
    r->next = after->next;
    if (after->next) after->next->prev = r;
    after->next = r;
  } else {
    r->prev = nullptr;
    r->next = occlusionHead;
    if (occlusionHead) occlusionHead->prev = r;
    occlusionHead = r;
  }
}
}  // namespace

// Goes behind ranges with an equal start, which keeps the list sorted.
void C_InsertOcclusion(uint16_t start, uint16_t end, const float normal[3], int top) {
  if (end < start) return;
  OcclusionRange* after = nullptr;
  for (OcclusionRange* r = occlusionHead; r && r->start <= start; r = r->next) after = r;
  LinkOcclusionAfter(C_NewOcclusionRange(start, end, normal, top), after);
}

void C_AddOcclusion(uint16_t start, uint16_t end, const float normal[3], int top) {
  if (!C_IsSpanOpen(start, end)) return;
  if (end < start) {
    C_InsertOcclusion(start, 0xFFFF, normal, top);
    C_InsertOcclusion(0, end, normal, top);
  } else {
    C_InsertOcclusion(start, end, normal, top);
  }
}

// The normal points to the hidden side; top swaps the factors and so flips it. For an eye at the
// origin and a floor edge at height 32 from (100, 50) to (100, -50) it is (3200, 0, -10000): point
// (200, 0, 10) gives 540000, hidden, and (200, 0, 100) gives -360000, visible.
void C_AddOcclusionPlane(const PolyVertex& first, const PolyVertex& second, float height, int top) {
  float f[3] = {first.x - rendView.viewX, first.y - rendView.viewY, height - rendView.viewZ};
  float s[3] = {second.x - rendView.viewX, second.y - rendView.viewY, height - rendView.viewZ};
  float normal[3];
  if (top)
    M_CrossVec3(s, f, normal);
  else
    M_CrossVec3(f, s, normal);
  C_AddOcclusion(C_PointAngle(s[0], s[1]), C_PointAngle(f[0], f[1]), normal, top);
}

// Removes the angles start..end from the occlusion ranges. Cutting 120..130 out of 100..200 leaves
// 100..120 and 130..200, both with the old plane.
void C_CutOcclusions(uint16_t start, uint16_t end) {
  // The last range starting before end is where a split-off piece belongs, as the piece starts at
  // end. Splits happen to ranges that start before the cut, and these come ahead of those unlinked
  // here, so this pointer is still linked when it is used.
  OcclusionRange* after = nullptr;
  for (OcclusionRange* r = occlusionHead; r; r = r->next)
    if (r->start < end) after = r;
  for (OcclusionRange* r = occlusionHead; r;) {
    OcclusionRange* next = r->next;
    if (r->start >= end) break;
    if (r->end < start) {
      r = next;
      continue;
    }
    if (r->start >= start) {
      if (r->end <= end)
        C_UnlinkOcclusion(r);
      else
        r->start = end;
    } else if (r->end > start && r->end <= end) {
      r->end = start;
    } else if (r->end > end) {
      OcclusionRange* piece = C_NewOcclusionRange(end, r->end, r->normal, r->flags & ORF_TOP);
      LinkOcclusionAfter(piece, after);
      r->end = start;
    }
    r = next;
  }
  C_PruneOcclusions();
}

// Where two ranges have the same span and the same top flag, drops the one whose plane adds
// nothing. A range is compared with its first such match per call.
void C_PruneOcclusions() {
  for (OcclusionRange* a = occlusionHead; a;) {
    OcclusionRange* next = a->next;
    OcclusionRange* b = nullptr;
    for (OcclusionRange* c = a->next; c && c->start == a->start; c = c->next)
      if (c->end == a->end && (c->flags & ORF_TOP) == (a->flags & ORF_TOP)) {
        b = c;
        break;
      }
    // The height of the test point below is found by dividing by this component, so a vertical
    // plane is left alone.
    if (b && a->normal[2] != 0) {
      float cross[3];
      M_CrossVec3(a->normal, b->normal, cross);
      if (cross[0] == 0 && cross[1] == 0 && cross[2] == 0) {
        C_UnlinkOcclusion(a);
      } else {
        // Both planes pass through the eye, so they meet in a line along the cross product. If
        // neither direction of that line falls within the span, one plane hides more than the
        // other over all of it.
        uint16_t angle = static_cast<uint16_t>(M_VectorAngle16(static_cast<int>(cross[1]), static_cast<int>(cross[0])));
        uint16_t opposite = static_cast<uint16_t>(angle + 0x8000);
        bool within = (angle >= a->start && angle <= a->end) || (opposite >= a->start && opposite <= a->end);
        if (!within) {
          // The sum shifted by 4 is the middle angle, halved once and then reduced by three bits
          // to index the fine tables.
          int m = ((a->start + a->end) >> 4) & FINEMASK;
          float p[3] = {100.0f * finecosine[m] / 65536.0f, 100.0f * finesine[m] / 65536.0f, 0};
          // Puts the point on plane a. If b does not hide it, a hides more and b goes; otherwise a
          // goes.
          p[2] = -(p[0] * a->normal[0] + p[1] * a->normal[1]) / a->normal[2];
          if (M_DotVec3(p, b->normal) < 0) {
            // The saved next must step past b before b is unlinked and its links are cleared.
            if (b == next) next = b->next;
            C_UnlinkOcclusion(b);
          } else {
            C_UnlinkOcclusion(a);
          }
        }
      }
    }
    a = next;
  }
}

// Closed means inside a single node: with 10..20 and 21..30 stored, 15..25 still counts as open.
int C_IsOrderedSpanOpen(uint16_t start, uint16_t end) {
  for (ClipNode* n = clipHead; n; n = n->next)
    if (Contains(n, start, end)) return 0;
  return 1;
}

int C_IsSpanOpen(uint16_t start, uint16_t end) {
  if (start <= end) return C_IsOrderedSpanOpen(start, end);
  return C_IsOrderedSpanOpen(start, 0xFFFF) || C_IsOrderedSpanOpen(0, end);
}

int C_IsSegOpen(float x1, float y1, float x2, float y2) {
  return C_IsSpanOpen(C_MapPointAngle(x2, y2), C_MapPointAngle(x1, y1));
}

// The ends of a node count as open, unlike in the span tests.
int C_IsAngleOpen(uint16_t angle) {
  for (ClipNode* n = clipHead; n; n = n->next)
    if (n->start < angle && angle < n->end) return 0;
  return 1;
}

int C_IsPointOccluded(float x, float y, float z) {
  uint16_t angle = C_PointAngle(x, y);
  float p[3] = {x, y, z};
  for (OcclusionRange* r = occlusionHead; r; r = r->next)
    if (r->start <= angle && angle <= r->end && M_DotVec3(p, r->normal) > 0) return 1;
  return 0;
}

int C_IsPointOpen(float x, float y, float z) {
  return C_IsAngleOpen(C_MapPointAngle(x, y)) &&
         !C_IsPointOccluded(x - rendView.viewX, y - rendView.viewY, z - rendView.viewZ);
}

// Tests the edges between consecutive vertices, in either winding, and stops at the first open
// one.
int C_IsPolygonOpen(const PolyVertex* poly, int count) {
  // Each vertex's angle is taken when its edge is reached: a polygon found
  // open at its first edges spares the angles of the others.
  if (count < 2) return 0;
  uint16_t from = C_MapPointAngle(poly[0].x, poly[0].y);
  for (int i = 0; i + 1 < count; i++) {
    const uint16_t to = C_MapPointAngle(poly[i + 1].x, poly[i + 1].y);
    const uint16_t d = static_cast<uint16_t>(to - from);
    // The ends lie in exactly opposite directions, so neither way round is the shorter and the
    // edge counts as visible.
    if (d == 0x8000) return 1;
    // Takes the shorter way round: from 0xFF00 to 0x0100 the difference is 0x0200, so the span is
    // tested from..to across angle 0.
    const bool open = d < 0x8000 ? C_IsSpanOpen(from, to) : C_IsSpanOpen(to, from);
    if (open) return 1;
    from = to;
  }
  return 0;
}

// Nodes that merely adjoin, such as 0..0x7FFF and 0x8000..0xFFFF, are not merged and do not count
// as full.
int C_IsFull() { return clipHead && !clipHead->next && clipHead->start == 0 && clipHead->end == 0xFFFF; }
