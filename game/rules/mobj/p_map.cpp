// Position checks and moves of map objects: whether an object fits at a
// spot and what floor, ceiling and drop-off it has there, the move that
// relinks it and fires the special lines it crosses, the stomp move, the
// re-fitting and crushing when sector planes move, friction.
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/inter/p_inter.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/mobj/p_maputil.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

// Decides where map objects may stand and moves them there. A check fills the shared trial record
// with the floor, ceiling, drop-off and touched special lines of a spot; the move functions then
// read it to refuse the move or to relink the object. Each new check overwrites trial, so its
// results hold only until the next one. Sector height changes re-run the check on the spot for the
// objects concerned, and the friction functions at the end stand apart from trial.
TrialMove trial = {};

namespace {

bool ThingOverlap = false;  // the thing being checked overlaps the mover in height

void AddSpecHit(Line* line) {
  // The list grows 8, 16, 32 and so on. Checks reset only the count, so the buffer is kept for
  // reuse.
  if (trial.numSpechit == trial.maxSpechit) {
    int size = trial.maxSpechit ? trial.maxSpechit * 2 : 8;
    trial.spechit = static_cast<Line**>(Z_Resize(trial.spechit, size * sizeof(Line*), ZONE_STATIC));
    trial.maxSpechit = size;
  }
  trial.spechit[trial.numSpechit++] = line;
}

// Returns 0 when the thing blocks the spot and 1 to go on. Damage and pickups happen during the
// check itself, even if the move is refused later.
int ThingCheckIterator(MobjBase* base, void*) {
  Mobj* thing = static_cast<Mobj*>(base);
  Mobj* mover = trial.thing;
  if (thing == mover || P_IsRemoved(thing)) return 1;
  if (!(thing->flags & (MF_SPECIAL | MF_SOLID | MF_SHOOTABLE))) return 1;
  bool overlap = false;
  // ONCEILINGZ stands for an unknown height; then, as for non-players, no thing is skipped here
  // for being above or below.
  if (cfg.moveCheckZ && mover->player && trial.z != ONCEILINGZ) {
    if (thing->z > trial.z + trial.height || thing->z + thing->height < trial.z) return 1;
    overlap = true;
  }
  // Boxes that merely touch do not collide: radii 16 and 20 block only when both offsets are below
  // 36.
  fixed_t blockDist = thing->radius + mover->radius;
  if (std::abs(thing->x - trial.x) >= blockDist || std::abs(thing->y - trial.y) >= blockDist) return 1;

  // A charge ends at the first thing it meets: the thing takes 1 to 8 times the mover's damage,
  // and the mover loses its momentum and returns to its spawn state.
  if (mover->flags & MF_SKULLFLY) {
    int damage = ((P_Random() % 8) + 1) * mover->info->damage;
    P_InflictDamage(thing, mover, mover, damage);
    mover->flags &= ~MF_SKULLFLY;
    mover->momx = mover->momy = mover->momz = 0;
    P_ChangeMobjState(mover, mover->info->spawnState);
    return 0;
  }

  if (mover->flags & MF_MISSILE) {
    if (mover->z > thing->z + thing->height) return 1;
    if (mover->z + mover->height < thing->z) return 1;
    Mobj* shooter = mover->target;
    // Types 15 and 17 count as one kind. A missile passes its own shooter, and stops without
    // damage at others of the shooter's kind unless monsterInfight is set or the thing is a
    // player.
    if (shooter && (shooter->type == thing->type || (shooter->type == 15 && thing->type == 17) ||
                    (shooter->type == 17 && thing->type == 15))) {
      if (thing == shooter) return 1;
      if (!monsterInfight && thing->type != MT_PLAYER) return 0;
    }
    if (!(thing->flags & MF_SHOOTABLE)) return !(thing->flags & MF_SOLID);
    int damage = ((P_Random() % 8) + 1) * mover->info->damage;
    P_InflictDamage(thing, mover, mover->target, damage);
    return 0;
  }

  if (thing->flags & MF_SPECIAL) {
    // Read before the pickup, which may change the thing.
    int solid = thing->flags & MF_SOLID;
    if (mover->flags & MF_PICKUP) P_SpecialThing(thing, mover);
    return !solid;
  }

  // A low enough solid thing becomes ground instead of an obstacle: the mover stands on it, and
  // its top raises the trial floor.
  if (overlap && (thing->flags & MF_SOLID) && thing->z + thing->height - trial.z < MAXSTEP) {
    mover->onMobj = thing;
    if (thing->z + thing->height > trial.floorZ) trial.floorZ = thing->z + thing->height;
    return 1;
  }
  return !(thing->flags & MF_SOLID);
}

int LineCheckIterator(Line* ld, void*) {
  if (trial.box[BOXRIGHT] <= ld->bbox[BOXLEFT] || trial.box[BOXLEFT] >= ld->bbox[BOXRIGHT] ||
      trial.box[BOXTOP] <= ld->bbox[BOXBOTTOM] || trial.box[BOXBOTTOM] >= ld->bbox[BOXTOP])
    return 1;
  if (P_LineBoxSide(trial.box, ld) != -1) return 1;

  Mobj* mover = trial.thing;
  // Assumed until the line proves passable: every refusal leaves it set, and only the end of this
  // function clears it. P_AttemptMove relies on it to tell walls from things.
  mover->wallHit = 1;
  if (ld->special) trial.specialLine = ld;

  if (!ld->backSector) {
    trial.blockLine = ld;
    // Lets a player already stuck in a one-sided wall move toward its front side. For a line
    // running north (dx 0, dy 64), a step 8 east passes because 8 * 64 > 0; a step west is
    // refused.
    if (trial.ownPlayer && P_LineCrossesPresentBox(mover, ld) &&
        FixedMul(trial.x - mover->x, ld->dy) > FixedMul(trial.y - mover->y, ld->dx))
      return 1;
    return 0;
  }
  if (!(mover->flags & MF_MISSILE)) {
    if (ld->flags & ML_BLOCKING) {
      if (!(trial.ownPlayer && P_LineCrossesPresentBox(mover, ld))) return 0;
    }
    if ((ld->flags & ML_BLOCKMONSTERS) && !mover->player) return 0;
  }

  LineOpening op = P_LineOpening(ld);
  // The tightest opening among the touched lines wins, and the line that set each limit is
  // remembered for the stuck test in P_AttemptMove.
  if (op.top < trial.ceilingZ) {
    trial.ceilingZ = op.top;
    trial.ceilingLine = ld;
    trial.blockLine = ld;
  }
  if (op.bottom > trial.floorZ) {
    trial.floorZ = op.bottom;
    trial.floorLine = ld;
    trial.blockLine = ld;
  }
  if (op.lowFloor < trial.dropOffZ) trial.dropOffZ = op.lowFloor;
  // Only recorded here; the special fires after the move, if the object really changed sides.
  if (ld->special) AddSpecHit(ld);
  mover->wallHit = 0;
  return 1;
}

// Trial values of a check at x, y for the mover, without the blockmap.
void BeginCheck(Mobj* mo, fixed_t x, fixed_t y) {
  trial.thing = mo;
  trial.flags = mo->flags;
  mo->onMobj = nullptr;
  mo->wallHit = 0;
  trial.specialLine = nullptr;
  trial.x = x;
  trial.y = y;
  trial.box[BOXTOP] = y + mo->radius;
  trial.box[BOXBOTTOM] = y - mo->radius;
  trial.box[BOXRIGHT] = x + mo->radius;
  trial.box[BOXLEFT] = x - mo->radius;
  // The heights start from the sector under the centre, and the line checks can only tighten them
  // or lower the drop-off.
  Sector* sec = R_SubsectorAtPoint(x, y)->sector;
  trial.ceilingLine = trial.floorLine = trial.blockLine = nullptr;
  trial.ownPlayer = mo->dplayer && mo->dplayer->mo == mo;
  trial.floorZ = trial.dropOffZ = sec->floorHeight;
  trial.ceilingZ = sec->ceilingHeight;
}

}  // namespace

