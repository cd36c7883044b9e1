// The monster state actions: hitscan, melee and missile attacks, the homing
// missile, the fat shots, the horned fire skull's charge and the skull cage's
// skulls, the resurrecting monster and its fire, sounds of death and pain,
// the boss deaths, the spawner boss and its cubes, and the three weapon
// sounds of the double shotgun.
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/inter/p_inter.h"
#include "game/rules/mobj/p_maputil.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/monsters/p_monsters.h"
#include "game/rules/player/p_player.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/values.h"

// Counts the filled entries at the front of spawnerTargets. A_BrainAwake rebuilds it and
// A_BrainSpit lowers it as targets disappear. It has external linkage, while the table itself is
// private to the unnamed namespace below.
int numSpawnerTargets = 0;

namespace {

// These numbers index the mobjInfo table, as in (*engineTable.mobjInfo)[MT_VILE], so they must
// keep matching the order of its entries.
enum {
  MT_VILE = 3, MT_FIRE = 4, MT_TRACER = 6, MT_SMOKE = 7, MT_FATSHOT = 9, MT_BRUISERSHOT = 16,
  MT_SPAWNERTARGET = 27, MT_SPAWNSHOT = 28, MT_SPAWNFIRE = 29, MT_TROOPSHOT = 31, MT_HEADSHOT = 32,
  MT_ROCKET = 33, MT_ARACHPLAZ = 36
};
enum { S_VILE_HEAL1 = 266, S_BRAINEXPLODE1 = 799 };
// The largest turn of a homing missile in one correction: 0xC000000 of the 2^32 angle units in a
// circle, or 16.875 degrees.
constexpr angle_t TRACEANGLE = 0xC000000;
// 11.25 degrees. The fat shots use it whole, doubled and halved.
constexpr angle_t FATSPREAD = ANG90 / 8;
constexpr fixed_t SKULLSPEED = 20 * FRACUNIT;
constexpr int kMaxSkulls = 20;
// Actions that spawn objects whose first state runs another spawning
// action nest; past this depth the spawn is refused, so that a loop of
// such states in the definitions cannot recurse without end.
constexpr int kMaxSpawnNesting = 16;

// The number of SpawnScope objects alive that were granted. Only that class changes it, so it
// returns to 0 when the outermost spawning action ends.
int spawnNesting = 0;
// Guards one spawning action for as long as the local object lives, so it must be a named variable
// declared before the spawn. With 15 scopes open another is granted; with 16 open, ok is false and
// the caller must return without spawning.
struct SpawnScope {
  bool ok;
  SpawnScope() : ok(spawnNesting < kMaxSpawnNesting) {
    if (ok) spawnNesting++;
    else {
      static bool told = false;
      // Logged once per run, as a looping definition could otherwise fill the log.
      if (!told) Con_Log("P_ChangeMobjState: spawning actions nest too deep; a spawn is refused.\n");
      told = true;
    }
  }
  ~SpawnScope() {
    // A refused scope never raised the count, so lowering it here would let later nesting go too
    // deep.
    if (ok) spawnNesting--;
  }
};

Mobj* spawnerTargets[MAX_SPAWNER_TARGETS];
int nextSpawnerTarget = 0;
// Flipped by each A_BrainSpit call; at the low skills it lets every second call through.
int spawnerEasy = 0;

// First draw minus second draw, in that order.
int RandomSpread() {
  // Two statements fix the order of the draws. In a single P_Random() - P_Random() expression C++
  // leaves the order of the operands open, and the sign of the result could change between builds.
  int a = P_Random();
  int b = P_Random();
  return a - b;
}

bool Live(const Mobj* mo) { return mo && !P_IsRemoved(mo); }

void Sound(int sound, Mobj* from) { S_PlaySoundShared(sound, from); }
void NoOriginSound(int sound) { S_PlaySoundShared(sound, nullptr); }
// Sets the top bit of the sound number. The detour through uint32_t avoids shifting or or-ing into
// the sign bit of a signed int.
int FullVolume(int sound) { return static_cast<int>(static_cast<uint32_t>(sound) | 0x80000000u); }

void MeleeHit(Mobj* actor, int damage) { P_InflictDamage(actor->target, actor, actor, damage); }

Mobj* Missile(Mobj* actor, int type) {
  if (!actor->target) return nullptr;
  return P_LaunchMissile(actor, actor->target, type);
}

// A hitscan of a shirtless guard: aimed, spread, its damage drawn after the spread.
void Hitscan(Mobj* actor, angle_t angle, fixed_t slope) {
  // One step of the spread is 2^20 angle units, about 0.088 degrees, so a difference of 64 turns
  // the shot by 5.6 degrees. Negative spreads work because angle_t wraps round.
  angle += static_cast<angle_t>(RandomSpread() << 20);
  // Gives 3, 6, 9, 12 or 15.
  int damage = ((P_Random() % 5) + 1) * 3;
  P_FireLine(actor, angle, MISSILERANGE, slope, damage);
}

// Turns a launched missile sideways and rebuilds its horizontal momentum from the speed of its
// type. momz is left alone, so the vertical aim of the launch is kept. Null and removed missiles
// are ignored, which lets callers pass the result of Missile directly.
void TurnMissile(Mobj* mo, angle_t by) {
  if (!Live(mo)) return;
  mo->angle += by;
  int fine = mo->angle >> ANGLETOFINESHIFT;
  mo->momx = FixedMul(mo->info->speed, finecosine[fine]);
  mo->momy = FixedMul(mo->info->speed, finesine[fine]);
}

// Puts an object somewhere without any collision test. The unlink must come before the coordinates
// change and the link after, because the lists an object is linked into depend on its position.
void MoveTo(Mobj* mo, fixed_t x, fixed_t y, fixed_t z) {
  P_UnlinkMobj(mo);
  mo->x = x;
  mo->y = y;
  mo->z = z;
  P_LinkMobj(mo);
}

// Walks the circular thinker list and counts objects of a type, leaving out except. With
// needHealth, objects with health 0 or less are skipped, so corpses do not count as survivors.
int CountLive(int type, const Mobj* except, bool needHealth) {
  int n = 0;
  Thinker* head = engineTable.thinkerHead;
  for (Thinker* th = head->next; th && th != head; th = th->next) {
    Mobj* mo = P_MobjOfThinker(th);
    if (mo && mo != except && mo->type == type && (!needHealth || mo->health > 0)) n++;
  }
  return n;
}

// Looks for the pointer in the thinker list and compares addresses only. It never reads through
// which, so it can be asked about an object that may already be gone.
bool IsLiveMobj(const Mobj* which) {
  Thinker* head = engineTable.thinkerHead;
  for (Thinker* th = head->next; th && th != head; th = th->next)
    if (P_MobjOfThinker(th) == which) return true;
  return false;
}

// Launches one skull from the actor at the given angle. The limit is tested before the spawn: with
// 20 skulls present one more is made, with 21 none is.
void ShootSkull(Mobj* actor, angle_t angle) {
  if (CountLive(MT_SKULL, nullptr, false) > kMaxSkulls) return;
  SpawnScope scope;
  if (!scope.ok) return;
  int fine = angle >> ANGLETOFINESHIFT;
  // Starts the skull beyond both bodies: 4 units plus one and a half times the two radii. Radii of
  // 30 and 16 give 4 + 69 = 73 units.
  fixed_t prestep = 4 * FRACUNIT + 3 * (actor->info->radius + (*engineTable.mobjInfo)[MT_SKULL].radius) / 2;
  Mobj* skull = P_CreateMobj(actor->x + FixedMul(prestep, finecosine[fine]),
                             actor->y + FixedMul(prestep, finesine[fine]), actor->z + 8 * FRACUNIT, MT_SKULL);
  // A move to its own position tests whether the skull fits there. If it does not, it is killed at
  // once with damage credited to the actor, instead of being left stuck in a wall or another
  // object.
  if (!P_MoveMobjTo(skull, skull->x, skull->y, 0)) {
    if (Live(skull)) P_InflictDamage(skull, actor, actor, 10000);
    return;
  }
  if (!Live(skull)) return;
  // The target must be set before A_SkullAttack, which returns without charging when there is
  // none.
  skull->target = actor->target;
  A_SkullAttack(skull);
}

// An explosion of the spawner boss's death.
void BrainExplosion(fixed_t x, fixed_t y) {
  SpawnScope scope;
  if (!scope.ok) return;
  fixed_t z = 128 + P_Random() * 2 * FRACUNIT;
  Mobj* th = P_CreateMobj(x, y, z, MT_ROCKET);
  th->momz = P_Random() * 512;
  if (!P_ChangeMobjState(th, S_BRAINEXPLODE1)) return;
  // Shortens the first state by 0 to 7 tics so that explosions made together fall out of step. The
  // count is kept at 1 or more, since -1 means a state that is held for good.
  th->tics -= P_Random() & 7;
  if (th->tics < 1) th->tics = 1;
}

// Tells whether the death of this type on the current map can trigger the map's ending event.
// Episodes outside 1 to 4 accept any type on map 8.
bool BossDeathApplies(const Mobj* mo) {
  if (gameMode == GM_BREVANE) return gameMap == 7 && (mo->type == 8 || mo->type == 20);
  switch (gameEpisode) {
    case 1: return gameMap == 8 && mo->type == 15;
    case 2: return gameMap == 8 && mo->type == 21;
    case 3: return gameMap == 8 && mo->type == 19;
    case 4: return (gameMap == 6 && mo->type == 21) || (gameMap == 8 && mo->type == 19);
    default: return gameMap == 8;
  }
}

// Starts the movers of the sectors with a tag, as a line with that tag would.
void TaggedDoors(int tag, int type) {
  // A zeroed line with nothing but the tag set. It lives on the stack and is gone when this
  // function returns.
  Line line{};
  line.tag = static_cast<int16_t>(tag);
  P_StartDoors(&line, type);
}
void TaggedFloors(int tag, int type) {
  Line line{};
  line.tag = static_cast<int16_t>(tag);
  P_StartFloors(&line, type);
}

}  // namespace

