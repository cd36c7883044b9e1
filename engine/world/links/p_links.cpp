#include "engine/world/links/p_links.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/level/r_prepare.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/map/p_nodetree.h"
#include "kv/fixed.h"
#include "kv/zone_tags.h"

namespace {
// The root node of a ring: its object pointer is -1.
void* const ROOT_MARK = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

// The members of a ring or list, copied before the callbacks run so that a
// callback may change the links being walked. The first 2048 stay on the
// stack; more spill to the heap, so no member is ever left out.
template <typename T>
class IterBuffer {
 public:
  void push(T* p) {
    if (count_ < INLINE) {
      inline_[count_] = p;
    } else {
      if (count_ == INLINE) more_.assign(inline_, inline_ + INLINE);
      more_.push_back(p);
    }
    ++count_;
  }
  int size() const { return count_; }
  T* operator[](int i) const { return count_ <= INLINE ? inline_[i] : more_[static_cast<size_t>(i)]; }

 private:
  static constexpr int INLINE = 2048;
  T* inline_[INLINE];
  std::vector<T*> more_;
  int count_ = 0;
};

// A map object discarded by an earlier callback of the same iteration is
// not offered any more (its thinker waits to be freed).
bool Removed(MobjBase* mo) { return mo->thinker.function == ThinkerRemoved(); }

int RunMobjs(const IterBuffer<MobjBase>& buf, MobjIterFunc fn, void* data) {
  for (int i = 0; i < buf.size(); ++i) {
    MobjBase* mo = buf[i];
    if (Removed(mo)) continue;
    if (!fn(mo, data)) return 0;
  }
  return 1;
}

template <typename T, typename F>
int Run(const IterBuffer<T>& buf, F fn, void* data) {
  for (int i = 0; i < buf.size(); ++i)
    if (!fn(buf[i], data)) return 0;
  return 1;
}

// Ring neighbours: the ring head is a BlockRing, the members map objects.
void SetRingNext(MobjBase* p, MobjBase* v) { p->bnext = v; }
void SetRingPrev(MobjBase* p, MobjBase* v) { p->bprev = v; }

void UnlinkSector(MobjBase* mo) {
  if (!mo->sprev) return;
  *mo->sprev = mo->snext;
  if (mo->snext) mo->snext->sprev = mo->sprev;
  mo->snext = nullptr;
  mo->sprev = nullptr;
}

void UnlinkRing(MobjBase* mo) {
  if (!mo->bnext) return;
  SetRingPrev(mo->bnext, mo->bprev);
  SetRingNext(mo->bprev, mo->bnext);
  mo->bnext = mo->bprev = nullptr;
}

// Whether the box crosses the line: its extent overlaps the line's and it
// lies on neither side wholly.
bool BoxCrossesLine(const fixed_t* box, const Line* line) {
  fixed_t minX = line->v1->x < line->v2->x ? line->v1->x : line->v2->x;
  fixed_t maxX = line->v1->x < line->v2->x ? line->v2->x : line->v1->x;
  fixed_t minY = line->v1->y < line->v2->y ? line->v1->y : line->v2->y;
  fixed_t maxY = line->v1->y < line->v2->y ? line->v2->y : line->v1->y;
  if (minX >= box[BOXRIGHT] || box[BOXLEFT] >= maxX || minY >= box[BOXTOP] || box[BOXBOTTOM] >= maxY) return false;
  return P_LineBoxSide(box, line) == -1;
}

// A node for the line in the object's ring and one for the object in the
// line's ring, the first holding the second's index.
void LinkLine(MobjBase* mo, Line* line, int index) {
  nodeindex_t lineNode = NP_New(&mobjLinkPile, line);
  NP_Attach(&mobjLinkPile, lineNode, mo->lineRoot);
  nodeindex_t mobjNode = NP_New(&lineLinkPile, mo);
  mobjLinkPile.nodes[lineNode].data = mobjNode;
  NP_Attach(&lineLinkPile, mobjNode, lineLinkRoots[index]);
}

// The walk of P_ForEachLineInBlock over one cell, each line it offers
// linked when it is two-sided and the box crosses it. The three tests
// answer alike in any order: the one-sided line is passed over before its
// vertices are read.
//
// The lines of a cell, and their vertices, lie anywhere in memory: the
// cell's list is taken in runs, each run's lines asked for at once, then
// marked in list order (the marks are the walk's, as P_ForEachLineInBlock
// leaves them) with the vertices of the two-sided ones asked for, then the
// two-sided ones tested and linked in the same order. Marking never reads
// what linking writes, nor the other way round, so the links and the marks
// are those of the walk that does both for one line before the next.
void LinkToLinesOfCell(MobjBase* mo, const fixed_t* box, int column, int row) {
  int cell = P_BlockCell(column, row);
  if (cell < 0 || !bw_map.blockmap) return;
  const int32_t* list = bw_map.blockmapLump + bw_map.blockmap[cell];
  const int32_t vc = validCount;
  const int numLines = bw_map.numLines;
  constexpr int RUN = 32;
  Line* lines[RUN];
  int indexes[RUN];
  while (*list != -1) {
    int count = 0;
    for (; count < RUN && list[count] != -1; count++) {
      const int index = list[count];
      if (index < 0 || index >= numLines) continue;
      // What the walk reads of a line may straddle two cache lines.
      const char* line = reinterpret_cast<const char*>(P_LineAt(index));
      __builtin_prefetch(line, 1);
      __builtin_prefetch(line + offsetof(Line, validCount), 1);
    }
    int twoSided = 0;
    for (int k = 0; k < count; k++) {
      const int index = list[k];
      if (index < 0 || index >= numLines) continue;
      Line* line = P_LineAt(index);
      if (line->validCount == vc) continue;
      line->validCount = vc;
      if (!line->backSector || !lineLinkRoots) continue;
      __builtin_prefetch(line->v1);
      __builtin_prefetch(line->v2);
      lines[twoSided] = line;
      indexes[twoSided++] = index;
    }
    for (int k = 0; k < twoSided; k++)
      if (BoxCrossesLine(box, lines[k])) LinkLine(mo, lines[k], indexes[k]);
    list += count;
  }
}
}  // namespace

