// Sector copy links: sectors that borrow heights, light or ceilings from
// the sector around them, and the sector marks of their side textures.
#include <climits>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/search/mf_search.h"
#include "game/mapfix/sectors/mf_sectors.h"

namespace mapfix {

namespace {

// Decides which sectors borrow floor, ceiling or light values from a neighbour or an enclosing
// sector, and which subsectors get a ceiling override. Apart from the side-texture and door-track
// passes, the public passes filter sectors by info bits, flags and earlier links, then call a
// helper that gives up if the boundary does not fit. MarkSectorSideTextures has to run before the
// lift and subsector passes, which read the 0x800 and 0x1000 flags it sets. The helpers clear the
// scratch arrays they use, so their marks serve one sector at a time.
bool PlainMarkedEnds(int line) {
  return mf.vertexLineCount[V1(line)] == 2 && mf.vertexLineCount[V2(line)] == 2 && mf.vertexMarks[V1(line)] == 3 &&
         mf.vertexMarks[V2(line)] == 3;
}

// Looks for s bordered by a single sector n, which in turn borders a single further sector r, and
// lets both borrow from r. Sector scratch records the sectors already known: s holds 1, while n
// and r hold the mark of the line that named them.
void LinkCloseSectorToRing(int s) {
  ClearSectorScratch();
  mf.sectorScratch[s] = 1;
  int n = -1;
  for (int l : LinesOf(s)) {
    if (Skipped(l)) continue;
    int c = L(l).lineClass;
    if ((c != 0 && c != 42) || !PlainMarkedEnds(l) || !TwoSided(l)) return;
    int other = OtherSector(l, s);
    // The added 0x10000 keeps a mark non-zero when missingParts is 0 and distinct from the 1 given
    // to s; the low bits still serve the 0xA0 test below.
    int mark = L(l).missingParts + 0x10000;
    if (n < 0) {
      if (S(other).floorPic != S(s).floorPic || S(other).ceilingPic != S(s).ceilingPic) return;
      n = other;
      mf.sectorScratch[n] = mark;
    } else if (other != n || mf.sectorScratch[n] != mark) {
      return;
    }
  }
  if (n < 0) return;
  int r = -1;
  for (int l : LinesOf(n)) {
    if (!TwoSided(l) || Skipped(l)) return;
    int c = L(l).lineClass;
    if (c != 0 && c != 27 && c != 42) return;
    int mark = L(l).missingParts + 0x10000;
    for (int t : {Front(l), Back(l)}) {
      if (mf.sectorScratch[t] != 0) continue;
      // A second unknown sector around n leaves no single source, so the link is dropped.
      if (r >= 0) return;
      r = t;
      mf.sectorScratch[r] = mark;
    }
    // Both sides are known by now, so this asks that the front sector carry exactly this line's
    // mark; a front of s, holding 1, fails.
    if (mf.sectorScratch[Back(l)] != 0 && mf.sectorScratch[Front(l)] != mark) return;
  }
  if (r < 0) return;
  CopyFloorSource(s, r);
  CopyFloorSource(n, r);
  if (S(s).floorLightSector == -1) S(s).floorLightSector = r;
  if (S(n).floorLightSector == -1) S(n).floorLightSector = r;
  if (mf.sectorScratch[r] & 0xA0) S(s).ceilingSource = CeilH(r);
  for (int l : LinesOf(s))
    if (L(l).lineClass == 42) SetLineClass(l, 63);
}

// Answers true once 0x1000 is set, which lets the caller stop looking at further lines; 0x800
// alone leaves the search open.
bool MarkSectorByTextures(int s, const Side& side, bool upperHidden) {
  if (!side.topTexture && !side.bottomTexture && !side.midTexture) return false;
  S(s).flags |= 0x800;
  if (!upperHidden && side.topTexture) {
    S(s).flags |= 0x1000;
    return true;
  }
  return false;
}

// The unskipped lines of s must all be of class k; the last of them, q, then stands for the whole
// boundary.
void LinkLiftSector(int s, int k) {
  int q = -1;
  for (int l : LinesOf(s)) {
    if (Skipped(l)) continue;
    if (L(l).lineClass != k) return;
    q = l;
  }
  if (q < 0 || !TwoSided(q)) return;
  const int qf = Front(q), qb = Back(q);
  if (IsAnimatedFloor(qf) && IsAnimatedFloor(qb)) return;
  const int mp = L(q).missingParts;
  if (k == 42 && (mp & 0xA0)) {
    int target;
    // A gap of at most 8 units picks the target: for 0x80, a front ceiling at 72 over a back floor
    // at 64 leaves exactly 8, so qb is chosen. This path redirects the lines without marking s as
    // changed.
    if (mp == 0x20 && SectorHeight(qb) <= 8 * UNIT)
      target = qf;
    else if (mp == 0x80 && int64_t(CeilH(qf)) - FloorH(qb) <= 8 * UNIT)
      target = qb;
    else
      return;
    for (int l : LinesOf(s)) {
      if (Skipped(l)) continue;
      SetLineClass(l, 63);
      L(l).renderSector = target;
    }
    return;
  }
  for (int l : LinesOf(s))
    if (!Skipped(l) && L(l).lineClass == 42) SetLineClass(l, 63);
  int o = OtherSector(q, s);
  int source = (o == qf || (FloorH(qf) == FloorH(o) && FloorH(qb) == FloorH(o))) ? qf : qb;
  if (S(source).ceilingLightSector == -1) {
    S(s).ceilingLightSector = source;
    CopyFloorSource(s, source);
  }
  if (k == 27) S(s).ceilingSource = CeilH(source);
  MarkSectorChanged(s);
}

// A one-sided line rules the sector out. A second, different name for lower or level only ends the
// scan: the names found first stand, and are linked if both exist and differ.
void LinkDoorTrackSector(int s) {
  int lower = -1, level = -1;
  for (int l : LinesOf(s)) {
    if (!TwoSided(l)) return;
    const int mp = L(l).missingParts, f = Front(l), b = Back(l);
    bool disagree = false;
    int name = -1;
    if (mp == 0x10 && f == s)
      name = b;
    else if (mp == 0x40 && b == s)
      name = f;
    if (name >= 0) {
      if (lower < 0)
        lower = name;
      else if (lower != name)
        disagree = true;
    }
    if (f != b && mp == 5) {
      int other = OtherSector(l, s);
      if (level < 0)
        level = other;
      else if (level != other)
        disagree = true;
    }
    if (disagree) break;
  }
  if (lower >= 0 && level >= 0 && lower != level) {
    S(s).floorLinkSector = lower;
    S(level).floorLinkSector = lower;
  }
}

void LinkEnclosedRingSector(int s) {
  ClearLineScratch();
  int n42 = 0;
  for (int l : LinesOf(s)) {
    int c = L(l).lineClass;
    if (c != 26 && c != 42) return;
    mf.lineScratch[l] = 1;
    if (c == 42) n42++;
  }
  if (n42 < 3) return;
  int o = FindEnclosingSector(s, true);
  if (o < 0) return;
  // Clearing the lines of o leaves marks only on lines of s that o does not share, so a single
  // mark left means o does not border s all round.
  for (int l : LinesOf(o)) mf.lineScratch[l] = 0;
  for (int l : LinesOf(s))
    if (mf.lineScratch[l]) return;
  MarkSectorChanged(s);
  bool oneSided = false;
  for (int l : LinesOf(o))
    if (!TwoSided(l)) oneSided = true;
  // Eight and four fit a four-line s within four outer walls, as o's list also holds the lines
  // shared with s. The first two-sided line of o whose front is not s supplies the render sector.
  if (NumLinesOf(o) == 8 && NumLinesOf(s) == 4 && oneSided) {
    for (int l : LinesOf(o)) {
      if (!TwoSided(l) || Front(l) == s) continue;
      for (int r : LinesOf(s)) {
        L(r).renderSector = Front(l);
        L(r).lineClass = 63;
      }
      return;
    }
    return;
  }
  mf.lightSource[s] = o;
}

// Collects the lines on the edge of the sector's box that have texture bits 5 on one side and
// nothing on the other. Exactly four of them must close into a ring; their joint box then selects
// the subsectors to override.
void MarkSubsectorsInRingOf(int s) {
  ClearVertexScratch();
  ClearLineScratch();
  mf.searchBox = mf.sectorBox[s];
  const Box& sb = mf.sectorBox[s];
  int rings = 0;
  Box ring = EmptyBox();
  for (int l : LinesOf(s)) {
    if (!TwoSided(l) || Skipped(l) || L(l).missingParts != 0 || SectorHeight(Front(l)) <= 8 * UNIT) return;
    if (Front(l) != Back(l) && SectorHeight(Back(l)) <= 8 * UNIT) return;
    int slope = L(l).slopeType;
    if (slope == ST_POSITIVE || slope == ST_NEGATIVE) continue;
    Box lb = LineBox(l);
    if (lb.left > sb.left && lb.right < sb.right && lb.bottom > sb.bottom && lb.top < sb.top) continue;
    const Side& fs = FrontSide(l);
    const Side& bs = BackSide(l);
    bool frontRing = (fs.texturesGiven & 5) && !fs.midTexture && bs.texturesGiven == 0;
    bool backRing = (bs.texturesGiven & 5) && !bs.midTexture && fs.texturesGiven == 0;
    if (!frontRing && !backRing) continue;
    mf.lineScratch[l] = 1;
    rings++;
    MarkOriented(l, s);
    AddLineToBox(l, ring);
  }
  if (rings != 4) return;
  // EndsClosed depends on the marks MarkOriented leaves, so it can be asked only after the first
  // walk has seen the whole ring.
  for (int l : LinesOf(s))
    if (mf.lineScratch[l] && !EndsClosed(l)) return;
  const int left = ring.left >> 16, right = ring.right >> 16, bottom = ring.bottom >> 16, top = ring.top >> 16;
  for (int ss = 0; ss < mf.numSubsectors; ss++) {
    int count = SubsectorSegCount(ss);
    if (count == 0) continue;
    int sec = mf.subsectorSector[ss];
    if (!(CeilH(sec) >= CeilH(s) || (mf.sectorInfo[sec] & 0x300) == 0x300)) continue;
    // The midpoint of the subsector's polygon: the average of its seg starts.
    double x = 0, y = 0;
    int first = SubsectorFirstSeg(ss);
    for (int k = 0; k < count; k++) {
      const Vertex& v = Vx(mf.segV1[first + k]);
      x += v.x / 65536.0, y += v.y / 65536.0;
    }
    int mx = static_cast<int>(static_cast<float>(x / count)), my = static_cast<int>(static_cast<float>(y / count));
    // Whole units and strict tests: in a ring from 0 to 128, a midpoint at 0.75 becomes 0 and
    // stays out, while 1.25 becomes 1 and is in.
    if (mx > left && mx < right && my > bottom && my < top) mf.subsectors[ss].ceilingOverride = s;
  }
}

}  // namespace

void LinkCloseSectorsToRing() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] || IsAnimatedFloor(s) || NumLinesOf(s) <= 5 || !(S(s).flags & 0x08)) continue;
    // Only info bits 0x04, 0x10 and 0x80 may be set: 0x90 passes and 0x91 does not.
    if ((mf.sectorInfo[s] & ~0x94) || S(s).heightSector != -1 || S(s).floorSource != NO_FLOOR_SOURCE) continue;
    LinkCloseSectorToRing(s);
  }
}

