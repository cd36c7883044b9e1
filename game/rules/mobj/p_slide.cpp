// Sliding along walls, with bouncing off them on icy floors, and the nudge
// that pushes objects off ledges.
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_maputil.h"
#include "game/rules/mobj/p_mobj.h"
#include "kv/imports.h"
#include "kv/tables.h"

namespace {

// Shared by the slide's functions, since the path callback receives nothing but the intercept. It
// holds one slide at a time: P_SlideAlongWall sets the object and resets the best hit before each
// round of traces.
struct SlideState {
  Mobj* mo;
  fixed_t bestFrac, secondFrac;
  Line* bestLine;
  Line* secondLine;
  fixed_t xmove, ymove;
} slide;

int SlideTraverse(Intercept* in) {
  if (!in->isaline) Con_FatalError("PTR_SlideTraverse: not a line?");
  Line* li = in->d.line;
  Mobj* mo = slide.mo;
  bool blocking;
  if (!li->backSector) {
    // A one-sided line met from behind does not block, so the trace goes on.
    if (P_LinePointSide(mo->x, mo->y, li)) return 1;
    blocking = true;
  } else {
    LineOpening op = P_LineOpening(li);
    // A two-sided line blocks if the opening is too low for the object, if its head would hit the
    // top, or if the step up exceeds 24 units.
    blocking = op.range < mo->height || op.top - mo->z < mo->height || op.bottom - mo->z > MAXSTEP;
    if (!blocking) return 1;
  }
  // The nearest hit is kept across all three corner traces; returning 0 then ends the current
  // trace.
  if (in->frac < slide.bestFrac) {
    slide.secondFrac = slide.bestFrac;
    slide.secondLine = slide.bestLine;
    slide.bestFrac = in->frac;
    slide.bestLine = li;
  }
  return 0;
}

void Bounce(Mobj* mo) { S_PlaySoundShared(34, mo); }

void DeflectOffLine(Mobj* mo, Line* ld) {
  // Bouncing needs a speed above 4 units a tic, contact with the floor and a surface more slippery
  // than normal.
  bool icy = P_ApproxDistance(slide.xmove, slide.ymove) > 4 * FRACUNIT && mo->z <= mo->floorz &&
             P_SectorFriction(mo, nullptr) > FRICTION_NORMAL;
  if (ld->slopeType == ST_HORIZONTAL) {
    if (icy && std::abs(slide.ymove) > std::abs(slide.xmove)) {
      slide.xmove /= 2;
      // The part of the move into the wall is reversed and both are halved: (2, -6) becomes (1,
      // 3).
      slide.ymove = -slide.ymove / 2;
      Bounce(mo);
    } else {
      slide.ymove = 0;
    }
    return;
  }
  if (ld->slopeType == ST_VERTICAL) {
    if (icy && std::abs(slide.xmove) > std::abs(slide.ymove)) {
      slide.xmove = -slide.xmove / 2;
      slide.ymove /= 2;
      Bounce(mo);
    } else {
      slide.xmove = 0;
    }
    return;
  }
  angle_t lineAngle = R_AngleBetweenPoints(0, 0, ld->dx, ld->dy);
  // Seen from the back side the line runs the other way, so its angle is turned by half a circle.
  if (P_LinePointSide(mo->x, mo->y, ld) == 1) lineAngle -= ANG180;
  angle_t moveAngle = R_AngleBetweenPoints(0, 0, slide.xmove, slide.ymove) + 10;
  angle_t delta = moveAngle - lineAngle;
  fixed_t moveLen = P_ApproxDistance(slide.xmove, slide.ymove);
  // Hits between 45 and 135 degrees to the line bounce. Subtracting delta mirrors the move: 60
  // degrees against a line at 0 leaves at -60, at half the speed.
  if (icy && delta > ANG45 && delta < ANG90 + ANG45) {
    moveAngle = lineAngle - delta;
    moveLen /= 2;
    Bounce(mo);
    slide.xmove = FixedMul(moveLen, finecosine[moveAngle >> ANGLETOFINESHIFT]);
    slide.ymove = FixedMul(moveLen, finesine[moveAngle >> ANGLETOFINESHIFT]);
    return;
  }
  if (delta > ANG180) delta += ANG180;
  // Ordinary sliding keeps the part along the wall: a length of 10 at 60 degrees to it leaves 5.
  fixed_t newLen = FixedMul(moveLen, finecosine[delta >> ANGLETOFINESHIFT]);
  slide.xmove = FixedMul(newLen, finecosine[lineAngle >> ANGLETOFINESHIFT]);
  slide.ymove = FixedMul(newLen, finesine[lineAngle >> ANGLETOFINESHIFT]);
}

// Last resort when sliding fails: the y part of the move is tried alone, and the x part only if
// that is refused.
void StairStep(Mobj* mo) {
  if (!P_MoveMobjTo(mo, mo->x, mo->y + mo->momy, 1)) P_MoveMobjTo(mo, mo->x + mo->momx, mo->y, 1);
}

}  // namespace

