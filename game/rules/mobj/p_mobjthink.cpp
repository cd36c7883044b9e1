// The per-tic thinker of map objects: horizontal and vertical movement,
// friction, water, missiles exploding, ledges, corpse fading and monster
// respawning.
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/player/p_player.h"
#include "game/rules/xg/xg_sector.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "kv/imports.h"
#include "kv/values.h"

namespace {

// Needed after any call that may destroy the object, before more of its fields are used or
// changed.
bool Removed(const Mobj* mo) { return mo->thinker.function == ThinkerRemoved(); }

bool IsSky(const Sector* sec) { return sec->ceilingPic == BW_GetValue(EV_SKYFLATNUM); }

fixed_t EyeHeight() { return G_EyeHeight(); }

// The marker objects of types 141 and 142 carry the display player between
// a deep-water sector and the sector that shows its other side.
void MoveThroughSectorLink(Mobj* marker) {
  Player& dp = players[BW_GetValue(EV_DISPLAYPLAYER) & 15];
  if (dp.cheats & CF_NOCLIP) return;
  if (!dp.plr || !dp.plr->mo) return;
  Mobj* pmo = static_cast<Mobj*>(dp.plr->mo);
  Sector* sectors = *engineTable.sectors;
  Sector* psec = P_MobjSector(pmo);
  Sector* msec = P_MobjSector(marker);
  // Only a player in the marker's own sector is carried, and only if that sector has a height
  // sector, whose floor acts as the water surface.
  if (psec->heightSector < 0 || psec != msec) return;
  fixed_t eye = pmo->z + EyeHeight();
  fixed_t water = sectors[psec->heightSector].floorHeight;
  // The low marker acts on an eye below the surface and the high one on an eye above it; an eye
  // exactly level triggers neither.
  if (!((marker->type == MT_LINKLOW && eye < water) || (marker->type == MT_LINKHIGH && eye > water))) return;
  int index = static_cast<int>(msec - sectors);
  for (int i = 0; i < numSectorLinks; i++) {
    const SectorLink& link = sectorLinks[i];
    if (link.a != index) continue;
    // The object is unlinked before its position changes and linked again after, so that the
    // sector and block lists match where it stands.
    P_UnlinkMobj(pmo);
    // The offset from the marker is kept: a player 10 units east of it arrives 10 units east of
    // the link's point. The height moves one unit further in the direction of the crossing.
    pmo->x = link.x + (pmo->x - marker->x);
    pmo->y = link.y + (pmo->y - marker->y);
    P_LinkMobj(pmo);
    pmo->z += marker->type == MT_LINKHIGH ? FRACUNIT : -FRACUNIT;
    return;
  }
}

void CheckLedge(Mobj* mo, bool condition) {
  if (condition && !(mo->flags & MF_NOGRAVITY)) {
    P_NudgeOffLedge(mo);
  } else {
    // Back on firm ground the nudge starts afresh, with gear 0 and its strongest push.
    mo->intFlags &= ~MIF_FALLING;
    mo->gear = 0;
  }
}

// A player landing hard: the view dips and the grunt sounds.
void Land(Mobj* mo, fixed_t gravity) {
  // Hard means faster than eight tics' worth of gravity. The dip is an eighth of the speed:
  // landing at -16 units a tic gives -2. Other landings just lose their vertical momentum.
  if (mo->player && mo->momz < -8 * static_cast<int64_t>(gravity) && mo->dplayer) {
    mo->dplayer->deltaViewHeight = mo->momz >> 3;
    S_PlaySoundShared(34, mo);
  }
  mo->momz = 0;
}

}  // namespace

int wallSwimming = 0;

fixed_t P_GetMobjFriction(MobjBase* mo) { return P_SectorFriction(static_cast<Mobj*>(mo), nullptr); }

