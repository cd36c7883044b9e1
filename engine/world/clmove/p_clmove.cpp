/*
 * Moves one client object at a time, first across the map and then in height, against solid
 * objects, walls and planes. A horizontal move goes through P_ClientTryMove, which has
 * P_ClientCheckPosition gather the floor and ceiling at the new place and commits the move only if
 * the object fits. When a player is blocked, P_ClientSlideMove traces the momentum to the nearest
 * wall and turns the rest along it. The vertical step relies on the floorz, ceilingz and onMobj
 * that these checks leave on the object. The check and slide records are shared by the whole file,
 * so each new check or slide overwrites the last.
 */
#include "engine/world/clmove/p_clmove.h"

#include "engine/core/modules/bw_values.h"
#include "engine/world/map/p_mapdata.h"
#include "kv/fixed.h"
#include "kv/tables.h"

namespace {
constexpr fixed_t STEP_HEIGHT = 24 * FRACUNIT;
constexpr fixed_t MAX_MOVE = 30 * FRACUNIT;
constexpr fixed_t HALF_STEP_MOVE = 15 * FRACUNIT;
constexpr fixed_t STOP_SPEED = 0x1000;
constexpr fixed_t DEFAULT_FRICTION = 0xE800;
constexpr fixed_t VIEW_HEIGHT = 41 * FRACUNIT;
constexpr fixed_t SLIDE_FUDGE = 0x800;
// As the z of a check this turns the height tests in CheckMobj off, so that a solid object within
// reach blocks at whatever height it is.
constexpr fixed_t NO_Z = 0x7FFFFFFF;
constexpr int MAX_RADIUS_CELLS_MARGIN = 32 * FRACUNIT;

enum : int32_t {
  MF_LOWGRAVITY = 0x80000,
  MF_MISSILE = 0x100000,
  MF_AIRMOVE = 0x200000,  // no friction stop in the air
  MF_NOGRAVITY = 0x400000,
};

// The position check's record.
struct Check {
  MobjBase* mo;
  fixed_t box[4];
  int32_t flags;
  fixed_t x, y, z;
  fixed_t height;
  ClientCheckResult result;
} check;

// The slide's record.
struct Slide {
  MobjBase* mo;
  fixed_t bestFrac, secondFrac;
  Line* bestLine;
  Line* secondLine;
  fixed_t moveX, moveY;
} slide;

fixed_t Gravity() { return bw_values.gravity; }

// Returns 1 to go on and 0 to block. With heights compared, a top less than 24 units above the
// mover's z becomes its floor: against a top of 56, a mover at z 40 stands on it, while one at z
// 32 is blocked.
int CheckMobj(MobjBase* t, void*) {
  MobjBase* m = check.mo;
  if (t == m || !(t->ddflags & DDMF_SOLID)) return 1;
  bool overlap = false;
  if (check.z != NO_Z && (m->dplayer || (t->ddflags & MF_NOGRAVITY))) {
    // Touching heights do not count as clear, so an object resting exactly on another still finds
    // it and keeps its onMobj.
    if (P_WrapAdd(check.z, m->height) < t->z || P_WrapAdd(t->z, t->height) < check.z) return 1;
    overlap = true;
  }
  const fixed_t reach = P_WrapAdd(t->radius, m->radius);
  if (llabs(P_WrapSub(t->x, check.x)) >= reach || llabs(P_WrapSub(t->y, check.y)) >= reach) return 1;
  const fixed_t top = P_WrapAdd(t->z, t->height);
  if (!overlap || P_WrapSub(top, STEP_HEIGHT) >= check.z) return 0;
  m->onMobj = t;
  check.result.floorZ = top;
  return 1;
}

int CheckLine(Line* line, void*) {
  const fixed_t* b = check.box;
  if (b[BOXRIGHT] <= line->bbox[BOXLEFT] || b[BOXLEFT] >= line->bbox[BOXRIGHT] || b[BOXTOP] <= line->bbox[BOXBOTTOM] ||
      b[BOXBOTTOM] >= line->bbox[BOXTOP])
    return 1;
  if (P_LineBoxSide(b, line) != -1) return 1;
  MobjBase* m = check.mo;
  // Set before the blocking tests and cleared only once the line lets the object through.
  // P_ClientTryMove reads it to tell a wall from an object.
  m->wallHit = 1;
  if (!line->backSector) return 0;
  if ((line->flags & ML_BLOCKING) && !(m->ddflags & MF_MISSILE)) return 0;
  P_ComputeLineOpening(line);
  const BwValues& v = bw_values;
  // Each crossed line can only narrow the gap: a room of 0 to 128 and an opening of 24 to 96 leave
  // floorZ 24 and ceilingZ 96.
  if (v.openTop < check.result.ceilingZ) check.result.ceilingZ = v.openTop;
  if (v.openBottom > check.result.floorZ) check.result.floorZ = v.openBottom;
  if (v.lowFloor < check.result.dropOffZ) check.result.dropOffZ = v.lowFloor;
  m->wallHit = 0;
  return 1;
}

// Returns 1 to trace on past a line that the object fits through, or a one-sided line met from
// behind, and 0 at the first line that stops it. The nearest hit is kept over all three traces of
// a pass.
int SlideTraverse(Intercept* in) {
  if (!in->isaline) Con_FatalError("PTR_SlideTraverse: not a line?");
  Line* line = in->d.line;
  MobjBase* m = slide.mo;
  if (line->backSector) {
    P_ComputeLineOpening(line);
    const BwValues& v = bw_values;
    if (v.openRange >= m->height && P_WrapSub(v.openTop, m->z) >= m->height &&
        P_WrapSub(v.openBottom, m->z) <= STEP_HEIGHT)
      return 1;
  } else if (P_LinePointSide(m->x, m->y, line) == 1) {
    return 1;
  }
  if (in->frac < slide.bestFrac) {
    slide.secondFrac = slide.bestFrac;
    slide.secondLine = slide.bestLine;
    slide.bestFrac = in->frac;
    slide.bestLine = line;
  }
  return 0;
}

// The angle of (dx, dy) seen from the origin; the renderer's helper moves the
// view origin, which is put back.
angle_t AngleOf(fixed_t dx, fixed_t dy) {
  const fixed_t vx = bw_values.viewX, vy = bw_values.viewY;
  angle_t a = R_AngleBetweenPoints(0, 0, dx, dy);
  bw_values.viewX = vx;
  bw_values.viewY = vy;
  return a;
}

void HitSlideLine(Line* line) {
  if (line->slopeType == ST_HORIZONTAL) {
    slide.moveY = 0;
    return;
  }
  if (line->slopeType == ST_VERTICAL) {
    slide.moveX = 0;
    return;
  }
  MobjBase* m = slide.mo;
  angle_t lineAngle = AngleOf(line->dx, line->dy);
  // From the back side the line is taken as running the other way, so a move into it lies within a
  // half turn of its direction on either side.
  if (P_LinePointSide(m->x, m->y, line) == 1) lineAngle += ANG180;
  const angle_t moveAngle = AngleOf(slide.moveX, slide.moveY);
  angle_t delta = moveAngle - lineAngle;
  if (delta > ANG180) delta -= ANG180;
  const fixed_t length = P_QuickDistance(slide.moveX, slide.moveY);
  // The move is projected onto the line. A move of (0, 10) into a line at 45 degrees from its
  // front has delta 45, so newLength is about 7.07 and the result is about (5, 5).
  const fixed_t newLength = FixedMul(length, finecosine[delta >> ANGLETOFINESHIFT]);
  slide.moveX = FixedMul(newLength, finecosine[lineAngle >> ANGLETOFINESHIFT]);
  slide.moveY = FixedMul(newLength, finesine[lineAngle >> ANGLETOFINESHIFT]);
}

// Tries the y part of the momentum alone and the x part only if that fails, so at most one axis
// moves. The momentum itself stays as it was.
void StairStep(MobjBase* m) {
  if (!P_ClientTryMove(m, m->x, P_WrapAdd(m->y, m->momy))) P_ClientTryMove(m, P_WrapAdd(m->x, m->momx), m->y);
}

int ChangeSectorCheck(MobjBase* mo, void* data) {
  // The flag is only ever raised, and the walk goes on after a misfit so that the remaining
  // objects are clipped too.
  if (!P_ClientHeightClip(mo)) *static_cast<int*>(data) = 1;
  return 1;
}
}  // namespace

