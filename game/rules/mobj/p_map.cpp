// Position checks and moves of map objects: whether an object fits at a
// spot and what floor, ceiling and drop-off it has there, the move that
// relinks it and fires the special lines it crosses, the stomp move, the
// re-fitting and crushing when sector planes move, friction.
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/g_unbuilt.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/mobj/p_maputil.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

TrialMove tm = {};

namespace {

bool ThingOverlap = false;  // the thing being checked overlaps the mover in height

void AddSpecHit(Line* line) {
  if (tm.numSpechit == tm.maxSpechit) {
    int size = tm.maxSpechit ? tm.maxSpechit * 2 : 8;
    tm.spechit = static_cast<Line**>(Z_Resize(tm.spechit, size * sizeof(Line*), ZONE_STATIC));
    tm.maxSpechit = size;
  }
  tm.spechit[tm.numSpechit++] = line;
}

int ThingCheckIterator(MobjBase* base, void*) {
  Mobj* thing = static_cast<Mobj*>(base);
  Mobj* mover = tm.thing;
  if (thing == mover || P_IsRemoved(thing)) return 1;
  if (!(thing->flags & (MF_SPECIAL | MF_SOLID | MF_SHOOTABLE))) return 1;
  bool overlap = false;
  if (cfg.moveCheckZ && mover->player && tm.z != ONCEILINGZ) {
    if (thing->z > tm.z + tm.height || thing->z + thing->height < tm.z) return 1;
    overlap = true;
  }
  fixed_t blockDist = thing->radius + mover->radius;
  if (std::abs(thing->x - tm.x) >= blockDist || std::abs(thing->y - tm.y) >= blockDist) return 1;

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
    int solid = thing->flags & MF_SOLID;
    if (mover->flags & MF_PICKUP) P_SpecialThing(thing, mover);
    return !solid;
  }

  if (overlap && (thing->flags & MF_SOLID) && thing->z + thing->height - tm.z < MAXSTEP) {
    mover->onMobj = thing;
    if (thing->z + thing->height > tm.floorZ) tm.floorZ = thing->z + thing->height;
    return 1;
  }
  return !(thing->flags & MF_SOLID);
}

int LineCheckIterator(Line* ld, void*) {
  if (tm.box[BOXRIGHT] <= ld->bbox[BOXLEFT] || tm.box[BOXLEFT] >= ld->bbox[BOXRIGHT] ||
      tm.box[BOXTOP] <= ld->bbox[BOXBOTTOM] || tm.box[BOXBOTTOM] >= ld->bbox[BOXTOP])
    return 1;
  if (P_LineBoxSide(tm.box, ld) != -1) return 1;

  Mobj* mover = tm.thing;
  mover->wallHit = 1;
  if (ld->special) tm.specialLine = ld;

  if (!ld->backSector) {
    tm.blockLine = ld;
    if (tm.ownPlayer && P_LineCrossesPresentBox(mover, ld) &&
        FixedMul(tm.x - mover->x, ld->dy) > FixedMul(tm.y - mover->y, ld->dx))
      return 1;
    return 0;
  }
  if (!(mover->flags & MF_MISSILE)) {
    if (ld->flags & ML_BLOCKING) {
      if (!(tm.ownPlayer && P_LineCrossesPresentBox(mover, ld))) return 0;
    }
    if ((ld->flags & ML_BLOCKMONSTERS) && !mover->player) return 0;
  }

  LineOpening op = P_LineOpening(ld);
  if (op.top < tm.ceilingZ) {
    tm.ceilingZ = op.top;
    tm.ceilingLine = ld;
    tm.blockLine = ld;
  }
  if (op.bottom > tm.floorZ) {
    tm.floorZ = op.bottom;
    tm.floorLine = ld;
    tm.blockLine = ld;
  }
  if (op.lowFloor < tm.dropOffZ) tm.dropOffZ = op.lowFloor;
  if (ld->special) AddSpecHit(ld);
  mover->wallHit = 0;
  return 1;
}

