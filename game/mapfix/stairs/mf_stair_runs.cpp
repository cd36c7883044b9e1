// Stair runs, class 34 lines, self-referencing polygons and late sector
// links.
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/prep/mf_prep.h"
#include "game/mapfix/search/mf_search.h"
#include "game/mapfix/stairs/mf_stairs.h"

namespace mapfix {

namespace {

// Fills in render sector links, and some floor and ceiling sources, for sectors whose lines
// already carry classes. The exported passes walk all sectors, filter them by sectorInfo bits,
// line count or line class, and hand the fitting ones to a helper. A renderSector of -1 means no
// link yet, and several helpers refuse a sector that is already partly linked. The helpers share
// the global vertex and line scratch arrays and mf.searchBox, so marks must be used up before
// another helper clears them.
bool HasEnd(int line, int v) { return V1(line) == v || V2(line) == v; }

// Borrows the link of a class 34 line that shares an end with this one. An end used by a single
// line is passed over, because that line can only be this one, which has no link yet.
int RenderSectorAtVertex(int line) {
  for (int q : {V1(line), V2(line)}) {
    if (mf.vertexLineCount[q] <= 1) continue;
    for (int k : LinesOf(Front(line)))
      if (L(k).lineClass == 34 && L(k).renderSector != -1 && HasEnd(k, q)) return L(k).renderSector;
  }
  return -1;
}

// Grows from C over the class 33 lines of C's front sector that join(l)
// accepts and that touch a vertex already reached, sweep after sweep;
// reached(l) is told of each line taken.
template <typename Accept, typename Reached>
void GrowClass33Lines(int c, Accept accept, Reached reached) {
  ClearVertexScratch();
  mf.vertexScratch[V1(c)] = mf.vertexScratch[V2(c)] = 1;
  // The list order need not follow the chain, so one sweep may not be enough: with C-a-b listed as
  // b, a, the first sweep takes a and the second takes b. accept must refuse lines already
  // reached, or the sweeps would never end.
  for (bool more = true; more;) {
    more = false;
    for (int l : LinesOf(Front(c))) {
      if (L(l).lineClass != 33 || !accept(l)) continue;
      if (mf.vertexScratch[V1(l)])
        mf.vertexScratch[V2(l)] = 1;
      else if (mf.vertexScratch[V2(l)])
        mf.vertexScratch[V1(l)] = 1;
      else
        continue;
      reached(l);
      more = true;
    }
  }
}

// Marks the class 33 lines of C's front sector joined to C through lines of C's row offset.
void MarkConnectedStairLines(int c) {
  const fixed_t a = FrontSide(c).rowOffset;
  // Without an equal negative offset on both sides nothing is marked, not even C, and LinkStairRun
  // then gives up on the sector.
  if (!(a < 0 && a == BackSide(c).rowOffset)) return;
  mf.lineScratch[c] = 1;
  GrowClass33Lines(
      c, [&](int l) { return !mf.lineScratch[l] && FrontSide(l).rowOffset == a && BackSide(l).rowOffset == a; },
      [](int l) { mf.lineScratch[l] = 1; });
}

// True when the sector has at least one class 33 line and none of them has a link.
bool UnlinkedClass33(int s) {
  bool any = false;
  for (int l : LinesOf(s)) {
    if (L(l).lineClass != 33) continue;
    if (L(l).renderSector != -1) return false;
    any = true;
  }
  return any;
}

// Links the class 33 lines that find a neighbour by themselves, then gives the last neighbour
// found to the rest, provided that one connected run covers all class 33 lines of the sector.
void LinkStairRun(int s) {
  if (!UnlinkedClass33(s)) return;
  int b = -1;
  for (int r : LinesOf(s)) {
    if (L(r).lineClass != 33) continue;
    int a = FindAdjacentSectorNear(r, 2, 0);
    if (a >= 0) {
      SetLineRenderSector(r, a);
      b = a;
    }
  }
  if (b < 0) return;
  ClearLineScratch();
  for (int r : LinesOf(s))
    if (L(r).lineClass == 33 && L(r).renderSector == -1) {
      MarkConnectedStairLines(r);
      // One seed is enough: a class 33 line that this run does not reach makes the next loop
      // return.
      break;
    }
  for (int r : LinesOf(s))
    if (L(r).lineClass == 33 && !mf.lineScratch[r]) return;
  for (int r : LinesOf(s))
    if (L(r).lineClass == 33 && L(r).renderSector == -1) SetLineRenderSector(r, b);
  MarkSectorChanged(s);
}

// visited belongs to the caller and outlives the vertex scratch, so a line linked by one spread is
// not taken again by a later one.
void SpreadStairRenderSector(int c, std::vector<uint8_t>& visited, int sector) {
  visited[c] = 1;
  SetLineRenderSector(c, sector);
  GrowClass33Lines(
      c, [&](int l) { return !visited[l]; },
      [&](int l) {
        visited[l] = 1;
        SetLineRenderSector(l, sector);
      });
}

void LinkSkyStairRun(int s) {
  if (!UnlinkedClass33(s)) return;
  std::vector<uint8_t> visited(static_cast<size_t>(mf.numLines), 0);
  for (bool more = true; more;) {
    more = false;
    for (int l : LinesOf(s)) {
      if (L(l).lineClass != 33 || visited[l]) continue;
      int p = FindConnectedLine(l, 0);
      // Only a front sector without a sky ceiling can serve as the link. Each success marks at
      // least line l as visited, which bounds the number of sweeps.
      if (p >= 0 && S(Front(p)).ceilingPic != mf.skyFlat) {
        SpreadStairRenderSector(l, visited, Front(p));
        more = true;
      }
    }
  }
  MarkSectorChanged(s);
}

// Accepts a sector made up of unlinked class 33 lines and class 0 lines whose first vertex is
// shared by exactly two lines; anything else leaves it untouched.
void LinkMoverStair(int s) {
  bool any = false;
  for (int l : LinesOf(s)) {
    int c = L(l).lineClass;
    if (c == 33 && L(l).renderSector == -1)
      any = true;
    else if (!(c == 0 && mf.vertexLineCount[V1(l)] == 2))
      return;
  }
  if (!any) return;
  int n = -1;
  for (int l : LinesOf(s))
    if (L(l).lineClass == 33 && (n = FindSectorOfSelfRefLine(l)) >= 0) break;
  if (n < 0) return;
  const Sector &a = S(n), &b = S(s);
  // When both sectors have the same flats, light level and light sectors, taking over the floor
  // source is enough. Otherwise the class 33 lines are linked to sector n.
  if (a.ceilingPic == b.ceilingPic && a.floorPic == b.floorPic && a.lightLevel == b.lightLevel &&
      a.ceilingLightSector == b.ceilingLightSector && a.floorLightSector == b.floorLightSector) {
    CopyFloorSource(s, n);
  } else {
    for (int l : LinesOf(s))
      if (L(l).lineClass == 33) L(l).renderSector = n;
  }
  MarkSectorChanged(s);
}

int CrossingSelfRefSector(int line) {
  for (int k = 0; k < mf.numLines; k++)
    if (SelfRef(k) && Front(k) != Front(line) && OtherLineCrosses(line, k, 0)) return Front(k);
  return -1;
}

// Tells how much wider plus taller b is than the search box, in whole units: 128 by 64 against 64
// by 32 gives 192 - 96 = 96. Shifting before subtracting in 64 bits keeps wide boxes from
// overflowing fixed_t.
int64_t BoxSlack(const Box& b) {
  const Box& s = mf.searchBox;
  return (int64_t(b.right >> 16) - (b.left >> 16)) + (int64_t(b.top >> 16) - (b.bottom >> 16)) -
         (int64_t(s.right >> 16) - (s.left >> 16)) - (int64_t(s.top >> 16) - (s.bottom >> 16));
}

int FindBoxHoldingGroup(int s, int start) {
  mf.lastTestedLine = -1;
  int best = -1;
  int64_t bestSlack = 0;
  const Box sb = mf.searchBox;
  for (int t = 0; t < mf.numSectors; t++) {
    if (t == s || ((mf.sectorInfo[t] & 0x100) && (mf.sectorInfo[s] & 0x100))) continue;
    const Box& tb = mf.sectorBox[t];
    if (!(tb.left <= sb.left && tb.right >= sb.right && tb.bottom <= sb.bottom && tb.top >= sb.top)) continue;
    if (!LineFacesSector(start, t)) continue;
    int64_t slack = BoxSlack(tb);
    // The tightest enclosing box wins, and on equal slack the later sector does.
    if (best < 0 || slack <= bestSlack) best = t, bestSlack = slack;
  }
  return best;
}

// Collects the lines joined to start, with their bounding box in mf.searchBox, and returns the
// sector around them or -1. The group stays marked 1 in lineScratch for the caller; lines marked 2
// were settled earlier and are not taken.
int GroupAroundLine(int s, int start) {
  mf.searchBox = EmptyBox();
  ClearVertexScratch();
  mf.vertexScratch[V1(start)] = mf.vertexScratch[V2(start)] = 1;
  mf.lineScratch[start] = 1;
  AddLineToBox(start, mf.searchBox);
  int n = 1;
  for (bool more = true; more;) {
    more = false;
    for (int l : LinesOf(s)) {
      if (mf.lineScratch[l] || (!mf.vertexScratch[V1(l)] && !mf.vertexScratch[V2(l)])) continue;
      mf.vertexScratch[V1(l)] = mf.vertexScratch[V2(l)] = 1;
      mf.lineScratch[l] = 1;
      AddLineToBox(l, mf.searchBox);
      n++;
      more = true;
      break;
    }
  }
  // Fewer than four lines are not treated as a polygon, though their marks remain.
  if (n < 4) return -1;
  const Box& b = mf.searchBox;
  for (int l : LinesOf(s)) {
    if (Skipped(l) || mf.lineScratch[l]) continue;
    Box lb = LineBox(l);
    // Loose lines strictly inside the box join the group although they touch none of its lines.
    if (lb.left > b.left && lb.right < b.right && lb.bottom > b.bottom && lb.top < b.top) mf.lineScratch[l] = 1;
  }
  return FindBoxHoldingGroup(s, start);
}

void LinkSelfRefPolygon(int s) {
  int a = FindEnclosingSectorIndex(s, true);
  if (a >= 0) {
    for (int l : LinesOf(s)) {
      if (Skipped(l)) continue;
      SetLineRenderSector(l, a);
      SetLineClass(l, 59);
    }
    MarkSectorChanged(s);
    return;
  }
  // With no enclosing sector, the work goes on only if all lines that are not skipped are class 4
  // and unlinked.
  for (int l : LinesOf(s))
    if (!Skipped(l) && (L(l).lineClass != 4 || L(l).renderSector != -1)) return;
  ClearLineScratch();
  for (int l : LinesOf(s))
    if (!Skipped(l) && FindCrossingLine(l, 3) >= 0) {
      SetLineClass(l, 57);
      // A mark of 2 keeps crossing lines out of the groups built below.
      mf.lineScratch[l] = 2;
    }
  // Each round settles one group by turning its marks from 1 to 2. The guard limits the rounds to
  // one more than the sector has lines.
  for (int guard = 0; guard <= NumLinesOf(s); guard++) {
    int r = LineNearestBoxEdge(s);
    int c = r >= 0 ? GroupAroundLine(s, r) : -1;
    for (int l : LinesOf(s)) {
      if (mf.lineScratch[l] != 1) continue;
      if (L(l).lineClass != 57) {
        SetLineRenderSector(l, c);
        SetLineClass(l, 59);
      }
      mf.lineScratch[l] = 2;
    }
    // A group without a surrounding sector ends the search, after its own lines have been given -1
    // and class 59.
    if (c < 0) break;
  }
  MarkSectorChanged(s);
}

}  // namespace

void LinkClass34Lines() {
  for (int s = 0; s < mf.numSectors; s++) {
    bool any = false;
    // A link of -2 shuts a line out of both the search and the spreading below.
    for (int l : LinesOf(s))
      if (L(l).lineClass == 34 && L(l).renderSector != -2) {
        SetLineRenderSector(l, FindSectorOfSelfRefLine(l));
        any = true;
      }
    if (!any) continue;
    int u = 0;
    for (bool again = true; again;) {
      again = false;
      for (int l : LinesOf(s)) {
        if (L(l).lineClass != 34 || L(l).renderSector != -1) continue;
        SetLineRenderSector(l, RenderSectorAtVertex(l));
        // u counts failures over all sweeps and limits the retries. A single line that never finds
        // a link is tried ten times: failures 1 to 9 ask for another sweep, the tenth does not.
        if (L(l).renderSector == -1 && ++u < 10) again = true;
      }
    }
  }
}

void LinkStairRuns() {
  // Any one of the bits 0x100, 0x80 and 0x10 excludes a sector here; those with 0x10 are the ones
  // LinkMoverStairs looks at.
  for (int s = 0; s < mf.numSectors; s++)
    if (!(mf.sectorInfo[s] & 0x190)) LinkStairRun(s);
}

void LinkSkyStairRuns() {
  for (int s = 0; s < mf.numSectors; s++)
    if (!mf.sectorChanged[s] && S(s).ceilingPic == mf.skyFlat && !(mf.sectorInfo[s] & 0x100)) LinkSkyStairRun(s);
}

void LinkMoverStairs() {
  for (int s = 0; s < mf.numSectors; s++)
    if (mf.sectorInfo[s] & 0x10) LinkMoverStair(s);
}

// Handles sectors of three self-referencing lines, one of class 3 and two of class 1. The class 3
// line is the probe, and the sector it crosses is linked to all three.
void LinkTriangleSectors() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (NumLinesOf(s) != 3 || (mf.sectorInfo[s] & 0x80)) continue;
    int q = -1, ones = 0, threes = 0;
    bool ok = true;
    for (int l : LinesOf(s)) {
      if (!SelfRef(l)) ok = false;
      if (L(l).lineClass == 3)
        threes++, q = l;
      else if (L(l).lineClass == 1)
        ones++;
    }
    if (!ok || threes != 1 || ones != 2) continue;
    int c = CrossingSelfRefSector(q);
    if (c >= 0)
      for (int l : LinesOf(s)) SetLineRenderSector(l, c);
  }
}