// The reference is to the shared record: copy what must outlive the next check.
const ClientCheckResult& P_ClientCheckResult() { return check.result; }

// Returns 1 if nothing blocks at (x, y, z). It does not move the object, but it does reset and set
// its onMobj and wallHit. After a 0 the walk has stopped early, so the heights cover only what was
// met until then.
int P_ClientCheckPosition(MobjBase* mo, fixed_t x, fixed_t y, fixed_t z) {
  mo->onMobj = nullptr;
  mo->wallHit = 0;
  check.mo = mo;
  check.flags = mo->ddflags;
  check.x = x;
  check.y = y;
  check.z = z;
  check.height = mo->height;
  check.box[BOXTOP] = P_WrapAdd(y, mo->radius);
  check.box[BOXBOTTOM] = P_WrapSub(y, mo->radius);
  check.box[BOXRIGHT] = P_WrapAdd(x, mo->radius);
  check.box[BOXLEFT] = P_WrapSub(x, mo->radius);
  Subsector* ss = R_SubsectorAtPoint(x, y);
  Sector* sec = ss ? ss->sector : nullptr;
  // The sector under the centre gives the starting heights. Without one both are 0, and
  // P_ClientTryMove then refuses any object with a height above zero.
  check.result.floorZ = check.result.dropOffZ = sec ? sec->floorHeight : 0;
  check.result.ceilingZ = sec ? sec->ceilingHeight : 0;
  P_NewValidCount();

  // Objects are sought 32 units beyond the box, since one filed under a neighbouring block may
  // still reach into it. Lines are sought in the box itself, and come second so that they can
  // raise a floor set by an object's top.
  int x0 = P_BlockColumn(P_WrapSub(check.box[BOXLEFT], MAX_RADIUS_CELLS_MARGIN));
  int x1 = P_BlockColumn(P_WrapAdd(check.box[BOXRIGHT], MAX_RADIUS_CELLS_MARGIN));
  int y0 = P_BlockRow(P_WrapSub(check.box[BOXBOTTOM], MAX_RADIUS_CELLS_MARGIN));
  int y1 = P_BlockRow(P_WrapAdd(check.box[BOXTOP], MAX_RADIUS_CELLS_MARGIN));
  for (int bx = x0; bx <= x1; bx++)
    for (int by = y0; by <= y1; by++)
      if (!P_ForEachMobjInBlock(bx, by, CheckMobj, nullptr)) return 0;

  x0 = P_BlockColumn(check.box[BOXLEFT]);
  x1 = P_BlockColumn(check.box[BOXRIGHT]);
  y0 = P_BlockRow(check.box[BOXBOTTOM]);
  y1 = P_BlockRow(check.box[BOXTOP]);
  for (int bx = x0; bx <= x1; bx++)
    for (int by = y0; by <= y1; by++)
      if (!P_ForEachLineInBlock(bx, by, CheckLine, nullptr)) return 0;
  return 1;
}

