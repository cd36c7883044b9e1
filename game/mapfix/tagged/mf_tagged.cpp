// AnalyzeTaggedSectors: sectors of floor movers and other line specials.
#include <climits>
#include <cstdlib>
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/prep/mf_prep.h"
#include "game/mapfix/search/mf_search.h"
#include "game/mapfix/tagged/mf_tagged.h"

namespace mapfix {

namespace {

// Gives sectors that are targets of line specials their floor sources, line classes and links.
// AnalyzeTaggedSectors first settles sectors recognised by shape alone, then marks the targets of
// all specials in mf.sectorScratch, and at last lets the mover lines act on them. In that array 0
// means untouched, 1 a target claimed once, and 2 a sector the specials below 60 must leave alone.
// Sectors marked as changed are passed over by the later steps, so the order of the passes decides
// which rule wins.
bool PlainEnds(int l) { return mf.vertexLineCount[V1(l)] == 2 && mf.vertexLineCount[V2(l)] == 2; }
bool Holds(const Box& o, const Box& b) {
  return o.left <= b.left && o.right >= b.right && o.bottom <= b.bottom && o.top >= b.top;
}
// Class 59 (middle textures on both sides), 63 (none) or 62.
int ClassBySides(int l) {
  int f = FrontSide(l).texturesGiven, b = BackSide(l).texturesGiven;
  return f == 2 && b == 2 ? 59 : (f == 0 && b == 0 ? 63 : 62);
}
bool MissingLowerOnly(int l) { return L(l).missingParts == 0x10 || L(l).missingParts == 0x40; }

// Calls fn once per line, so a neighbour that shares several lines comes up several times. That
// does no harm to the minimum and maximum searches built on it.
template <typename Fn>
void ForNeighbours(int s, Fn fn) {
  for (int l : LinesOf(s))
    if (TwoSided(l) && Front(l) != Back(l)) fn(OtherSector(l, s));
}

// Takes a sector only if all its lines are two-sided with missingParts 0x40, have a front sector
// one unit high and join exactly one other line at each end. Any misfit returns before a class or
// link is set.
void LinkStepUpSector(int s) {
  if ((mf.sectorInfo[s] & 0x80) || (S(s).flags & 0x800)) return;
  ClearVertexScratch();
  for (int l : LinesOf(s)) {
    if (L(l).missingParts != 0x40 || SectorHeight(Front(l)) != UNIT || !PlainEnds(l) || !TwoSided(l)) return;
    // Bit 1 is for a line's start and bit 2 for its end, so a vertex with 3 is left by one line
    // and entered by another.
    mf.vertexScratch[V1(l)] |= 1;
    mf.vertexScratch[V2(l)] |= 2;
  }
  for (int l : LinesOf(s))
    if (!EndsClosed(l)) return;
  for (int l : LinesOf(s)) {
    SetLineClass(l, 63);
    SetLineRenderSector(l, Back(l));
  }
  MarkSectorChanged(s);
  // The later marking never lowers a 2, so movers with specials below 60 skip this sector.
  mf.sectorScratch[s] = 2;
}

// Follows one ring from the first line with a clear mark and returns its number of lines, or 0 if
// it does not qualify. Marks are 1 during the walk and 2 once accepted, so a second call starts on
// the next ring. height is INT_MAX until the first neighbour sets it.
int WalkLineRing(int s, fixed_t& height, Box& box) {
  int start = -1;
  for (int l : LinesOf(s))
    if (!mf.lineScratch[l]) {
      start = l;
      break;
    }
  if (start < 0) return 0;
  ClearVertexScratch();
  auto add = [&](int l) {
    mf.lineScratch[l] = 1;
    mf.vertexScratch[V1(l)] |= 1;
    mf.vertexScratch[V2(l)] |= 2;
    AddLineToBox(l, box);
  };
  add(start);
  int last = start, n = 1;
  for (bool more = true; more;) {
    more = false;
    for (int l : LinesOf(s)) {
      if (mf.lineScratch[l]) continue;
      // Only the line taken last is compared, so the walk runs along the ring in one direction.
      if (V1(l) != V1(last) && V1(l) != V2(last) && V2(l) != V1(last) && V2(l) != V2(last)) continue;
      add(l);
      last = l, n++;
      more = true;
      break;
    }
  }
  if (n < 3) return 0;
  for (int l : LinesOf(s))
    if (mf.lineScratch[l] == 1 && !EndsClosed(l)) return 0;
  for (int l : LinesOf(s)) {
    if (mf.lineScratch[l] != 1) continue;
    fixed_t h = FloorH(OtherSector(l, s));
    // height is kept between calls, so the second ring must border the same floor height as the
    // first.
    if (height != INT_MAX && h != height) return 0;
    height = h;
    mf.lineScratch[l] = 2;
  }
  return n;
}

void MarkTwoRingSector(int s) {
  ClearLineScratch();
  fixed_t height = INT_MAX;
  Box a = EmptyBox(), b = EmptyBox();
  for (int l : LinesOf(s)) {
    if (Skipped(l)) {
      // Skipped lines count as settled and neither start nor join a ring.
      mf.lineScratch[l] = 2;
      continue;
    }
    if (!TwoSided(l) || Front(l) == Back(l) || !PlainEnds(l) || FrontSide(l).texturesGiven ||
        BackSide(l).texturesGiven)
      return;
  }
  // The order matters: the first call uses up one ring and leaves the other for the second call.
  if (WalkLineRing(s, height, a) < 3 || WalkLineRing(s, height, b) < 3) return;
  for (int l : LinesOf(s))
    if (!mf.lineScratch[l]) return;
  // One ring around the other means a band with a hole, whose floor can take the common height of
  // its neighbours. Two rings side by side only get the sector marked.
  if (Holds(a, b) || Holds(b, a)) {
    SetFloorSource(s, height);
    mf.sectorScratch[s] = 2;
  } else {
    MarkSectorChanged(s);
  }
}

// Every line that is not skipped must be two-sided with missingParts of exactly 0x10 or 0x40; both
// bits together do not pass.
bool SectorLinesAllMissing(int s) {
  for (int l : LinesOf(s))
    if (!Skipped(l) && !(TwoSided(l) && MissingLowerOnly(l))) return false;
  return true;
}

void ClassMissingLinesFlat(int s) {
  for (int l : LinesOf(s))
    if (!Skipped(l) && MissingLowerOnly(l)) SetLineClass(l, 63);
}

int FindLiftShaftSector(int s) {
  for (int l : LinesOf(s)) {
    if (Skipped(l)) continue;
    if (!TwoSided(l)) return -1;
    const Side& fs = FrontSide(l);
    const Side& bs = BackSide(l);
    if (!SelfRef(l) || fs.texturesGiven != 2 || bs.texturesGiven != 2 || fs.midTexture != bs.midTexture) continue;
    int h = TextureHeight(fs.midTexture);
    // A line with the same middle texture on both sides, 16 or 8 units high, triggers the search.
    // Its result then decides, and no second such line is tried.
    if (h != 16 * UNIT && h != 8 * UNIT) continue;
    for (int k : LinesOf(s)) {
      if (Skipped(k) || !SelfRef(k)) continue;
      int found = FindSectorInSubsector(k);
      if (found >= 0) return found;
    }
    return -1;
  }
  return -1;
}

void LinkTwoSidedLines(int t, int sector) {
  for (int l : LinesOf(t)) {
    if (!TwoSided(l) || Skipped(l)) continue;
    SetLineClass(l, ClassBySides(l));
    SetLineRenderSector(l, sector);
  }
}

void AnalyzeMoverTarget(int special, int line) {
  for (int t = NextTaggedSector(line, -1); t >= 0; t = NextTaggedSector(line, t)) {
    // Specials below 60 need a target marked 1, while 60, 101 and 130 ignore the mark and just
    // avoid changed sectors.
    if (mf.sectorChanged[t] || (special < 60 && mf.sectorScratch[t] != 1)) continue;
    switch (special) {
      case 5: {
        if (S(t).flags & 0x800) break;
        int o = FindEnclosingSector(t);
        if (o < 0) break;
        LinkTwoSidedLines(t, o);
        MarkSectorChanged(t);
        break;
      }
      case 19: {
        // Without neighbours the height is -32000 units, so the comparison with the own floor
        // normally fails and nothing is set.
        fixed_t h = HighestNeighbourFloor(t);
        if (SectorLinesAllMissing(t) && h > FloorH(t)) {
          SetFloorSource(t, h);
          ClassMissingLinesFlat(t);
        }
        break;
      }
      case 23: {
        // The search starts from the own floor, so the result is below it only if some neighbour
        // really is lower.
        fixed_t h = LowestNeighbourFloor(t);
        if (SectorLinesAllMissing(t) && h < FloorH(t)) {
          SetFloorSource(t, h);
          ClassMissingLinesFlat(t);
        }
        break;
      }
      case 37: {
        // Bit 1 means an animated floor beyond a normal line, bit 2 one beyond a skipped line, and
        // bit 4 an animated floor in t itself. l2 holds the sector for bit 2, not a line.
        int bits = 0, l2 = -1;
        for (int l : LinesOf(t)) {
          if (!TwoSided(l)) continue;
          int o = Front(l) != t ? Front(l) : Back(l);
          if (!IsAnimatedFloor(o)) continue;
          if (!Skipped(l) && !(bits & 1)) bits |= 1;
          if (Skipped(l) && !(bits & 2)) bits |= 2, l2 = o;
        }
        if (IsAnimatedFloor(t)) bits |= 4;
        // Either bit 2 alone with floors at most 4 units apart, or all three bits together (1 + 2
        // + 4 = 7). l2 is read only when bit 2 has set it.
        if ((bits == 2 && std::llabs(int64_t(FloorH(t)) - FloorH(l2)) <= 4 * UNIT) || bits == 7) CopyFloorSource(t, t);
        break;
      }
      case 38: {
        if (S(t).flags & 0x800) break;
        SetFloorSource(t, LowestNeighbourFloor(t));
        for (int l : LinesOf(t))
          if (!Skipped(l)) SetLineClass(l, 63);
        int o = FindEnclosingSector(t);
        if (o < 0 || S(o).ceilingPic == mf.skyFlat || S(t).ceilingPic == mf.skyFlat || NumLinesOf(o) != 4) break;
        int first = LineOf(o, 0);
        // The ceiling is taken from the sector on the far side of the first line of the four-sided
        // sector around t.
        if (L(first).missingParts == 0x20 || L(first).missingParts == 0x80) {
          int other = OtherSector(first, o);
          if (other >= 0) S(t).ceilingSource = CeilH(other);
        }
        break;
      }
      case 60: {
        // Marked before the search, so the sector counts as changed even if no shaft sector is
        // found.
        MarkSectorChanged(t);
        int a = FindLiftShaftSector(t);
        if (a >= 0) LinkTwoSidedLines(t, a);
        break;
      }
      case 101: {
        int q = -1;
        for (int l : LinesOf(t)) {
          if (Skipped(l)) continue;
          // A one-sided line ends the search, so only lines listed before it can become q.
          if (!TwoSided(l)) break;
          const Side& fs = FrontSide(l);
          const Side& bs = BackSide(l);
          if ((!(S(t).flags & 0x800) && L(l).missingParts == 16) ||
              (L(l).special == 0 && L(l).lineClass == 0 && SelfRef(l) && fs.texturesGiven == 2 &&
               bs.texturesGiven == 2 && IsAnimatedTexture(fs.midTexture) && IsAnimatedTexture(bs.midTexture))) {
            q = l;
            break;
          }
        }
        if (q < 0) break;
        fixed_t a = LowestNeighbourCeiling(t), height;
        if (L(q).missingParts == 16) {
          int qf = Front(q), qb = Back(q);
          // Behind a back sector at most 8 units high, the front sector's floor replaces the
          // lowest neighbour ceiling as the new height.
          if (SectorHeight(qb) <= 8 * UNIT) a = FloorH(qf);
          if (S(t).floorLightSector == -1 && S(t).ceilingLightSector == -1 && S(t).floorPic == S(qb).floorPic &&
              S(t).ceilingPic == S(qb).ceilingPic)
            S(t).floorLightSector = S(t).ceilingLightSector = qf;
          height = a;
        } else {
          height = FloorH(t);
          // For the animated self-referencing line, the sector is changed only if some neighbour's
          // ceiling lies below its floor.
          if (a >= FloorH(t)) break;
        }
        mf.lightSource[t] = t;
        SetFloorSource(t, height);
        for (int l : LinesOf(t))
          if (!Skipped(l) && MissingLowerOnly(l)) SetLineClass(l, 63);
        break;
      }
      case 130: {
        if (mf.sectorInfo[t] & 0x80) break;
        if (IsAnimatedFloor(t)) {
          // If no neighbour is higher, this returns the sector's own floor height.
          SetFloorSource(t, NextHigherNeighbourFloor(t, FloorH(t)));
          for (int l : LinesOf(t)) SetLineClass(l, (S(t).flags & 0x1000) ? 62 : 63);
          break;
        }
        if ((S(t).flags & 0x800) || NumLinesOf(t) != 4) break;
        bool all28 = true;
        for (int l : LinesOf(t))
          if (L(l).lineClass != 28) all28 = false;
        if (!all28) break;
        // The sector beyond the first line becomes the link for all four lines.
        int r = OtherSector(LineOf(t, 0), t);
        for (int l : LinesOf(t)) {
          SetLineClass(l, 63);
          SetLineRenderSector(l, r);
        }
        MarkSectorChanged(t);
        break;
      }
    }
  }
}

// The stair builder's walk from the first tagged sector: the steps after it get flag 0x200.
void MarkStairSteps(int line) {
  int e = -1;
  for (int t = NextTaggedSector(line, -1); t >= 0; t = NextTaggedSector(line, t))
    if (!mf.sectorChanged[t]) {
      e = t;
      break;
    }
  if (e < 0) return;
  const int flat = S(e).floorPic;
  // Without this, two sectors with the same flat that lead to each other would keep the walk going
  // forever.
  std::vector<uint8_t> visited(static_cast<size_t>(mf.numSectors), 0);
  visited[e] = 1;
  for (int current = e;;) {
    int next = -1;
    for (int l : LinesOf(current)) {
      // The walk leaves a sector only through lines that have it in front, so the direction of the
      // lines sets the direction of the stairs.
      if (Front(l) != current || Back(l) < 0 || !TwoSided(l)) continue;
      int b = Back(l);
      if (S(b).floorPic == flat && !visited[b]) {
        next = b;
        break;
      }
    }
    if (next < 0) break;
    S(next).flags |= 0x200;
    visited[next] = 1;
    current = next;
  }
}

}  // namespace

fixed_t LowestNeighbourFloor(int s) {
  fixed_t h = FloorH(s);
  ForNeighbours(s, [&](int o) { h = std::min(h, FloorH(o)); });
  return h;
}

fixed_t HighestNeighbourFloor(int s) {
  fixed_t h = -32000 * UNIT;
  ForNeighbours(s, [&](int o) { h = std::max(h, FloorH(o)); });
  return h;
}

// Picks the lowest floor strictly above height: neighbours at 0, 24 and 64 with height 0 give 24.
// If there is none, height itself comes back.
fixed_t NextHigherNeighbourFloor(int s, fixed_t height) {
  fixed_t best = INT_MAX;
  ForNeighbours(s, [&](int o) {
    if (FloorH(o) > height) best = std::min(best, FloorH(o));
  });
  return best == INT_MAX ? height : best;
}

fixed_t LowestNeighbourCeiling(int s) {
  // This start value is also the result for a sector without neighbours.
  fixed_t h = 32000 * UNIT;
  ForNeighbours(s, [&](int o) { h = std::min(h, CeilH(o)); });
  return h;
}

void AnalyzeTaggedSectors() {
  ClearSectorScratch();
  for (int s = 0; s < mf.numSectors; s++) {
    if (NumLinesOf(s) == 0 || mf.sectorChanged[s] || (S(s).flags & 0x800)) continue;
    LinkStepUpSector(s);
    // LinkStepUpSector may just have changed the sector, so the mark is tested again.
    if (!mf.sectorChanged[s] && !IsAnimatedFloor(s) && !(mf.sectorInfo[s] & 0x80)) MarkTwoRingSector(s);
  }
  for (int s = 0; s < mf.numSectors; s++) {
    if (!IsAnimatedFloor(s) || mf.sectorChanged[s] || (mf.sectorInfo[s] & 0x180) != 0x180 ||
        S(s).heightSector != -1 || S(s).floorSource != NO_FLOOR_SOURCE)
      continue;
    bool any = false;
    for (int l : LinesOf(s))
      if (!Skipped(l) && TwoSided(l) && FrontSide(l).texturesGiven == 2 && BackSide(l).texturesGiven == 2) any = true;
    if (!any) continue;
    int b = -1;
    for (int l : LinesOf(s)) {
      if (Skipped(l) || !TwoSided(l)) continue;
      SetLineClass(l, ClassBySides(l));
      // The first sector found serves the whole sector, but the loop goes on because the remaining
      // lines still need their class.
      if (b < 0) b = FindSectorOfSelfRefLine(l);
    }
    if (b < 0) continue;
    for (int l : LinesOf(s))
      if (!Skipped(l) && TwoSided(l)) SetLineRenderSector(l, b);
    MarkSectorChanged(s);
  }
  for (int line = 0; line < mf.numLines; line++) {
    const int special = L(line).special;
    if (!special) continue;
    const bool isStatic = IsStaticSpecial(special);
    int solidFloors = 0;
    ForTaggedSectors(line, [&](int t) {
      // Flags are set for all targets here, before the tests below can drop the line.
      if (isStatic) S(t).flags |= 0x100;
      if (IsLightSpecial(special)) S(t).flags |= 0x400;
      if (!IsAnimatedFloor(t)) solidFloors++;
    });
    if (special == 7) continue;
    // With more than one target that lacks an animated floor, the line leaves the marks as they
    // are; special 37 is exempt.
    if (special != 37 && solidFloors > 1) continue;
    ForTaggedSectors(line, [&](int t) {
      // A line bordering its own target excludes it, as do static specials and floors that already
      // have a source.
      bool own = TwoSided(line) && (t == Front(line) || t == Back(line));
      if (own || isStatic || S(t).floorSource != NO_FLOOR_SOURCE)
        mf.sectorScratch[t] = 2;
      else
        mf.sectorScratch[t] = (mf.sectorScratch[t] == 0 && !mf.sectorChanged[t]) ? 1 : 2;
    });
  }
  // Acts only after all lines have left their marks. A target goes from 0 to 1 with its first line
  // and to 2 with the next, so a line late in the list can still exclude it.
  for (int line = 0; line < mf.numLines; line++) {
    switch (L(line).special) {
      case 5: case 19: case 23: case 37: case 38: case 60: case 101: case 130:
        AnalyzeMoverTarget(L(line).special, line);
        break;
      case 7: MarkStairSteps(line); break;
    }
  }
}

}  // namespace mapfix