int P_CheckSpot(Mobj* mo, fixed_t x, fixed_t y, fixed_t z) {
  BeginCheck(mo, x, y);
  trial.z = z;
  trial.height = mo->height;
  // A new count marks all lines as not yet visited, so a line listed in several blocks is checked
  // once.
  ++*engineTable.validCount;
  trial.numSpechit = 0;
  // Without clipping, trial still holds the heights of the centre's sector, which the move then
  // uses.
  if (trial.flags & MF_NOCLIP) return 1;

  // Things are linked by their centre, so the search widens by MAXRADIUS to find those reaching in
  // from neighbouring blocks. Lines need no widening.
  BlockRange r = P_BlockRange(trial.box, MAXRADIUS);
  for (int bx = r.xl; bx <= r.xh; bx++)
    for (int by = r.yl; by <= r.yh; by++)
      if (!P_ForEachMobjInBlock(bx, by, ThingCheckIterator, nullptr)) return 0;
  r = P_BlockRange(trial.box, 0);
  for (int bx = r.xl; bx <= r.xh; bx++)
    for (int by = r.yl; by <= r.yh; by++)
      if (!P_ForEachLineInBlock(bx, by, LineCheckIterator, nullptr)) return 0;
  return 1;
}

int P_CheckSpotXY(Mobj* mo, fixed_t x, fixed_t y) { return P_CheckSpot(mo, x, y, ONCEILINGZ); }