int P_ClientTryMove(MobjBase* mo, fixed_t x, fixed_t y) {
  // A failed check is still accepted when it found an object to stand on and no wall was hit.
  if (!P_ClientCheckPosition(mo, x, y, mo->z) && !(mo->onMobj && !mo->wallHit)) return 0;
  const ClientCheckResult& r = check.result;
  // The gap must hold the object, its head must fit at its present z, and the floor may be at most
  // 24 units up. For height 56 at z 0, a floor of 24 under a ceiling of 128 passes and a floor of
  // 25 does not. A drop is not refused.
  if (P_WrapSub(r.ceilingZ, r.floorZ) < mo->height) return 0;
  if (P_WrapSub(r.ceilingZ, mo->z) < mo->height) return 0;
  if (P_WrapSub(r.floorZ, mo->z) > STEP_HEIGHT) return 0;
  // The object is unlinked while it still has its old position and linked again at the new one.
  // Its z is left alone; P_ClientZMovement lifts it onto a higher floor.
  P_DetachMobj(mo);
  mo->floorz = r.floorZ;
  mo->ceilingz = r.ceilingZ;
  mo->x = x;
  mo->y = y;
  P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
  return 1;
}

void P_ClientSlideMove(MobjBase* mo) {
  slide.mo = mo;
  for (int pass = 0;; pass++) {
    if (pass == 2) {
      StairStep(mo);
      return;
    }
    // The traces start at the three corners that lead on at least one axis. The fourth trails on
    // both and is left out.
    fixed_t leadX, trailX, leadY, trailY;
    if (mo->momx > 0) {
      leadX = P_WrapAdd(mo->x, mo->radius);
      trailX = P_WrapSub(mo->x, mo->radius);
    } else {
      leadX = P_WrapSub(mo->x, mo->radius);
      trailX = P_WrapAdd(mo->x, mo->radius);
    }
    if (mo->momy > 0) {
      leadY = P_WrapAdd(mo->y, mo->radius);
      trailY = P_WrapSub(mo->y, mo->radius);
    } else {
      leadY = P_WrapSub(mo->y, mo->radius);
      trailY = P_WrapAdd(mo->y, mo->radius);
    }
    // One more than a full move, so an unchanged value means that no line was hit, as when an
    // object is what blocks.
    slide.bestFrac = FRACUNIT + 1;
    slide.bestLine = slide.secondLine = nullptr;
    P_TraversePath(leadX, leadY, P_WrapAdd(leadX, mo->momx), P_WrapAdd(leadY, mo->momy), PT_ADDLINES, SlideTraverse);
    P_TraversePath(trailX, leadY, P_WrapAdd(trailX, mo->momx), P_WrapAdd(leadY, mo->momy), PT_ADDLINES,
                   SlideTraverse);
    P_TraversePath(leadX, trailY, P_WrapAdd(leadX, mo->momx), P_WrapAdd(trailY, mo->momy), PT_ADDLINES,
                   SlideTraverse);
    if (slide.bestFrac == FRACUNIT + 1 || !slide.bestLine) {
      StairStep(mo);
      return;
    }
    // Stops 1/32 of the move short of the wall. For a hit at 0x8000 the object goes 0x7800 of the
    // way, and the rest below is 0xF800 - 0x7800 = 0x8000, the half beyond the hit.
    slide.bestFrac -= SLIDE_FUDGE;
    if (slide.bestFrac > 0) {
      const fixed_t nx = FixedMul(mo->momx, slide.bestFrac), ny = FixedMul(mo->momy, slide.bestFrac);
      if (!P_ClientTryMove(mo, P_WrapAdd(mo->x, nx), P_WrapAdd(mo->y, ny))) {
        StairStep(mo);
        return;
      }
    }
    fixed_t frac = 0xF800 - slide.bestFrac;
    if (frac > FRACUNIT) frac = FRACUNIT;
    if (frac <= 0) return;
    slide.moveX = FixedMul(mo->momx, frac);
    slide.moveY = FixedMul(mo->momy, frac);
    HitSlideLine(slide.bestLine);
    // A second pass starts from the turned momentum, so a corner of two walls is met with the
    // direction the first one left.
    mo->momx = slide.moveX;
    mo->momy = slide.moveY;
    if (P_ClientTryMove(mo, P_WrapAdd(mo->x, slide.moveX), P_WrapAdd(mo->y, slide.moveY))) return;
  }
}