// Trial values of a check at x, y for the mover, without the blockmap.
void BeginCheck(Mobj* mo, fixed_t x, fixed_t y) {
  tm.thing = mo;
  tm.flags = mo->flags;
  mo->onMobj = nullptr;
  mo->wallHit = 0;
  tm.specialLine = nullptr;
  tm.x = x;
  tm.y = y;
  tm.box[BOXTOP] = y + mo->radius;
  tm.box[BOXBOTTOM] = y - mo->radius;
  tm.box[BOXRIGHT] = x + mo->radius;
  tm.box[BOXLEFT] = x - mo->radius;
  Sector* sec = R_SubsectorAtPoint(x, y)->sector;
  tm.ceilingLine = tm.floorLine = tm.blockLine = nullptr;
  tm.ownPlayer = mo->dplayer && mo->dplayer->mo == mo;
  tm.floorZ = tm.dropOffZ = sec->floorHeight;
  tm.ceilingZ = sec->ceilingHeight;
}

}  // namespace

int P_CheckSpot(Mobj* mo, fixed_t x, fixed_t y, fixed_t z) {
  BeginCheck(mo, x, y);
  tm.z = z;
  tm.height = mo->height;
  ++*engineTable.validCount;
  tm.numSpechit = 0;
  if (tm.flags & MF_NOCLIP) return 1;

  BlockRange r = P_BlockRange(tm.box, MAXRADIUS);
  for (int bx = r.xl; bx <= r.xh; bx++)
    for (int by = r.yl; by <= r.yh; by++)
      if (!P_ForEachMobjInBlock(bx, by, ThingCheckIterator, nullptr)) return 0;
  r = P_BlockRange(tm.box, 0);
  for (int bx = r.xl; bx <= r.xh; bx++)
    for (int by = r.yl; by <= r.yh; by++)
      if (!P_ForEachLineInBlock(bx, by, LineCheckIterator, nullptr)) return 0;
  return 1;
}

int P_CheckSpotXY(Mobj* mo, fixed_t x, fixed_t y) { return P_CheckSpot(mo, x, y, ONCEILINGZ); }