int P_AttemptMove(Mobj* mo, fixed_t x, fixed_t y, int dropOff) {
  trial.floatOk = 0;
  trial.fellDown = 0;
  if (!P_CheckSpot(mo, x, y, mo->z)) {
    // A refused check may still go on if the mover stands on a thing and no wall was hit.
    if (!mo->onMobj || mo->wallHit) return 0;
  }
  if (!(mo->flags & MF_NOCLIP)) {
    bool stuck = trial.ceilingZ - trial.floorZ < mo->height;
    if (!stuck && !(mo->flags & MF_TELEPORT))
      stuck = trial.ceilingZ - mo->z < mo->height || trial.floorZ - mo->z > MAXSTEP;
    if (stuck) {
      // Only a player's own object may be excused, and only if the lines limiting floor and
      // ceiling already cross its present box.
      if (!trial.ownPlayer) return 0;
      if (trial.ceilingLine && !P_LineCrossesPresentBox(mo, trial.ceilingLine)) return 0;
      if (trial.floorLine && !P_LineCrossesPresentBox(mo, trial.floorLine)) return 0;
      return 1;
    }
    // Set once the height fits, so it stays set even if the drop-off test below refuses the move.
    trial.floatOk = 1;
    if (!(mo->flags & (MF_DROPOFF | MF_FLOAT))) {
      if (!dropOff && trial.floorZ - trial.dropOffZ > MAXSTEP) return 0;
      trial.fellDown = !(mo->flags & MF_NOGRAVITY) && mo->z - trial.floorZ > MAXSTEP;
    }
    // A falling object climbs no more than its squared speed: at 2 units per tic along one axis, a
    // rise of up to 4 units.
    if ((mo->intFlags & MIF_FALLING) && !mo->player &&
        trial.floorZ - mo->z > FixedMul(mo->momx, mo->momx) + FixedMul(mo->momy, mo->momy))
      return 0;
  }

  fixed_t oldX = mo->x, oldY = mo->y;
  // Unlinked before x and y change, because the links depend on the position.
  P_UnlinkMobj(mo);
  mo->floorz = trial.floorZ;
  mo->ceilingz = trial.ceilingZ;
  mo->dropOffZ = trial.dropOffZ;
  mo->x = x;
  mo->y = y;
  P_LinkMobj(mo);

  if (!(mo->flags & (MF_TELEPORT | MF_NOCLIP))) {
    // The upper bound is tested again each round because a special that moves something through
    // these functions resets the list.
    for (int i = trial.numSpechit - 1; i >= 0 && i < trial.numSpechit; i--) {
      Line* ld = trial.spechit[i];
      int side = P_LinePointSide(mo->x, mo->y, ld);
      int oldSide = P_LinePointSide(oldX, oldY, ld);
      if (side != oldSide) P_CrossLineSpecial(ld, oldSide, mo);
      if (P_IsRemoved(mo)) break;
    }
  }
  return 1;
}

int P_MoveMobjTo(Mobj* mo, fixed_t x, fixed_t y, int dropOff) {
  int moved = P_AttemptMove(mo, x, y, dropOff);
  // Reports the touched special line of a failed move, with the side the object still stands on.
  if (!moved && trial.specialLine && !P_IsRemoved(mo))
    XG_HitLine(trial.specialLine, P_LinePointSide(mo->x, mo->y, trial.specialLine), mo);
  return moved;
}

namespace {

int stompAllowed = 0;

int StompIterator(MobjBase* base, void*) {
  Mobj* thing = static_cast<Mobj*>(base);
  if (!(thing->flags & MF_SHOOTABLE) || thing == trial.thing || P_IsRemoved(thing)) return 1;
  fixed_t blockDist = thing->radius + trial.thing->radius;
  if (std::abs(thing->x - trial.x) >= blockDist || std::abs(thing->y - trial.y) >= blockDist) return 1;
  // Without permission, one overlapping shootable thing refuses the whole move. Height is ignored.
  if (!stompAllowed) return 0;
  P_InflictDamage(thing, trial.thing, trial.thing, 10000);
  return 1;
}

}  // namespace

