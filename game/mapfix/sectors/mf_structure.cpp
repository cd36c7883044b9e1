// Structure sectors: small closed groups of lines inside a sector that are
// decoration rather than walls; their lines are left out of later passes.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/sectors/mf_sectors.h"
#include "game/mapfix/tagged/mf_tagged.h"

namespace mapfix {

namespace {

// Texture 0 matches anything. The first other texture is stored in remembered, and from then on
// only that one matches: 0, 12, 0, 12 passes, and a following 15 fails.
bool MatchTexture(int texture, int& remembered) {
  if (texture == 0) return true;
  if (remembered == 0) {
    remembered = texture;
    return true;
  }
  return texture == remembered;
}

bool SameSectorPair(int a, int b) { return Front(a) == Front(b) && Back(a) == Back(b); }
bool SharesVertex(int line, int a, int b) { return V1(line) == a || V1(line) == b || V2(line) == a || V2(line) == b; }
bool PlainEnds(int line) { return mf.vertexLineCount[V1(line)] == 2 && mf.vertexLineCount[V2(line)] == 2; }
bool NoTextures(int line) { return FrontSide(line).texturesGiven == 0 && BackSide(line).texturesGiven == 0; }
// The mark sits on the line, not on the sector, so it also applies when the line is reached from
// its other side.
void Skip(int line) { L(line).lineFlagsEx |= LFX_ANALYSIS_SKIP; }
void Unskip(int line) { L(line).lineFlagsEx &= ~LFX_ANALYSIS_SKIP; }

}  // namespace

// The caller marks the candidates in lineScratch. Each of their vertices must be used by exactly
// two of them, like the corners of a square; a missing side would leave two corners at 1. Success
// shows only as sectorInfo bit 0x80.
void MarkClosedChainStructure(int sector, int maxLines) {
  ClearVertexScratch();
  int marked = 0;
  for (int l : LinesOf(sector)) {
    if (!mf.lineScratch[l]) continue;
    marked++;
    for (int v : {V1(l), V2(l)}) {
      if (mf.vertexScratch[v] >= 2) return;
      mf.vertexScratch[v]++;
    }
  }
  if (marked < 3 || marked > maxLines) return;
  for (int l : LinesOf(sector))
    if (mf.lineScratch[l] && (mf.vertexScratch[V1(l)] != 2 || mf.vertexScratch[V2(l)] != 2)) return;
  mf.sectorInfo[sector] |= 0x80;
  for (int l : LinesOf(sector))
    if (mf.lineScratch[l]) Skip(l);
}

// Here the skip is reversed: lineScratch marks the self-referencing lines that stay, and the
// others are skipped. True tells the caller to stop, also when the sector has only such lines and
// nothing is skipped.
bool FindSelfRefStructure(int sector) {
  ClearLineScratch();
  int n = 0;
  for (int l : LinesOf(sector)) {
    if (L(l).lineClass == 54) return false;
    if (!SelfRef(l)) continue;
    const Side& fs = FrontSide(l);
    const Side& bs = BackSide(l);
    if (fs.texturesGiven == 2 && bs.texturesGiven == 2 && fs.rowOffset < 0 && bs.rowOffset < 0) return false;
    int c1 = mf.vertexLineCount[V1(l)], c2 = mf.vertexLineCount[V2(l)];
    if (c1 == 2 && c2 == 2) {
      if ((fs.texturesGiven & TG_MIDDLE) || (bs.texturesGiven & TG_MIDDLE)) return false;
      mf.lineScratch[l] = 1;
      n++;
    }
    if (c1 == 1 && c2 == 1 && fs.texturesGiven == 0 && bs.texturesGiven == 0) return false;
  }
  if (n == NumLinesOf(sector)) return true;
  if (n == 0) return false;
  mf.sectorInfo[sector] |= 0x80;
  for (int l : LinesOf(sector))
    if (!mf.lineScratch[l]) Skip(l);
  return true;
}

void FindChainFromClass54(int sector) {
  bool changed = false;
  if (mf.sectorChanged[sector] != 0) {
    if (SectorHeight(sector) >= 4 * UNIT) return;
    changed = true;
  }
  if (IsAnimatedFloor(sector) && FindSelfRefStructure(sector)) return;
  int a = -1, b = -1;
  for (int l : LinesOf(sector)) {
    if (L(l).lineClass != 54) continue;
    if (Skipped(l)) return;
    if (a < 0)
      a = l;
    else
      b = l;
  }
  if (a < 0) return;
  ClearLineScratch();
  mf.lineScratch[a] = 1;
  int e1 = V1(a), e2 = V2(a);
  int n = 1, limit = 5;
  // The walk follows the first unmarked line that touches either end of the last one. When it is
  // stuck, a second class 54 line starts another stretch and the limit rises from 5 lines to 8.
  for (;;) {
    int found = -1;
    for (int l : LinesOf(sector))
      if (!mf.lineScratch[l] && SharesVertex(l, e1, e2)) {
        found = l;
        break;
      }
    if (found >= 0) {
      mf.lineScratch[found] = 1;
      e1 = V1(found), e2 = V2(found);
      n++;
      continue;
    }
    if (b < 0) break;
    mf.lineScratch[b] = 1;
    e1 = V1(b), e2 = V2(b);
    n++;
    b = -1;
    limit = 8;
  }
  if (n == NumLinesOf(sector)) return;
  MarkClosedChainStructure(sector, limit);
  // The value 3 still counts as changed in tests for nonzero, and it also asks
  // CopyEnclosingSources to look for the enclosing sector's sources.
  if (changed && (mf.sectorInfo[sector] & 0x80)) mf.sectorChanged[sector] = 3;
}

// The caller marks outer candidates with 1 and inner ones with 2 in lineScratch. The inner box
// must lie strictly inside, so boxes that share an edge fail; both loops are skipped together.
bool EnclosedLoopStructure(int sector) {
  ClearVertexScratch();
  Box outer = EmptyBox(), inner = EmptyBox();
  for (int l : LinesOf(sector)) {
    if (!mf.lineScratch[l]) continue;
    MarkOriented(l, sector);
    AddLineToBox(l, mf.lineScratch[l] == 1 ? outer : inner);
  }
  if (!(inner.left > outer.left && inner.right < outer.right && inner.bottom > outer.bottom && inner.top < outer.top))
    return false;
  for (int l : LinesOf(sector))
    if (mf.lineScratch[l] && !EndsClosed(l)) return false;
  mf.sectorInfo[sector] |= 0x80;
  for (int l : LinesOf(sector))
    if (mf.lineScratch[l]) Skip(l);
  return true;
}

// A scan picks a seed line, a walk collects the lines connected to it, and
// MarkClosedChainStructure decides whether they close. Sectors that FindChainFromClass54 already
// gave bit 0x80 are left alone.
void FindSmallLoopStructure(int sector) {
  if (mf.sectorChanged[sector] != 0 || (mf.sectorInfo[sector] & 0x80)) return;
  if (IsAnimatedFloor(sector) && FindSelfRefStructure(sector)) return;
  ClearLineScratch();
  const int lineCount = NumLinesOf(sector);
  int k = 0, j = 0, one = -1, flat = -1, single = -1;
  for (int l : LinesOf(sector)) {
    if (L(l).lineClass == 55) continue;
    const Side& fs = FrontSide(l);
    const Side& bs = BackSide(l);
    int f = Front(l), b = Back(l);
    if (!TwoSided(l)) {
      if (fs.textureOffset == 0 && fs.rowOffset == 0) {
        mf.lineScratch[l] = 1;
        k++;
        one = l;
      }
      continue;
    }
    if (L(l).missingParts == 0 && f != b && NoTextures(l)) {
      if (PlainEnds(l) && S(f).ceilingPic == S(b).ceilingPic && S(f).ceilingPic != mf.skyFlat &&
          S(f).floorPic == S(b).floorPic && FloorH(f) == FloorH(b) && CeilH(f) == CeilH(b))
        flat = l;
      continue;
    }
    if (!mf.lineScratch[l] && lineCount > 8 && L(l).missingParts == 0x20 && NoTextures(l) && FloorH(f) == FloorH(b)) {
      mf.lineScratch[l] = 2;
      j++;
      continue;
    }
    if (L(l).lineClass == 26 || f == b) continue;
    int fg = fs.texturesGiven, bg = bs.texturesGiven;
    if (fg == 1 && bg == 4 && Closed(f) && (SectorHeight(b) == UNIT || CeilH(f) < FloorH(b))) {
      one = l;
      break;
    }
    if (fg == 5 && bg == 0 && fs.topTexture == fs.bottomTexture && Closed(b)) {
      one = l;
      continue;
    }
    if (PlainEnds(l)) continue;
    int mp = L(l).missingParts;
    if (((fg == 1 && bg == 0 && !(mp & 0x01)) || (bg == 1 && fg == 0 && !(mp & 0x04))) &&
        !(FloorH(sector) & 0x10000)) {
      int o = OtherSector(l, sector);
      // In 16.16 fixed point 0x7FFFF is just under 8 units, and 0x10000 is the lowest whole-unit
      // bit, so a floor at 24 passes and one at 25 does not.
      if (SectorHeight(o) > 0x7FFFF && !(FloorH(o) & 0x10000)) single = l;
    }
  }
  if (k > 0) {
    if (k >= 3 && j >= 3 && EnclosedLoopStructure(sector)) return;
    ClearLineScratch();
  } else if (j > 0) {
    ClearLineScratch();
  }
  // If both one and flat are set, flat becomes the seed when single is set too or when one is
  // two-sided; otherwise one does. If just one of the two is set, it is the seed and single is
  // dropped. With neither, single is used.
  if ((one >= 0) != (flat >= 0)) single = -1;
  int seed;
  if (flat >= 0 && (one < 0 || single >= 0 || TwoSided(one)))
    seed = flat;
  else if (one >= 0)
    seed = one;
  else
    seed = single;
  if (seed < 0) return;

  mf.lineScratch[seed] = 1;
  int e1 = V1(seed), e2 = V2(seed);
  ClearSectorScratch();
  int sectorsSeen = 0, twoSided = 0;
  auto see = [&](int line) {
    for (int s : {Front(line), Back(line)})
      if (s >= 0 && !mf.sectorScratch[s]) mf.sectorScratch[s] = 1, sectorsSeen++;
  };
  if (TwoSided(seed)) {
    see(seed);
    twoSided = 1;
  }
  Box box = LineBox(seed);
  int n = 1, remembered = 0;
  // The walk gives up on a second texture, on a flat line between tall sectors, or, when single is
  // set, on a different sector pair. The seed's own textures are not compared.
  for (;;) {
    int next = -1;
    for (int l : LinesOf(sector))
      if (!mf.lineScratch[l] && SharesVertex(l, e1, e2)) {
        next = l;
        break;
      }
    if (next < 0) break;
    const Side& fs = FrontSide(next);
    const Side& bs = BackSide(next);
    bool two = TwoSided(next);
    if (!MatchTexture(fs.bottomTexture, remembered) || !MatchTexture(fs.topTexture, remembered)) return;
    if (two && !MatchTexture(bs.bottomTexture, remembered)) return;
    if (two && L(next).missingParts == 0 && Front(next) != Back(next) && NoTextures(next) &&
        SectorHeight(Front(next)) >= 8 * UNIT && FloorH(Front(next)) == FloorH(Back(next)) &&
        CeilH(Front(next)) == CeilH(Back(next)) && PlainEnds(next))
      return;
    if (single >= 0 && !SameSectorPair(next, single)) return;
    if (!MatchTexture(two ? bs.topTexture : 0, remembered)) return;
    if (!two && single >= 0) return;
    see(next);
    if (two) twoSided++;
    mf.lineScratch[next] = 1;
    AddLineToBox(next, box);
    n++;
    e1 = V1(next), e2 = V2(next);
  }
  if (twoSided == 2 && sectorsSeen > 3) return;
  // A chain normally has to leave at least one line of the sector over: in a sector of four lines,
  // n of 4 passes only if single is set.
  if (!((single >= 0 && n == 4) || (n >= 3 && n < lineCount))) return;
  for (int l : LinesOf(sector)) {
    if (mf.lineScratch[l] || !TwoSided(l)) continue;
    Box lb = LineBox(l);
    if (lb.left > box.left && lb.right < box.right && lb.bottom > box.bottom && lb.top < box.top) return;
  }
  MarkClosedChainStructure(sector, 5);
}

// Expects four one-sided lines that are already skipped and two-sided ones that are not. The
// sector behind the plain two-sided lines must have four lines within the outer box; touching its
// edge is allowed.
void SkipInnerBoxSector(int sector) {
  Box outer = EmptyBox();
  int ones = 0, first = -1;
  for (int l : LinesOf(sector)) {
    if (TwoSided(l)) {
      if (Skipped(l)) return;
      if (Front(l) != Back(l) && PlainEnds(l)) {
        if (first < 0)
          first = l;
        else if (!SameSectorPair(l, first))
          return;
      }
    } else {
      if (!Skipped(l)) return;
      AddLineToBox(l, outer);
      ones++;
    }
  }
  if (ones != 4 || first < 0) return;
  int t = Front(first) == sector ? Back(first) : Front(first);
  if (NumLinesOf(t) != 4) return;
  Box inner = EmptyBox();
  for (int l : LinesOf(t)) AddLineToBox(l, inner);
  if (!(inner.left >= outer.left && inner.right <= outer.right && inner.bottom >= outer.bottom && inner.top <= outer.top))
    return;
  for (int l : LinesOf(t)) Skip(l);
}

// The order matters: both searches set bit 0x80, the next loop takes some marks back, and only
// what is left goes on to the inner box test and to sectorBox, which is built from unskipped
// lines.
void FindStructureSectors() {
  for (int s = 0; s < mf.numSectors; s++)
    if (NumLinesOf(s) > 3) FindChainFromClass54(s);
  for (int s = 0; s < mf.numSectors; s++)
    if (NumLinesOf(s) > 3) FindSmallLoopStructure(s);
  for (int s = 0; s < mf.numSectors; s++) {
    if (!(mf.sectorInfo[s] & 0x80)) continue;
    int sk = 0, ss = 0, moving = 0, p = 0;
    for (int l : LinesOf(s)) {
      if (Skipped(l)) {
        sk++;
        if (SelfRef(l)) ss++;
        if (L(l).special != 0 && !IsStaticSpecial(L(l).special)) moving++;
      } else if (SelfRef(l)) {
        p++;
      }
    }
    // Four skipped lines that make up the whole sector are released, unless bit 0x10 is set and
    // none of them has a non-static special. A mix of skipped and unskipped self-referencing lines
    // is released too.
    bool release = (sk == 4 && NumLinesOf(s) == 4 && (!(mf.sectorInfo[s] & 0x10) || moving > 0)) || (ss > 0 && p > 0);
    if (release) {
      mf.sectorInfo[s] &= ~0x80;
      for (int l : LinesOf(s)) {
        // With a non-static special every line is restored; otherwise a line stays skipped if a
        // sector beside it has bit 0x10, even though this sector loses bit 0x80.
        if (moving > 0)
          Unskip(l);
        else if (TwoSided(l) ? !(mf.sectorInfo[Front(l)] & 0x10) && !(mf.sectorInfo[Back(l)] & 0x10)
                             : !(mf.sectorInfo[Front(l)] & 0x10))
          Unskip(l);
      }
    }
    if (IsAnimatedFloor(s) && NumLinesOf(s) != 4) {
      for (int l : LinesOf(s)) {
        if (Skipped(l) && TwoSided(l) && Front(l) != Back(l) && IsAnimatedFloor(Front(l)) &&
            IsAnimatedFloor(Back(l)) && FrontSide(l).texturesGiven == 4 && BackSide(l).texturesGiven == 0 &&
            PlainEnds(l))
          Unskip(l);
      }
    }
  }
  for (int s = 0; s < mf.numSectors; s++)
    if ((mf.sectorInfo[s] & 0x80) && NumLinesOf(s) > 8) SkipInnerBoxSector(s);
  for (int s = 0; s < mf.numSectors; s++) {
    Box& box = mf.sectorBox[s];
    box = EmptyBox();
    if (NumLinesOf(s) < 3) continue;
    bool some = false;
    for (int k = 1; k < NumLinesOf(s); k++)
      if (!Skipped(LineOf(s, k))) some = true;
    if (!some) continue;
    ClearVertexScratch();
    for (int l : LinesOf(s))
      if (!Skipped(l))
        for (int v : {V1(l), V2(l)})
          if (mf.vertexScratch[v] < 255) mf.vertexScratch[v]++;
    // A line with an end that no other unskipped line touches is left out, so loose lines cannot
    // widen the box.
    for (int l : LinesOf(s))
      if (!Skipped(l) && mf.vertexScratch[V1(l)] > 1 && mf.vertexScratch[V2(l)] > 1) AddLineToBox(l, box);
  }
}

}  // namespace mapfix