void A_PosAttack(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  angle_t angle = actor->angle;
  fixed_t slope = P_AimLine(actor, angle, MISSILERANGE);
  Sound(1, actor);
  Hitscan(actor, angle, slope);
}

void A_SPosAttack(Mobj* actor) {
  if (!actor->target) return;
  Sound(2, actor);
  A_FaceTarget(actor);
  angle_t angle = actor->angle;
  fixed_t slope = P_AimLine(actor, angle, MISSILERANGE);
  // One aim serves all three pellets, while each Hitscan call draws its own spread and damage.
  for (int i = 0; i < 3; i++) Hitscan(actor, angle, slope);
}

void A_CPosAttack(Mobj* actor) {
  if (!actor->target) return;
  Sound(2, actor);
  A_FaceTarget(actor);
  angle_t angle = actor->angle;
  fixed_t slope = P_AimLine(actor, angle, MISSILERANGE);
  Hitscan(actor, angle, slope);
}

// Decides whether a monster in a firing loop goes on. A draw below keepOn continues without
// looking at the target, so 40 skips the check more often than 10. Otherwise a missing, dead or
// hidden target sends the monster back to its see state.
static void Refire(Mobj* actor, int keepOn) {
  A_FaceTarget(actor);
  if (P_Random() < keepOn) return;
  Mobj* t = actor->target;
  if (!t || t->health <= 0 || !P_HasLineOfSight(actor, t)) P_ChangeMobjState(actor, actor->info->seeState);
}
void A_CPosRefire(Mobj* actor) { Refire(actor, 40); }
void A_SpidRefire(Mobj* actor) { Refire(actor, 10); }

