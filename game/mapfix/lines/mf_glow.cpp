// ClassifyGlow: whether the renderer lets light glow on a line's walls.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/lines/mf_lines.h"
#include "kv/imports.h"

namespace mapfix {

namespace {

// Revises the glow class of lines that already have a non-zero one. ClassifyGlow leaves the class
// of most one-sided lines alone, settles class 3 lines and lines with certain missing parts
// itself, and hands the remaining two-sided lines to GlowOfTwoSidedLine, which returns 0, 1 or 2.
// That function is a ladder in which the first matching rule wins, so moving a rule changes
// results; a line that matches none gets 1.
int GlowOfTwoSidedLine(int i) {
  const Line& l = L(i);
  const Side& fs = FrontSide(i);
  const Side& bs = BackSide(i);
  const int F = Front(i), B = Back(i);
  const int fBits = fs.texturesGiven, bBits = bs.texturesGiven, mp = l.missingParts;
  const fixed_t fFloor = FloorH(F), fCeil = CeilH(F), bFloor = FloorH(B), bCeil = CeilH(B);
  if (fBits == 5 && bBits == 0 && Closed(B) && bFloor > fFloor && bFloor < fCeil) return 1;
  if (Closed(B)) return 0;
  if (fBits == 2 && bBits == 0 && fs.rowOffset > 0 && fCeil == bCeil && fFloor == bFloor) return 0;
  if (S(B).heightSector != -1) return 0;
  // The texture is compared with the floor step in 64 bits, so subtracting two far-apart heights
  // cannot overflow. A 128 unit texture over a 64 unit step gives 0.
  if (mp == 0 && (l.flags & 0x80) && fBits == 1 && bBits == 0 && FrontSide(i).sector != BackSide(i).sector &&
      int64_t(TextureHeight(fs.bottomTexture)) > int64_t(bFloor) - fFloor)
    return 0;
  const bool sameMid = fs.midTexture == bs.midTexture;
  if (sameMid && bBits == 2 && (l.flags & ML_DONTPEGTOP) && fBits == 6) return 0;
  if (l.lineClass == 4 && sameMid && ((fs.bottomTexture != 0) != (bs.bottomTexture != 0))) return 2;
  if ((fBits == 3 && bBits == 5) || (fBits == 7 && bBits == 2 && mp == 3) || (mp == 16 && fBits == 0 && bBits == 2) ||
      (mp == 0 && bBits == 2 && (fBits == 0 || fBits == 2)) ||
      (fs.midTexture && !bs.midTexture && bs.topTexture && !fs.topTexture))
    return 0;
  if ((fBits & TG_MIDDLE) && (bBits & TG_MIDDLE) && ((fBits & TG_BOTTOM) || (bBits & TG_BOTTOM))) return 2;
  if (bFloor < bCeil) {
    if (!fs.midTexture && !bs.midTexture && FrontSide(i).sector == BackSide(i).sector) return 0;
    if (!fs.topTexture && !fs.bottomTexture && !bs.topTexture && !bs.bottomTexture) {
      if (l.lineFlagsEx & 0x01) return 0;
      if (!fs.midTexture && !bs.midTexture && fFloor == bFloor && fCeil == bCeil) return 0;
    }
  }
  return 1;
}

}  // namespace

void ClassifyGlow(uint8_t* levelFlags) {
  const bool all = ArgFind("-vornglow") != 0;
  const int stone = R_LookupTextureNum("BSTONE3");
  for (int i = 0; i < mf.numLines; i++) {
    Line& l = L(i);
    if (l.glowClass == 0) continue;
    // Both bits must be set: missingParts 7 passes, 4 does not.
    if (all || (l.missingParts & 0x05) == 0x05) {
      SetGlowClass(i, 1);
    } else if (!TwoSided(i)) {
      int s = Front(i);
      // 0x800000 is 128 map units in 16.16 fixed point, and a wall of exactly 128 does not count.
      // The line keeps its class, and levelFlags may be null.
      if (stone > 0 && FrontSide(i).midTexture == stone && int64_t(CeilH(s)) - FloorH(s) > 0x800000 && levelFlags)
        *levelFlags |= 1;
    } else if (l.glowClass == 3) {
      SetGlowClass(i, FrontSide(i).texturesGiven == 1 && BackSide(i).texturesGiven == 0 ? 1 : 0);
    } else {
      // Set first, so that the continue below leaves the line at 0.
      SetGlowClass(i, 0);
      int F = Front(i), B = Back(i);
      if ((IsAnimatedFloor(F) && IsAnimatedFloor(B)) || FloorH(F) >= CeilH(F)) continue;
      SetGlowClass(i, GlowOfTwoSidedLine(i));
    }
  }
}

}  // namespace mapfix
