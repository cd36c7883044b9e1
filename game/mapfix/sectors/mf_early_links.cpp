// Early sector links: class 28 rings, liquid insets and fences, liquid
// floods and moving structures.
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/search/mf_search.h"
#include "game/mapfix/sectors/mf_sectors.h"

namespace mapfix {

namespace {

// Redirects lines and floors to other sectors, with one pass each for class 28 rings, insets,
// liquid floods and moving structures. Outside the flood, a sector's boundary is checked first and
// links are written only if it fits, with targets taken from the enclosing, adjacent or
// third-sector searches. FloodLiquidFloors instead sorts sectors into scratch values 0, 1 and 2,
// spreads heights from the 1s into the 2s, and last evens out neighbouring liquids.
// FindMarkedSector reads the same scratch, so nothing may clear it between those steps.
bool BoxInside(const Box& in, const Box& out) {
  return in.left >= out.left && in.right <= out.right && in.bottom >= out.bottom && in.top <= out.top;
}
bool BoxStrictlyInside(const Box& in, const Box& out) {
  return in.left > out.left && in.right < out.right && in.bottom > out.bottom && in.top < out.top;
}
bool NoTextures(int line) { return FrontSide(line).texturesGiven == 0 && BackSide(line).texturesGiven == 0; }
bool LiquidBothSides(int line) { return IsAnimatedFloor(Front(line)) && IsAnimatedFloor(Back(line)); }

// Wants at least three class 28 lines that close on themselves; self-referencing lines with a free
// first end are tolerated. The first walk only marks orientation, because EndsClosed can judge a
// line only once the whole ring is marked.
void LinkClass28Ring(int sector) {
  if (NumLinesOf(sector) < 6) return;
  ClearVertexScratch();
  int counted = 0;
  for (int l : LinesOf(sector)) {
    if (Skipped(l)) continue;
    if (!TwoSided(l)) return;
    if (Front(l) == Back(l)) {
      if (mf.vertexLineCount[V1(l)] == 1) continue;
      return;
    }
    if (L(l).lineClass != 28) return;
    MarkOriented(l, sector);
    counted++;
  }
  if (counted < 3) return;
  for (int l : LinesOf(sector))
    if (!Skipped(l) && L(l).lineClass == 28 && !EndsClosed(l)) return;
  int b = FindEnclosingSectorIndex(sector);
  for (int l : LinesOf(sector)) {
    if (Skipped(l)) continue;
    if (L(l).lineClass == 28) SetLineClass(l, 63);
    // With no enclosing sector the lines still change class but get no render sector; one set
    // earlier is never replaced.
    if (L(l).renderSector == -1 && b >= 0) L(l).renderSector = b;
  }
  MarkSectorChanged(sector);
}

// Looks for a fence: self-referencing lines that carry the same middle texture, 16 units high, on
// both sides. The first line to find an adjacent sector decides where the whole fence is rendered
// from.
void LinkSelfRefFences(int sector) {
  if (!(mf.sectorInfo[sector] & 0x80) || IsAnimatedFloor(sector) || NumLinesOf(sector) == 0) return;
  int texture = 0, a = -1;
  bool allPlain = true;
  for (int l : LinesOf(sector)) {
    if (Skipped(l)) continue;
    const Side& fs = FrontSide(l);
    const Side& bs = BackSide(l);
    if (!SelfRef(l) || L(l).missingParts != 0 || fs.rowOffset != bs.rowOffset || fs.texturesGiven != 2 ||
        bs.texturesGiven != 2 || fs.midTexture != bs.midTexture)
      return;
    if (texture == 0) texture = fs.midTexture;
    if (fs.midTexture != texture || TextureHeight(texture) != 16 * UNIT) return;
    int c1 = mf.vertexLineCount[V1(l)], c2 = mf.vertexLineCount[V2(l)];
    if (c1 == 1 && c2 == 1) return;
    if (c1 != 2 || c2 != 2) allPlain = false;
    if (a < 0) {
      int found = FindSectorOfSelfRefLine(l);
      if (found >= 0) a = found;
    }
  }
  // allPlain stays true when each end joins exactly two lines, and such an outline is not linked;
  // at least one end with another count is needed.
  if (a < 0 || (mf.sectorInfo[a] & 0x80) || allPlain || IsAnimatedFloor(a)) return;
  for (int l : LinesOf(sector)) {
    if (Skipped(l)) continue;
    L(l).renderSector = a;
    SetLineClass(l, 59);
  }
}

void LinkInvisibleLiquidSector(int sector) {
  bool between = false;
  for (int l : LinesOf(sector)) {
    if (!TwoSided(l) || !LiquidBothSides(l) || !NoTextures(l)) return;
    if (Front(l) != Back(l)) between = true;
  }
  if (!between) return;
  int o = FindEnclosingSector(sector);
  if (o < 0 || CeilH(o) != CeilH(sector)) return;
  for (int l : LinesOf(sector))
    if (Front(l) == o || Back(l) == o) return;
  ClearSectorScratch();
  int first = LineOf(sector, 0);
  if (NumLinesOf(sector) == 4 && L(first).missingParts > 15) {
    S(sector).floorLinkSector = o;
    if (L(first).missingParts & 0x80) S(sector).ceilingLinkSector = Front(first);
    for (int l : LinesOf(sector)) SetLineClass(l, 59);
  } else if (!(mf.sectorInfo[sector] & 0x07)) {
    CopyFloorSource(sector, o);
  }
  mf.sectorScratch[sector] = 1;
  for (int l : LinesOf(sector)) {
    if (Front(l) == Back(l)) continue;
    int nb = OtherSector(l, sector);
    // Neighbours within this sector's box get the same floor; the scratch mark keeps one that
    // borders on several lines from being handled twice.
    if (!mf.sectorScratch[nb] && BoxInside(mf.sectorBox[nb], mf.sectorBox[sector])) {
      CopyFloorSource(nb, o);
      mf.sectorScratch[nb] = 1;
    }
  }
}

void SetLiquidNeighbourFloors(int sector, fixed_t height) {
  for (int l : LinesOf(sector)) {
    if (!TwoSided(l) || Front(l) == Back(l)) continue;
    if (Back(l) != sector && IsAnimatedFloor(Back(l))) SetFloorSource(Back(l), height);
    if (Front(l) != sector && IsAnimatedFloor(Front(l))) SetFloorSource(Front(l), height);
  }
}

// One sector reached by the flood; the work list stands for the recursion.
void FloodFloorIntoMarked(int start, fixed_t height, bool selfRefOnlyAtStart) {
  struct Item {
    int sector;
    bool selfRefOnly;
    int next;  // position in the sector's line list
    int misses;
  };
  std::vector<Item> stack{{start, selfRefOnlyAtStart, 0, 3}};
  while (!stack.empty()) {
    Item& it = stack.back();
    // misses starts at 3 and falls by one for each line that finds no marked sector, so the fourth
    // failure makes it -1 and ends this sector early.
    if (it.next >= NumLinesOf(it.sector) || it.misses < 0) {
      stack.pop_back();
      continue;
    }
    int l = LineOf(it.sector, it.next++);
    if (mf.lineScratch[l] || Skipped(l) || (it.selfRefOnly && !SelfRef(l))) continue;
    // Line marks last through the floods from all starting sectors, so a line is tried once even
    // when several starts reach it.
    mf.lineScratch[l] = 1;
    int r = FindMarkedSector(l);
    if (r < 0 || mf.sectorScratch[r] != 2) {
      it.misses--;
      continue;
    }
    // mf.searchBox is the starting sector's box, set by the caller; a sector not strictly inside
    // it is passed over without costing a miss.
    if (!BoxStrictlyInside(mf.sectorBox[r], mf.searchBox)) continue;
    SetLiquidNeighbourFloors(r, height);
    // Zero takes the sector out of the 2s, so FindMarkedSector will not give it again and
    // FloodFloorSource stops at it.
    mf.sectorScratch[r] = 0;
    MarkSectorChanged(r);
    S(r).floorSource = height;
    // The push may move the stack's storage, so the reference taken at the top of the loop must
    // not be used after it.
    stack.push_back({r, true, 0, 3});
  }
}

// Spreads the height across liquid lines to sectors without a floor source; a middle texture
// blocks the way unless the line has one sector on both sides.
void FloodFloorSource(int start, fixed_t height) {
  std::vector<int> stack{start};
  std::vector<uint8_t> done(mf.numSectors, 0);
  while (!stack.empty()) {
    int s = stack.back();
    stack.pop_back();
    if (mf.sectorScratch[s] == 0 || done[s]) continue;
    done[s] = 1;
    SetFloorSource(s, height);
    std::vector<int> next;
    for (int l : LinesOf(s)) {
      if (!TwoSided(l) || Skipped(l) || !LiquidBothSides(l)) continue;
      if (Front(l) != Back(l) &&
          ((FrontSide(l).texturesGiven & TG_MIDDLE) || (BackSide(l).texturesGiven & TG_MIDDLE)))
        continue;
      for (int t : {Back(l), Front(l)})
        if (S(t).floorSource == NO_FLOOR_SOURCE) next.push_back(t);
    }
    // Visited in the order the recursion would take them.
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
  }
}

int FindInnerThirdSector(int sector) {
  if (S(sector).heightSector == -1 || !(mf.sectorInfo[sector] & 0x80)) return -1;
  for (int l : LinesOf(sector)) {
    if (Skipped(l) || !TwoSided(l) || Front(l) == Back(l)) continue;
    int a = FindThirdSector(l);
    if (a >= 0 && BoxInside(mf.sectorBox[a], mf.sectorBox[sector])) return a;
  }
  return -1;
}

}  // namespace

void LinkClass28Rings() {
  for (int s = 0; s < mf.numSectors; s++) {
    const Sector& sec = S(s);
    if (mf.sectorChanged[s] == 0 && sec.ceilingLinkSector == -1 && sec.floorLinkSector == -1 &&
        sec.floorSource == NO_FLOOR_SOURCE && (mf.sectorInfo[s] & 0x80))
      LinkClass28Ring(s);
  }
}

void LinkInsetSectors() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (S(s).floorSource != NO_FLOOR_SOURCE) continue;
    LinkSelfRefFences(s);
    if (!(mf.sectorInfo[s] & 0x80)) LinkInvisibleLiquidSector(s);
  }
}

