// The final sector passes: ceiling and floor sources, light sources and
// render sectors left open by the earlier passes, and the structure flag.
#include <climits>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/search/mf_search.h"
#include "game/mapfix/sectors/mf_sectors.h"

namespace mapfix {

namespace {

// Marks must equal 3 exactly, so one further mark bit on either end makes the line fail, as does a
// third line at that vertex.
bool PlainMarked(int l) {
  return mf.vertexLineCount[V1(l)] == 2 && mf.vertexLineCount[V2(l)] == 2 && mf.vertexMarks[V1(l)] == 3 &&
         mf.vertexMarks[V2(l)] == 3;
}

// A class 1 line without a found sector does not end the search; -1 comes back only when none of
// them yields one.
int FirstClass1Neighbour(int s) {
  for (int l : LinesOf(s)) {
    if (Skipped(l) || L(l).lineClass != 1) continue;
    int r = FindSectorOfSelfRefLine(l);
    if (r >= 0) return r;
  }
  return -1;
}

bool NoLooseLineEnds(int s) {
  for (int l : LinesOf(s))
    if (!Skipped(l) && (mf.vertexLineCount[V1(l)] == 1 || mf.vertexLineCount[V2(l)] == 1)) return false;
  return true;
}

// Mode 0 needs every line to be a ring line and copies the neighbour's ceiling source to the
// sector. Mode 1 allows plain lines too and links those within the ring's box to the sector beyond
// it. The checks finish before anything is written.
void CopyRingCeilingSource(int s, int mode) {
  if (mode == 0) {
    int n = 0;
    for (int l : LinesOf(s)) {
      if (L(l).lineClass != 42 || !(L(l).missingParts & 0x50) || !PlainMarked(l)) return;
      n++;
    }
    if (n < 3) return;
    int o = OtherSector(LineOf(s, 0), s);
    if (o >= 0 && S(o).ceilingSource != NO_CEILING_SOURCE) {
      S(s).ceilingSource = S(o).ceilingSource;
      S(s).ceilingLightSector = S(o).ceilingLightSector;
    }
    MarkSectorChanged(s);
    return;
  }
  Box box = EmptyBox();
  int counted = 0, o = -1;
  for (int l : LinesOf(s)) {
    if (L(l).lineClass == 42 && (L(l).missingParts & 0xA0) && PlainMarked(l)) {
      AddLineToBox(l, box);
      if (counted++ == 0) o = OtherSector(l, s);
      continue;
    }
    // A class 42 line that failed the mask or the vertex test above falls through to here and ends
    // the attempt, since its class is not 0.
    if (L(l).lineClass != 0 || L(l).missingParts != 0) return;
    if (TwoSided(l) && FrontSide(l).texturesGiven == 7) return;
  }
  if (counted < 3) return;
  for (int l : LinesOf(s)) {
    if (L(l).lineClass != 0) continue;
    Box lb = LineBox(l);
    if (lb.left >= box.left && lb.right <= box.right && lb.bottom >= box.bottom && lb.top <= box.top)
      SetLineRenderSector(l, o);
  }
  MarkSectorChanged(s);
}

}  // namespace

// Mode 0 needs info bit 0x10 with flag 0x0800 clear, mode 1 an info of exactly 0 with the flag
// set; a sector with both the bit and the flag gets neither.
void CopyRingCeilingSources() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] || S(s).heightSector != -1 || (mf.sectorInfo[s] & 0x80)) continue;
    if ((mf.sectorInfo[s] & 0x10) && !(S(s).flags & 0x0800))
      CopyRingCeilingSource(s, 0);
    else if (mf.sectorInfo[s] == 0 && (S(s).flags & 0x0800))
      CopyRingCeilingSource(s, 1);
  }
}

// The two passes split the sectors by flag 0x08; only the second leaves out skipped lines. Class
// 63 is set on the line itself, so a neighbour sharing it fails any later class 42 test and the
// lower sector number wins within a pass.
void LinkWholeSectorClasses() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] || (S(s).flags & 0x08) || mf.sectorInfo[s] != 0 || NumLinesOf(s) < 3) continue;
    bool all42 = true;
    for (int l : LinesOf(s))
      if (L(l).lineClass != 42) all42 = false;
    if (!all42) continue;
    int r = OtherSector(LineOf(s, 0), s);
    for (int l : LinesOf(s)) {
      SetLineRenderSector(l, r);
      SetLineClass(l, 63);
    }
  }
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] || !(S(s).flags & 0x08) || mf.sectorInfo[s] != 0x0080) continue;
    int n = 0, last = -1;
    bool ok = true;
    for (int l : LinesOf(s)) {
      if (Skipped(l)) continue;
      if (L(l).lineClass != 42 || !PlainMarked(l)) {
        ok = false;
        break;
      }
      n++, last = l;
    }
    if (!ok || n <= 2) continue;
    int r = OtherSector(last, s);
    for (int l : LinesOf(s)) {
      if (Skipped(l)) continue;
      SetLineRenderSector(l, r);
      SetLineClass(l, 63);
    }
    MarkSectorChanged(s);
  }
}

