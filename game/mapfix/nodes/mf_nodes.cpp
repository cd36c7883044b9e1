// The node analysis passes.
#include <cstdlib>
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/mapfix.h"
#include "game/mapfix/nodes/mf_nodes.h"
#include "game/mapfix/search/mf_search.h"
#include "game/rules/mobj/p_mobj.h"
#include "kv/imports.h"

namespace mapfix {

namespace {

// The index and the pointer name the same sector and must change together, so the passes below
// make their changes through this function.
void SetSubsectorSector(int ss, int sector) {
  mf.subsectorSector[ss] = sector;
  mf.subsectors[ss].sector = &mf.sectors[sector];
}

// Stops at the first seg for which fn returns true. Callers that only collect or count return
// false throughout and so see every seg.
template <typename Fn>
bool AnySeg(int ss, Fn fn) {
  int first = SubsectorFirstSeg(ss), count = SubsectorSegCount(ss);
  for (int k = 0; k < count; k++)
    if (fn(first + k)) return true;
  return false;
}

bool HoldsLine(int ss, int line) {
  return AnySeg(ss, [&](int seg) { return SegLine(seg) == line; });
}

// The subsectors that hold a seg of each line.
std::vector<std::vector<int>> SubsectorsOfLines() {
  std::vector<std::vector<int>> of(static_cast<size_t>(mf.numLines));
  for (int ss = 0; ss < mf.numSubsectors; ss++)
    AnySeg(ss, [&](int seg) {
      int l = SegLine(seg);
      // Subsectors are visited in rising order, so comparing with the last entry is enough to keep
      // a subsector from being listed twice when it holds several segs of one line.
      if (l >= 0 && (of[l].empty() || of[l].back() != ss)) of[l].push_back(ss);
      return false;
    });
  return of;
}

// Leaves its result in lineScratch for FixWrongHeightSubsectors, so nothing may clear that array
// between the two.
void MarkPlainSelfRefLines() {
  ClearLineScratch();
  for (int l = 0; l < mf.numLines; l++) {
    const Side& fs = FrontSide(l);
    const Side& bs = BackSide(l);
    bool bare = (fs.texturesGiven == 0 && bs.texturesGiven == 0) ||
                (fs.texturesGiven == 2 && bs.texturesGiven == 2 && fs.midTexture == bs.midTexture);
    if (TwoSided(l) && !L(l).tag && L(l).missingParts == 0 && L(l).lineClass != 3 && Front(l) == Back(l) && bare &&
        fs.rowOffset == bs.rowOffset)
      mf.lineScratch[l] = 1;
  }
}

// Tests a square of half width r around the thing against the line, in whole map units. The first
// two tests compare extents with doubled values to avoid halving: for a line from x 0 to 64 and r
// = 1, a thing at x 70 gives 76 - 64 = 12, more than 2, and misses, while x 65 gives exactly 2 and
// passes.
bool ThingTouchesLine(const MobjBase* mo, int line, int64_t r) {
  int64_t x1 = Vx(V1(line)).x >> 16, y1 = Vx(V1(line)).y >> 16;
  int64_t dx = (int64_t(Vx(V2(line)).x) - Vx(V1(line)).x) >> 16, dy = (int64_t(Vx(V2(line)).y) - Vx(V1(line)).y) >> 16;
  int64_t tx = mo->x >> 16, ty = mo->y >> 16;
  if (std::llabs(dx + 2 * (x1 - tx)) - std::llabs(dx) > 2 * r) return false;
  if (std::llabs(dy + 2 * (y1 - ty)) - std::llabs(dy) > 2 * r) return false;
  // The cross product grows with the distance from the line's infinite extension and is held
  // against the reach of the square's corners. The comparison is strict: with r = 1 a horizontal
  // line is touched only by a thing at the same whole y.
  int64_t c = (x1 - tx) * dy - dx * (y1 - ty);
  return std::llabs(c) < std::llabs(r * (dx + dy)) || std::llabs(c) < std::llabs(r * (dy - dx));
}

int SubsectorIndex(const Subsector* ss) {
  if (!ss || ss < mf.subsectors || ss >= mf.subsectors + mf.numSubsectors) return -1;
  return static_cast<int>(ss - mf.subsectors);
}

}  // namespace

// Looks for things that stand in one sector but touch a marked line of another sector below the
// height that line sets, and moves their subsector and the things themselves to the sector the
// line calls for.
int FixWrongHeightSubsectors() {
  std::vector<int> target(static_cast<size_t>(mf.numSubsectors), -1);
  MarkPlainSelfRefLines();
  std::vector<MobjBase*> things;
  for (int s = 0; s < mf.numSectors; s++) {
    things.clear();
    // The things are copied out first because relinking them below changes the list being walked.
    // The limit also ends the walk should the list run in a circle.
    for (MobjBase* mo = S(s).thingList; mo && things.size() < 100000; mo = mo->snext) things.push_back(mo);
    if (things.empty()) continue;
    for (int l = 0; l < mf.numLines; l++) {
      if (mf.lineScratch[l] != 1 || Front(l) == s) continue;
      const int f = Front(l);
      const fixed_t o = FrontSide(l).rowOffset;
      // A negative row offset counts down from the ceiling: a ceiling at 128 with an offset of -32
      // gives a limit of 96. Otherwise the floor of the line's sector is the limit.
      const fixed_t h = o < 0 ? CeilH(f) + o : FloorH(f);
      for (MobjBase* mo : things) {
        if (mo->z >= h || !ThingTouchesLine(mo, l, 1)) continue;
        int t = o < 0 ? FindAdjacentSectorNear(l, 6, h) : f;
        int ss = SubsectorIndex(mo->subsector);
        if (t < 0 || ss < 0) continue;
        if (verbose)
          Con_Log("Thing %i at %i,%i in wrong sector %i moved to sector %i\n", mo->type, mo->x >> 16, mo->y >> 16,
                  mf.subsectorSector[ss], t);
        target[ss] = t;
        Mobj* thing = static_cast<Mobj*>(mo);
        // The thing leaves its links before the subsector changes sector and is linked again once
        // sector and heights are set, so that linking works with the new sector.
        P_UnlinkMobj(thing);
        SetSubsectorSector(ss, t);
        thing->floorz = thing->dropOffZ = thing->z = FloorH(t);
        thing->ceilingz = CeilH(t);
        P_LinkMobj(thing);
        // Takes the line out for the sectors still to come. The remaining things of this sector
        // are still tried against it, as the mark is read outside their loop.
        mf.lineScratch[l] = 0;
      }
    }
  }
  int count = 0;
  for (int ss = 0; ss < mf.numSubsectors; ss++) {
    int t = target[ss], cur = mf.subsectorSector[ss];
    if (t >= 0 && !S(cur).tag && !S(t).tag && FloorH(t) > FloorH(cur)) {
      SetSubsectorSector(ss, t);
      count++;
    }
  }
  return count;
}

// Needs the 0x04 marks that MarkLineSpecialSectors puts into sectorInfo. The first class 36 seg
// line with a marked front sector other than the current one wins.
int FixStepSubsectors1() {
  int count = 0;
  for (int ss = 0; ss < mf.numSubsectors; ss++) {
    int found = -1;
    AnySeg(ss, [&](int seg) {
      int l = SegLine(seg);
      if (l < 0 || L(l).lineClass != 36) return false;
      int f = Front(l);
      if (f == mf.subsectorSector[ss] || !(mf.sectorInfo[f] & 0x04) || S(f).heightSector != -1) return false;
      found = f;
      return true;
    });
    if (found >= 0) SetSubsectorSector(ss, found), count++;
  }
  return count;
}

// Works in two steps: lines of class 3 first get a target sector from the line that crosses them,
// then each subsector takes the target of its first seg line that has one and differs from its
// present sector.
int FixStepSubsectors2() {
  std::vector<int> entry(static_cast<size_t>(mf.numLines), -1);
  int marks = 0;
  for (int s = 0; s < mf.numSectors; s++)
    for (int l : LinesOf(s)) {
      if (L(l).lineClass != 3) continue;
      bool loose = mf.vertexLineCount[V1(l)] == 1 && mf.vertexLineCount[V2(l)] == 1;
      int x = FindCrossingLine(l, loose ? 2 : 1);
      if (x < 0) continue;
      int c = Front(x);
      if (mf.sectorInfo[c] & 0x10) continue;
      if (L(l).renderSector == -1 && SelfRef(x) && S(c).heightSector == -1)
        entry[l] = c, marks++;
      else if (Front(x) != Back(x) && IsAnimatedFloor(Front(x)) && IsAnimatedFloor(Back(x)))
        entry[l] = s, marks++;
    }
  if (!marks) return 0;
  int count = 0;
  for (int ss = 0; ss < mf.numSubsectors; ss++) {
    int cur = mf.subsectorSector[ss];
    // Tagged sectors and those with a heightSector keep their subsectors.
    if (S(cur).heightSector != -1 || S(cur).tag) continue;
    int found = -1;
    AnySeg(ss, [&](int seg) {
      int l = SegLine(seg);
      if (l < 0 || entry[l] < 0 || entry[l] == cur) return false;
      found = entry[l];
      return true;
    });
    if (found >= 0) SetSubsectorSector(ss, found), count++;
  }
  return count;
}

int FixWrongSectorSubsectors() {
  *mf.validCount = 2;
  // The lines' validCount serves as a plain mark here: 1 for a self-referencing line whose ends
  // touch no other line, 0 for the rest. Both differ from the shared count of 2 set above, so no
  // line looks already visited under that count.
  for (int l = 0; l < mf.numLines; l++)
    L(l).validCount = SelfRef(l) && mf.vertexLineCount[V1(l)] == 1 && mf.vertexLineCount[V2(l)] == 1 ? 1 : 0;
  int count = 0;
  for (int q = 0; q < mf.numSubsectors; q++) {
    int withLine = 0, m = -1;
    AnySeg(q, [&](int seg) {
      int l = SegLine(seg);
      if (l < 0) return false;
      withLine++;
      if (L(l).validCount == 1) m = l;
      return false;
    });
    // Wanted is a subsector with exactly two segs on lines, at least one of them on a marked line.
    // Segs without a line don't count.
    if (withLine != 2 || m < 0) continue;
    const int s = Front(m);
    if (NumLinesOf(s) != 4 && NumLinesOf(s) != 5) continue;
    int twoSided = 0;
    for (int l : LinesOf(s))
      if (l != m && TwoSided(l)) twoSided++;
    if (twoSided != 1) continue;
    ClearVertexScratch();
    for (int l : LinesOf(s))
      if (l != m) mf.vertexScratch[V1(l)] |= 1, mf.vertexScratch[V2(l)] |= 2;
    bool ok = true;
    // A line fails only when neither of its vertexes is both a start and an end, so a single open
    // end is accepted.
    for (int l : LinesOf(s))
      if (l != m && mf.vertexScratch[V1(l)] != 3 && mf.vertexScratch[V2(l)] != 3) ok = false;
    if (!ok) continue;
    AnySeg(q, [&](int seg) {
      int l = SegLine(seg);
      if (l < 0 || TwoSided(l) || Front(l) == mf.subsectorSector[q]) return false;
      if (verbose) Con_Log("Subsec %i: sector %i changed to %i\n", q, mf.subsectorSector[q], Front(l));
      SetSubsectorSector(q, Front(l));
      count++;
      return true;
    });
  }
  return count;
}

// The two sectors of the line must differ in number yet agree in heights and flats. When a
// self-referencing line crosses it, the front sector becomes its renderSector. Lines that already
// have one are left alone.
int FixCrossingLines() {
  int count = 0;
  for (int l = 0; l < mf.numLines; l++) {
    if (L(l).renderSector != -1 || L(l).lineClass != 61 || !TwoSided(l)) continue;
    int f = Front(l), b = Back(l);
    if (f == b || FloorH(f) != FloorH(b) || CeilH(f) != CeilH(b) || S(f).floorPic != S(b).floorPic ||
        S(f).ceilingPic != S(b).ceilingPic)
      continue;
    int x = FindCrossingLine(l, 1);
    if (x >= 0 && SelfRef(x)) {
      SetLineRenderSector(l, f);
      count++;
    }
  }
  return count;
}

int FixOrphanedSubsectors() {
  const auto of = SubsectorsOfLines();
  auto hasOneLine = [](int s) {
    int n = 0;
    for (int l : LinesOf(s)) n += !Skipped(l);
    return n == 1;
  };
  // Handles the lines of s that have no seg in a subsector of s, and claims for s those of their
  // subsectors whose present sector has just one line that isn't skipped. Changes count at once,
  // so a later line may find its subsector already in s.
  auto reassign = [&](int s) {
    int n = 0;
    for (int l : LinesOf(s)) {
      bool inOwn = false;
      for (int ss : of[l])
        if (mf.subsectorSector[ss] == s) inOwn = true;
      if (inOwn) continue;
      for (int ss : of[l])
        if (hasOneLine(mf.subsectorSector[ss])) SetSubsectorSector(ss, s), n++;
    }
    return n;
  };
  int count = 0;
  for (int w = 0; w < mf.numLines; w++) {
    if (TwoSided(w) || Back(w) >= 0) continue;
    int s = Front(w);
    if (NumLinesOf(s) != 4 || mf.vertexLineCount[V1(w)] != 2 || mf.vertexLineCount[V2(w)] != 2 ||
        FrontSide(w).texturesGiven != 2)
      continue;
    for (int l : LinesOf(s)) {
      if (!TwoSided(l) || L(l).partnerLine >= 0) continue;
      int d = FindDuplicateLine(l);
      // With one line at each end, the duplicate can't share a vertex record with l, since that
      // vertex would count at least two.
      if (d >= 0 && SelfRef(d) && mf.vertexLineCount[V1(d)] == 1 && mf.vertexLineCount[V2(d)] == 1)
        count += reassign(s);
    }
  }
  return count;
}

// Looks for a subsector whose four segs lie on four different self-referencing lines of one
// sector, d among them. The sector found at the middle of one of these lines then replaces the
// sector of every subsector along all four.
int FixReversedDoorSubsectors() {
  const auto of = SubsectorsOfLines();
  int count = 0;
  for (int d = 0; d < mf.numLines; d++) {
    const int sp = L(d).special;
    if (!TwoSided(d) || L(d).lineClass != 4 || !sp || L(d).tag || Front(d) != Back(d)) continue;
    if ((sp != 1 && sp != 32 && sp != 33 && sp != 34) || mf.vertexLineCount[V1(d)] != 2 ||
        mf.vertexLineCount[V2(d)] != 2)
      continue;
    const int f = Front(d);
    for (int ss = 0; ss < mf.numSubsectors; ss++) {
      if (SubsectorSegCount(ss) != 4) continue;
      std::vector<int> lines;
      bool repeat = false;
      AnySeg(ss, [&](int seg) {
        int l = SegLine(seg);
        if (l < 0 || !SelfRef(l) || Front(l) != f) return false;
        for (int k : lines)
          if (k == l) repeat = true;
        lines.push_back(l);
        return false;
      });
      if (repeat || lines.size() != 4) continue;
      bool hasD = false;
      for (int l : lines) hasD |= l == d;
      if (!hasD) continue;
      for (int l : lines) {
        const Vertex& a = Vx(V1(l));
        const Vertex& b = Vx(V2(l));
        // The sum is formed in 64 bits because two fixed-point coordinates of 20000 units add up
        // to more than 32 bits hold.
        int at = PointInSubsectorLocal(static_cast<fixed_t>((int64_t(a.x) + b.x) / 2),
                                       static_cast<fixed_t>((int64_t(a.y) + b.y) / 2));
        if (at < 0 || mf.subsectorSector[at] == f) continue;
        int m = mf.subsectorSector[at];
        count++;
        for (int k : lines)
          for (int t : of[k]) SetSubsectorSector(t, m);
        // One midpoint in another sector settles all four lines, so the others needn't be looked
        // up.
        break;
      }
    }
  }
  return count;
}

}  // namespace mapfix