void A_BspiAttack(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  Missile(actor, MT_ARACHPLAZ);
}

void A_TroopAttack(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  if (P_InMeleeReach(actor)) {
    Sound(55, actor);
    MeleeHit(actor, ((P_Random() % 8) + 1) * 3);
    return;
  }
  Missile(actor, MT_TROOPSHOT);
}

void A_SargAttack(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  if (P_InMeleeReach(actor)) MeleeHit(actor, ((P_Random() % 10) + 1) * 4);
}

void A_HeadAttack(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  if (P_InMeleeReach(actor)) {
    MeleeHit(actor, ((P_Random() % 6) + 1) * 10);
    return;
  }
  Missile(actor, MT_HEADSHOT);
}

void A_CyberAttack(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  Missile(actor, MT_ROCKET);
}

// Unlike the other melee and missile attacks here, this one does not turn the actor to its target
// first.
void A_BruisAttack(Mobj* actor) {
  if (!actor->target) return;
  if (P_InMeleeReach(actor)) {
    Sound(55, actor);
    MeleeHit(actor, ((P_Random() % 8) + 1) * 10);
    return;
  }
  Missile(actor, MT_BRUISERSHOT);
}

void A_SkelMissile(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  Mobj* target = actor->target;
  // The actor is lifted for the launch only, so that the missile starts 16 units higher, and is
  // put back straight after.
  actor->z += 16 * FRACUNIT;
  Mobj* mo = P_LaunchMissile(actor, target, MT_TRACER);
  actor->z -= 16 * FRACUNIT;
  if (!Live(mo)) return;
  // Moves the missile one tic of horizontal travel ahead, then gives it the tracer that A_Tracer
  // steers towards.
  MoveTo(mo, mo->x + mo->momx, mo->y + mo->momy, mo->z);
  mo->tracer = actor->target;
}