int P_PlayerWaterLevel(Mobj* mo) {
  EnginePlayer* ep = mo->dplayer;
  if (!ep || !BW_GetValue(EV_WATER_DYNAMICS)) return 0;
  if (mo->player && (mo->player->cheats & CF_NOCLIP)) return 0;
  Sector* sec = P_MobjSector(mo);
  int level = 0;
  if (sec->heightSector >= 0) {
    fixed_t d = ep->viewZ - (*engineTable.sectors)[sec->heightSector].floorHeight;
    fixed_t e = EyeHeight();
    // Level 3 is an eye under the surface and 0 an eye at least a full eye height above it. With
    // an eye height of 40, 30 units above gives 1 and 10 units gives 2.
    level = d < 0 ? 3 : d >= e ? 0 : d >= e / 2 ? 1 : 2;
  }
  ep->reserved1[0] = static_cast<uint8_t>(level);
  return level;
}

void P_MissileExplode(Mobj* mo) {
  // A client removes the missile without playing its death state.
  if (BW_GetValue(EV_CLIENT)) {
    P_ChangeMobjState(mo, 0);
    return;
  }
  mo->momx = mo->momy = mo->momz = 0;
  // The death state may be 0 or its action may remove the object, in which case nothing more may
  // be done with it.
  if (!P_ChangeMobjState(mo, mo->info->deathState)) return;
  mo->tics -= P_Random() & 3;
  // A count of 0 would be stepped to -1 by the thinker, and -1 means a state that never ends.
  if (mo->tics < 1) mo->tics = 1;
  if (mo->flags & MF_MISSILE) {
    // Changed after the state switch, so the death state's action still sees MF_MISSILE. The
    // shadow of the flight gives way to that of the explosion, if the type has one.
    mo->flags &= ~MF_MISSILE;
    mo->flags |= MF_EXPLODED;
    mo->flags &= ~MF_BRIGHTSHADOW;
    if (mo->flags & MF_BRIGHTEXPLODE) mo->flags |= MF_BRIGHTSHADOW;
  }
  if (mo->info->deathSound > 0) S_PlaySoundShared(mo->info->deathSound, mo);
}