void LinkSelfRefPolygons() {
  for (int s = 0; s < mf.numSectors; s++)
    if ((mf.sectorInfo[s] & 0x300) == 0x300) LinkSelfRefPolygon(s);
}

void CopyClass26Ceilings() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (NumLinesOf(s) == 1 && L(LineOf(s, 0)).lineClass == 6) {
      int l = LineOf(s, 0);
      SetLineRenderSector(l, FindAdjacentSectorNear(l, 9, 0));
      MarkSectorChanged(s);
      continue;
    }
    int q = -1;
    for (int l : LinesOf(s)) {
      int mp = L(l).missingParts;
      // Accepts 0x20, 0x80 or both with no other bit: 0xA0 passes, while 0x30 fails because 0x10
      // is left over.
      if (L(l).lineClass == 26 && TwoSided(l) && !Skipped(l) && (mp & 0xA0) && !(mp & ~0xA0)) {
        q = l;
        break;
      }
    }
    if (q < 0 || S(Front(q)).ceilingPic != S(Back(q)).ceilingPic) continue;
    ClearVertexScratch();
    // All lines must be marked before any end is tested, since a loop is closed by lines that come
    // later in the list.
    for (int l : LinesOf(s)) MarkOriented(l, s);
    bool closed = true;
    for (int l : LinesOf(s))
      if (!Skipped(l) && !EndsClosed(l)) closed = false;
    if (!closed) continue;
    // Bit 0x20 selects the back sector, also when 0x80 is set with it; 0x80 alone selects the
    // front.
    int c = (L(q).missingParts & 0x20) ? Back(q) : Front(q);
    S(s).ceilingSource = CeilH(c);
    if (S(s).ceilingLightSector == -1) S(s).ceilingLightSector = c;
    MarkSectorChanged(s);
  }
}

}  // namespace mapfix