void P_SlideAlongWall(Mobj* mo) {
  slide.mo = mo;
  for (int tries = 0; tries < 2; tries++) {
    fixed_t leadX, trailX, leadY, trailY;
    if (mo->momx > 0) {
      leadX = mo->x + mo->radius;
      trailX = mo->x - mo->radius;
    } else {
      leadX = mo->x - mo->radius;
      trailX = mo->x + mo->radius;
    }
    if (mo->momy > 0) {
      leadY = mo->y + mo->radius;
      trailY = mo->y - mo->radius;
    } else {
      leadY = mo->y - mo->radius;
      trailY = mo->y + mo->radius;
    }
    slide.bestFrac = FRACUNIT + 1;
    slide.bestLine = nullptr;
    // Three corners of the object's box are traced. The fourth, trailing on both axes, lies behind
    // them in the direction of the move.
    P_TraversePath(leadX, leadY, leadX + mo->momx, leadY + mo->momy, PT_ADDLINES, SlideTraverse);
    P_TraversePath(trailX, leadY, trailX + mo->momx, leadY + mo->momy, PT_ADDLINES, SlideTraverse);
    P_TraversePath(leadX, trailY, leadX + mo->momx, trailY + mo->momy, PT_ADDLINES, SlideTraverse);
    // No blocking line was found although the move was refused, so the stair step is tried.
    if (slide.bestFrac == FRACUNIT + 1) break;

    // Stops 1/32 of the move short of the wall. The amount is added back when the rest is worked
    // out: a hit at 0x8000 moves by 0x7800 and leaves 0x8000 to slide.
    slide.bestFrac -= 0x800;
    if (slide.bestFrac > 0) {
      fixed_t newX = FixedMul(mo->momx, slide.bestFrac);
      fixed_t newY = FixedMul(mo->momy, slide.bestFrac);
      if (!P_MoveMobjTo(mo, mo->x + newX, mo->y + newY, 1)) break;
      if (P_IsRemoved(mo)) return;
    }
    fixed_t rest = FRACUNIT - (slide.bestFrac + 0x800);
    if (rest > FRACUNIT) rest = FRACUNIT;
    if (rest <= 0) return;
    slide.xmove = FixedMul(mo->momx, rest);
    slide.ymove = FixedMul(mo->momy, rest);
    DeflectOffLine(mo, slide.bestLine);
    // The second try and the following tics start from the deflected momentum.
    mo->momx = slide.xmove;
    mo->momy = slide.ymove;
    if (P_MoveMobjTo(mo, mo->x + slide.xmove, mo->y + slide.ymove, 1)) return;
    if (P_IsRemoved(mo)) return;
  }
  if (!P_IsRemoved(mo)) StairStep(mo);
}

// ---- The ledge nudge

namespace {

// Names the object for LedgeIterator and must be set before the lines are walked.
Mobj* ledgeMo = nullptr;

constexpr int kOverdrive = 6;
constexpr int kMaxGear = 22;

int LedgeIterator(Line* ld, void*) {
  Mobj* mo = ledgeMo;
  if (!ld->backSector) return 1;
  // The sign of this cross product, in whole units, tells which side of the line the object's
  // centre is on.
  int d = (ld->dx >> 16) * ((mo->y - ld->v1->y) >> 16) - (ld->dy >> 16) * ((mo->x - ld->v1->x) >> 16);
  const Sector* nearSide = d < 0 ? ld->frontSector : ld->backSector;
  const Sector* farSide = d < 0 ? ld->backSector : ld->frontSector;
  // Only a line with the lower floor under the centre and a floor at or above the object's feet
  // beyond it counts: the object hangs over that edge.
  if (!(nearSide->floorHeight < mo->z && farSide->floorHeight >= mo->z)) return 1;
  fixed_t a = std::abs(ld->dx), b = std::abs(ld->dy);
  if (b > a) std::swap(a, b);
  angle_t an = R_AngleBetweenPoints(0, 0, a, b) + ANG90;
  fixed_t s = finesine[an >> ANGLETOFINESHIFT];
  // Gear sets the strength of the push: 64 times at gear 0, plain at 6, a sixteenth at 10.
  s = mo->gear < kOverdrive ? s << (kOverdrive - mo->gear) : s >> (mo->gear - kOverdrive);
  fixed_t dist = FixedDiv(FixedMul(d, s), a);
  fixed_t px = FixedMul(ld->dy, dist), py = FixedMul(ld->dx, dist);
  fixed_t len2 = FixedMul(px, px) + FixedMul(py, py);
  // Too strong a push is halved, and the gear raised with it, so later pushes start weaker.
  while (len2 > 4 * FRACUNIT && mo->gear < kMaxGear) {
    mo->gear++;
    px >>= 1;
    py >>= 1;
    len2 >>= 1;
  }
  mo->momx -= px;
  mo->momy += py;
  return 1;
}

}  // namespace

void P_NudgeOffLedge(Mobj* mo) {
  if (mo->player) return;
  // Read before the flag is rewritten below, as the gear depends on both the old and the new
  // state.
  bool wasFalling = mo->intFlags & MIF_FALLING;
  ledgeMo = mo;
  P_ForEachLineOfMobj(mo, LedgeIterator, nullptr);
  bool falling = mo->momx || mo->momy;
  if (falling)
    mo->intFlags |= MIF_FALLING;
  else
    mo->intFlags &= ~MIF_FALLING;
  if (falling || wasFalling) {
    // While the object moves, the push weakens with each call; the gear resets once it was still
    // both before and now.
    if (mo->gear < kMaxGear) mo->gear++;
  } else {
    mo->gear = 0;
  }
}