void CopySelfFloorSources() {
  for (int s = 0; s < mf.numSectors; s++) {
    uint16_t info = mf.sectorInfo[s];
    // Both 0x80 and 0x10 must be set and the high byte must be clear: 0x0090 passes, 0x0190 does
    // not.
    if (mf.sectorChanged[s] || !(S(s).flags & 0x08) || (info & 0x90) != 0x90 || (info & 0xFF00)) continue;
    int n = 0, only = -1;
    for (int l : LinesOf(s))
      if (!Skipped(l) && L(l).lineClass != 61) n++, only = l;
    if (n == 1 && SelfRef(only) && L(only).lineClass == 4) CopyFloorSource(s, s);
  }
}

void ClassifyFakeHeightLines() {
  for (int s = 0; s < mf.numSectors; s++) {
    // Sectors with a height sector are handled even if already changed, and they do not reach the
    // info tests further down.
    if (S(s).heightSector != -1) {
      for (int l : LinesOf(s)) {
        if (!TwoSided(l) || L(l).lineClass != 0 || L(l).missingParts != 0) continue;
        const Side& fs = FrontSide(l);
        const Side& bs = BackSide(l);
        if (fs.midTexture != bs.midTexture) continue;
        if ((fs.bottomTexture && S(Back(l)).heightSector != -1) || (bs.bottomTexture && S(Front(l)).heightSector != -1))
          SetLineClass(l, 4);
      }
      continue;
    }
    if (mf.sectorChanged[s]) continue;
    uint16_t info = mf.sectorInfo[s];
    if (info == 0x0090) {
      for (int l : LinesOf(s)) {
        const Side& fs = FrontSide(l);
        const Side& bs = BackSide(l);
        if (SelfRef(l) && L(l).lineClass == 4 && L(l).renderSector == -1 && fs.texturesGiven == 2 &&
            bs.texturesGiven == 2 && fs.midTexture == bs.midTexture) {
          CopyFloorSource(s, s);
          break;
        }
      }
    } else if (info >= 0x0190 && info <= 0x019F) {
      // The range leaves the low four bits free, so 0x0190 and 0x0197 are treated alike. The first
      // sector found serves all four lines; without one nothing is linked.
      int n = 0, b = -1;
      bool ok = true;
      for (int l : LinesOf(s)) {
        if (Skipped(l)) continue;
        if (L(l).lineClass != 36 || L(l).renderSector != -1 || mf.vertexLineCount[V1(l)] != 2 ||
            mf.vertexLineCount[V2(l)] != 2) {
          ok = false;
          break;
        }
        n++;
        if (b < 0) b = FindSectorOfSelfRefLine(l);
      }
      if (ok && n == 4 && b >= 0)
        for (int l : LinesOf(s))
          if (L(l).lineClass == 36) SetLineRenderSector(l, b);
    }
  }
}

void ReclassifyClass49Sectors() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (S(s).heightSector != -1 || mf.sectorChanged[s] || mf.sectorInfo[s] != 0x0800 || NumLinesOf(s) <= 3) continue;
    bool ok = true, any49 = false;
    for (int l : LinesOf(s)) {
      if (Skipped(l)) continue;
      int c = L(l).lineClass;
      if (c != 63 && c != 49) ok = false;
      if (c == 49) any49 = true;
    }
    if (!ok || !any49) continue;
    for (int l : LinesOf(s)) {
      if (Skipped(l) || L(l).lineClass == 63) continue;
      const int mp = L(l).missingParts, f = Front(l), b = Back(l);
      const Side& fs = FrontSide(l);
      const Side& bs = BackSide(l);
      // Missing bits 0x30 are judged on the back side and 0xC0 on the front side. Bottom and top
      // texture must agree there, and two zero textures agree as well.
      bool calm = !(mf.sectorInfo[f] & 0x10) && !(b >= 0 && (mf.sectorInfo[b] & 0x10));
      bool flat = ((mp & 0x30) && bs.bottomTexture == bs.topTexture) || ((mp & 0xC0) && fs.bottomTexture == fs.topTexture);
      if (!(calm && flat) || b < 0) {
        SetLineClass(l, 26);
        continue;
      }
      SetLineClass(l, 63);
      if (S(b).floorSource != NO_FLOOR_SOURCE) continue;
      if (mp & 0x10)
        CopyFloorSource(b, f);
      else if (mp & 0x40)
        CopyFloorSource(f, b);
    }
    MarkSectorChanged(s);
  }
}