void P_InitLinkStructures() { R_PrepareLevel(nullptr, RPL_LINKS_ONLY); }

void P_UnlinkFromLines(MobjBase* mo) {
  if (!mo->lineRoot || !mobjLinkPile.nodes) return;
  LinkNode* nodes = mobjLinkPile.nodes;
  nodeindex_t root = mo->lineRoot;
  for (nodeindex_t n = nodes[root].next; n != root;) {
    nodes = mobjLinkPile.nodes;
    nodeindex_t next = nodes[n].next;
    nodeindex_t partner = static_cast<nodeindex_t>(nodes[n].data);
    NP_Detach(&lineLinkPile, partner);
    lineLinkPile.nodes[partner].ptr = nullptr;
    nodes[n].ptr = nullptr;
    n = next;
  }
  nodes = mobjLinkPile.nodes;
  nodes[root].ptr = nullptr;
  nodes[root].next = nodes[root].prev = root;
  mo->lineRoot = 0;
}

void P_LinkToLines(MobjBase* mo) {
  if (!mobjLinkPile.nodes) return;
  mo->lineRoot = NP_New(&mobjLinkPile, ROOT_MARK);
  // The box stops at the edge of the fixed range, and only its cells inside
  // the blockmap are visited (an object as wide as the map's space would
  // otherwise walk millions of empty cells).
  const int64_t x = mo->x, y = mo->y, r = mo->radius;
  const fixed_t box[4] = {FixedClamp(y + r), FixedClamp(y - r), FixedClamp(x - r), FixedClamp(x + r)};
  P_NewValidCount();
  const int x0 = std::max(P_BlockColumn(box[BOXLEFT]), 0);
  const int x1 = std::min(P_BlockColumn(box[BOXRIGHT]), bw_map.blockmapWidth - 1);
  const int y0 = std::max(P_BlockRow(box[BOXBOTTOM]), 0);
  const int y1 = std::min(P_BlockRow(box[BOXTOP]), bw_map.blockmapHeight - 1);
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) LinkToLinesOfCell(mo, box, x, y);
}

extern "C" void P_AttachMobj(MobjBase* mo, int flags) {
  mo->subsector = P_SubsectorUnder(mo->x, mo->y);
  if ((flags & DDLINK_SECTOR) && mo->subsector && mo->subsector->sector) {
    UnlinkSector(mo);
    Sector* sec = mo->subsector->sector;
    mo->snext = sec->thingList;
    if (sec->thingList) sec->thingList->sprev = &mo->snext;
    mo->sprev = &sec->thingList;
    sec->thingList = mo;
  }
  if (flags & DDLINK_BLOCKMAP) {
    UnlinkRing(mo);
    if (BlockRing* ring = P_BlockRingAtPoint(mo->x, mo->y)) {
      MobjBase* head = RingAsMobj(ring);
      mo->bprev = head;
      mo->bnext = ring->next;
      ring->next = mo;
      SetRingPrev(mo->bnext, mo);
    }
  }
  if (!(flags & DDLINK_NOLINE)) {
    P_UnlinkFromLines(mo);
    P_LinkToLines(mo);
  }
}

extern "C" void P_DetachMobj(MobjBase* mo) {
  UnlinkSector(mo);
  UnlinkRing(mo);
  P_UnlinkFromLines(mo);
}

