// Spawning: the things of the map, players, puffs, blood, fog, missiles, and
// the respawning of items and monsters.
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/player/p_player.h"
#include "game/ui/automap/am_local.h"
#include "game/ui/statusbar/st_local.h"
#include "game/ui/intermission/wi_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/ui/hud/hu_local.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/values.h"

namespace {

fixed_t Approx(fixed_t dx, fixed_t dy) {
  dx = std::abs(dx);
  dy = std::abs(dy);
  return dx + dy - (dx < dy ? dx : dy) / 2;
}

// The integer division drops the remainder, so 100 degrees gives 100 / 45 = 2 steps, which is 90
// degrees.
angle_t ThingAngle(int degrees) { return ANG45 * static_cast<angle_t>(degrees / 45); }

// The first type whose editor number is the given one, or -1.
int TypeOfEditorNumber(int number) {
  int count = static_cast<int>(BW_GetValue(EV_NUMMOBJTYPES));
  MobjInfo* info = *engineTable.mobjInfo;
  for (int i = 0; i < count; i++)
    if (info[i].vornEdNum == number) return i;
  return -1;
}

void ShortenTics(Mobj* mo) {
  mo->tics -= P_Random() & 3;
  // The floor of 1 keeps the count from reaching zero or a negative value, which would never run
  // out.
  if (mo->tics < 1) mo->tics = 1;
}

// The momentum rescaled to the type's speed.
void RescaleToSpeed(Mobj* mo) {
  fixed_t l = Approx(Approx(mo->momx, mo->momy), mo->momz);
  // An object at rest would divide by zero; with l at 1 its zero momentum simply stays zero.
  if (!l) l = 1;
  fixed_t scale = FixedDiv(mo->info->speed, l);
  mo->momx = FixedMul(mo->momx, scale);
  mo->momy = FixedMul(mo->momy, scale);
  mo->momz = FixedMul(mo->momz, scale);
}

}  // namespace

Mobj* P_SpawnTeleportFog(fixed_t x, fixed_t y) { return P_CreateMobj(x, y, ONFLOORZ, MT_TFOG); }

// Records that make no object (starts, the 15500 range) are handled before the skill and netgame
// filters, so their option bits are not looked at. A thing must then pass each filter before an
// object is created.
void P_SpawnThing(const MapThing* thing) {
  if (thing->type == 11) {
    // deathmatchP points at the next free slot; starts beyond MAX_DM_STARTS are dropped.
    if (deathmatchP < deathmatchStarts + MAX_DM_STARTS) *deathmatchP++ = *thing;
    return;
  }
  if (thing->type >= 15500 && thing->type <= 15599) {
    if (thing->type == 15500) BW_SetValue(EV_WATER_DYNAMICS, 1);
    return;
  }
  if (thing->type >= 1 && thing->type <= 4) {
    P_AddPlayerStart(thing);
    return;
  }
  int netgame = static_cast<int>(BW_GetValue(EV_NETGAME));
  if (!netgame && (thing->options & MTF_NOT_SINGLE)) return;
  // Five skills share three option bits: skills 0 and 1 test bit 1, skill 2 tests 2, skills 3 and
  // 4 test 4.
  int bit = gameSkill == 0 ? 1 : gameSkill == 4 ? 4 : 1 << (gameSkill - 1);
  if (!(thing->options & bit)) return;
  int type = TypeOfEditorNumber(thing->type);
  if (type < 0) return;
  MobjInfo* info = &(*engineTable.mobjInfo)[type];
  if (BW_GetValue(EV_CLIENT) && !(info->flags & MF_LOCAL)) return;
  if (deathmatch && (info->flags & MF_NOTDMATCH)) return;
  if (netgame && (thing->options & MTF_NOT_SINGLE)) {
    // The range is of indexes into the type table, not of editor numbers.
    if (cfg.noCoopWeapons && !deathmatch && type >= 63 && type <= 78) return;
    if (cfg.noCoopAnything && !deathmatch) return;
    if (cfg.noNetBFG && type == MT_BFGPICKUP) return;
  }
  int noMonsters = noMonstersParm || (netgame && cfg.noMonsters);
  // MT_SKULL is tested by itself, so it is withheld even if its type lacks MF_COUNTKILL.
  if (noMonsters && (type == MT_SKULL || (info->flags & MF_COUNTKILL))) return;

  Mobj* mo = P_CreateMobj(thing->x << 16, thing->y << 16, (info->flags & MF_SPAWNCEILING) ? ONCEILINGZ : ONFLOORZ,
                          type);
  // The whole record is kept because P_RespawnMonster takes position, angle and options from it.
  mo->spawnPoint = *thing;
  // A random first wait keeps equal things from animating in step: 8 tics become 1 to 8. A
  // negative count, which lasts for ever, is left alone.
  if (mo->tics > 0) mo->tics = 1 + P_Random() % mo->tics;
  if (mo->flags & MF_COUNTKILL) totalKills++;
  if (mo->flags & MF_COUNTITEM) totalItems++;
  mo->angle = ThingAngle(thing->angle);
  mo->visAngle = static_cast<int16_t>(mo->angle >> 16);
  if (thing->options & MTF_AMBUSH) mo->flags |= MF_AMBUSH;
}