void P_MobjMoveXY(Mobj* mo) {
  if (P_CameraXYMove(mo)) return;
  if (!mo->momx && !mo->momy) {
    // A charge that has lost its horizontal momentum is over, and the object returns to its spawn
    // state.
    if (mo->flags & MF_SKULLFLY) {
      mo->flags &= ~MF_SKULLFLY;
      mo->momx = mo->momy = mo->momz = 0;
      P_ChangeMobjState(mo, mo->info->spawnState);
    }
    return;
  }
  Player* player = mo->player;
  if (player) wallSwimming = 0;
  int water = P_PlayerWaterLevel(mo);
  // The limit is 30 units a tic, 15 at water level 2 and 7.5 at level 3; missiles keep the full
  // limit. Objects without an engine player have water level 0.
  fixed_t maxMove = MAXMOVE;
  if (!(mo->flags & MF_MISSILE)) {
    if (water == 2) maxMove = MAXMOVE / 2;
    if (water == 3) maxMove = MAXMOVE / 4;
  }
  if (mo->momx > maxMove) mo->momx = maxMove;
  if (mo->momx < -maxMove) mo->momx = -maxMove;
  if (mo->momy > maxMove) mo->momy = maxMove;
  if (mo->momy < -maxMove) mo->momy = -maxMove;

  fixed_t xmove = mo->momx, ymove = mo->momy;
  do {
    fixed_t ptryx, ptryy;
    // A long move is made in pieces so that it does not jump over thin obstacles: with the limit
    // at 30, a move of 20 is tried as 10 and then the remaining 10.
    if (std::abs(xmove) > maxMove / 2 || std::abs(ymove) > maxMove / 2) {
      xmove >>= 1;
      ymove >>= 1;
      ptryx = mo->x + xmove;
      ptryy = mo->y + ymove;
    } else {
      ptryx = mo->x + xmove;
      ptryy = mo->y + ymove;
      xmove = ymove = 0;
    }
    // In a do-while loop, continue goes to the condition, so the loop ends here once no part of
    // the move is left.
    if (P_MoveMobjTo(mo, ptryx, ptryy, 1)) continue;
    if (Removed(mo)) return;
    if (!(mo->flags & MF_MISSILE) && !player && mo->z <= mo->floorz && trial.blockLine &&
        P_SectorFriction(mo, nullptr) > FRICTION_NORMAL) {
      // Bounce off the line on ice.
      Line* ld = trial.blockLine;
      double dx = ld->dx >> 16, dy = ld->dy >> 16;
      double len2 = dx * dx + dy * dy;
      if (len2 > 0) {
        // r projects the momentum on the line, and 2 * r * d - m mirrors it: along an east-west
        // line (3, 4) becomes (3, -4). For objects under gravity, averaging with the projection
        // halves the bounce, giving (3, -2).
        double r = (dx * mo->momx + dy * mo->momy) / len2;
        fixed_t bx = static_cast<fixed_t>(2 * r * dx - mo->momx);
        fixed_t by = static_cast<fixed_t>(2 * r * dy - mo->momy);
        if (!(mo->flags & MF_NOGRAVITY)) {
          bx = static_cast<fixed_t>((bx + r * dx) / 2);
          by = static_cast<fixed_t>((by + r * dy) / 2);
        }
        mo->momx = bx;
        mo->momy = by;
      }
      xmove = ymove = 0;
    } else if (player) {
      if (water && (player->cmd.forwardMove || player->cmd.sideMove)) {
        wallSwimming = 1;
        float look = mo->dplayer ? mo->dplayer->lookDir : 0;
        // Swimming against a wall moves the player up or down by 2.5 units a tic, depending on the
        // view's pitch.
        mo->momz = look > 0 ? 0x28000 : mo->z < mo->floorz ? 0 : -0x28000;
      }
      // The slide makes its own moves, so the rest of this one is dropped.
      P_SlideAlongWall(mo);
      xmove = ymove = 0;
    } else if (mo->flags & MF_MISSILE) {
      // A missile that meets a sky ceiling behind the line vanishes without an explosion.
      if (trial.ceilingLine && trial.ceilingLine->backSector && IsSky(trial.ceilingLine->backSector)) {
        P_DestroyMobj(mo);
        return;
      }
      P_MissileExplode(mo);
      return;
    } else {
      mo->momx = mo->momy = 0;
      xmove = ymove = 0;
    }
  } while (xmove || ymove);

  if (player && (player->cheats & CF_NOMOMENTUM)) {
    mo->momx = mo->momy = 0;
    return;
  }
  if (mo->flags & (MF_MISSILE | MF_SKULLFLY)) return;
  // No friction in the air, unless the object rests on another or is in water.
  if (mo->z > mo->floorz && !mo->onMobj && !water) return;
  // A corpse or falling object that still hangs over a ledge keeps its speed while it exceeds a
  // quarter unit a tic, so that friction does not stop it half off the edge.
  if (((mo->flags & MF_CORPSE) || (mo->intFlags & MIF_FALLING)) && !player && mo->z > mo->dropOffZ) {
    if ((std::abs(mo->momx) > FRACUNIT / 4 || std::abs(mo->momy) > FRACUNIT / 4) &&
        mo->floorz != P_MobjSector(mo)->floorHeight)
      return;
  }
  bool idle = player && !player->cmd.forwardMove && !player->cmd.sideMove;
  if (idle && mo->momx > -STANDSPEED && mo->momx < STANDSPEED && mo->momy > -STANDSPEED &&
      mo->momy < STANDSPEED) {
    int st = P_StateNum(mo);
    if (st >= S_PLAY_RUN1 && st <= S_PLAY_RUN4) P_ChangeMobjState(mo, S_PLAY);
  }
  // Below 1/16 unit a tic the momentum is cut to zero, as friction alone would only shrink it
  // slowly. Normal friction keeps 0.90625 of the speed: 8 becomes 7.25. A player who is pressing a
  // move key is not cut.
  if ((!player || idle) && mo->momx > -STOPSPEED && mo->momx < STOPSPEED && mo->momy > -STOPSPEED &&
      mo->momy < STOPSPEED) {
    mo->momx = mo->momy = 0;
  } else {
    fixed_t friction = P_GetMobjFriction(mo);
    mo->momx = FixedMul(mo->momx, friction);
    mo->momy = FixedMul(mo->momy, friction);
  }
}