void A_Tracer(Mobj* actor) {
  // Works only on tics whose number is a multiple of 4; on the others there is neither smoke nor
  // steering.
  if (BW_GetValue(EV_GAMETIC) & 3) return;
  P_SpawnBulletPuff(actor->x, actor->y, actor->z);
  Mobj* smoke = P_CreateMobj(actor->x - actor->momx, actor->y - actor->momy, actor->z, MT_SMOKE);
  smoke->momz = FRACUNIT;
  smoke->tics -= P_Random() & 3;
  if (smoke->tics < 1) smoke->tics = 1;

  Mobj* dest = actor->tracer;
  if (!dest || dest->health <= 0) return;
  angle_t exact = R_AngleBetweenPoints(actor->x, actor->y, dest->x, dest->y);
  if (exact != actor->angle) {
    // The unsigned difference tells the shorter way round: above ANG180 the missile turns by
    // subtracting, otherwise by adding. If the difference then changes sides, the turn went past
    // the target and the angle snaps to exact. With 10 degrees to go, a 16.875 degree step
    // overshoots and is replaced by the exact angle.
    if (exact - actor->angle > ANG180) {
      actor->angle -= TRACEANGLE;
      if (exact - actor->angle < ANG180) actor->angle = exact;
    } else {
      actor->angle += TRACEANGLE;
      if (exact - actor->angle > ANG180) actor->angle = exact;
    }
  }
  int fine = actor->angle >> ANGLETOFINESHIFT;
  fixed_t speed = actor->info->speed;
  actor->momx = FixedMul(speed, finecosine[fine]);
  actor->momy = FixedMul(speed, finesine[fine]);
  // Tics until arrival at full speed, at least 1 because it divides the height below. A type with
  // no speed also gets 1 rather than a division by zero.
  int t = speed > 0 ? P_ApproxDistance(dest->x - actor->x, dest->y - actor->y) / speed : 1;
  if (t < 1) t = 1;
  // The climb per tic that would reach 40 units above the target's base. momz only moves towards
  // it by an eighth of a unit each time, so the missile curves rather than jumps.
  fixed_t slope = (dest->z + 40 * FRACUNIT - actor->z) / t;
  if (slope < actor->momz)
    actor->momz -= FRACUNIT / 8;
  else
    actor->momz += FRACUNIT / 8;
}

void A_SkelWhoosh(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  Sound(56, actor);
}

void A_SkelFist(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  if (P_InMeleeReach(actor)) {
    int damage = ((P_Random() % 10) + 1) * 6;
    Sound(53, actor);
    MeleeHit(actor, damage);
  }
}

