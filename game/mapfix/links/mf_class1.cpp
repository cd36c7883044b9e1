// LinkClass1Chains: render sectors for self-referencing lines of classes 1,
// 3, 4 and 5, then for chains of connected class 1 lines.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/links/mf_links.h"
#include "game/mapfix/search/mf_search.h"

namespace mapfix {

namespace {

// Picks render sectors in three passes, each of which skips sectors marked as changed. Phase1
// judges lines one by one, Phase2 gathers connected class 1 lines into chains and reclassifies
// them by the chain's shape, and Phase3 spreads one render sector along chains that start at a
// line still of class 1. The order matters, since later passes read the classes and render sectors
// left by earlier ones. The passes share mf.lineScratch, which is cleared at the start of each.
bool BothInfo300(int s) { return (mf.sectorInfo[s] & 0x300) == 0x300; }
bool AnyTexture(int line) { return FrontSide(line).texturesGiven != 0 || BackSide(line).texturesGiven != 0; }

void Phase1() {
  ClearLineScratch();
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] != 0 || NumLinesOf(s) == 0) continue;
    int b = -1;
    for (int l : LinesOf(s)) {
      if (mf.lineScratch[l]) continue;
      // Marked before the tests, so a line turned down here is not tried again from another
      // sector's list.
      mf.lineScratch[l] = 1;
      if (Skipped(l) || BothInfo300(s) || S(s).heightSector != -1 || !TwoSided(l)) continue;
      if ((FrontSide(l).texturesGiven == 5 && BackSide(l).texturesGiven == 5) || L(l).special != 0) continue;
      int c = L(l).lineClass;
      bool both2 = FrontSide(l).texturesGiven == 2 && BackSide(l).texturesGiven == 2;
      if (!(c == 1 || c == 3 || c == 5 || (c == 4 && both2))) continue;
      int n = FindSectorOfSelfRefLine(l);
      if (n < 0 || BothInfo300(n)) continue;
      // Belongs to the search just made, so it has to be read before another search; a negative
      // value is allowed for.
      int t = mf.lastTestedLine;
      int tMissing = t >= 0 ? L(t).missingParts : 0;
      if (c == 1 && tMissing == 0) {
        if (t >= 0 && SelfRef(t) && both2 && FrontSide(t).midTexture && BackSide(t).midTexture)
          SetLineRenderSector(l, n);
        else if ((FloorH(s) >= FloorH(n) || (L(l).flags & ML_DONTPEGTOP)) &&
                 (AnyTexture(l) || (mf.vertexLineCount[V1(l)] <= 2 && mf.vertexLineCount[V2(l)] <= 2)))
          SetLineRenderSector(l, n);
      } else if (c == 3) {
        if (FloorH(n) < FloorH(s) || (mf.sectorInfo[Front(l)] & 0x03)) SetLineRenderSector(l, n);
      } else if (c == 4) {
        // The comma puts b = n under the if as well, so b holds the sector found for the last
        // class 4 line that passed.
        if (S(s).tag == 0 && FloorH(n) < FloorH(s) && CeilH(n) == CeilH(s)) SetLineRenderSector(l, n), b = n;
      } else {
        // Class 5 comes here, and so does class 1 when line t has missing parts; neither gets a
        // further test.
        SetLineRenderSector(l, n);
      }
    }
    // The info must equal 0x0100 exactly, so one more bit set stops b from spreading. The lines
    // chosen below take b even if the loop above gave them another sector.
    if (b >= 0 && mf.sectorInfo[s] == 0x0100) {
      for (int l : LinesOf(s))
        if (TwoSided(l) && !Skipped(l) && FrontSide(l).texturesGiven == 2) SetLineRenderSector(l, b);
      MarkSectorChanged(s);
    }
  }
}