extern "C" int P_ForEachLineInBlock(int x, int y, LineIterFunc fn, void* data) {
  int cell = P_BlockCell(x, y);
  if (cell < 0 || !bw_map.blockmap) return 1;
  const int32_t* list = bw_map.blockmapLump + bw_map.blockmap[cell];
  const int32_t vc = validCount;
  for (; *list != -1; ++list) {
    if (*list < 0 || *list >= bw_map.numLines) continue;
    Line* line = P_LineAt(*list);
    if (line->validCount == vc) continue;
    line->validCount = vc;
    if (!fn(line, data)) return 0;
  }
  return 1;
}

extern "C" int P_ForEachMobjInBlock(int x, int y, MobjIterFunc fn, void* data) {
  BlockRing* ring = P_BlockRingAt(x, y);
  if (!ring) return 1;
  IterBuffer<MobjBase> buf;
  MobjBase* head = RingAsMobj(ring);
  for (MobjBase* mo = ring->next; mo != head; mo = mo->bnext) buf.push(mo);
  return RunMobjs(buf, fn, data);
}

extern "C" int P_ForEachPolyobjInBlock(int x, int y, PolyobjIterFunc fn, void* data) {
  int cell = P_BlockCell(x, y);
  if (cell < 0 || !bw_map.polyBlockmap) return 1;
  for (PolyLink* link = bw_map.polyBlockmap[cell]; link;) {
    PolyLink* next = link->next;
    Polyobj* po = link->polyobj;
    if (po && po->validCount != validCount) {
      po->validCount = validCount;
      if (!fn(po, data)) return 0;
    }
    link = next;
  }
  return 1;
}

extern "C" int P_ForEachLineOfMobj(MobjBase* mo, LineIterFunc fn, void* data) {
  if (!mo->lineRoot || !mobjLinkPile.nodes) return 1;
  IterBuffer<Line> buf;
  const LinkNode* nodes = mobjLinkPile.nodes;
  for (nodeindex_t n = nodes[mo->lineRoot].next; n != mo->lineRoot; n = nodes[n].next)
    buf.push(static_cast<Line*>(nodes[n].ptr));
  return Run(buf, fn, data);
}

extern "C" int P_ForEachMobjOfLine(Line* line, MobjIterFunc fn, void* data) {
  int index = P_LineIndex(line);
  if (index < 0 || index >= bw_map.numLines || !lineLinkRoots) return 1;
  IterBuffer<MobjBase> buf;
  const LinkNode* nodes = lineLinkPile.nodes;
  nodeindex_t root = lineLinkRoots[index];
  for (nodeindex_t n = nodes[root].next; n != root; n = nodes[n].next) buf.push(static_cast<MobjBase*>(nodes[n].ptr));
  return RunMobjs(buf, fn, data);
}

extern "C" int P_ForEachSectorOfMobj(MobjBase* mo, SectorIterFunc fn, void* data) {
  IterBuffer<Sector> buf;
  const int32_t vc = validCount;
  if (mo->subsector && mo->subsector->sector) {
    Sector* own = mo->subsector->sector;
    own->validCount = vc;
    buf.push(own);
  }
  if (mo->lineRoot && mobjLinkPile.nodes) {
    const LinkNode* nodes = mobjLinkPile.nodes;
    for (nodeindex_t n = nodes[mo->lineRoot].next; n != mo->lineRoot; n = nodes[n].next) {
      const Line* line = static_cast<const Line*>(nodes[n].ptr);
      for (Sector* s : {line->frontSector, line->backSector}) {
        if (!s || s->validCount == vc) continue;
        s->validCount = vc;
        buf.push(s);
      }
    }
  }
  return Run(buf, fn, data);
}

extern "C" int P_ForEachMobjOfSector(Sector* sec, MobjIterFunc fn, void* data) {
  IterBuffer<MobjBase> buf;
  const int32_t vc = validCount;
  for (MobjBase* mo = sec->thingList; mo; mo = mo->snext) {
    if (mo->validCount == vc) continue;
    mo->validCount = vc;
    buf.push(mo);
  }
  if (lineLinkRoots) {
    const LinkNode* nodes = lineLinkPile.nodes;
    for (int i = 0; i < sec->lineCount; ++i) {
      int index = P_LineIndex(sec->lines[i]);
      if (index < 0 || index >= bw_map.numLines) continue;
      nodeindex_t root = lineLinkRoots[index];
      for (nodeindex_t n = nodes[root].next; n != root; n = nodes[n].next) {
        auto* mo = static_cast<MobjBase*>(nodes[n].ptr);
        if (mo->validCount == vc) continue;
        mo->validCount = vc;
        buf.push(mo);
      }
    }
  }
  return RunMobjs(buf, fn, data);
}