// Clamps n to the 16 slots and makes a body only for a player who is in the game. A reborn player
// is reset first, because the new body copies its health from the player record further down.
void P_SpawnPlayerMobj(const MapThing* thing, int n) {
  n = n < 0 ? 0 : n > 15 ? 15 : n;
  Player* p = &players[n];
  EnginePlayer* ep = p->plr;
  if (!ep || !ep->inGame) return;
  if (p->playerState == PST_REBORN) G_ResetPlayerLife(n);
  Mobj* mo = P_CreateMobj(thing->x << 16, thing->y << 16, ONFLOORZ, MT_PLAYER);
  if (BW_GetValue(EV_CLIENT)) {
    mo->flags &= ~MF_SOLID;
    mo->ddflags = static_cast<int32_t>(0x80000001u);
  }
  if (cfg.playerColor[n] > 0) mo->flags |= cfg.playerColor[n] << MF_TRANSSHIFT;
  mo->angle = ThingAngle(thing->angle);
  ep->clAngle = mo->angle;
  ep->clLookDir = 0;
  ep->flags |= EPF_FIXANGLES | EPF_FIXPOS;
  // Body, game player and engine player are linked here, before the weapon sprites and the console
  // player's displays are started.
  mo->player = p;
  mo->dplayer = ep;
  ep->mo = mo;
  mo->health = p->health;
  p->playerState = PST_LIVE;
  p->refire = 0;
  p->message = nullptr;
  p->damageCount = 0;
  p->bonusCount = 0;
  ep->extraLight = 0;
  ep->fixedColormap = 0;
  ep->lookDir = 0;
  ep->viewHeight = G_EyeHeight();
  ep->reserved1[0] = 0;
  P_ResetWeaponSprites(p);
  if (deathmatch)
    for (int& key : p->keys) key = 1;
  if (n == BW_GetValue(EV_CONSOLEPLAYER)) {
    ST_Start();
    HU_Start();
  }
}

void P_SpawnBulletPuff(fixed_t x, fixed_t y, fixed_t z) {
  if (BW_GetValue(EV_CLIENT)) return;
  // Each step of the spread moves the height by 1/64 of a map unit.
  z += P_RandomSpread() << 10;
  Mobj* mo = P_CreateMobj(x, y, z, MT_PUFF);
  mo->momz = FRACUNIT;
  ShortenTics(mo);
  // attackRange is shared state, so the attack must have set it before this call.
  if (attackRange == MELEERANGE) P_ChangeMobjState(mo, S_PUFF3);
}

void P_SpawnBloodSplat(fixed_t x, fixed_t y, fixed_t z, int damage) {
  z += P_RandomSpread() << 10;
  Mobj* mo = P_CreateMobj(x, y, z, MT_BLOOD);
  mo->momz = 2 * FRACUNIT;
  ShortenTics(mo);
  // Damage above 12 keeps the type's spawn state, 9 to 12 starts at S_BLOOD2 and less at S_BLOOD3.
  if (damage <= 12 && damage >= 9)
    P_ChangeMobjState(mo, S_BLOOD2);
  else if (damage < 9)
    P_ChangeMobjState(mo, S_BLOOD3);
}

// Advances a new missile by half a tic's momentum, then tests that place with a move onto itself.
// A missile that does not fit there explodes at once.
void P_LaunchMissileCheck(Mobj* missile) {
  ShortenTics(missile);
  missile->x += missile->momx >> 1;
  missile->y += missile->momy >> 1;
  missile->z += missile->momz >> 1;
  if (!P_MoveMobjTo(missile, missile->x, missile->y, 0)) P_MissileExplode(missile);
}