// The height moves first and gravity changes the momentum after, so gravity acts on the next tic's
// move. A fall starting from rest gets double gravity in its first tic.
void P_MobjMoveZ(Mobj* mo) {
  Sector* sec = P_MobjSector(mo);
  fixed_t gravity = XG_SectorGravity(sec);
  if (P_CameraZMove(mo)) return;
  EnginePlayer* ep = mo->dplayer;
  if (mo->player && ep && mo->z < mo->floorz) {
    // Smooths a step up: a floor 16 units higher lowers the view by 16, and from full eye height
    // it then rises by 2 units a tic.
    ep->viewHeight = FixedClamp(static_cast<int64_t>(ep->viewHeight) - mo->floorz + mo->z);
    ep->deltaViewHeight = (EyeHeight() - ep->viewHeight) >> 3;
  }
  mo->z = FixedClamp(static_cast<int64_t>(mo->z) + mo->momz);

  if ((mo->flags & MF_FLOAT) && mo->target && !(mo->flags & (MF_SKULLFLY | MF_INFLOAT))) {
    Mobj* t = mo->target;
    // In 64 bits: the two may stand as far apart as the map's space allows.
    const int64_t x = mo->x, y = mo->y, z = mo->z, radius = mo->radius, height = mo->height;
    int64_t dx = std::llabs(x - t->x), dy = std::llabs(y - t->y);
    // Approximate distance, the longer side plus half the shorter: 30 and 40 give 55.
    int64_t dist = dx + dy - (dx < dy ? dx : dy) / 2;
    int64_t delta = (static_cast<int64_t>(t->z) + t->height / 2) - (z + height / 2);
    if (dist < radius + t->radius && std::llabs(delta) < height + t->height) delta = 0;
    // A floater changes height only when the target is steep enough above or below: with a
    // difference of 50 it moves if the distance is under 150.
    if (delta < 0 && dist < -(delta * 3)) {
      mo->z = FixedClamp(static_cast<int64_t>(mo->z) - FLOATSPEED);
      P_SetFloatOffset(mo, -FLOATSPEED);
    } else if (delta > 0 && dist < delta * 3) {
      mo->z = FixedClamp(static_cast<int64_t>(mo->z) + FLOATSPEED);
      P_SetFloatOffset(mo, FLOATSPEED);
    }
  }

  if (mo->player && !(mo->flags & MF_NOGRAVITY) && P_PlayerWaterLevel(mo) > 0)
    mo->momz = FixedMul(mo->momz, sec->friction);

  Mobj* on = static_cast<Mobj*>(mo->onMobj);
  if (on && mo->z <= on->z + on->height) {
    if (mo->momz < 0) Land(mo, gravity);
    // Placed on top only when not moving up, so a jump off the other object is not cancelled.
    if (!mo->momz) mo->z = on->z + on->height;
    if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NOCLIP)) {
      P_MissileExplode(mo);
      return;
    }
  }

  if (mo->z <= mo->floorz) {
    // Reversed before the landing test, so a charging object bounces off the floor instead of
    // landing.
    if (mo->flags & MF_SKULLFLY) mo->momz = FixedClamp(-static_cast<int64_t>(mo->momz));
    if (mo->momz < 0) Land(mo, gravity);
    mo->z = mo->floorz;
    if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NOCLIP)) {
      P_MissileExplode(mo);
      return;
    }
  } else if (!(mo->flags & MF_NOGRAVITY)) {
    // In 64 bits: a gravity from the definitions may lie anywhere in the
    // fixed range.
    if (mo->momz == 0)
      mo->momz = FixedClamp(-2 * static_cast<int64_t>(gravity));
    else
      mo->momz = FixedClamp(static_cast<int64_t>(mo->momz) - gravity);
  }

  if (static_cast<int64_t>(mo->z) + mo->height > mo->ceilingz) {
    if (mo->momz > 0) mo->momz = 0;
    mo->z = FixedClamp(static_cast<int64_t>(mo->ceilingz) - mo->height);
    if (mo->flags & MF_SKULLFLY) mo->momz = FixedClamp(-static_cast<int64_t>(mo->momz));
    if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NOCLIP)) {
      if (IsSky(sec))
        P_DestroyMobj(mo);
      else
        P_MissileExplode(mo);
    }
  }
}

