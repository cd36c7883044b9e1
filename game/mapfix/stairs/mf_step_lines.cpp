// ClassifyStepLines: ladders, rails, thin steps, crossing pairs and stair
// wells drawn with self-referencing lines.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/search/mf_search.h"
#include "game/mapfix/stairs/mf_stairs.h"
#include "kv/imports.h"

namespace mapfix {

namespace {

// Gives classes and links to two-sided lines that still have class 0 or 1, judging by loose ends,
// row offsets, pegging flags, middle textures and the lines they cross. ClassifyStepLines runs the
// passes in a fixed order, because class 38 is provisional: the first pass hands it out, the stair
// well pass may link or withdraw it, the next pass links what is left downwards, and the last loop
// turns it into class 4 in some sectors. Class 13 lines carry two links, the front and back
// sectors of another line or two neighbours.
void Link13(int l, int x) {
  SetLineClass(l, 13);
  SetLineRenderSector(l, Front(x));
  SetLineRenderSector2(l, Back(x));
}

void ClassifyStepAndLadderLines() {
  // A name missing from the data never matches.
  const int ladder = R_LookupTextureNum("STEPLAD1"), top = R_LookupTextureNum("STEPTOP");
  for (int i = 0; i < mf.numLines; i++) {
    if (!TwoSided(i)) continue;
    Line& l = L(i);
    if (l.lineClass != 0 && l.lineClass != 1) continue;
    const int vc1 = mf.vertexLineCount[V1(i)], vc2 = mf.vertexLineCount[V2(i)];
    const bool single1 = vc1 == 1, single2 = vc2 == 1;
    const Side& fs = FrontSide(i);
    const Side& bs = BackSide(i);
    const int F = Front(i), B = Back(i);
    // A tagged class 1 line with both ends loose and no textures takes both sectors of an
    // untextured line that crosses it.
    if (l.lineClass == 1 && single1 && single2 && l.missingParts == 0 && l.tag && !fs.texturesGiven &&
        !bs.texturesGiven) {
      int x = FindCrossingLine(i, 1);
      if (x >= 0 && TwoSided(x) && !FrontSide(x).midTexture && !BackSide(x).midTexture) {
        Link13(i, x);
        continue;
      }
    }
    if (l.lineClass != 0) continue;
    // Sectors with both bits set are the ones LinkSelfRefPolygons works on, so their
    // self-referencing lines keep class 0 here.
    if (F == B && (mf.sectorInfo[F] & 0x300) == 0x300) continue;
    const int hF = TextureHeight(fs.midTexture), hB = TextureHeight(bs.midTexture);
    // Exactly one loose end is required; a line loose at both ends goes on to the tests below.
    if (single1 != single2 && F == B && fs.texturesGiven == 2 && bs.texturesGiven == 2) {
      int x = FindCrossingLine(i, 1);
      if (x >= 0 && Front(x) != Back(x)) {
        SetLineClass(i, 12);
        continue;
      }
    }
    if ((single1 || single2) && fs.midTexture && fs.rowOffset == 0 && bs.rowOffset == 0) {
      int x = FindCrossingLine(i, 1);
      // The crossed line must separate two sectors and match this line's sector on neither side.
      // This line must be loose at both ends, or loose at one with three lines meeting at the
      // other.
      if (x >= 0 && TwoSided(x) && Front(x) != Back(x) && Front(x) != F && Back(x) != B &&
          !FrontSide(x).midTexture && !BackSide(x).midTexture && FrontSide(x).rowOffset == 0 &&
          BackSide(x).rowOffset == 0 && ((single1 && single2) || (single1 && vc2 == 3) || (single2 && vc1 == 3))) {
        Link13(i, x);
        continue;
      }
      if (l.missingParts == 0 && F == B && hF != 0 && hF == hB &&
          ((single1 && (single2 || vc2 == 2)) || (!single1 && single2 && vc1 == 2))) {
        SetLineClass(i, 4);
        SetLineRenderSector(i, FindAdjacentSectorNear(i, 11, 0));
        continue;
      }
    }
    // Everything below concerns self-referencing lines in untagged sectors with at least one
    // pegging flag.
    if (!(l.flags & (ML_DONTPEGTOP | ML_DONTPEGBOTTOM)) || F != B || S(F).tag) continue;
    const bool noSteps = !fs.topTexture && !fs.bottomTexture && !bs.topTexture && !bs.bottomTexture;
    if (fs.rowOffset == bs.rowOffset) {
      if (noSteps && fs.midTexture && bs.midTexture && hF == hB) {
        // A blocking line with a negative offset counts as a ladder by its texture name or by a
        // height of exactly 8 units. The test for a number above 0 keeps a failed lookup from
        // matching.
        if ((l.flags & ML_BLOCKING) && fs.rowOffset < 0 && (l.flags & ML_DONTPEGBOTTOM) &&
            ((ladder > 0 && fs.midTexture == ladder) || (top > 0 && bs.midTexture == top) || hF == 8 * UNIT)) {
          SetLineClass(i, 3);
          // ResetStepLinesOfSector reads this mark to choose class 3 instead of 0 when it
          // withdraws class 38.
          mf.lineScratch2[i] = 3;
        } else if (!single1 && !single2) {
          SetLineClass(i, 38);
        }
      }
    } else if (hF == hB && (l.missingParts & 0xF0) == 0 && fs.texturesGiven == 2 && single1 && single2) {
      // Class 4 stands unless both neighbour searches succeed; then the line has its two links and
      // becomes class 13.
      SetLineClass(i, 4);
      int r = FindAdjacentSectorNear(i, 13, FloorH(F));
      SetLineRenderSector(i, r);
      if (r >= 0) {
        int r2 = FindAdjacentSectorNear(i, 14, FloorH(F));
        SetLineRenderSector2(i, r2);
        if (r2 >= 0) SetLineClass(i, 13);
      }
    }
  }
}

// Looks at the lines with a clear lineScratch. Each vertex must be used exactly twice: a square
// gives four counts of 2 and passes, an open chain leaves a count of 1 at its ends and fails, and
// so does a third line at one vertex.
bool LinesFormClosedLoops(int s) {
  ClearVertexScratch();
  int counted = 0;
  for (int l : LinesOf(s)) {
    if (mf.lineScratch[l]) continue;
    if (FrontSide(l).midTexture || BackSide(l).midTexture) return false;
    for (int v : {V1(l), V2(l)})
      if (++mf.vertexScratch[v] > 2) return false;
    counted++;
  }
  // Two lines between the same two vertices would also count 2 at each end, so at least three are
  // required.
  if (counted <= 2) return false;
  for (int l : LinesOf(s))
    if (!mf.lineScratch[l] && (mf.vertexScratch[V1(l)] == 1 || mf.vertexScratch[V2(l)] == 1)) return false;
  return true;
}

// Sets aside one-sided lines, lines with missingParts of 16 or more, and whatever touches them,
// then asks whether the rest form closed loops. The lineScratch marks are left for FindStairWells.
bool SectorIsStepRing(int s) {
  ClearLineScratch();
  auto sameEnd = [](int a, int b) {
    // Ends are compared by position, so different vertices at the same point also count as
    // touching.
    for (int va : {V1(a), V2(a)})
      for (int vb : {V1(b), V2(b)})
        if (Vx(va).x == Vx(vb).x && Vx(va).y == Vx(vb).y) return true;
    return false;
  };
  for (int l : LinesOf(s)) {
    if (TwoSided(l) && L(l).missingParts < 16) continue;
    mf.lineScratch[l] = 1;
    for (int k : LinesOf(s))
      if (sameEnd(l, k)) mf.lineScratch[k] = 1;
  }
  int plain = 0;
  for (int l : LinesOf(s)) plain += TwoSided(l) && L(l).missingParts < 16;
  return plain > 2 && LinesFormClosedLoops(s);
}

void ResetStepLinesOfSector(int s) {
  for (int l : LinesOf(s)) {
    if (L(l).lineClass != 38) continue;
    SetLineClass(l, mf.lineScratch2[l] ? 3 : 0);
    L(l).renderSector = -1;
  }
}

void FindStairWells() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (!IsAnimatedFloor(s) || !SectorIsStepRing(s)) continue;
    bool ok = true;
    for (int l : LinesOf(s)) {
      if (mf.lineScratch[l]) continue;
      int f = Front(l), b = Back(l);
      if (IsAnimatedFloor(f) || (b >= 0 && IsAnimatedFloor(b)) || FrontSide(l).texturesGiven ||
          BackSide(l).texturesGiven || FloorH(f) >= CeilH(f)) {
        ok = false;
        break;
      }
      // From here on 2 means a line of the ring and 1 a line set aside or already counted as
      // crossing.
      mf.lineScratch[l] = 2;
    }
    if (!ok) continue;
    ClearSectorScratch();
    int a = -1;
    for (int r : LinesOf(s)) {
      if (mf.lineScratch[r] != 2) continue;
      for (int k = 0; k < mf.numLines; k++) {
        if (mf.lineScratch[k] || L(k).lineClass == 43 || !OtherLineCrosses(r, k, 0)) continue;
        mf.sectorScratch[Front(k)] = 1;
        if (Front(k) != Back(k)) mf.sectorScratch[Back(k)] = 1;
        mf.lineScratch[k] = 1;
        // Keeps a sector number while all crossing lines refer to the same one: fronts 5 and 5
        // give 5, but 5 and 7 give -2, and no later line can undo that.
        a = (SelfRef(k) && (a == -1 || a == Front(k))) ? Front(k) : -2;
      }
    }
    if (a >= 0) {
      for (int l : LinesOf(s))
        if (mf.lineScratch[l] == 2) SetLineRenderSector(l, a);
    } else {
      // Without a single common sector, the class 38 lines of all sectors that cross the ring are
      // withdrawn.
      for (int t = 0; t < mf.numSectors; t++)
        if (mf.sectorScratch[t]) ResetStepLinesOfSector(t);
    }
  }
}

void LinkStepLinesDown() {
  for (int l = 0; l < mf.numLines; l++) {
    if (L(l).lineClass != 38 || L(l).special || L(l).renderSector != -1) continue;
    int f = Front(l);
    if (S(f).tag) continue;
    int x = OtherSectorAtLineMiddle(l);
    // The line is linked to the sector at its middle if that one has a lower floor and the same
    // ceiling height, so only the floor steps down.
    if (x >= 0 && x != f && FloorH(x) < FloorH(f) && CeilH(x) == CeilH(f)) SetLineRenderSector(l, x);
  }
}

}  // namespace

void ClassifyStepLines() {
  ClassifyStepAndLadderLines();
  FindStairWells();
  LinkStepLinesDown();
  // The comparison is exact: a sector with any further bit keeps its class 38 lines. This comes
  // last because LinkStepLinesDown still looks for class 38.
  for (int s = 0; s < mf.numSectors; s++)
    if (mf.sectorInfo[s] == 0x100)
      for (int l : LinesOf(s))
        if (L(l).lineClass == 38) SetLineClass(l, 4);
}

}  // namespace mapfix