Mobj* P_LaunchMissile(Mobj* source, Mobj* target, int type) {
  Mobj* th = P_CreateMobj(source->x, source->y, source->z + 32 * FRACUNIT, type);
  if (th->info->seeSound > 0) S_PlaySoundShared(th->info->seeSound, th);
  th->target = source;
  angle_t an = R_AngleBetweenPoints(source->x, source->y, target->x, target->y);
  // Each step of the spread turns the shot by 1/4096 of a circle.
  if (target->flags & MF_SHADOW) an += static_cast<angle_t>(P_RandomSpread() << 20);
  th->angle = an;
  fixed_t speed = th->info->speed;
  th->momx = FixedMul(speed, finecosine[an >> ANGLETOFINESHIFT]);
  th->momy = FixedMul(speed, finesine[an >> ANGLETOFINESHIFT]);
  // Flight time in tics: 640 units at speed 10 take 64, so a target 128 units higher needs a momz
  // of 2 units. The minimum of 1 keeps the division below valid at close range.
  int t = speed ? Approx(target->x - source->x, target->y - source->y) / speed : 1;
  if (t < 1) t = 1;
  th->momz = (target->z - source->z) / t;
  // The horizontal part alone already has full speed, so adding momz made the missile too fast;
  // scaling all three keeps the direction.
  RescaleToSpeed(th);
  P_LaunchMissileCheck(th);
  return th;
}

void P_LaunchPlayerMissile(Mobj* source, int type) {
  angle_t an = source->angle;
  fixed_t slope = P_AimLine(source, an, 16 * 64 * FRACUNIT);
  if (!cfg.noAutoAim && !lineTarget) {
    // Without a target straight ahead, tries 5.625 degrees to one side, then the same to the
    // other. If all three traces miss, the shot keeps the player's own angle.
    an += 1 << 26;
    slope = P_AimLine(source, an, 16 * 64 * FRACUNIT);
    if (!lineTarget) {
      an -= 2 << 26;
      slope = P_AimLine(source, an, 16 * 64 * FRACUNIT);
    }
    if (!lineTarget) an = source->angle;
  }
  Mobj* th = P_CreateMobj(source->x, source->y, source->z + 32 * FRACUNIT, type);
  if (th->info->seeSound > 0) S_PlaySoundShared(th->info->seeSound, th);
  th->target = source;
  th->angle = an;
  fixed_t speed = th->info->speed;
  th->momx = FixedMul(speed, finecosine[an >> ANGLETOFINESHIFT]);
  th->momy = FixedMul(speed, finesine[an >> ANGLETOFINESHIFT]);
  th->momz = FixedMul(speed, slope);
  RescaleToSpeed(th);
  P_LaunchMissileCheck(th);
}

// Returns 0 with nothing changed while the spawn spot is blocked. On 1 the old object has been
// destroyed and the caller must not use it again.
int P_RespawnMonster(Mobj* mo) {
  fixed_t x = mo->spawnPoint.x << 16, y = mo->spawnPoint.y << 16;
  if (!P_CheckSpotXY(mo, x, y)) return 0;
  Mobj* fog = P_CreateMobj(mo->x, mo->y, ONFLOORZ, MT_TFOG);
  S_PlaySoundShared(35, fog);
  fog = P_CreateMobj(x, y, ONFLOORZ, MT_TFOG);
  S_PlaySoundShared(35, fog);
  Mobj* fresh = P_CreateMobj(x, y, (mo->info->flags & MF_SPAWNCEILING) ? ONCEILINGZ : ONFLOORZ, mo->type);
  fresh->spawnPoint = mo->spawnPoint;
  fresh->angle = ThingAngle(mo->spawnPoint.angle);
  if (mo->spawnPoint.options & MTF_AMBUSH) fresh->flags |= MF_AMBUSH;
  fresh->reactionTime = 18;
  // Destroyed last, since the type and the spawn point are read from it until here.
  P_DestroyMobj(mo);
  return 1;
}

// Brings back at most one item a call, from the tail of the ring queue; equal head and tail mean
// an empty queue.
void P_RespawnItems() {
  if (deathmatch != 2) return;
  if (itemRespawnHead == itemRespawnTail) return;
  // 1050 tics, which is 30 seconds at 35 tics a second.
  if (leveltime - itemRespawnQueue[itemRespawnTail].time < 30 * 35) return;
  const MapThing& thing = itemRespawnQueue[itemRespawnTail].thing;
  fixed_t x = thing.x << 16, y = thing.y << 16;
  Mobj* fog = P_CreateMobj(x, y, ONFLOORZ, MT_IFOG);
  S_PlaySoundShared(90, fog);
  int type = TypeOfEditorNumber(thing.type);
  if (type >= 0) {
    MobjInfo* info = &(*engineTable.mobjInfo)[type];
    Mobj* mo = P_CreateMobj(x, y, (info->flags & MF_SPAWNCEILING) ? ONCEILINGZ : ONFLOORZ, type);
    mo->spawnPoint = thing;
    mo->angle = ThingAngle(thing.angle);
  }
  // Done last, because thing refers into this slot. An entry of unknown type is dropped too, after
  // its fog. The mask wraps the index only if ITEMQUEUESIZE is a power of two.
  itemRespawnTail = (itemRespawnTail + 1) & (ITEMQUEUESIZE - 1);
}