void P_ClientXYMovement(MobjBase* mo, const ClientMoveInput* move) {
  if (!mo->momx && !mo->momy) return;
  if (mo->momx > MAX_MOVE) mo->momx = MAX_MOVE;
  if (mo->momx < -MAX_MOVE) mo->momx = -MAX_MOVE;
  if (mo->momy > MAX_MOVE) mo->momy = MAX_MOVE;
  if (mo->momy < -MAX_MOVE) mo->momy = -MAX_MOVE;
  fixed_t xMove = mo->momx, yMove = mo->momy;
  do {
    fixed_t tryX, tryY;
    // A long step is tried in halves so that it does not jump over what lies between: 30 units
    // along x become two tries of 15.
    if (xMove > HALF_STEP_MOVE || yMove > HALF_STEP_MOVE) {
      tryX = P_WrapAdd(mo->x, xMove / 2);
      tryY = P_WrapAdd(mo->y, yMove / 2);
      xMove >>= 1;
      yMove >>= 1;
    } else {
      tryX = P_WrapAdd(mo->x, xMove);
      tryY = P_WrapAdd(mo->y, yMove);
      xMove = yMove = 0;
    }
    if (!P_ClientTryMove(mo, tryX, tryY)) {
      if (!mo->dplayer) {
        mo->momx = mo->momy = mo->momz = 0;
        return;
      }
      P_ClientSlideMove(mo);
    }
  } while (xMove || yMove);

  if (mo->ddflags & MF_MISSILE) return;
  // Friction needs ground: an object above its floor keeps its speed unless it stands on another
  // or has MF_AIRMOVE.
  if (mo->z > mo->floorz && !mo->onMobj && !(mo->ddflags & MF_AIRMOVE)) return;
  const bool slow = mo->momx > -STOP_SPEED && mo->momx < STOP_SPEED && mo->momy > -STOP_SPEED && mo->momy < STOP_SPEED;
  // Below 1/16 unit on both axes, and without input, the object stops outright. A null move counts
  // as no input.
  if (slow && (!move || (!move->forwardMove && !move->sideMove))) {
    mo->momx = mo->momy = 0;
    return;
  }
  const fixed_t friction = move ? move->friction : DEFAULT_FRICTION;
  mo->momx = FixedMul(mo->momx, friction);
  mo->momy = FixedMul(mo->momy, friction);
}