void FloodLiquidFloors() {
  ClearSectorScratch();
  ClearLineScratch();
  for (int s = 0; s < mf.numSectors; s++) {
    if (!IsAnimatedFloor(s) || S(s).heightSector != -1 || (mf.sectorInfo[s] & 0x10)) continue;
    int decider = -1;
    for (int l : LinesOf(s))
      if (TwoSided(l) && !Skipped(l) && (L(l).missingParts & 0x50) && LiquidBothSides(l)) {
        decider = l;
        break;
      }
    if (decider >= 0) {
      bool frontBare = FrontSide(decider).texturesGiven == 0, backBare = BackSide(decider).texturesGiven == 0;
      // The first such line decides alone: exactly one bare side makes the sector a source,
      // anything else takes it out of the flood.
      mf.sectorScratch[s] = frontBare != backBare ? 1 : 0;
      continue;
    }
    // Taken as fillable until a line turns up that is one-sided or borders a floor that is not
    // animated.
    mf.sectorScratch[s] = 2;
    for (int l : LinesOf(s))
      if (!Skipped(l) && !SelfRef(l) && !(TwoSided(l) && LiquidBothSides(l))) {
        mf.sectorScratch[s] = 1;
        break;
      }
  }
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorScratch[s] != 1) continue;
    fixed_t height = S(s).floorSource != NO_FLOOR_SOURCE ? S(s).floorSource : FloorH(s);
    mf.searchBox = mf.sectorBox[s];
    FloodFloorIntoMarked(s, height, false);
  }
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorScratch[s] != 1 || (mf.sectorInfo[s] & 0x10)) continue;
    bool touches = false;
    for (int l : LinesOf(s))
      if (TwoSided(l) && ((mf.sectorInfo[Front(l)] & 0x10) || (mf.sectorInfo[Back(l)] & 0x10))) touches = true;
    if (touches) continue;
    for (int l : LinesOf(s)) {
      if (!TwoSided(l) || Skipped(l) || !LiquidBothSides(l)) continue;
      if (!(NoTextures(l) || (L(l).missingParts & 0x50))) continue;
      int other = OtherSector(l, s);
      // The floorSource test lets only the first fitting line act. With s at 0 and the neighbour
      // at -16, s and the liquids joined to it take -16.
      if (FloorH(Front(l)) != FloorH(Back(l)) && S(s).floorSource == NO_FLOOR_SOURCE)
        FloodFloorSource(s, FloorH(other));
    }
  }
}