namespace {

struct CorpseSearch {
  Mobj* searcher;
  fixed_t x, y;
  Mobj* found;
} corpse;

int CorpseIterator(MobjBase* base, void*) {
  Mobj* thing = static_cast<Mobj*>(base);
  if (P_IsRemoved(thing) || !(thing->flags & MF_CORPSE) || thing->tics != -1 || !thing->info->raiseState) return 1;
  // Each axis is compared separately, so the reach is a square. Radii of 20 and 20 accept a corpse
  // up to 40 units away along x and along y.
  fixed_t maxDist = thing->info->radius + (*engineTable.mobjInfo)[MT_VILE].radius;
  if (std::abs(thing->x - corpse.x) > maxDist || std::abs(thing->y - corpse.y) > maxDist) return 1;
  thing->momx = thing->momy = 0;
  // The spot is tested at four times the corpse's height and the height is then restored, so a
  // body that does not fit stays as it was. A_VileChase repeats the enlargement once the raising
  // goes ahead.
  thing->height <<= 2;
  int fits = P_CheckSpotXY(thing, thing->x, thing->y);
  thing->height >>= 2;
  if (!fits) return 1;
  corpse.found = thing;
  return 0;
}

}  // namespace

void A_VileChase(Mobj* actor) {
  // A moveDir outside this range has no entry in the step tables. The search is then skipped and
  // the actor just chases.
  if (actor->moveDir >= 0 && actor->moveDir < DI_NODIR) {
    int speed = actor->info->speed >> FRACBITS;
    // The search is centred where the next step would take the actor. Resetting found to null here
    // matters, because the loops below stop on it.
    corpse = {actor, actor->x + speed * dirStepX[actor->moveDir], actor->y + speed * dirStepY[actor->moveDir],
              nullptr};
    fixed_t box[4] = {corpse.y, corpse.y, corpse.x, corpse.x};
    BlockRange r = P_BlockRange(box, 2 * MAXRADIUS);
    for (int bx = r.xl; bx <= r.xh && !corpse.found; bx++)
      for (int by = r.yl; by <= r.yh && !corpse.found; by++) P_ForEachMobjInBlock(bx, by, CorpseIterator, nullptr);
    if (Mobj* raised = corpse.found) {
      Mobj* keep = actor->target;
      // A_FaceTarget turns towards actor->target, so the corpse stands in for it briefly and the
      // real target is put back.
      actor->target = raised;
      A_FaceTarget(actor);
      actor->target = keep;
      P_ChangeMobjState(actor, S_VILE_HEAL1);
      Sound(31, raised);
      MobjInfo* info = raised->info;
      if (!P_ChangeMobjState(raised, info->raiseState)) return;
      raised->height <<= 2;
      // Restoring the type's flags also drops MF_CORPSE, unless the type itself has it, so the
      // raised monster is not found as a corpse again.
      raised->flags = info->flags;
      raised->health = info->spawnHealth;
      raised->target = nullptr;
      return;
    }
  }
  A_Chase(actor);
}

void A_VileStart(Mobj* actor) { Sound(54, actor); }

void A_StartFire(Mobj* actor) {
  Sound(92, actor);
  A_Fire(actor);
}

void A_FireCrackle(Mobj* actor) {
  Sound(91, actor);
  A_Fire(actor);
}

// Keeps the fire 24 units in front of its victim. On a fire object, tracer is the victim and
// target is the caster. If the caster cannot see the victim, the fire stays where it was.
void A_Fire(Mobj* actor) {
  Mobj* dest = actor->tracer;
  Mobj* caster = actor->target;
  if (!dest || !caster || !P_HasLineOfSight(caster, dest)) return;
  int fine = dest->angle >> ANGLETOFINESHIFT;
  MoveTo(actor, dest->x + FixedMul(24 * FRACUNIT, finecosine[fine]), dest->y + FixedMul(24 * FRACUNIT, finesine[fine]),
         dest->z);
}