void CopyLowerNeighbourFloors() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s]) continue;
    uint16_t info = mf.sectorInfo[s];
    // Bits 0x100, 0x80 and 0x10 must be set and 0x200 upwards clear, so 0x0190 passes and 0x0390
    // does not. Equal floor heights copy nothing.
    if (IsAnimatedFloor(s) && (info & 0x190) == 0x190 && !(info & 0xFE00)) {
      int n = FirstClass1Neighbour(s);
      if (n >= 0 && IsAnimatedFloor(n) && FloorH(n) < FloorH(s)) CopyFloorSource(s, n);
    } else if (info == 0x0180) {
      int b = FirstClass1Neighbour(s);
      if (b >= 0)
        for (int l : LinesOf(s))
          if (!Skipped(l)) SetLineRenderSector(l, b);
      // Set even when no neighbour was found, so later passes that test sectorChanged leave this
      // sector alone either way.
      mf.sectorChanged[s] = 1;
    } else if (info == 0 && NumLinesOf(s) >= 4 && S(s).heightSector == -1) {
      // Every line must fit one of two groups: exactly four with missing parts 0x10, and at least
      // four with 0x40. A match therefore has eight lines or more, and n is a valid sector by
      // then.
      int a = 0, b = 0, n = -1;
      bool ok = true;
      for (int l : LinesOf(s)) {
        int mp = L(l).missingParts;
        if (mp == 0x10 && Back(l) >= 0 && (mf.sectorInfo[Back(l)] & 0x10) && PlainMarked(l)) {
          a++, n = Back(l);
        } else if (mp == 0x40) {
          b++;
        } else {
          ok = false;
          break;
        }
      }
      if (ok && a == 4 && b > 3) {
        SetFloorSource(s, FloorH(n));
        SetFloorSource(n, FloorH(n));
      }
    }
  }
}

void LinkBoxedSelfRefSectors() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] || mf.sectorInfo[s] != 0 || NumLinesOf(s) <= 3 || S(s).heightSector != -1) continue;
    int o = -1, selfRefs = 0, others = 0;
    bool ok = true;
    for (int l : LinesOf(s)) {
      if (!TwoSided(l)) continue;
      if (SelfRef(l)) {
        // Direction matters: the first vertex must be a loose end and the second must join four
        // lines. The same line drawn the other way round fails the whole sector.
        if (FrontSide(l).texturesGiven != 7 || BackSide(l).texturesGiven != 7 || mf.vertexLineCount[V1(l)] != 1 ||
            mf.vertexLineCount[V2(l)] != 4) {
          ok = false;
          break;
        }
        selfRefs++;
      } else {
        int other = OtherSector(l, s);
        if (o >= 0 && other != o) {
          ok = false;
          break;
        }
        o = other;
        others++;
      }
    }
    if (!ok || !selfRefs || !others) continue;
    for (int l : LinesOf(s))
      if (SelfRef(l)) {
        SetLineClass(l, 62);
        SetLineRenderSector(l, o);
      }
    MarkSectorChanged(s);
  }
}

void LinkTwoClassRings() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] || mf.sectorInfo[s] != 0 || NumLinesOf(s) == 0) continue;
    int n = -1, c42 = 0, c48 = 0;
    bool ok = true;
    for (int l : LinesOf(s)) {
      if (L(l).lineClass == 42) {
        int other = OtherSector(l, s);
        // Class 42 lines must agree on one neighbour, because lightSource holds a single sector;
        // class 48 lines are only counted. At least three of each are needed.
        if (n >= 0 && other != n) ok = false;
        n = other;
        c42++;
      } else if (L(l).lineClass == 48) {
        c48++;
      } else {
        ok = false;
      }
      if (!ok) break;
    }
    if (!ok || c42 < 3 || c48 < 3 || n < 0) continue;
    mf.lightSource[s] = n;
    MarkSectorChanged(s);
  }
}

// The value 3 comes from FindChainFromClass54, so this must run after FindStructureSectors. It
// drops to 1 whether or not a source is copied: the sector still counts as changed but is not
// picked up again.
void CopyEnclosingSources() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] != 3) continue;
    int o = FindEnclosingSector(s, true);
    if (o >= 0 && S(o).floorSource != NO_FLOOR_SOURCE) {
      S(s).floorSource = S(o).floorSource;
      S(s).floorLightSector = o;
      if (S(s).ceilingSource != NO_CEILING_SOURCE) {
        S(s).ceilingSource = S(o).ceilingSource;
        S(s).ceilingLightSector = o;
      }
    }
    mf.sectorChanged[s] = 1;
  }
}

void RetargetClass3Lines() {
  for (int l = 0; l < mf.numLines; l++) {
    if (L(l).lineClass != 3 || L(l).renderSector == -1 || FrontSide(l).texturesGiven != 2 ||
        BackSide(l).texturesGiven != 7)
      continue;
    int x = FindCrossingTwoSectorLine(l);
    if (x >= 0 && FrontSide(x).texturesGiven == 0 && BackSide(x).texturesGiven == 4) L(l).renderSector = Back(x);
  }
}

void MarkSelfRefStructureFlags() {
  for (int s = 0; s < mf.numSectors; s++) {
    // Cleared on every sector first, so a flag from an earlier run cannot outlive its condition.
    // This is a bit of flags, not the sectorInfo bit with the same value.
    S(s).flags &= ~0x0010;
    if (mf.sectorInfo[s] == 0x0190 && NoLooseLineEnds(s)) S(s).flags |= 0x0010;
  }
}

}  // namespace mapfix
