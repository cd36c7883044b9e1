// ClassifyLines: missing and hidden wall parts, texture repair and the line
// classes of two-sided lines, tried rule by rule.
#include <cstdlib>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/lines/mf_lines.h"
#include "game/mapfix/search/mf_search.h"
#include "kv/imports.h"

namespace mapfix {

namespace {

// Finds, for each two-sided line without a class, which wall parts are hidden or missing, and from
// that picks a class, a render sector or a texture repair. ClassifyLines builds one TwoSidedLine
// per line; its Classify gathers heights, vertex counts and part bits, and then Rules tries an
// ordered list where the first match that returns settles the line. Results go straight into the
// line, side and sector records and the mf buffers, so a line can see what earlier lines changed.
// MarkSectorsWithoutWallSteps later reduces the same missing bits to sector flags.
void CountError(const char* message, int line) {
  mf.textureErrors++;
  if (mf.textureErrorSwitch) Con_Log(message, line);
}

// Upper counts 4, middle 2 and lower 1, so a side with upper and lower but no middle gives 5.
// Texture numbers of zero or below count as absent.
int Presence(const Side& side) {
  return 4 * (side.topTexture > 0) + 2 * (side.midTexture > 0) + (side.bottomTexture > 0);
}

// The classification of one two-sided line.
class TwoSidedLine {
 public:
  // The members are references into the map records, so every write in a rule changes the level at
  // once. The line must be two-sided, since B is used as a sector index without a test.
  explicit TwoSidedLine(int line)
      : i(line), l(L(line)), fs(FrontSide(line)), bs(BackSide(line)), F(Front(line)), B(Back(line)) {}
  void Classify();

 private:
  const int i;
  Line& l;
  Side& fs;
  Side& bs;
  const int F, B;
  fixed_t fFloor = 0, fCeil = 0, bFloor = 0, bCeil = 0;
  int64_t fH = 0, bH = 0;  // in 64 bits: a room may reach from the lowest height to the highest
  // m is a copy of missingParts, hidden its low four bits, step its missing bits in another order,
  // and n tells whether lower, upper or both kinds are missing (0 to 2). They are snapshots: a
  // rule that changes missingParts does not refresh them.
  int m = 0, hidden = 0, step = 0, n = 0;
  int vc1 = 0, vc2 = 0, vm1 = 0, vm2 = 0;
  bool tall = false, fOver2 = false, bOver2 = false, empty = false, wasEmpty = false, noMid = false,
       noSteps = false, bothSky = false, K1 = false, K2 = false;

  int fBits() const { return fs.texturesGiven; }
  int bBits() const { return bs.texturesGiven; }
  bool Bits(int a, int b) const { return fBits() == a && bBits() == b; }
  bool BothSingle() const { return vc1 == 1 && vc2 == 1; }
  bool BothPlain() const { return vc1 == 2 && vc2 == 2; }
  bool BothMarked() const { return vm1 == 3 && vm2 == 3; }
  bool VmSingle() const { return vm1 == 1 && vm2 == 1; }
  // Only the low byte, so the 0x800 bit that rule 4 sets is invisible to tests made through this.
  int Info(int s) const { return mf.sectorInfo[s] & 0xFF; }
  bool Sky(int s) const { return S(s).ceilingPic == mf.skyFlat; }
  bool HasHeight(int s) const { return S(s).heightSector != -1; }
  void Class(int c) { SetLineClass(i, c); }
  void Render(int s) { SetLineRenderSector(i, s); }
  bool LowerMissing() const { return (m & 0x50) != 0; }
  bool UpperMissing() const { return (m & 0xA0) != 0; }