void A_VileTarget(Mobj* actor) {
  Mobj* t = actor->target;
  if (!t) return;
  A_FaceTarget(actor);
  SpawnScope scope;
  if (!scope.ok) return;
  Mobj* fog = P_CreateMobj(t->x, t->y, t->z, MT_FIRE);
  // The links run both ways: the caster's tracer is the fire, for A_VileAttack, and the fire's
  // target and tracer are caster and victim, for A_Fire. They must be set before A_Fire, which
  // does nothing without them.
  actor->tracer = fog;
  fog->target = actor;
  fog->tracer = t;
  A_Fire(fog);
}

void A_VileAttack(Mobj* actor) {
  Mobj* t = actor->target;
  if (!t) return;
  A_FaceTarget(actor);
  if (!P_HasLineOfSight(actor, t)) return;
  Sound(82, actor);
  P_InflictDamage(t, actor, actor, 20);
  // A mass of 0 or less counts as 1 to keep the division valid. A mass of 100 throws the target up
  // at 10 units a tic.
  int mass = t->info->mass > 0 ? t->info->mass : 1;
  t->momz = 1000 * FRACUNIT / mass;
  Mobj* fire = actor->tracer;
  if (!Live(fire)) return;
  int fine = actor->angle >> ANGLETOFINESHIFT;
  // Brings the fire 24 units back from the target, towards the attacker, so the blast is centred
  // beside the target.
  MoveTo(fire, t->x - FixedMul(24 * FRACUNIT, finecosine[fine]), t->y - FixedMul(24 * FRACUNIT, finesine[fine]),
         fire->z);
  P_BlastRadius(fire, actor, 70);
}

void A_FatRaise(Mobj* actor) {
  A_FaceTarget(actor);
  Sound(99, actor);
}

void A_FatAttack1(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  actor->angle += FATSPREAD;
  Missile(actor, MT_FATSHOT);
  TurnMissile(Missile(actor, MT_FATSHOT), FATSPREAD);
}

void A_FatAttack2(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  actor->angle -= FATSPREAD;
  Missile(actor, MT_FATSHOT);
  // Negated in 64 bits and cut back to angle_t, this wraps to a turn of -22.5 degrees. The third
  // attack uses the same way to get -5.625 degrees.
  TurnMissile(Missile(actor, MT_FATSHOT), static_cast<angle_t>(-2 * static_cast<int64_t>(FATSPREAD)));
}

void A_FatAttack3(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  TurnMissile(Missile(actor, MT_FATSHOT), static_cast<angle_t>(-static_cast<int64_t>(FATSPREAD / 2)));
  TurnMissile(Missile(actor, MT_FATSHOT), FATSPREAD / 2);
}

void A_SkullAttack(Mobj* actor) {
  Mobj* t = actor->target;
  if (!t) return;
  actor->flags |= MF_SKULLFLY;
  if (actor->info->attackSound > 0) Sound(actor->info->attackSound, actor);
  A_FaceTarget(actor);
  int fine = actor->angle >> ANGLETOFINESHIFT;
  actor->momx = FixedMul(SKULLSPEED, finecosine[fine]);
  actor->momy = FixedMul(SKULLSPEED, finesine[fine]);
  // Tics to reach the target at the charge speed, at least 1. At 400 units this is 400 / 20 = 20,
  // and momz spreads the height difference to the target's middle over those 20 tics.
  int dist = P_ApproxDistance(t->x - actor->x, t->y - actor->y) / SKULLSPEED;
  if (dist < 1) dist = 1;
  actor->momz = (t->z + (t->height >> 1) - actor->z) / dist;
}

void A_PainAttack(Mobj* actor) {
  if (!actor->target) return;
  A_FaceTarget(actor);
  ShootSkull(actor, actor->angle);
}

void A_PainDie(Mobj* actor) {
  // The body stops being solid first, so it cannot block the three skulls that leave it to the
  // sides and the back.
  A_Fall(actor);
  ShootSkull(actor, actor->angle + ANG90);
  ShootSkull(actor, actor->angle + ANG180);
  ShootSkull(actor, actor->angle + ANG270);
}