int P_AttemptMove(Mobj* mo, fixed_t x, fixed_t y, int dropOff) {
  tm.floatOk = 0;
  tm.fellDown = 0;
  if (!P_CheckSpot(mo, x, y, mo->z)) {
    if (!mo->onMobj || mo->wallHit) return 0;
  }
  if (!(mo->flags & MF_NOCLIP)) {
    bool stuck = tm.ceilingZ - tm.floorZ < mo->height;
    if (!stuck && !(mo->flags & MF_TELEPORT))
      stuck = tm.ceilingZ - mo->z < mo->height || tm.floorZ - mo->z > MAXSTEP;
    if (stuck) {
      if (!tm.ownPlayer) return 0;
      if (tm.ceilingLine && !P_LineCrossesPresentBox(mo, tm.ceilingLine)) return 0;
      if (tm.floorLine && !P_LineCrossesPresentBox(mo, tm.floorLine)) return 0;
      return 1;
    }
    tm.floatOk = 1;
    if (!(mo->flags & (MF_DROPOFF | MF_FLOAT))) {
      if (!dropOff && tm.floorZ - tm.dropOffZ > MAXSTEP) return 0;
      tm.fellDown = !(mo->flags & MF_NOGRAVITY) && mo->z - tm.floorZ > MAXSTEP;
    }
    if ((mo->intFlags & MIF_FALLING) && !mo->player &&
        tm.floorZ - mo->z > FixedMul(mo->momx, mo->momx) + FixedMul(mo->momy, mo->momy))
      return 0;
  }

  fixed_t oldX = mo->x, oldY = mo->y;
  P_UnlinkMobj(mo);
  mo->floorz = tm.floorZ;
  mo->ceilingz = tm.ceilingZ;
  mo->dropOffZ = tm.dropOffZ;
  mo->x = x;
  mo->y = y;
  P_LinkMobj(mo);

  if (!(mo->flags & (MF_TELEPORT | MF_NOCLIP))) {
    for (int i = tm.numSpechit - 1; i >= 0 && i < tm.numSpechit; i--) {
      Line* ld = tm.spechit[i];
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
  if (!moved && tm.specialLine && !P_IsRemoved(mo))
    XG_HitLine(tm.specialLine, P_LinePointSide(mo->x, mo->y, tm.specialLine), mo);
  return moved;
}

namespace {

int stompAllowed = 0;

int StompIterator(MobjBase* base, void*) {
  Mobj* thing = static_cast<Mobj*>(base);
  if (!(thing->flags & MF_SHOOTABLE) || thing == tm.thing || P_IsRemoved(thing)) return 1;
  fixed_t blockDist = thing->radius + tm.thing->radius;
  if (std::abs(thing->x - tm.x) >= blockDist || std::abs(thing->y - tm.y) >= blockDist) return 1;
  if (!stompAllowed) return 0;
  P_InflictDamage(thing, tm.thing, tm.thing, 10000);
  return 1;
}

}  // namespace

int P_StompMove(Mobj* mo, fixed_t x, fixed_t y, int stompAlways) {
  stompAllowed = mo->player || stompAlways;
  BeginCheck(mo, x, y);
  tm.numSpechit = 0;
  BlockRange r = P_BlockRange(tm.box, MAXRADIUS);
  for (int bx = r.xl; bx <= r.xh; bx++)
    for (int by = r.yl; by <= r.yh; by++)
      if (!P_ForEachMobjInBlock(bx, by, StompIterator, nullptr)) return 0;
  P_UnlinkMobj(mo);
  mo->floorz = tm.floorZ;
  mo->ceilingz = tm.ceilingZ;
  mo->dropOffZ = tm.dropOffZ;
  mo->x = x;
  mo->y = y;
  P_LinkMobj(mo);
  P_ClearVisualOffsets(mo);
  return 1;
}

int P_FitInSector(Mobj* mo) {
  bool onFloor = mo->z == mo->floorz;
  P_CheckSpot(mo, mo->x, mo->y, mo->z);
  mo->floorz = tm.floorZ;
  mo->ceilingz = tm.ceilingZ;
  mo->dropOffZ = tm.dropOffZ;
  if (onFloor) {
    mo->z = mo->floorz;
    if ((mo->intFlags & MIF_FALLING) && mo->gear >= 22) mo->gear = 0;
  } else if (mo->z + mo->height > mo->ceilingz) {
    mo->z = mo->ceilingz - mo->height;
  }
  return mo->ceilingz - mo->floorz >= mo->height;
}

namespace {

int crushChange = 0;
int noFit = 0;

int CrushIterator(MobjBase* base, void*) {
  Mobj* thing = static_cast<Mobj*>(base);
  if (P_IsRemoved(thing) || (thing->flags & MF_NOBLOCKMAP)) return 1;
  if (P_FitInSector(thing)) return 1;
  if (thing->health <= 0) {
    if (!P_ChangeMobjState(thing, S_GIBS)) return 1;
    thing->flags &= ~MF_SOLID;
    thing->radius = thing->height = 0;
    return 1;
  }
  if (thing->flags & MF_DROPPED) {
    P_DestroyMobj(thing);
    return 1;
  }
  if (!(thing->flags & MF_SHOOTABLE)) return 1;
  noFit = 1;
  if (crushChange && !(leveltime & 3)) {
    P_InflictDamage(thing, nullptr, nullptr, 10);
    Mobj* blood = P_CreateMobj(thing->x, thing->y, thing->z + thing->height / 2, MT_BLOOD);
    blood->momx = (P_Random() - P_Random()) << 12;
    blood->momy = (P_Random() - P_Random()) << 12;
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