void P_ClientZMovement(MobjBase* mo) {
  EnginePlayer* pl = mo->dplayer;
  if (pl && mo->z < mo->floorz) {
    // Must precede the lift to the floor. On a step from 0 to 16 a view height of 41 drops to 25,
    // so the eye stays at 41, and it then starts to rise by 16 / 8 = 2 units.
    pl->viewHeight = P_WrapSub(pl->viewHeight, P_WrapSub(mo->floorz, mo->z));
    pl->deltaViewHeight = P_WrapSub(VIEW_HEIGHT, pl->viewHeight) >> 3;
  }
  mo->z = P_WrapAdd(mo->z, mo->momz);
  const fixed_t g = Gravity();
  auto land = [&] {
    if (mo->momz < 0) {
      // A fall faster than eight times gravity makes the view dip by an eighth of the speed. The
      // product is taken in 64 bits so that it cannot overflow.
      if (pl && static_cast<int64_t>(mo->momz) < -8 * static_cast<int64_t>(g)) pl->deltaViewHeight = mo->momz >> 3;
      mo->momz = 0;
    }
  };
  if (mo->onMobj) {
    const fixed_t top = P_WrapAdd(mo->onMobj->z, mo->onMobj->height);
    if (top >= mo->z) {
      land();
      // An object moving up keeps its z, so a jump off another object is not pulled back.
      if (!mo->momz) mo->z = top;
    }
  }
  if (mo->z <= mo->floorz) {
    land();
    mo->z = mo->floorz;
  } else if (mo->ddflags & MF_LOWGRAVITY) {
    if (!mo->momz) mo->momz = -2 * (g >> 3);
    else mo->momz = P_WrapSub(mo->momz, g >> 3);
  } else if (!(mo->ddflags & MF_NOGRAVITY)) {
    // The first tic of a fall counts double: with gravity 1 the speed goes 0, -2, -3.
    if (!mo->momz) mo->momz = P_WrapSub(0, P_WrapAdd(g, g));
    else mo->momz = P_WrapSub(mo->momz, g);
  }
  if (P_WrapAdd(mo->z, mo->height) > mo->ceilingz) {
    if (mo->momz > 0) mo->momz = 0;
    mo->z = P_WrapSub(mo->ceilingz, mo->height);
  }
}

int P_ClientHeightClip(MobjBase* mo) {
  if (bw_values.playback && mo->dplayer && mo->dplayer == BW_GetPlayerRecord(bw_values.consolePlayer & 15)) return 1;
  // Read before floorz is replaced. An object on the floor follows it up or down, while one in the
  // air is only pushed down by the ceiling.
  const bool onFloor = mo->z == mo->floorz;
  P_ClientCheckPosition(mo, mo->x, mo->y, mo->z);
  mo->floorz = check.result.floorZ;
  mo->ceilingz = check.result.ceilingZ;
  if (onFloor) {
    mo->z = mo->floorz;
  } else if (P_WrapAdd(mo->z, mo->height) > mo->ceilingz) {
    mo->z = P_WrapSub(mo->ceilingz, mo->height);
  }
  return P_WrapSub(mo->ceilingz, mo->floorz) >= mo->height;
}

// Call it after the sector's heights have changed, as the checks read them. Returns 1 if at least
// one object no longer fits; nothing is put back.
int P_ClientChangeSector(Sector* sector) {
  int noFit = 0;
  P_NewValidCount();
  P_ForEachMobjOfSector(sector, ChangeSectorCheck, &noFit);
  return noFit;
}