void LinkMovingStructures() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (!(mf.sectorInfo[s] & 0x80) || !(mf.sectorInfo[s] & 0x07)) continue;
    bool ok = true, mover = false;
    for (int l : LinesOf(s)) {
      if (Skipped(l)) continue;
      int c = L(l).lineClass;
      if (c != 0 && c != 4 && c != 33) ok = false;
      if (c == 4 || c == 33) mover = true;
    }
    if (!ok || !mover) continue;
    // FindInnerThirdSector answers -1 for a sector without a height sector, so those go straight
    // to the enclosing search.
    int e = FindInnerThirdSector(s);
    if (e < 0) e = FindEnclosingSector(s);
    if (e < 0 || e == s) continue;
    // Without a height sector the lines of s are redirected to e; with one it is the reverse, and
    // the lines of e are redirected to s.
    int walked = S(s).heightSector == -1 ? s : e;
    int t = S(s).heightSector == -1 ? e : s;
    for (int l : LinesOf(walked)) {
      if (Skipped(l)) continue;
      int c = L(l).lineClass;
      if (c == 4 || c == 33) {
        SetLineClass(l, 59);
        L(l).renderSector = t;
      } else {
        SetLineClass(l, 62);
        if (!(FrontSide(l).texturesGiven & (TG_TOP | TG_BOTTOM))) L(l).renderSector = t;
      }
    }
  }
}

}  // namespace mapfix