void A_Scream(Mobj* actor) {
  int sound = actor->info->deathSound;
  if (sound <= 0) return;
  // Sounds in these two groups are interchangeable: a type with death sound 60 and a draw of 5
  // plays 59 + 5 % 3 = 61.
  if (sound >= 59 && sound <= 61)
    sound = 59 + P_Random() % 3;
  else if (sound >= 62 && sound <= 63)
    sound = 62 + P_Random() % 2;
  if (actor->type == 19 || actor->type == 21)
    NoOriginSound(FullVolume(sound));
  else
    Sound(sound, actor);
}

void A_XScream(Mobj* actor) { Sound(31, actor); }

void A_Pain(Mobj* actor) {
  if (actor->info->painSound > 0) Sound(actor->info->painSound, actor);
}

void A_Fall(Mobj* actor) { actor->flags &= ~MF_SOLID; }

void A_Explode(Mobj* actor) { P_BlastRadius(actor, actor->target, 128); }

// Runs the map's event when the last boss of the actor's type dies. The map must qualify, some
// player in the game must still have health, and no other living object of that type may remain.
// Episodes 1 and 4 move tagged sectors; the remaining ones end the level.
void A_BossDeath(Mobj* actor) {
  if (!BossDeathApplies(actor)) return;
  bool someoneAlive = false;
  for (Player& p : players)
    if (p.plr && p.plr->inGame && p.health > 0) someoneAlive = true;
  if (!someoneAlive) return;
  if (CountLive(actor->type, actor, true)) return;
  if (gameMode == GM_BREVANE) {
    if (actor->type == 8) TaggedFloors(666, 1);
    if (actor->type == 20) TaggedFloors(667, 8);
    return;
  }
  if (gameEpisode == 1) {
    TaggedFloors(666, 1);
    return;
  }
  if (gameEpisode == 4) {
    if (gameMap == 6) TaggedDoors(666, 6);
    if (gameMap == 8) TaggedFloors(666, 1);
    return;
  }
  G_RequestExit();
}

// Opens the doors tagged 666 once no other object of this type has health left. Unlike
// A_BossDeath, it checks neither the map nor the players.
void A_PibbDie(Mobj* actor) {
  A_Fall(actor);
  if (CountLive(actor->type, actor, true)) return;
  TaggedDoors(666, 3);
}

static int BossStepSound(int sound) {
  return gameMode != GM_BREVANE && gameMap == 8 ? FullVolume(sound) : sound;
}

void A_Hoof(Mobj* actor) {
  Sound(BossStepSound(84), actor);
  A_Chase(actor);
}

void A_Metal(Mobj* actor) {
  Sound(BossStepSound(85), actor);
  A_Chase(actor);
}

void A_BabyMetal(Mobj* actor) {
  Sound(79, actor);
  A_Chase(actor);
}

static Mobj* PlayerObject(Player* player) {
  return player && player->plr ? static_cast<Mobj*>(player->plr->mo) : nullptr;
}

void A_OpenShotgun2(Player* player, PlayerSprite*) { Sound(5, PlayerObject(player)); }
void A_LoadShotgun2(Player* player, PlayerSprite*) { Sound(7, PlayerObject(player)); }
void A_CloseShotgun2(Player* player, PlayerSprite* psp) {
  Sound(6, PlayerObject(player));
  A_ReFire(player, psp);
}

void A_BrainAwake(Mobj*) {
  numSpawnerTargets = 0;
  nextSpawnerTarget = 0;
  Thinker* head = engineTable.thinkerHead;
  for (Thinker* th = head->next; th && th != head; th = th->next) {
    Mobj* mo = P_MobjOfThinker(th);
    // Targets past the table's size are left out.
    if (mo && mo->type == MT_SPAWNERTARGET && numSpawnerTargets < MAX_SPAWNER_TARGETS)
      spawnerTargets[numSpawnerTargets++] = mo;
  }
  NoOriginSound(96);
}

void A_BrainPain(Mobj*) { NoOriginSound(97); }