void MarkSectorSideTextures() {
  for (int s = 0; s < mf.numSectors; s++) {
    for (int l : LinesOf(s))
      if (!Skipped(l) && !TwoSided(l)) S(s).flags |= 0x2000;
    for (int l : LinesOf(s)) {
      if (Skipped(l)) continue;
      if (MarkSectorByTextures(s, FrontSide(l), L(l).missingParts & 0x02)) break;
      if (TwoSided(l) && MarkSectorByTextures(s, BackSide(l), L(l).missingParts & 0x08)) break;
    }
  }
}

// The class 42 pass comes first and wants a low info byte of exactly 0x10; sectors it marks as
// changed drop out of the class 27 pass.
void LinkLiftSectors() {
  for (int s = 0; s < mf.numSectors; s++)
    if (!mf.sectorChanged[s] && (mf.sectorInfo[s] & 0xFF) == 0x10 && !(S(s).flags & 0x800) && S(s).heightSector == -1)
      LinkLiftSector(s, 42);
  for (int s = 0; s < mf.numSectors; s++)
    if (!mf.sectorChanged[s] && !(S(s).flags & 0x800) && S(s).heightSector == -1) LinkLiftSector(s, 27);
}

void LinkDoorTrackSectors() {
  for (int s = 0; s < mf.numSectors; s++) LinkDoorTrackSector(s);
}

void LinkEnclosedRingSectors() {
  for (int s = 0; s < mf.numSectors; s++)
    if (!mf.sectorChanged[s] && NumLinesOf(s) > 3 && (S(s).flags & 0x08) && mf.sectorInfo[s] == 0 &&
        S(s).heightSector == -1 && S(s).floorSource == NO_FLOOR_SOURCE)
      LinkEnclosedRingSector(s);
}

void MarkSubsectorsInRing() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] || NumLinesOf(s) <= 3 || (S(s).flags & 0x1008) != 0x1008) continue;
    uint16_t info = mf.sectorInfo[s];
    if ((info & 0x780) || !(info & 0x10) || S(s).heightSector != -1 || S(s).ceilingPic == mf.skyFlat ||
        S(s).floorSource != NO_FLOOR_SOURCE)
      continue;
    MarkSubsectorsInRingOf(s);
  }
}

}  // namespace mapfix