void P_MobjThinker(void* thinker) {
  Mobj* mo = static_cast<Mobj*>(static_cast<MobjBase*>(thinker));
  if (static_cast<uint32_t>(mo->ddflags) & DDMF_REMOTE) return;
  // Replaces the low 24 bits and leaves the packed bits above them alone.
  if (mo->type == MT_ALWAYS_SKIN1) mo->selector = (mo->selector & ~0xFFFFFF) | 1;
  P_PackHealthBits(mo);
  P_PackTranslucency(mo);

  if (mo->type == MT_WALLSTATIC) {
    Sector* sec = P_MobjSector(mo);
    // A positive offset is measured up from the floor, any other from the ceiling, so the object
    // follows a moving sector.
    mo->z = (mo->moveDir > 0 ? sec->floorHeight : sec->ceilingHeight) + mo->moveDir;
    return;
  }
  if (mo->type == MT_INERT) return;
  if (mo->type == MT_LINKLOW || mo->type == MT_LINKHIGH) {
    MoveThroughSectorLink(mo);
    return;
  }

  if (mo->momx || mo->momy || (mo->flags & MF_SKULLFLY)) {
    P_MobjMoveXY(mo);
    if (Removed(mo)) return;
  }
  if (mo->z != mo->floorz || mo->momz) {
    P_MobjMoveZ(mo);
    // The vertical move can end in an explosion or a removal, and a removed object no longer has
    // this function as its thinker.
    if (mo->thinker.function != reinterpret_cast<ThinkFunc>(&P_MobjThinker)) return;
  } else if (!mo->momx && !mo->momy && !mo->player && (mo->health <= 0 || !mo->info->seeState)) {
    CheckLedge(mo, mo->z > mo->dropOffZ);
    if (Removed(mo)) return;
  }
  // Here a corpse is nudged over any drop, other objects over one deeper than 24 units.
  CheckLedge(mo, (mo->flags & MF_CORPSE) ? mo->z > mo->dropOffZ : mo->z - mo->dropOffZ > MAXSTEP);

  if (cfg.corpseTime && (mo->flags & MF_CORPSE)) {
    // The setting is in seconds of 35 tics, and the fade takes 70 more. With 10, fading starts at
    // tic 350, reaches 127 at 385, and the corpse goes at 420. Zero turns this off.
    int start = cfg.corpseTime * 35;
    mo->corpseTime++;
    if (mo->corpseTime < start) {
      mo->translucency = 0;
    } else if (mo->corpseTime < start + 70) {
      mo->translucency = (mo->corpseTime - start) * 255 / 70;
    } else {
      P_DestroyMobj(mo);
      return;
    }
  }

  if (mo->tics != -1) {
    if (mo->tics != INT32_MIN) mo->tics--;  // any other negative count never ends either
    P_TurnVisualAngle(mo);
    if (!mo->tics) {
      // Cleared before the state changes, so offsets set by the new state's action survive.
      P_ClearVisualOffsets(mo);
      int next = mo->state ? mo->state->nextState : 0;
      if (!P_ChangeMobjState(mo, next < 0 ? 0 : next)) return;
    }
  } else if (!BW_GetValue(EV_CLIENT)) {
    if (!(mo->flags & MF_COUNTKILL) || !respawnMonsters) return;
    mo->moveCount++;
    // A monster at rest in an endless state waits at least 420 tics. Then one tic in 32 gives it a
    // chance, taken when the random number is 0 to 4.
    if (mo->moveCount < 12 * 35) return;
    if (leveltime & 31) return;
    if (P_Random() > 4) return;
    P_RespawnMonster(mo);
  }
}