  bool Rules();
};

void TwoSidedLine::Classify() {
  fFloor = FloorH(F), fCeil = CeilH(F), bFloor = FloorH(B), bCeil = CeilH(B);
  fH = int64_t(fCeil) - fFloor, bH = int64_t(bCeil) - bFloor;
  vc1 = mf.vertexLineCount[V1(i)], vc2 = mf.vertexLineCount[V2(i)];
  vm1 = mf.vertexMarks[V1(i)], vm2 = mf.vertexMarks[V2(i)];
  // Taken before the bits are recomputed below. wasEmpty therefore speaks of the sides as they
  // came in, while empty speaks of them after the update, and the two can differ.
  const int loadedF = fBits(), loadedB = bBits();
  wasEmpty = loadedF == 0 && loadedB == 0;

  // Rule of the tall double-sided walls drawn on both sides.
  if (loadedF == 5 && loadedB == 5 && fH > 8 * UNIT && bH > 8 * UNIT && !BothPlain()) {
    // This case returns before the part tests, so missingParts and the texture bits keep the
    // values they had.
    Class(62);
    if (l.tag && F == B && BothSingle()) l.renderSector = FindSectorOfSelfRefLine(i);
    return;
  }

  // Hidden parts.
  int h = 0;
  // A part is hidden when the other sector's edge leaves no step on this side. With a front floor
  // of 64 and a back floor of 32, a front lower texture can't show and sets 0x01. Equal heights
  // count as hidden too.
  if (fFloor >= bFloor && fs.bottomTexture > 0) h |= MP_FRONT_LOWER_HIDDEN;
  if (bCeil >= fCeil && fs.topTexture > 0) h |= MP_FRONT_UPPER_HIDDEN;
  if (bFloor >= fFloor && bs.bottomTexture > 0) h |= MP_BACK_LOWER_HIDDEN;
  if (fCeil >= bCeil && bs.topTexture > 0) h |= MP_BACK_UPPER_HIDDEN;
  l.missingParts |= h;
  // With the same sector on both sides all heights are equal, so each upper or lower texture was
  // just marked hidden. They are removed here, but only when neither side has a middle texture.
  if (F == B && fs.midTexture == 0 && bs.midTexture == 0) {
    if (h & MP_FRONT_LOWER_HIDDEN) fs.bottomTexture = 0;
    if (h & MP_FRONT_UPPER_HIDDEN) fs.topTexture = 0;
    if (h & MP_BACK_LOWER_HIDDEN) bs.bottomTexture = 0;
    if (h & MP_BACK_UPPER_HIDDEN) bs.topTexture = 0;
  }

  // Presence bits as the textures now stand.
  for (Side* side : {&fs, &bs}) {
    // A side that came in with 5 and has since lost both textures keeps its 5. Rules that look for
    // the pair still match it, and the line does not count as empty.
    if (side->texturesGiven == 5 && side->topTexture == 0 && side->bottomTexture == 0) continue;
    side->texturesGiven = static_cast<uint8_t>(Presence(*side));
  }

  // Missing parts.
  hidden = l.missingParts & 0x0F;
  bothSky = Sky(F) && Sky(B);
  // A line within one sector has no steps, and where both sectors have no room between floor and
  // ceiling nothing is looked for either.
  if (F != B && !(fFloor >= fCeil && bFloor >= bCeil)) {
    int lower = 0;
    // The side with the lower floor is the one that sees the step, so at most one lower bit is
    // added, and none when the floors are level.
    if (fFloor < bFloor && !(fBits() & TG_BOTTOM))
      lower = MP_FRONT_LOWER_MISSING;
    else if (bFloor < fFloor && !(bBits() & TG_BOTTOM))
      lower = MP_BACK_LOWER_MISSING;
    // Exception for lines with middle textures on both sides and a lower one on just one of them:
    // the gap is not counted if the sector facing the step has an animated floor and the other has
    // not.
    if (lower && !(hidden & 0x05) && (Bits(2, 3) || Bits(3, 2))) {
      int needs = lower == MP_FRONT_LOWER_MISSING ? F : B, other = needs == F ? B : F;
      if (IsAnimatedFloor(needs) && !IsAnimatedFloor(other)) lower = 0;
    }
    l.missingParts |= lower;
    // Between two sky ceilings a height difference needs no upper texture, so no upper part is
    // reported missing.
    if (!bothSky) {
      if (bCeil < fCeil && !(fBits() & TG_TOP))
        l.missingParts |= MP_FRONT_UPPER_MISSING;
      else if (fCeil < bCeil && !(bBits() & TG_TOP))
        l.missingParts |= MP_BACK_UPPER_MISSING;
    }
  }
  m = l.missingParts;
  hidden = m & 0x0F;
  // In step, 1 is front lower, 2 back lower, 4 front upper and 8 back upper. So 5 means the front
  // lacks both and 10 the back lacks both, while 6 and 9 split the gaps between the sides.
  // Example: m 0x30 gives step 5 and n 2.
  step = ((m & 0x10) ? 1 : 0) | ((m & 0x40) ? 2 : 0) | ((m & 0x20) ? 4 : 0) | ((m & 0x80) ? 8 : 0);
  n = ((m & 0x50) != 0) + ((m & 0xA0) != 0);
  tall = std::abs(fH) > 8 * UNIT && std::abs(bH) > 8 * UNIT;
  fOver2 = fH > 2 * UNIT, bOver2 = bH > 2 * UNIT;
  empty = fBits() == 0 && bBits() == 0;
  noMid = fs.midTexture == 0 && bs.midTexture == 0;
  noSteps = !fs.topTexture && !fs.bottomTexture && !bs.topTexture && !bs.bottomTexture;
  Rules();
}

// The order is part of the logic: a later rule may assume that the earlier ones did not return.
// Some rules return without setting a class, which leaves the line as it was, and others only
// adjust something and let the search go on.
bool TwoSidedLine::Rules() {
  const int sky = mf.skyFlat;
  // 1
  if (fOver2 && !bOver2 && empty && step == 5 && Sky(F) && !Sky(B)) return Class(55), true;
  // 2
  if (tall && empty && !bothSky && S(F).ceilingPic == S(B).ceilingPic) {
    // Two tall rooms that barely overlap in height. With the front from 0 to 128 and the back from
    // 126 to 256 the shared opening is 2 units, below the limit of 4. A negative opening passes as
    // well. The next line is the mirrored case.
    if (step == 9 && int64_t(fCeil) - bFloor < 4 * UNIT) return Class(63), Render(F), true;
    if (step == 6 && int64_t(bCeil) - fFloor < 4 * UNIT) return Class(63), Render(F), true;
  }
  // 3
  if (empty && step == 5 && fOver2 && !bOver2) {
    Class(63);
    if (BothMarked() && BothPlain()) {
      l.renderSector = F;
      mf.sectorChanged[F] = mf.sectorChanged[B] = 1;
    }
    return true;
  }
  // 4
  if (n == 1 && tall && BothMarked() && !empty && noMid && !IsAnimatedFloor(F) && !IsAnimatedFloor(B)) {
    // In each pattern the missing part is the only one absent: one side has upper and lower, and
    // the other has just the part that is not missing.
    bool pattern = (step == 1 && Bits(4, 5)) || (step == 4 && Bits(1, 5)) || (step == 8 && Bits(5, 1)) ||
                   (step == 2 && Bits(5, 4));
    if (pattern && BothPlain()) {
      if (step == 1 || step == 2) Class(49);
      if (step == 4) Class(bs.bottomTexture == bs.topTexture ? 49 : 0);
      if (step == 8) Class(fs.bottomTexture == fs.topTexture ? 49 : 0);
      // The mark goes to the sector across from the side that lacks the part: steps 1 and 4 are
      // gaps of the front, so the back sector gets it.
      mf.sectorInfo[(step == 1 || step == 4) ? B : F] |= 0x800;
      return true;
    }
    if (pattern) return Class(26), true;
  }
  // 5
  if (tall && Bits(5, 1)) return true;
  if (Bits(1, 5)) return true;
  // 6
  if (!(Info(F) & 0x90) && !(Info(B) & 0x90) && !HasHeight(F) && !HasHeight(B)) {
    if (tall && F != B && BothSingle() && fFloor == bFloor && fCeil == bCeil && (Bits(2, 0) || Bits(0, 2)))
      return Class(29), true;
    // One room is at most 2 units high and the other is higher. Where a render sector is set in
    // this block, it is the higher room, which is also the one facing the missing lower part.
    if (n == 1 && ((step == 1 && fOver2 && !bOver2) || (step == 2 && bOver2 && !fOver2))) {
      if (Bits(2, 2) && BothMarked()) return Class(29), true;
      if (step == 1 && (bBits() == 5 || (bBits() == 7 && (fBits() & TG_MIDDLE))))
        return Class((fBits() & TG_MIDDLE) ? 29 : 63), Render(F), true;
      if (step == 2 && BothMarked() && (fBits() == 5 || (fBits() == 7 && (bBits() & TG_MIDDLE))))
        return Class((bBits() & TG_MIDDLE) ? 29 : 63), Render(B), true;
      if (step == 2 && Bits(5, 6)) return Class(29), Render(B), true;
    }
  }
  // 7
  if (bothSky && m == 0x40 && S(F).floorPic == sky) return Class(63), Render(B), true;
  // 8
  if (((step & 4) && bs.bottomTexture) || ((step & 8) && fs.bottomTexture) || ((m & 0x01) && (step & 2)) ||
      ((m & 0x04) && (step & 1)))
    SetGlowClass(i, 0);
  // 9
  if (tall) {
    if (noMid && (step == 4 || step == 8)) {
      int tested = step == 4 ? bBits() : fBits();
      if ((tested & TG_BOTTOM) && VmSingle()) return true;
    }
    if (step == 5 || step == 10) {
      if (empty) {
        if (BothPlain() && BothMarked()) {
          Class(43);
          // Compares the whole value and not just the low byte, so a 0x800 mark from rule 4 also
          // prevents the copy.
          if (step == 10 && mf.sectorInfo[F] == 0) {
            CopyFloorSource(B, F);
            S(B).ceilingSource = fCeil;
          }
        } else {
          Class(0);
        }
        return true;
      }
      if (fBits() == 2) return Class((vc1 == 1 || vc2 == 1) ? 29 : 27), true;
    }
    // Upper and lower textures given to the side that hides them move over.
    auto moveSteps = [&](Side& from, Side& to) {
      // The donor's pair replaces whatever the receiver had, and the bits are set to 5 and 0 to
      // match. The missing bits are dropped because they were worked out for the old placement.
      to.topTexture = from.topTexture, to.bottomTexture = from.bottomTexture;
      from.topTexture = from.bottomTexture = 0;
      l.missingParts = 0;
      to.texturesGiven = 5, from.texturesGiven = 0;
      CountError("ERROR: Swapped textures, line %i\n", i);
      return true;
    };
    // 0x0C means both back parts are hidden. If the front has no textures, the back's pair was
    // given to the side that can't show it and moves to the front. 0x03 on the next line is the
    // mirrored case.
    if (hidden == 0x0C && VmSingle() && Bits(0, 5)) return moveSteps(bs, fs);
    if (hidden == 0x03 && VmSingle() && Bits(5, 0)) return moveSteps(fs, bs);
  }
  // 10
  if (m == 44) return Class(23), true;
  // 40 is 0x28: the front upper part is missing and the back upper texture is hidden. The line is
  // left without a class.
  if (m == 40 && Bits(0, 5)) return true;
  // 11
  if (empty && !fOver2 && F == B && (Info(F) & 0x10) && BothSingle())
    return Class(63), Render(FindSectorOfSelfRefLine(i)), true;
  // 12
  if (tall && (Bits(1, 1) || Bits(4, 4))) return true;
  // 13
  if (!HasHeight(F) && !HasHeight(B)) {
    // Clearing the missing bits accepts the line as it stands, without counting a texture error.
    if ((step == 4 || step == 8) && tall && Bits(0, 0) && VmSingle()) return l.missingParts = 0, true;
    if (step == 4 && fOver2 && !bOver2 && Bits(2, 2)) return Class(29), true;
  }
  // 14
  if (tall && LowerMissing() && !UpperMissing() && hidden == 0 && fBits() == 2 && fs.midTexture == bs.midTexture &&
      !IsAnimatedTexture(fs.midTexture) && !TextureHasHoles(fs.midTexture))
    return l.missingParts = 0, true;
  // 15
  if (tall && LowerMissing() && !UpperMissing() && (m & 0x0A) && !(fBits() & TG_MIDDLE) && !(bBits() & TG_MIDDLE)) {
    // When just one of the floors is animated, the class becomes 42 and the sector with the lower
    // floor takes its light source from the other.
    if (IsAnimatedFloor(F) == IsAnimatedFloor(B)) return Class(26), true;
    Class(42);
    if (step == 1) mf.lightSource[F] = B;
    if (step == 2) mf.lightSource[B] = F;
    return true;
  }
  // 16
  if (wasEmpty && n == 1) {
    bool marked = BothMarked();
    if (step == 1 && fOver2 && !bOver2 && marked) {
      Class(63);
      // Sectors that look alike can share a floor source. Otherwise the line renders the higher
      // room and that sector is marked changed with 2. The block for step 2 does the same with the
      // sides exchanged.
      if (SectorsLookAlike(i))
        CopyFloorSource(B, F);
      else
        l.renderSector = F, mf.sectorChanged[F] = 2;
      return true;
    }
    if (step == 2 && bOver2 && !fOver2 && marked) {
      Class(63);
      if (SectorsLookAlike(i))
        CopyFloorSource(F, B);
      else
        l.renderSector = B, mf.sectorChanged[B] = 2;
      return true;
    }
    if ((((m & 0x50) && vc1 > 1 && vc2 > 1) || ((m & 0xA0) && BothPlain())) && VmSingle()) {
      Class(62);
      l.missingParts = 0;
      CountError("ERROR: Missing tex, line %i\n", i);
      return true;
    }
    if (BothSingle()) return Class(63), l.missingParts = 0, true;
    if (marked && BothPlain()) {
      if (HasHeight(F) && IsAnimatedFloor(F))
        Class(63), CopyFloorSource(F, B);
      else if (HasHeight(B) && IsAnimatedFloor(B))
        Class(63), CopyFloorSource(B, F);
      else
        Class(42);
      return true;
    }
    if (UpperMissing() && (vm1 == 3 || vm2 == 3)) return Class(26), true;
    if (step == 2 && bothSky && IsAnimatedFloor(F) && IsAnimatedFloor(B)) return CopyFloorSource(B, F), Class(63), true;
  }
  // 17
  if (wasEmpty && n == 2) {
    // Both an upper and a lower part are missing here. A floor step of up to 8 units is counted as
    // a texture error, before the rules for larger steps get their turn.
    if (LowerMissing() && std::abs(int64_t(bFloor) - fFloor) <= 8 * UNIT) {
      Class(62);
      CountError("ERROR: Missing low tex, line %i\n", i);
      return true;
    }
    if (!bothSky) {
      // The gaps lie on opposite sides, so one room is lower than the other at both floor and
      // ceiling.
      if (step == 6 || step == 9) {
        if (fOver2 && bOver2) {
          if (empty && step == 9 && (Info(B) & 0x10) && int64_t(fCeil) - bFloor < 4 * UNIT)
            Class(63), Render(F);
          else
            Class(28);
        } else {
          Class(54);
        }
        return true;
      }
      if (step == 5 || step == 10) {
        // The tested sector is the one whose side lacks both parts. If it has a sky ceiling,
        // nothing is decided here and the later rules go on.
        int tested = step == 5 ? F : B;
        if (!Sky(tested)) {
          if (fBits() || bBits())
            Class(27);
          else if (fOver2) {
            if (bOver2)
              Class(43);
            else
              Render(F), Class(63);
          } else {
            Render(B), Class(63);
          }
          return true;
        }
      }
    }
  }
  // 18
  if (tall) {
    // The front has a middle texture alone, differing from the back's, so the middle one is reused
    // as the lower and the bits become 3, middle plus lower.
    if (LowerMissing() && hidden == 0 && fBits() == 2 && !(bBits() & (TG_BOTTOM | TG_TOP)) &&
        fs.midTexture != bs.midTexture && !BothMarked()) {
      fs.bottomTexture = fs.midTexture;
      fs.texturesGiven = 3;
      CountError("ERROR: Missing low tex, line %i\n", i);
      l.missingParts = 0;
      return true;
    }
    if ((Info(F) & 0x10) && std::abs(int64_t(fFloor) - bFloor) == UNIT && Bits(5, 0) && vc1 > 2 && vc2 > 2)
      return Class(54), true;
  }
  // 19
  if (fOver2 && bFloor == bCeil && !(bFloor & 0x10000) && Bits(4, 1)) return Class(54), true;
  if (fOver2 && bOver2 && fCeil == bFloor && !(bFloor & 0x10000) && Bits(1, 4)) return Class(54), true;
  // 20
  if (!(bFloor & 0x10000) && (Closed(F) != Closed(B)) && Bits(0, 0)) {
    if (m == 16 || m == 64) Class(54);
    return true;
  }
  // 21
  if (fOver2 && !bOver2 && bFloor == bCeil && m == 0 && Bits(5, 0) && fs.topTexture != fs.bottomTexture &&
      (l.flags & ML_DONTPEGTOP) && (l.flags & ML_DONTPEGBOTTOM))
    return Class(54), true;
  // 22
  if (tall && wasEmpty && m == 0 && F != B && (Info(F) & 0x10) && !(Info(B) & 0x10) && fFloor == bFloor &&
      fCeil == bCeil && S(F).floorPic == S(B).floorPic && S(F).ceilingPic == S(B).ceilingPic && vc1 == 3 && vc2 == 3)
    return Class(54), true;
  // 23
  if (step == 8 && !(Info(B) & 0x10) && hidden == 0 && Bits(0, 1) && S(F).floorPic == S(B).floorPic &&
      S(F).ceilingPic == S(B).ceilingPic && BothPlain() && BothMarked()) {
    // Step 8 means the back ceiling is the higher one, so the back sector gets the front's ceiling
    // as its source. Its ceiling light is filled in only if none was set before.
    S(B).ceilingSource = fCeil;
    if (S(B).ceilingLightSector == -1) S(B).ceilingLightSector = F;
    return Class(56), true;
  }
  // 24
  if (noMid) {
    if (hidden == 0 && !Sky(F) && !Sky(B) && !IsAnimatedFloor(F) && !IsAnimatedFloor(B) && tall) {
      if (bBits() == 0 && ((m == 32 && fBits() == 1) || (m == 16 && fBits() == 4)))
        return l.missingParts = 0, Class(0), true;
      if (fBits() == 0 && ((m == 128 && bBits() == 1) || (m == 64 && bBits() == 4)))
        return l.missingParts = 0, Class(0), true;
    }
    int64_t df = std::abs(int64_t(fFloor) - bFloor), dc = std::abs(int64_t(fCeil) - bCeil);
    // K1 and K2 have two meanings. Without middle textures they tell that the floor or ceiling
    // step is between 4 and 8 units: floors at 0 and 6 set K1, floors at 0 and 16 do not.
    K1 = df >= 4 * UNIT && df <= 8 * UNIT;
    K2 = dc >= 4 * UNIT && dc <= 8 * UNIT;
    if ((step == 5 || step == 10) && K1 && K2) return Class(62), true;
    if ((step == 1 || step == 2) && K1) return Class(62), true;
    if ((step == 4 || step == 8) && K2) return Class(62), true;
  } else {
    // With a middle texture on either side they tell instead that the front or back room is at
    // most 2 units high. The rules below rely on whichever meaning was set.
    K1 = fH <= 2 * UNIT;
    K2 = bH <= 2 * UNIT;
  }
  // 25
  if (tall) {
    if (hidden == 0x0B && Bits(5, 4) && BothMarked()) return Class(42), true;
    if (hidden == 0x0E && Bits(4, 5) && BothMarked()) return Class(42), true;
    if (F == B && vc1 > 1 && vc2 > 1 && (Bits(7, 5) || Bits(5, 7))) return Class(48), true;
  }
  // 26
  if (m == 18 && (fBits() & TG_MIDDLE)) return RepairMissingTextures(i), l.missingParts = 0, true;
  // 60 is 0x3C: both front parts are missing and both back textures are hidden, so the back's pair
  // is moved to the front side.
  if (noMid && m == 60) {
    fs.bottomTexture = bs.bottomTexture, fs.topTexture = bs.topTexture;
    bs.bottomTexture = bs.topTexture = 0;
    l.missingParts = 0;
    return Class(62), true;
  }
  // 27
  if (!K1 && !K2) {
    if (Bits(2, 2) && fs.rowOffset == 0 && bs.rowOffset == 0 &&
        (step == 1 || step == 2 || HasHeight(F) || HasHeight(B)))
      return Class(4), true;
    // 128 to 143 is the back upper part missing alone, with any mix of hidden bits.
    if (noMid && m >= 128 && m <= 143 && (fBits() & TG_BOTTOM) && bBits() == 0)
      return RepairMissingTextures(i), true;
  }
  // 28
  if ((fBits() == 2 && IsAnimatedTexture(fs.midTexture) && !(bBits() & 5)) ||
      (bBits() == 2 && IsAnimatedTexture(bs.midTexture) && !(fBits() & 5)))
    return Class(Bits(2, 2) ? 45 : 29), true;
  // 29
  if (K1 && K2 && Bits(2, 2)) {
    if (F == B && HasHeight(F)) Class(62);
    return true;
  }
  // 30
  if (F != B && (fBits() & 6) && (bBits() & 6) && fFloor == bFloor && fCeil == bCeil) SetGlowClass(i, 0);
  // 31
  if (tall && Bits(2, 2) && fs.midTexture == bs.midTexture && IsAnimatedTexture(fs.midTexture) && vc1 > 2 &&
      vc2 > 2 && m == 0 && F == B && (Info(F) & 0x10) && fs.rowOffset == bs.rowOffset)
    return Class(45), true;
  // 32
  if (!K1 && K2) {
    if (m == 0 && Bits(4, 0)) return Class(0), true;
    if ((bFloor & 0x10000) && m == 96 && Bits(2, 2)) return Class(29), true;
    if (step == 4 && Bits(2, 0)) return Class(18), true;
  } else if (!K1 && !K2) {
    if (hidden == 0 && step == 5 && Bits(2, 2) && ((vc1 == 1 && vc2 > 2) || (vc2 == 1 && vc1 > 2)))
      return Class(29), true;
  } else if (K1 && !K2) {
    if ((fFloor & 0x10000) && m == 0xC0 && Bits(0, 2)) return Class(45), true;
    if ((fCeil & 0x10000) && (m & 0x0A) && bBits() == 2) return Class(45), true;
  }
  // 33
  if (noMid && !K1 && !K2 && (step == 5 || step == 10)) {
    if (!HasHeight(F) && !HasHeight(B)) {
      if (Sky(B) || VmSingle())
        Class(26), l.missingParts &= ~0x80;
      else if (fBits() || bBits())
        Class(27);
      else
        Class(43);
    } else {
      Class(24);
    }
    return true;
  }
  // The back floor is at or above the front ceiling, so the rooms share no opening and the line is
  // settled without a class.
  if (n == 1 && !noSteps && step == 1 && bFloor >= fCeil) return true;
  // 34
  if (!K1 && !K2 && hidden == 0 &&
      (((step == 1 || step == 2) && fCeil == bCeil) || ((step == 4 || step == 8) && fFloor == bFloor))) {
    // Class 26 is given when both sides or neither have a middle texture. With just one of them
    // the line is still settled, but unclassed.
    if ((fs.midTexture != 0) == (bs.midTexture != 0)) Class(26);
    return true;
  }
  // 35
  if (!noMid && noSteps && K1 && K2 && (fBits() & 5) && (bBits() & 5))
    return Class(14), Render(FindAdjacentSectorNear(i, 3, 0)), true;
  // 36
  bool toRule38 = false;
  if (Bits(2, 2)) {
    if (K1 && !K2 && step == 10) return Class(29), Render(B), true;
    if (!K1 && K2 && step == 5) return Class(29), Render(F), true;
  }
  // When neither K1 nor K2 holds, rule 37 is skipped.
  if (!K1 && !K2) toRule38 = true;
  // 37
  if (!toRule38) {
    // -1 stands for no decision; any other value is set as the class once all branches are
    // through.
    int set = -1;
    if (n < 2 && m != 0) {
      if (!K1 && (m & 0x02) && Bits(7, 0)) {
        set = 62;
      } else if (!noMid) {
        auto class29Test = [&]() { return (m & 0x02) && (fBits() & TG_MIDDLE) && bBits() == 0; };
        if (hidden != 0 || !noSteps) {
          if (K1) {
            if (class29Test()) set = 29;
          } else if (Bits(6, 0)) {
            set = 19;
          } else if (Bits(3, 2)) {
            set = 45;
          } else if (class29Test()) {
            set = 29;
          }
        } else {
          if (Bits(2, 0) && (m & 0x80))
            set = 18;
          else if (Bits(0, 2) && m >= 192)
            set = 29;
          else if (Bits(2, 2) && m >= 192)
            set = 45;
          else if (!K2 && Bits(0, 2) && m == 128)
            set = 17;
          else {
            if (BothSingle())
              set = 29, l.missingParts = 0;
            else
              set = 14;
            Render(FindAdjacentSectorNear(i, 9, 0));
          }
        }
      }
    }
    if (set >= 0) return Class(set), true;
    if (empty && n != 1 && hidden == 0) {
      if (VmSingle()) {
        // The repair returns nothing, so a change of class is the sign that it settled the line.
        // If the class is the same as before, the search goes on with rule 38.
        int before = l.lineClass;
        RepairMissingTextures(i);
        if (l.lineClass != before) return true;
      } else {
        return Class(60), true;
      }
    }
  }
  // 38
  if ((!(m & 0x05) && (step == 1 || step == 2)) || (!(m & 0x0A) && (step == 4 || step == 8))) {
    // Asks whether the side that needs the wall part has a middle texture that could fill it:
    // steps 1 and 4 ask the front, 2 and 8 the back.
    if ((hidden == 0 && (step & 5) && (fBits() & TG_MIDDLE)) || ((step & 0x0A) && (bBits() & TG_MIDDLE))) {
      if (fs.rowOffset < 0 && fs.rowOffset == bs.rowOffset && fCeil == bCeil) return Class(4), true;
      if ((fBits() & TG_MIDDLE) && (bBits() & TG_MIDDLE)) {
        if (Bits(2, 2))
          Class(4);
        else if (!(m & 0xA0))
          Class(62);
        // Drops the missing bits but keeps the hidden ones in the low half.
        l.missingParts &= 0x0F;
        return true;
      }
      RepairMissingTextures(i);
    } else if (!empty && noMid && hidden != 0) {
      if (m == 72)
        Class(fBits() == 4 ? 30 : 26);
      else if (m == 18 && bBits() == 4)
        Class(30);
      else
        Class(26);
    }
  }
  // 39
  if (l.lineClass != 0) return true;
  if (empty) {
    if (fFloor != bFloor || fCeil != bCeil) {
      if (bothSky) Class(BothMarked() && FindConnectedLine(i, 1) >= 0 ? 26 : 55);
    } else if (F == B) {
      int c;
      // One end must belong to this line alone and the other to more than two lines: counts of 1
      // and 3 pass, 1 and 2 do not.
      if ((vc1 == 1) != (vc2 == 1) && (vc1 > 2 || vc2 > 2) && (c = FindConnectedLine(i, 2)) >= 0)
        return Render(Front(c)), Class(63), true;
      Class(1);
    } else if (fFloor < fCeil) {
      Class(2);
    } else {
      Class(62);
    }
    return true;
  }
  if (l.tag) {
    // Sorts out which side carries the textures. The front qualifies with no upper texture, a
    // middle or lower one, and an empty back; otherwise the mirrored condition is tried for the
    // back.
    if (fs.topTexture || !(fs.midTexture || fs.bottomTexture) || bBits() != 0) {
      if (bs.topTexture == 0 && (bs.midTexture || bs.bottomTexture) && fBits() == 0) {
        // Class 21 needs level ceilings and differing floors, class 22 level floors and differing
        // ceilings, each with its own pegging flag. Where the front carries the textures, the
        // direction of the step counts too.
        if ((l.flags & ML_DONTPEGBOTTOM) && fCeil == bCeil && fFloor != bFloor)
          Class(21);
        else if ((l.flags & ML_DONTPEGTOP) && fCeil != bCeil && fFloor == bFloor)
          Class(22);
      }
    } else {
      if ((l.flags & ML_DONTPEGBOTTOM) && fCeil == bCeil && bFloor < fFloor)
        Class(21);
      else if ((l.flags & ML_DONTPEGTOP) && fCeil < bCeil && fFloor == bFloor)
        Class(22);
    }
  } else {
    if ((Bits(7, 0) || Bits(7, 2)) && bFloor == bCeil)
      Class(16);
    else if (!S(F).tag && !S(B).tag && noMid && fFloor == bFloor && fCeil < bCeil && !fs.bottomTexture &&
             !bs.bottomTexture && !fs.topTexture && bs.topTexture)
      Class(11);
    else if (m == 32 && Bits(2, 0) && bFloor == bCeil)
      Class(18);
  }
  if (l.lineClass == 0) {
    // n is 0 or 2 here, so a tall line with nothing missing also ends up in class 26.
    if (tall && noMid && n != 1)
      Class(26);
    else if (Bits(0, 2) && step == 10)
      Class(25);
    else if (hidden == 0 && ((fBits() == 2 && step == 5) || (bBits() == 2 && step == 10)))
      Class(26), l.missingParts &= ~0x50;
  }
  return true;
}

}  // namespace

// Heights are left out of the comparison, since rule 16 asks this about sectors whose floors
// differ. Either sector having 0x80 or 0x10 in sectorInfo makes the answer no.
bool SectorsLookAlike(int line) {
  int f = Front(line), b = Back(line);
  if ((mf.sectorInfo[f] & 0x90) || (mf.sectorInfo[b] & 0x90)) return false;
  return S(f).floorPic == S(b).floorPic && S(f).ceilingPic == S(b).ceilingPic && S(f).lightLevel == S(b).lightLevel;
}

// The error is counted even when printing is off, because ClassifyLines reports the total.
// sourcePart is 0 for lower, 1 for middle and 2 for upper, and anything else prints as lower.
void ReportReplacedTexture(int line, int side, int sourceSide, bool upper, int sourcePart) {
  mf.textureErrors++;
  if (!mf.textureErrorSwitch) return;
  static const char* const parts[] = {" bottom ", "   mid  ", "   top  "};
  Con_Print("  Line %i side %i: missing", line, side);
  Con_Print("%s", upper ? "   top  " : " bottom ");
  Con_Print("texture replaced with side %i's", sourceSide);
  Con_Print("%s", parts[sourcePart >= 0 && sourcePart <= 2 ? sourcePart : 0]);
  Con_Print("texture.\n");
}

// Decides from the missing bits as they were on entry, lower part first and then upper. The upper
// part's class overwrites the lower's: a front lower filled from its middle gives 62, but a back
// upper that can't be filled then makes it 26, and its missing bit stays.
void RepairMissingTextures(int line) {
  Line& l = L(line);
  Side& fs = FrontSide(line);
  Side& bs = BackSide(line);
  const int m = l.missingParts;
  // A missing lower part of one side takes that side's middle texture.
  auto fillLower = [&](Side& side, int sideNumber, int bit) {
    // With no middle texture to borrow, the line gets class 26 and the missing bit stays set.
    if (!side.midTexture) return SetLineClass(line, 26);
    side.bottomTexture = side.midTexture;
    side.texturesGiven |= TG_BOTTOM;
    ReportReplacedTexture(line, sideNumber, sideNumber, false, 1);
    l.missingParts &= ~bit;
    SetLineClass(line, 62);
  };
  if (m & MP_FRONT_LOWER_MISSING)
    fillLower(fs, 1, MP_FRONT_LOWER_MISSING);
  else if (m & MP_BACK_LOWER_MISSING)
    fillLower(bs, 2, MP_BACK_LOWER_MISSING);
  if (m & MP_FRONT_UPPER_MISSING) {
    if (!fs.midTexture) {
      SetLineClass(line, 26);
      return;
    }
    fs.topTexture = fs.midTexture;
    fs.texturesGiven |= TG_TOP;
    l.missingParts &= ~MP_FRONT_UPPER_MISSING;
    SetLineClass(line, 62);
    ReportReplacedTexture(line, 1, 1, true, 1);
  } else if (m & MP_BACK_UPPER_MISSING) {
    if (bs.midTexture) {
      bs.topTexture = bs.midTexture;
      bs.texturesGiven |= TG_TOP;
      ReportReplacedTexture(line, 2, 2, true, 1);
      l.missingParts &= ~MP_BACK_UPPER_MISSING;
      SetLineClass(line, 62);
      return;
    }
    if (fs.bottomTexture && fs.bottomTexture == fs.topTexture) {
      int f = Front(line);
      // The back's ceiling is linked to the front sector when two heights of the texture exactly
      // fill the front room, such as a 64 unit texture in a room of 128. Linked or not, the part
      // then no longer counts as missing.
      if (!(l.flags & ML_DONTPEGTOP) && int64_t(2) * TextureHeight(fs.bottomTexture) == int64_t(CeilH(f)) - FloorH(f))
        S(Back(line)).ceilingLinkSector = f;
      l.missingParts &= ~MP_BACK_UPPER_MISSING;
      SetLineClass(line, 62);
      return;
    }
    SetLineClass(line, 26);
  }
}

// Reads vertexLineCount, vertexMarks and sectorInfo, so the steps that fill them must have run
// before.
void ClassifyLines() {
  mf.textureErrorSwitch = ArgFind("-texerror") != 0;
  mf.textureErrors = 0;
  for (int i = 0; i < mf.numLines; i++) {
    // A class set by an earlier step stands, and its line gets neither part tests nor repairs.
    if (L(i).lineClass != 0) continue;
    if (!TwoSided(i)) {
      if (FrontSideIndex(i) < 0) continue;
      Side& fs = FrontSide(i);
      // A one-sided wall shows its middle texture, so one that was given only a lower texture has
      // it moved there, and the bits are set to match.
      if (!fs.topTexture && !fs.midTexture && fs.bottomTexture) {
        fs.midTexture = fs.bottomTexture;
        fs.bottomTexture = 0;
        fs.texturesGiven = TG_MIDDLE;
      }
      continue;
    }
    TwoSidedLine(i).Classify();
  }
  if (mf.textureErrors) Con_Log("     %i missing tex error(s) noted.\n", mf.textureErrors);
}

// Starts by assuming that a sector has no upper (0x04) and no lower (0x02) wall parts, and takes
// the bits away on evidence. A one-sided line removes both, and a sector without lines keeps both.
// It needs the missing bits, so it must run after ClassifyLines.
void MarkSectorsWithoutWallSteps() {
  for (int s = 0; s < mf.numSectors; s++) {
    S(s).flags |= 0x06;
    for (int l : LinesOf(s)) {
      if (!TwoSided(l)) {
        S(s).flags &= ~0x06;
        break;
      }
      const Side& fs = FrontSide(l);
      const Side& bs = BackSide(l);
      int m = L(l).missingParts;
      if (fs.topTexture || bs.topTexture || (m & 0xA0)) S(s).flags &= ~0x04;
      if (fs.bottomTexture || bs.bottomTexture || (m & 0x50)) S(s).flags &= ~0x02;
      if (!(S(s).flags & 0x06)) break;
    }
  }
}

}  // namespace mapfix
