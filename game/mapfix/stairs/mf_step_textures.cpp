// ClassifyStepTextures: classes of two-sided lines from the textures of
// their sides, their row offsets and the stair texture names.
#include <cstdlib>
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/search/mf_search.h"
#include "game/mapfix/stairs/mf_stairs.h"
#include "kv/imports.h"

namespace mapfix {

namespace {

// Chooses a class for two-sided lines from the textures, row offsets and missing parts of their
// sides. ClassifyStepTextures looks up the stair textures once, visits the lines of unchanged
// sectors one time each and passes them to ClassifyStepLine. There the numbered steps run in
// order, and since some of them set a class without returning, a later step can replace an earlier
// choice. Step 12 is for lines that still have class 0 by then.
const char* const stairNames[8] = {"STEPLAD1", "STEPTOP", "STEP1", "STEP2", "STEP3", "STEP4", "STEP5", "STEP6"};

// A stair texture missing from the loaded data never matches.
struct StairTextures {
  // Filled in the order of stairNames; Ladder depends on the two ladder textures being at index 0
  // and 1.
  int number[8];
  StairTextures() {
    for (int k = 0; k < 8; k++) number[k] = R_LookupTextureNum(stairNames[k]);
  }
  bool Stair(int texture) const {
    // Zero and negative numbers are refused first, so a failed lookup stored in the table cannot
    // match a side without a texture.
    if (texture <= 0) return false;
    for (int n : number)
      if (n == texture) return true;
    return false;
  }
  bool Ladder(int texture) const { return texture > 0 && (texture == number[0] || texture == number[1]); }
};

// Steps 1 and 2 act whatever class the line has; step 3 then lets through only class 0, or class 4
// with a link. Step 1 wants a lower texture twice as high as the back sector, for example 32 units
// against 16.
void ClassifyStepLine(int i, const StairTextures& stairs) {
  Line& l = L(i);
  const Side& fs = FrontSide(i);
  const Side& bs = BackSide(i);
  const int F = Front(i), B = Back(i);
  const int fTop = fs.topTexture, fBot = fs.bottomTexture, fMid = fs.midTexture;
  const int bTop = bs.topTexture, bBot = bs.bottomTexture, bMid = bs.midTexture;
  const int fGiven = fs.texturesGiven, bGiven = bs.texturesGiven;
  const fixed_t fRow = fs.rowOffset, bRow = bs.rowOffset;
  const int mp = l.missingParts;
  const bool noSteps = !fTop && !fBot && !bTop && !bBot;
  const bool backBare = !bTop && !bMid;
  const int midH = TextureHeight(fMid) >> 16;
  // Both a height of exactly 16 units and a known name are needed, and special 260 rules the line
  // out.
  const bool stair = l.special != 260 && midH == 16 && stairs.Stair(fMid);
  const bool lowerUnpegged = (l.flags & ML_DONTPEGBOTTOM) != 0;

  // 1
  if (F != B && backBare && fBot && !fTop && !fMid && SectorHeight(B) == (TextureHeight(fBot) >> 1))
    return SetLineClass(i, 10);
  // 2
  if (l.tag == 0 && fGiven == 1 && FloorH(F) < FloorH(B) && CeilH(F) == CeilH(B)) return SetLineClass(i, 40);
  // 3
  if (!(l.lineClass == 0 || (l.lineClass == 4 && l.renderSector != -1))) return;
  // 4
  if (backBare && fMid && S(F).heightSector != -1 && S(B).heightSector != -1 && (mp & 0x02))
    return SetLineClass(i, 19);
  // 5
  if (F == B && l.partnerLine == -1 && l.renderSector == -1 && mp == 0 &&
      ((fGiven == 2 && bGiven == 0 && fRow < 0) || (bGiven == 2 && fGiven == 0 && bRow < 0))) {
    int d = FindDuplicateLine(i);
    SetGlowClass(i, 0);
    if (d >= 0 && TwoSided(d)) {
      SetGlowClass(d, 0);
      // The duplicate looks into F from another sector, so the two lines become partners, each
      // pointing to the other.
      if (Front(d) != F && Back(d) == F) {
        SetLineClass(i, 8);
        SetLineClass(d, 8);
        l.partnerLine = d;
        L(d).partnerLine = i;
      } else if (Front(d) == Back(d) && Front(d) != F) {
        // Both lines refer to themselves in different sectors, so they share one neighbouring
        // sector as their link, if there is one.
        int s = FindAdjacentSectorNear(i, 9, 0);
        if (s >= 0) l.renderSector = L(d).renderSector = s;
      }
    }
    // Lines of step 5 end here even when no duplicate was found, so the later steps cannot change
    // them.
    return;
  }
  // 6
  if (mp == 0 && F != B && fGiven == 2 && bGiven == 0 && (mf.sectorInfo[F] & 0x80) && (mf.sectorInfo[B] & 0x80))
    return SetLineRenderSector(i, FindEnclosingSectorIndex(F));
  // 7
  if (mp == 0 && fRow < 0 && fRow == bRow && fGiven == 2 && bGiven == 2 && fMid == bMid) SetLineClass(i, 4);
  // 8
  bool stairLine = false;
  // Class 4 is a first choice; the branches under 10 and 11 may turn the same line into class 33.
  if (stair) {
    stairLine = true;
    if (!lowerUnpegged) SetLineClass(i, 4);
  }
  // 9
  if ((mp & 0xF0) == 0 && !lowerUnpegged && fGiven == 0 && F != B && (!bTop || !bBot) &&
      FindConnectedLine(i, 1) < 0)
    SetGlowClass(i, 0);
  // 10, 11
  bool toStep12 = false;
  // This branch needs the same nonzero offset and the same middle texture on both sides. All other
  // lines take the else branch at the end.
  if (mp != 5 && fRow != 0 && fRow == bRow && fMid && fMid == bMid) {
    if (mp == 0 && noSteps) SetLineClass(i, 4);
    if (!(l.flags & (ML_BLOCKING | ML_DONTPEGTOP)) && F == B && !fTop && !fBot) {
      if (bBot && !bTop) {
        toStep12 = true;
      } else if (stairs.Ladder(fMid)) {
        // The mark in lineScratch2 records class 3 apart from the class itself, for
        // ResetStepLinesOfSector to read.
        SetLineClass(i, 3), mf.lineScratch2[i] = 3;
      } else if (midH == 8 && noSteps) {
        SetLineClass(i, 3), mf.lineScratch2[i] = 3;
      } else if (midH == 16 && noSteps) {
        SetLineClass(i, 33);
      } else if (fRow >= 0 || !noSteps) {
        // Past this test the offset is negative and no upper or lower texture is set, which the
        // next two cases rely on.
        SetLineClass(i, 4);
      } else if (lowerUnpegged && midH == (-fRow >> 16) && (S(F).flags & 0x0008) && !IsAnimatedTexture(fMid)) {
        // The offset must lower the texture by its own height: 72 units high with an offset of -72
        // gives 72 == 72.
        SetLineClass(i, 5);
      } else if (mf.vertexLineCount[V1(i)] == 1 && mf.vertexLineCount[V2(i)] == 1 && IsAnimatedTexture(fMid)) {
        // Reached by an animated texture on a line whose two ends are both loose.
        SetLineClass(i, 6);
      } else {
        SetLineClass(i, 4);
      }
    } else if (noSteps && !IsAnimatedTexture(fMid) && F == B && S(F).tag != 0 && (l.flags & ML_DONTPEGTOP) &&
               mp == 0 && (fRow >> 16) == midH && fMid == bMid) {
      SetLineClass(i, 5);
    } else if (fRow < 0 && noSteps && F == B && lowerUnpegged) {
      SetLineClass(i, 33);
    }
  } else {
    if (F == B && stairLine && noSteps)
      SetLineClass(i, 33);
    else if (stairLine && !bMid && fBot && !bBot && !fTop && !bTop)
      SetLineClass(i, 4);
    else if (fRow == 0 && bRow == 0 && fMid && !bMid && !fBot && !bBot && !fTop && bs.textureOffset == 0)
      SetLineClass(i, 4);
  }
  (void)toStep12;
  // 12
  if (l.lineClass != 0) return;
  if ((l.special == 48 || l.special == 85) && midH == 16 && backBare && F == B && !fBot && !fTop && bRow > 0) {
    SetLineClass(i, 20);
    // The first crossing line in number order supplies the link; if none crosses, class 20 stays
    // without one.
    for (int k = 0; k < mf.numLines; k++)
      if (OtherLineCrosses(i, k, 0)) {
        l.renderSector = Front(k);
        break;
      }
    return;
  }
  // The step between the floors must equal the difference of the offsets: floors 0 and 24 with
  // offsets -24 and 0 give 24 on both sides. The 64-bit arithmetic keeps the differences from
  // overflowing.
  if (lowerUnpegged && fRow < 0 && std::llabs(int64_t(FloorH(F)) - FloorH(B)) == std::llabs(int64_t(fRow) - bRow))
    return SetLineClass(i, 21);
  if ((Closed(B) && mp == 0 && fGiven == 6 && bGiven == 0) || (Closed(F) && mp == 0x80 && bGiven == 2 && fGiven == 0))
    SetLineClass(i, 17);
}

}  // namespace

void ClassifyStepTextures() {
  StairTextures stairs;
  // A line between two sectors is listed in both, so without this it would be classified twice,
  // the second time with its new class as input.
  std::vector<uint8_t> visited(static_cast<size_t>(mf.numLines), 0);
  for (int s = 0; s < mf.numSectors; s++) {
    // Lines of a changed sector can still be reached through an unchanged sector on their other
    // side.
    if (mf.sectorChanged[s] != 0) continue;
    for (int i : LinesOf(s)) {
      if (visited[i]) continue;
      visited[i] = 1;
      if (!TwoSided(i) || Skipped(i)) continue;
      if (L(i).missingParts == 0 && FrontSide(i).texturesGiven == 4 && BackSide(i).texturesGiven == 0) continue;
      ClassifyStepLine(i, stairs);
    }
  }
}

}  // namespace mapfix