int P_StompMove(Mobj* mo, fixed_t x, fixed_t y, int stompAlways) {
  stompAllowed = mo->player || stompAlways;
  // No lines are checked, so floor and ceiling are those of the destination's centre sector.
  BeginCheck(mo, x, y);
  trial.numSpechit = 0;
  BlockRange r = P_BlockRange(trial.box, MAXRADIUS);
  for (int bx = r.xl; bx <= r.xh; bx++)
    for (int by = r.yl; by <= r.yh; by++)
      if (!P_ForEachMobjInBlock(bx, by, StompIterator, nullptr)) return 0;
  P_UnlinkMobj(mo);
  mo->floorz = trial.floorZ;
  mo->ceilingz = trial.ceilingZ;
  mo->dropOffZ = trial.dropOffZ;
  mo->x = x;
  mo->y = y;
  P_LinkMobj(mo);
  P_ClearVisualOffsets(mo);
  return 1;
}

int P_FitInSector(Mobj* mo) {
  // Must be taken before floorz is refreshed, or an object resting on a moving floor would no
  // longer count as on it.
  bool onFloor = mo->z == mo->floorz;
  P_CheckSpot(mo, mo->x, mo->y, mo->z);
  mo->floorz = trial.floorZ;
  mo->ceilingz = trial.ceilingZ;
  mo->dropOffZ = trial.dropOffZ;
  if (onFloor) {
    mo->z = mo->floorz;
    if ((mo->intFlags & MIF_FALLING) && mo->gear >= 22) mo->gear = 0;
  } else if (mo->z + mo->height > mo->ceilingz) {
    mo->z = mo->ceilingz - mo->height;
  }
  // With the floor at 80 and the ceiling at 128 the gap is 48, so an object 56 high does not fit.
  return mo->ceilingz - mo->floorz >= mo->height;
}

namespace {

int crushChange = 0;
int noFit = 0;

// Returns 1 throughout, so one object that does not fit never keeps the others from being
// adjusted.
int CrushIterator(MobjBase* base, void*) {
  Mobj* thing = static_cast<Mobj*>(base);
  if (P_IsRemoved(thing) || (thing->flags & MF_NOBLOCKMAP)) return 1;
  if (P_FitInSector(thing)) return 1;
  if (thing->health <= 0) {
    if (!P_ChangeMobjState(thing, S_GIBS)) return 1;
    thing->flags &= ~MF_SOLID;
    // With no size left, the remains no longer get in the way of the moving plane.
    thing->radius = thing->height = 0;
    return 1;
  }
  if (thing->flags & MF_DROPPED) {
    P_DestroyMobj(thing);
    return 1;
  }
  if (!(thing->flags & MF_SHOOTABLE)) return 1;
  // Only living shootable things report a misfit to the caller. Crushing hurts them by 10 on every
  // fourth tic.
  noFit = 1;
  if (crushChange && !(leveltime & 3)) {
    P_InflictDamage(thing, nullptr, nullptr, 10);
    Mobj* blood = P_CreateMobj(thing->x, thing->y, thing->z + thing->height / 2, MT_BLOOD);
    blood->momx = P_RandomSpread() << 12;
    blood->momy = P_RandomSpread() << 12;
  }
  return 1;
}

}  // namespace

int P_SectorHeightChanged(Sector* sector, int crush) {
  noFit = 0;
  crushChange = crush;
  ++*engineTable.validCount;
  P_ForEachMobjOfSector(sector, CrushIterator, nullptr);
  return noFit;
}

fixed_t P_SectorFriction(Mobj* mo, int* moveFactor) {
  fixed_t friction = FRICTION_NORMAL;
  int factor = MOVEFACTOR_NORMAL;
  if (!(mo->flags & (MF_NOSECTOR | MF_NOGRAVITY | MF_NOCLIP | MF_CORPSE))) {
    Sector* sec = P_MobjSector(mo);
    if (sec->special & 0x100) {
      // The sector's own friction applies at its floor, or at or below the floor of its height
      // sector.
      bool under = mo->z <= sec->floorHeight;
      if (!under && sec->heightSector >= 0) under = (*engineTable.sectors)[sec->heightSector].floorHeight >= mo->z;
      if (under) {
        friction = sec->friction;
        factor = sec->moveFactor;
      }
    }
  }
  if (moveFactor) *moveFactor = factor;
  return friction;
}

int P_MoveFactor(Mobj* mo, fixed_t* frictionOut) {
  int factor;
  fixed_t friction = P_SectorFriction(mo, &factor);
  // On slippery ground, faster movers get more thrust. Momentum 30000 and 20000 gives speed 40000,
  // so a factor of 500 becomes 2000.
  if (friction < FRICTION_NORMAL) {
    fixed_t speed = P_ApproxDistance(mo->momx, mo->momy);
    if (speed > 60000)
      factor <<= 3;
    else if (speed > 30000)
      factor <<= 2;
    else if (speed > 15000)
      factor <<= 1;
  }
  if (frictionOut) *frictionOut = friction;
  return factor;
}
