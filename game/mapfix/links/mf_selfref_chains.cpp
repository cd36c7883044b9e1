// Chains of self-referencing fence lines and the light of subsectors at a
// lit border.
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/links/mf_links.h"

namespace mapfix {

namespace {

// Both sides must report exactly 2 in texturesGiven, so a side that carries a further texture
// fails even when the mid textures are equally high.
bool SameMidTextureHeight(const Side& a, const Side& b) {
  return a.texturesGiven == 2 && b.texturesGiven == 2 && TextureHeight(a.midTexture) == TextureHeight(b.midTexture);
}

bool MidsDiffer(int line) { return FrontSide(line).midTexture != BackSide(line).midTexture; }

// The first bare two-sided line that starts where chainLine ends decides the search. True only
// means that such a line was found: when the sector beyond it differs in a height or a flat, out
// keeps its old value and the caller stops looking all the same.
bool ChainEndNeighbour(int sector, int chainLine, int& out) {
  for (int l : LinesOf(sector)) {
    if (V1(l) != V2(chainLine) || !TwoSided(l) || Front(l) == Back(l)) continue;
    if (FrontSide(l).midTexture || BackSide(l).midTexture) continue;
    int o = OtherSector(l, sector);
    if (FloorH(o) == FloorH(sector) && CeilH(o) == CeilH(sector) && S(o).floorPic == S(sector).floorPic &&
        S(o).ceilingPic == S(sector).ceilingPic)
      out = FacingSectorOfLine(chainLine, l);
    return true;
  }
  return false;
}

}  // namespace

// Gathers connected candidate lines of one sector into a chain and gives the whole chain one
// renderSector. In lineScratch 0 is a candidate not yet reached, 1 a line that is excluded or
// finished, and 2 a line taken into a chain. Bit 8 in vertexScratch closes a vertex to chains
// because a two-sided line that is no candidate ends there.
void LinkSelfRefChains() {
  ClearLineScratch();
  ClearVertexScratch();
  for (int l = 0; l < mf.numLines; l++) {
    if (!TwoSided(l)) {
      // One-sided lines drop out without closing their vertexes, so a chain can run on past a
      // point where it meets a wall.
      mf.lineScratch[l] = 1;
      continue;
    }
    int s = Front(l);
    const Side& fs = FrontSide(l);
    const Side& bs = BackSide(l);
    bool candidate = s == Back(l) && !(L(l).flags & ML_BLOCKING) && L(l).missingParts == 0 &&
                     !(mf.sectorInfo[s] & 0x10) && S(s).floorLightSector == -1 && S(s).ceilingLightSector == -1 &&
                     S(s).heightSector == -1 && fs.rowOffset < 0 && fs.rowOffset == bs.rowOffset &&
                     SameMidTextureHeight(fs, bs) && mf.vertexLineCount[V1(l)] != 1 &&
                     mf.vertexLineCount[V2(l)] != 1;
    if (!candidate) {
      mf.lineScratch[l] = 1;
      mf.vertexScratch[V1(l)] |= 8;
      mf.vertexScratch[V2(l)] |= 8;
    }
  }
  std::vector<uint8_t> temp(static_cast<size_t>(mf.numVertexes));
  for (int q = 0; q < mf.numLines; q++) {
    if (mf.lineScratch[q]) continue;
    const int s = Front(q);
    // Each chain starts from a fresh copy, which keeps the bit 8 marks but none of the reach bits
    // 1 and 2 of the chain before it.
    temp.assign(mf.vertexScratch, mf.vertexScratch + mf.numVertexes);
    temp[V1(q)] |= 1;
    temp[V2(q)] |= 1;
    mf.lineScratch[q] = 2;
    int result = -1, d = MidsDiffer(q) ? 1 : 0;
    auto open = [&](int v) { return (temp[v] & 1) && !(temp[v] & 8); };
    // The scan starts over after every join, since a line passed over earlier in the list may
    // touch the vertex that has just been reached. The loop ends when a full scan joins nothing.
    for (bool joined = true; joined;) {
      joined = false;
      for (int e : LinesOf(s)) {
        if (e == q || mf.lineScratch[e]) continue;
        int shared = open(V1(e)) ? V1(e) : open(V2(e)) ? V2(e) : -1;
        if (shared < 0) continue;
        mf.lineScratch[e] = 2;
        temp[shared == V1(e) ? V2(e) : V1(e)] |= 1;
        // Bit 2 marks a vertex where a line was joined on. A V2 without it is taken below as an
        // end of the chain.
        temp[shared] |= 2;
        // A later joined line that already has a renderSector replaces the value of an earlier
        // one.
        if (L(e).renderSector >= 0) result = L(e).renderSector;
        if (MidsDiffer(e)) d++;
        joined = true;
        break;
      }
    }
    if (d <= 0) continue;
    if (result < 0) {
      for (int c : LinesOf(s))
        if (mf.lineScratch[c] == 2 && !(temp[V2(c)] & 2) && ChainEndNeighbour(s, c, result)) break;
    }
    for (int c : LinesOf(s)) {
      if (mf.lineScratch[c] != 2) continue;
      mf.lineScratch[c] = 1;
      SetLineRenderSector(c, result);
    }
    // The result can still be -1 here when neither the joined lines nor a chain end supplied a
    // sector.
    if (ValidSector(result)) MarkSectorChanged(result);
    MarkSectorChanged(s);
  }
}

// Works on subsectors whose sector borrows no light. A subsector takes the light of the front
// sector of its first matching class 2 or 40 line, and this light is then carried over
// self-referencing lines to subsectors that share them.
void LinkSubsectorLight() {
  std::vector<int32_t> entry(static_cast<size_t>(mf.numLines), 0);
  std::vector<int> entered;
  for (int p = 0; p < mf.numSubsectors; p++) {
    const int ps = mf.subsectorSector[p];
    if (S(ps).floorLightSector != -1 || S(ps).ceilingLightSector != -1) continue;
    NewValidCount();
    const int first = SubsectorFirstSeg(p), count = SubsectorSegCount(p);
    int e = -1, lit = -1;
    for (int k = 0; k < count && e < 0; k++) {
      int line = SegLine(first + k);
      if (line < 0 || !StampLine(line)) continue;
      int c = L(line).lineClass, f = Front(line);
      if ((c == 2 || c == 40) && !(S(f).flags & 0x400) && S(f).heightSector == -1 && !(L(line).flags & ML_DONTPEGTOP) &&
          f == mf.segFront[first + k])
        e = line, lit = f;
    }
    if (e < 0) continue;
    const int light = S(lit).lightLevel;
    // This store doesn't look for an earlier override, so a subsector with a lit border line of
    // its own replaces light that was spread to it before.
    mf.subsectors[p].lightOverride = static_cast<int16_t>(light);
    bool made = false;
    for (int k = 0; k < count; k++) {
      int line = SegLine(first + k);
      if (line < 0 || line == e || !TwoSided(line)) continue;
      if (!FrontSide(line).texturesGiven && !BackSide(line).texturesGiven) continue;
      int m = Front(line);
      if (L(line).missingParts != 0 || Back(line) != m || S(m).tag != 0) continue;
      int segFront = mf.segFront[first + k];
      if (segFront < 0 || S(segFront).lightLevel == light) continue;
      // Light passes only where heights and flats equal those of the lit sector, so that
      // brightness is the only one of these properties that changes across the line.
      if (FloorH(m) != FloorH(lit) || S(m).floorPic != S(lit).floorPic || CeilH(m) != CeilH(lit) ||
          S(m).ceilingPic != S(lit).ceilingPic)
        continue;
      if (entry[line] == 0) entered.push_back(line);
      entry[line] = p;
      if (p != 0) made = true;
    }
    if (!made || light == S(ps).lightLevel) continue;
    for (int k : entered) {
      int n = entry[k];
      if (n == 0) continue;
      // Only subsectors with nearby numbers are searched: for n = 70 these are 20 to 119, and for
      // n = 20 the range starts at 0.
      for (int ss = std::max(n - 50, 0); ss < std::min(n + 50, mf.numSubsectors); ss++) {
        if (mf.subsectors[ss].lightOverride != -1) continue;
        int f = SubsectorFirstSeg(ss), c = SubsectorSegCount(ss);
        for (int q = 0; q < c; q++)
          if (SegLine(f + q) == k) {
            mf.subsectors[ss].lightOverride = static_cast<int16_t>(light);
            break;
          }
      }
    }
  }
}

}  // namespace mapfix