void Phase2() {
  ClearLineScratch();
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] != 0) continue;
    bool shared = false;
    for (int e : LinesOf(s)) {
      if (mf.lineScratch[e] || L(e).lineClass != 1 || L(e).renderSector2 != -1) continue;
      mf.lineScratch[e] = 1;
      Chain chain{V1(e), V2(e)};
      bool broken = false;
      int last = -1;
      int k = WalkChain(
          s, chain, [](int l) { return mf.lineScratch[l] == 0; },
          [&](int l) {
            if (L(l).lineClass != 1) return false;
            // 2 marks a member of the chain being built, 1 a line already seen.
            mf.lineScratch[l] = 2;
            last = l;
            return true;
          },
          &broken);
      const int ef = Front(e);
      if (last < 0) {
        if ((L(e).missingParts == 0 || FrontSide(e).rowOffset < 0) && (Closed(ef) || AnyTexture(e))) {
          if (mf.vertexLineCount[V1(e)] <= 2 && Closed(ef)) {
            SetLineClass(e, 34);
          } else if (!broken && L(e).lineClass != 34) {
            SetLineClass(e, 35);
            if (S(s).heightSector == -1 && L(e).renderSector == -1)
              SetLineRenderSector(e, FindAdjacentSectorNear(e, L(e).tag != 0 ? 1 : 0, 0));
          }
        } else if (L(e).special && mf.vertexLineCount[V1(e)] == 1 && mf.vertexLineCount[V2(e)] == 1) {
          if (IsAnimatedFloor(ef)) {
            SetLineClass(e, 63);
            L(e).renderSector = -1;
          } else {
            SetLineClass(e, 36);
            SetLineRenderSector(e, FindSectorOfSelfRefLine(e));
          }
        }
        continue;
      }
      mf.lineScratch[e] = 2;
      const int total = k + 1;
      bool crossed = false, blocked = false;
      if (!broken && total == 4 && chain.Closed()) {
        for (int u : LinesOf(s)) {
          if (mf.lineScratch[u] != 2) continue;
          for (int r = 0; r < mf.numLines; r++) {
            if (mf.lineScratch[r] == 2 || CeilH(Front(r)) != CeilH(Front(u)) || FrontSide(r).rowOffset >= 0) continue;
            if (!OtherLineCrosses(u, r, 0)) continue;
            int rf = Front(r);
            if (L(r).lineClass == 33 && S(rf).heightSector == -1) {
              for (int x : LinesOf(rf))
                if (L(x).lineClass == 33 && L(x).renderSector == -1) SetLineRenderSector(x, Front(x));
              crossed = true;
            } else {
              blocked = true;
            }
            // Ends the search for this u only, so different lines of the loop can set both flags;
            // crossed is then tested first below.
            break;
          }
        }
      }
      int c = -1;
      for (int w : LinesOf(s)) {
        if (mf.lineScratch[w] != 2) continue;
        if (crossed) {
          SetLineClass(w, 32);
          L(w).renderSector = -1;
        } else if (blocked) {
          SetLineClass(w, 63);
          if (L(w).renderSector != -1) c = L(w).renderSector;
        } else if ((broken || total <= 2) && chain.Closed() && total > 2) {
          // The total > 2 in the test above leaves only broken, closed chains of three or more
          // lines. They stay class 1 here, and the search repeats for each line until c is found.
          if (c < 0 && L(w).lineClass == 1) {
            if (L(w).missingParts == 6) {
              c = OtherSectorAtLineMiddle(w);
            } else {
              for (int x = 0; x < mf.numLines; x++)
                if (L(x).lineClass == 33 && OtherLineCrosses(w, x, 0)) {
                  c = Front(x);
                  break;
                }
            }
          }
        } else if (!(broken || total <= 2) && chain.Closed()) {
          SetLineClass(w, 36);
          if (c < 0) c = FindSectorOfSelfRefLine(w);
          shared = true;
        } else if (mf.vertexLineCount[V1(e)] <= 2 && mf.vertexLineCount[V2(e)] <= 2 && Closed(ef)) {
          SetLineClass(w, 34);
        }
      }
      // A second loop is needed because c may come from a late line of the chain, yet applies to
      // the earlier ones too.
      for (int v : LinesOf(s)) {
        if (mf.lineScratch[v] != 2) continue;
        // Reset even when c is -1, or the next chain of this sector would take these lines as its
        // own.
        mf.lineScratch[v] = 1;
        if (c < 0) continue;
        int cls = L(v).lineClass;
        if (cls == 1) {
          SetLineClass(v, 63);
          SetLineRenderSector(v, c);
        } else if (cls == 36) {
          if (!shared) SetLineClass(v, 63);
          SetLineRenderSector(v, c);
        } else if (cls == 63) {
          int vf = Front(v);
          // The search has to stay ahead of the lastTestedLine tests in this condition, as they
          // look at its result.
          if (IsAnimatedFloor(c) && !IsAnimatedFloor(vf) && FindSectorOfSelfRefLine(v) >= 0 &&
              mf.lastTestedLine >= 0 && (L(mf.lastTestedLine).missingParts & 0x50)) {
            mf.lightSource[vf] = c;
            L(v).renderSector = -1;
          } else {
            SetLineRenderSector(v, c);
          }
        }
      }
    }
  }
}

void Phase3() {
  ClearLineScratch();
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] != 0) continue;
    for (int i : LinesOf(s)) {
      if (mf.lineScratch2[i] != 0 || L(i).lineClass != 1 || mf.lineScratch[i]) continue;
      int f = -1;
      bool lowered = false;
      Chain chain{V1(i), V2(i)};
      int k = WalkChain(
          s, chain, [](int l) { return mf.lineScratch2[l] == 0 && mf.lineScratch[l] == 0; },
          [&](int l) {
            mf.lineScratch[l] = 2;
            if (L(l).lineClass == 1) {
              if (L(l).renderSector != -1) f = L(l).renderSector;
            } else {
              // One line of another class is enough to clear the render sector of the whole chain.
              lowered = true;
              if (L(l).lineClass == 4 && BackSide(l).bottomTexture) SetLineClass(l, 0);
            }
            return true;
          });
      // A line with no neighbours to join keeps its render sector.
      if (k == 0) continue;
      mf.lineScratch[i] = 2;
      int r = L(i).renderSector;
      for (int l : LinesOf(s)) {
        if (mf.lineScratch[l] != 2) continue;
        // The starting line's sector wins over one found on the way: r = 7 and f = 12 give 7, r =
        // -1 and f = 12 give 12, and lowered gives -1 in both cases.
        SetLineRenderSector(l, lowered ? -1 : r >= 0 ? r : f);
        mf.lineScratch[l] = 1;
      }
    }
  }
}

}  // namespace

void LinkClass1Chains() {
  Phase1();
  Phase2();
  Phase3();
}

}  // namespace mapfix