void A_BrainScream(Mobj* actor) {
  // Lays a row of 65 explosions, 8 units apart, from 196 units left of the actor to 316 units
  // right of it.
  for (fixed_t x = actor->x - 196 * FRACUNIT; x < actor->x + 320 * FRACUNIT; x += 8 * FRACUNIT)
    BrainExplosion(x, actor->y - 320 * FRACUNIT);
  NoOriginSound(98);
}

void A_BrainExplode(Mobj* actor) { BrainExplosion(actor->x + RandomSpread() * 2048, actor->y); }

void A_BrainDie(Mobj*) { G_RequestExit(); }

void A_BrainSpit(Mobj* actor) {
  spawnerEasy ^= 1;
  if (gameSkill <= 1 && !spawnerEasy) return;
  // Targets removed since the boss woke are dropped from the table.
  while (numSpawnerTargets > 0) {
    // The table may have shrunk since the last call, so the index is brought back into range
    // before it is used.
    nextSpawnerTarget %= numSpawnerTargets;
    if (IsLiveMobj(spawnerTargets[nextSpawnerTarget])) break;
    // The last entry fills the gap and the same index is tried again. This changes the order of
    // the targets but needs no shifting.
    spawnerTargets[nextSpawnerTarget] = spawnerTargets[--numSpawnerTargets];
  }
  if (!numSpawnerTargets) return;
  Mobj* target = spawnerTargets[nextSpawnerTarget];
  nextSpawnerTarget = (nextSpawnerTarget + 1) % numSpawnerTargets;
  Mobj* cube = P_LaunchMissile(actor, target, MT_SPAWNSHOT);
  if (Live(cube)) {
    cube->target = target;
    int tics = cube->state ? cube->state->tics : 0;
    // Travel time divided by the length of one state, giving the number of A_SpawnFly calls until
    // arrival. With 1200 units to go, 10 units a tic and 3 tics a state, that is 1200 / 10 / 3 =
    // 40.
    int reaction = cube->momy && tics > 0 ? (target->y - actor->y) / cube->momy / tics : 1;
    // A cube that would arrive in under a tic counts from 1: from 0 or less
    // it would never reach 0 again, and fly on for ever.
    cube->reactionTime = reaction < 1 ? 1 : reaction;
  }
  NoOriginSound(94);
}

void A_SpawnSound(Mobj* actor) {
  Sound(95, actor);
  A_SpawnFly(actor);
}

void A_SpawnFly(Mobj* actor) {
  // Counts the calls down and acts only on the one that reaches exactly 0.
  if (--actor->reactionTime) return;
  Mobj* t = actor->target;
  if (!t) {
    P_DestroyMobj(actor);
    return;
  }
  SpawnScope scope;
  if (!scope.ok) return;
  Mobj* fog = P_CreateMobj(t->x, t->y, t->z, MT_SPAWNFIRE);
  Sound(35, fog);
  int r = P_Random();
  // Pairs of an upper limit and a type, in rising order, where the first limit above the draw
  // wins. A draw of 100 passes 50 and 90, stops at 120 and gives type 13; 246 and above keep type
  // 15.
  static const int kLimits[][2] = {{50, 11}, {90, 12}, {120, 13}, {130, 22}, {160, 14}, {162, 3},
                                   {172, 5}, {192, 20}, {222, 8}, {246, 17}};
  int type = 15;
  for (const auto& l : kLimits)
    if (r < l[0]) {
      type = l[1];
      break;
    }
  Mobj* mo = P_CreateMobj(t->x, t->y, t->z, type);
  // A new monster that finds a player starts in its see state. That change can remove it, hence
  // the Live test before the next use.
  if (P_FindPlayerTarget(mo, 1) && mo->info->seeState) P_ChangeMobjState(mo, mo->info->seeState);
  if (Live(mo)) P_StompMove(mo, mo->x, mo->y, 1);
  P_DestroyMobj(actor);
}

void A_PlayerScream(Mobj* actor) {
  int sound = 57;
  if (gameMode == GM_BREVANE && actor->health < -50) sound = 58;
  Sound(sound, actor);
}
