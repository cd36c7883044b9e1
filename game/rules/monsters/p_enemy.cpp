// Monster behaviour: noise spreading through the sectors, looking for
// players, the melee and missile decisions, stepping on the eight compass
// directions and choosing a new one, and the looking and chasing actions.
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/inter/p_inter.h"
#include "game/rules/mobj/p_maputil.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/monsters/p_monsters.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/values.h"

// 47000 is about 0.717 of FRACUNIT, so a diagonal step covers nearly the same ground as a straight
// one: 47000 on both axes makes about 66468 against 65536.
const fixed_t dirStepX[8] = {FRACUNIT, 47000, 0, -47000, -FRACUNIT, -47000, 0, 47000};
const fixed_t dirStepY[8] = {0, 47000, FRACUNIT, 47000, 0, -47000, -FRACUNIT, -47000};

namespace {

// The directions run anticlockwise from east in steps of 45 degrees. Other code leans on this
// order: a direction shifted left by 29 is its angle, and flipping bit 2 gives the opposite one,
// as 1 ^ 4 = 5 turns northeast into southwest.
constexpr int DI_EAST = 0, DI_NORTHEAST = 1, DI_NORTH = 2, DI_NORTHWEST = 3, DI_WEST = 4, DI_SOUTHWEST = 5,
              DI_SOUTH = 6, DI_SOUTHEAST = 7, NODIR = DI_NODIR;
constexpr int16_t ML_SOUNDBLOCK = 0x40;

Mobj* noiseTarget = nullptr;

// Floods outward from one sector, carrying in blocks how many sound-blocking lines the noise has
// crossed so far, 0 or 1. noiseTarget must be set and validCount raised before the first call.
void SpreadNoise(Sector* sec, int blocks) {
  int valid = *engineTable.validCount;
  // soundTraversed holds blocks + 1. A sector first reached through a blocking line (2) is entered
  // again when an unblocked path (1) turns up, because from there the noise may still cross one
  // blocking line. This test also ends the recursion around loops.
  if (sec->validCount == valid && sec->soundTraversed <= blocks + 1) return;
  sec->validCount = valid;
  sec->soundTraversed = blocks + 1;
  sec->soundTarget = noiseTarget;
  for (int i = 0; i < sec->lineCount; i++) {
    Line* line = sec->lines[i];
    if (!line || !line->frontSector || !line->backSector) continue;
    if (P_LineOpening(line).range <= 0) continue;
    Sector* other = line->frontSector == sec ? line->backSector : line->frontSector;
    if (line->flags & ML_SOUNDBLOCK) {
      // Noise that has already crossed one blocking line stops at the second.
      if (!blocks) SpreadNoise(other, 1);
    } else {
      SpreadNoise(other, blocks);
    }
  }
}

bool Alive(const Mobj* mo) { return mo && mo->health > 0; }

// The see sounds of a kind share one of several variants.
int SoundVariant(int sound, int first3, int first2) {
  // Sounds 36 to 38 form the group of three and 39 to 40 the pair when called from A_Look, so 37
  // may come out as 36, 37 or 38, while 41 passes through without a random draw.
  if (sound >= first3 && sound < first3 + 3) return first3 + P_Random() % 3;
  if (sound >= first2 && sound < first2 + 2) return first2 + P_Random() % 2;
  return sound;
}

bool Boss(const Mobj* mo) { return mo->type == 19 || mo->type == 21; }

struct LedgeState {
  fixed_t dx, dy, z;
} ledge;

// Adds a push of about 32 units away from each drop deeper than MAXSTEP whose upper floor is
// exactly at the actor's height. Returning 1 keeps the iteration going, so the pushes of several
// lines sum up in ledge.
int LedgeIterator(Line* ld, void* data) {
  Mobj* actor = static_cast<Mobj*>(data);
  if (!ld->backSector || !ld->frontSector) return 1;
  if (actor->x + actor->radius <= ld->bbox[BOXLEFT] || actor->x - actor->radius >= ld->bbox[BOXRIGHT] ||
      actor->y + actor->radius <= ld->bbox[BOXBOTTOM] || actor->y - actor->radius >= ld->bbox[BOXTOP])
    return 1;
  fixed_t front = ld->frontSector->floorHeight, back = ld->backSector->floorHeight;
  angle_t angle;
  // The drop is on the front side, the right of the line's direction, so the push goes left. A
  // line running east has angle 0: the sine adds almost nothing to dx and the cosine adds about 32
  // units to dy, pushing north. The other case turns this by 180 degrees.
  if (back == ledge.z && front < ledge.z - MAXSTEP)
    angle = R_AngleBetweenPoints(0, 0, ld->dx, ld->dy);
  else if (front == ledge.z && back < ledge.z - MAXSTEP)
    angle = R_AngleBetweenPoints(0, 0, ld->dx, ld->dy) + ANG180;
  else
    return 1;
  int fine = angle >> ANGLETOFINESHIFT;
  ledge.dx -= finesine[fine] * 32;
  ledge.dy += finecosine[fine] * 32;
  return 1;
}

}  // namespace

// Raising validCount makes all sectors count as unvisited for this noise. The target stays stored
// in the reached sectors, and A_Look picks it up whenever a monster there next looks.
void P_AlertMonsters(Mobj* target, Mobj* emitter) {
  if (!emitter || !emitter->subsector) return;
  noiseTarget = target;
  (*engineTable.validCount)++;
  SpreadNoise(P_MobjSector(emitter), 0);
}

int P_InMeleeReach(Mobj* actor) {
  Mobj* t = actor->target;
  if (!t) return 0;
  // Heights are compared from middle to middle and join the distance, so a target far above or
  // below is out of reach even when it overlaps on the map. A target of radius 16 must be nearer
  // than 60 units.
  fixed_t dz = (t->z + t->height / 2) - (actor->z + actor->height / 2);
  fixed_t d = P_ApproxDistance(P_ApproxDistance(t->x - actor->x, t->y - actor->y), dz);
  if (d >= 44 * FRACUNIT + t->info->radius) return 0;
  return P_HasLineOfSight(actor, t) ? 1 : 0;
}

int P_WantsMissile(Mobj* actor) {
  Mobj* t = actor->target;
  if (!t || !P_HasLineOfSight(actor, t)) return 0;
  // A monster that was just hit shoots back at once, whatever its reaction time or distance, and
  // the flag is used up by it.
  if (actor->flags & MF_JUSTHIT) {
    actor->flags &= ~MF_JUSTHIT;
    return 1;
  }
  if (actor->reactionTime) return 0;
  // The distance becomes the odds of holding fire. At 264 units a monster with a melee attack gets
  // 200 and fires on 56 of 256 draws; one without gets 72 and fires on 184.
  fixed_t d = P_ApproxDistance(actor->x - t->x, actor->y - t->y) - 64 * FRACUNIT;
  if (!actor->info->meleeState) d -= 128 * FRACUNIT;
  d >>= FRACBITS;
  switch (actor->type) {
    case 3:
      if (d > 14 * 64) return 0;
      break;
    case 5:
      if (d < 196) return 0;
      d >>= 1;
      break;
    case 18:
    case 19:
    case 21: d >>= 1; break;
  }
  // The cap keeps a chance of 56 in 256 at any distance; type 21 gets 96 in 256.
  if (d > 200) d = 200;
  if (actor->type == 21 && d > 160) d = 160;
  return P_Random() >= d ? 1 : 0;
}

// Returns 1 when the monster moved, changed height or used a line that counts as progress, and 0
// when the caller should choose another direction. The outcome of the move is read from the shared
// trial record, so it must be read before another position check.
int P_StepMonster(Mobj* actor, int dropOff) {
  int dir = actor->moveDir;
  if (dir == NODIR) return 0;
  if (dir < 0 || dir > NODIR) Con_FatalError("Weird actor->movedir!");
  fixed_t friction;
  int moveFactor = P_MoveFactor(actor, &friction);
  int speed = actor->info->speed >> FRACBITS;
  if (friction < FRICTION_NORMAL) {
    // Half of the lost grip is taken off the speed: with moveFactor at half of normal, speed 8
    // becomes 6. The minimum of 1 keeps the monster from stopping altogether.
    speed = static_cast<int>(
        ((MOVEFACTOR_NORMAL - (MOVEFACTOR_NORMAL - static_cast<int64_t>(moveFactor)) / 2) * speed) / MOVEFACTOR_NORMAL);
    if (speed < 1) speed = 1;
  }
  // In 64 bits: the definitions may make the monster as fast as they like.
  fixed_t stepX = FixedClamp(static_cast<int64_t>(speed) * dirStepX[dir]);
  fixed_t stepY = FixedClamp(static_cast<int64_t>(speed) * dirStepY[dir]);
  const int64_t toX = static_cast<int64_t>(actor->x) + stepX, toY = static_cast<int64_t>(actor->y) + stepY;
  // A step whose box would leave the fixed range leaves every map: blocked.
  if (std::llabs(toX) + actor->radius > INT32_MAX || std::llabs(toY) + actor->radius > INT32_MAX) return 0;
  fixed_t tryX = static_cast<fixed_t>(toX), tryY = static_cast<fixed_t>(toY);
  int moved;
  // On slippery floor the move is made only to learn whether it is possible. The old position is
  // then put back and the step turned into momentum. The object is unlinked before its coordinates
  // change and linked again after, since the links depend on position.
  if (friction > FRICTION_NORMAL) {
    fixed_t x = actor->x, y = actor->y, floorZ = actor->floorz, ceilingZ = actor->ceilingz, dropZ = actor->dropOffZ;
    moved = P_MoveMobjTo(actor, tryX, tryY, dropOff);
    if (moved) {
      P_UnlinkMobj(actor);
      actor->x = x;
      actor->y = y;
      actor->floorz = floorZ;
      actor->ceilingz = ceilingZ;
      actor->dropOffZ = dropZ;
      P_LinkMobj(actor);
      actor->momx += FixedMul(stepX, moveFactor * 8);
      actor->momy += FixedMul(stepY, moveFactor * 8);
    }
  } else {
    moved = P_MoveMobjTo(actor, tryX, tryY, dropOff);
  }
  if (P_IsRemoved(actor)) return 0;
  if (moved) {
    P_SetStepOffsets(actor, stepX, stepY);
    actor->flags &= ~MF_INFLOAT;
    if (!(actor->flags & MF_FLOAT) && !trial.fellDown) actor->z = actor->floorz;
    return 1;
  }
  // A floater blocked only by height drifts up or down towards the opening and reports success, so
  // that it keeps its direction.
  if ((actor->flags & MF_FLOAT) && trial.floatOk) {
    actor->z += actor->z < trial.floorZ ? FLOATSPEED : -FLOATSPEED;
    actor->flags |= MF_INFLOAT;
    return 1;
  }
  if (!trial.numSpechit) return 0;
  // With no direction left, the next chase step fails at the top of this function and a new
  // direction is picked, even if a line used below makes this call succeed.
  actor->moveDir = NODIR;
  // The touched lines are copied: a use may start a new position check.
  Line* touched[64];
  int count = trial.numSpechit < 64 ? trial.numSpechit : 64;
  // When more than 64 lines were touched, the last 64 are kept.
  for (int i = 0; i < count; i++) touched[i] = trial.spechit[trial.numSpechit - count + i];
  Line* blocking = trial.blockLine;
  int good = 0;
  for (int i = count - 1; i >= 0; i--)
    if (P_UseLineSpecial(actor, touched[i], 0)) good |= touched[i] == blocking ? 1 : 2;
  if (!good) return 0;
  // Bit 1 of good means the blocking line itself was used: that succeeds on draws below 230. If
  // only other lines were used, it succeeds on draws from 230 up, so the monster seldom waits for
  // a line that is not in its way.
  return (P_Random() >= 230) != ((good & 1) != 0) ? 1 : 0;
}

int P_TryStep(Mobj* actor) {
  if (!P_StepMonster(actor, 0)) return 0;
  // The monster keeps this direction for 0 to 15 more steps before A_Chase picks again.
  actor->moveCount = P_Random() & 15;
  return 1;
}

// Leaves the summed push in ledge for P_PickChaseDirection to read, and returns whether there is
// one. Opposite drops can cancel out to none.
int P_LedgeAvoidance(Mobj* actor) {
  ledge = {0, 0, actor->z};
  (*engineTable.validCount)++;
  P_ForEachLineOfMobj(actor, LedgeIterator, actor);
  return ledge.dx || ledge.dy;
}

void P_PickChaseDirection(Mobj* actor) {
  Mobj* t = actor->target;
  if (!t) return;
  fixed_t dx = t->x - actor->x, dy = t->y - actor->y;
  if (actor->floorz - actor->dropOffZ > MAXSTEP && actor->z <= actor->floorz &&
      !(actor->flags & (MF_DROPOFF | MF_FLOAT)) && P_LedgeAvoidance(actor)) {
    P_NewDirectionTowards(actor, ledge.dx, ledge.dy);
    // A short count makes the monster choose again after one more step, so it leaves the edge in
    // small moves.
    actor->moveCount = 1;
    return;
  }
  P_NewDirectionTowards(actor, dx, dy);
}

// Tries the diagonal, then the two axes, the old direction, the rest in a random sweep and last
// the way back. Each try sets moveDir and really steps, so the first success ends the search with
// the monster already moved.
void P_NewDirectionTowards(Mobj* actor, fixed_t dx, fixed_t dy) {
  int old = actor->moveDir;
  int turnAround = old == NODIR ? NODIR : old ^ 4;
  // An axis within 10 units of the target counts as lined up and gives no direction.
  int d1 = dx > 10 * FRACUNIT ? DI_EAST : dx < -10 * FRACUNIT ? DI_WEST : NODIR;
  int d2 = dy < -10 * FRACUNIT ? DI_SOUTH : dy > 10 * FRACUNIT ? DI_NORTH : NODIR;
  if (d1 != NODIR && d2 != NODIR) {
    actor->moveDir = dy < 0 ? (dx > 0 ? DI_SOUTHEAST : DI_SOUTHWEST) : (dx > 0 ? DI_NORTHEAST : DI_NORTHWEST);
    if (actor->moveDir != turnAround && P_TryStep(actor)) return;
  }
  // The longer axis goes first, but a draw above 200 swaps the two anyway. The draw comes first in
  // the condition, so it is used up in either case.
  if (P_Random() > 200 || std::abs(dy) > std::abs(dx)) {
    int t = d1;
    d1 = d2;
    d2 = t;
  }
  if (d1 == turnAround) d1 = NODIR;
  if (d2 == turnAround) d2 = NODIR;
  for (int d : {d1, d2}) {
    if (d == NODIR) continue;
    actor->moveDir = d;
    if (P_TryStep(actor)) return;
  }
  if (old != NODIR) {
    actor->moveDir = old;
    if (P_TryStep(actor)) return;
  }
  if (P_Random() & 1) {
    for (int d = DI_EAST; d <= DI_SOUTHEAST; d++) {
      if (d == turnAround) continue;
      actor->moveDir = d;
      if (P_TryStep(actor)) return;
    }
  } else {
    for (int d = DI_SOUTHEAST; d >= DI_EAST; d--) {
      if (d == turnAround) continue;
      actor->moveDir = d;
      if (P_TryStep(actor)) return;
    }
  }
  if (turnAround != NODIR) {
    actor->moveDir = turnAround;
    if (P_TryStep(actor)) return;
  }
  actor->moveDir = NODIR;
}

int P_FindPlayerTarget(Mobj* actor, int allAround) {
  auto inGame = [](int i) { return players[i].plr && players[i].plr->inGame; };
  int any = 0;
  for (int i = 0; i < GAME_MAXPLAYERS; i++) any += inGame(i);
  // The loop below ends only at a slot that is in game, so without one it would never return.
  if (!any) return 0;
  actor->lastLook &= GAME_MAXPLAYERS - 1;
  int stop = (actor->lastLook - 1) & (GAME_MAXPLAYERS - 1);
  int c = 0;
  for (;; actor->lastLook = (actor->lastLook + 1) & (GAME_MAXPLAYERS - 1)) {
    if (!inGame(actor->lastLook)) continue;
    // At most two slots in game are examined per call. The slot before the start ends the search
    // unexamined, but lastLook stays on it, so the next call begins there.
    if (c++ == 2 || actor->lastLook == stop) return 0;
    Player& p = players[actor->lastLook];
    Mobj* mo = static_cast<Mobj*>(p.plr->mo);
    if (!mo || p.health <= 0 || mo == actor) continue;
    if (!P_HasLineOfSight(actor, mo)) continue;
    if (!allAround) {
      angle_t an = R_AngleBetweenPoints(actor->x, actor->y, mo->x, mo->y) - actor->angle;
      // A player in the half circle behind the monster goes unnoticed beyond melee range.
      if (an > ANG90 && an < ANG270 && P_ApproxDistance64(static_cast<int64_t>(mo->x) - actor->x,
                                                          static_cast<int64_t>(mo->y) - actor->y) > MELEERANGE)
        continue;
    }
    actor->target = mo;
    return 1;
  }
}

void A_Look(Mobj* actor) {
  actor->threshold = 0;
  Mobj* heard = static_cast<Mobj*>(P_MobjSector(actor)->soundTarget);
  bool wake = false;
  if (heard && (heard->flags & MF_SHOOTABLE) && heard != actor) {
    actor->target = heard;
    // An ambusher must also see what it heard. If it does not, the ordinary search for players in
    // view still follows.
    wake = !(actor->flags & MF_AMBUSH) || P_HasLineOfSight(actor, heard);
  }
  if (!wake && !P_FindPlayerTarget(actor, 0)) return;
  if (ArgFind("-verbose") && actor->target && actor->target->player)
    Con_Log("A_Look: a monster of type %i at %i %i goes after player %i.\n", actor->type, actor->x >> FRACBITS,
            actor->y >> FRACBITS, static_cast<int>(actor->target->player - players) + 1);
  // A type without the sound holds -1 (the definitions leave it empty).
  if (int sound = actor->info->seeSound; sound > 0) {
    sound = SoundVariant(sound, 36, 39);
    if (Boss(actor))
      S_PlaySoundShared(static_cast<int>(static_cast<uint32_t>(sound) | 0x80000000u), actor);
    else
      S_PlaySoundShared(sound, actor);
  }
  P_ChangeMobjState(actor, actor->info->seeState);
}

void A_Chase(Mobj* actor) {
  // A negative time (from a save or the definitions) never runs out either.
  if (actor->reactionTime > 0) actor->reactionTime--;
  if (actor->threshold) {
    if (!Alive(actor->target))
      actor->threshold = 0;
    else
      actor->threshold--;
  }
  if (actor->moveDir < 8) {
    // The angle is snapped to a multiple of 45 degrees and turned one such step per call. The
    // signed difference picks the shorter way: from 0 towards south (270) delta is positive, so
    // the angle goes down to 315.
    actor->angle &= 7u << 29;
    int delta = static_cast<int>(actor->angle - (static_cast<angle_t>(actor->moveDir) << 29));
    if (delta > 0)
      actor->angle -= ANG45;
    else if (delta < 0)
      actor->angle += ANG45;
  }
  MobjInfo* info = actor->info;
  if (!actor->target || !(actor->target->flags & MF_SHOOTABLE)) {
    if (P_FindPlayerTarget(actor, 1)) return;
    P_ChangeMobjState(actor, info->spawnState);
    return;
  }
  if (actor->flags & MF_JUSTATTACKED) {
    actor->flags &= ~MF_JUSTATTACKED;
    // After an attack the monster spends a call on moving, which spaces its attacks out; at skill
    // 4 or with fast monsters it keeps its direction instead.
    if (gameSkill != 4 && !fastMonsters) P_PickChaseDirection(actor);
    return;
  }
  if (info->meleeState && P_InMeleeReach(actor)) {
    if (info->attackSound > 0) S_PlaySoundShared(info->attackSound, actor);
    P_ChangeMobjState(actor, info->meleeState);
    return;
  }
  // Below skill 4 without fast monsters, a missile is considered only once moveCount has run down
  // to zero.
  if (info->missileState && !(gameSkill < 4 && !fastMonsters && actor->moveCount) && P_WantsMissile(actor)) {
    P_ChangeMobjState(actor, info->missileState);
    actor->flags |= MF_JUSTATTACKED;
    return;
  }
  if (BW_GetValue(EV_NETGAME) && !actor->threshold && !P_HasLineOfSight(actor, actor->target)) {
    if (P_FindPlayerTarget(actor, 1)) return;
  }
  // The count is lowered first, so a used-up count skips the plain step; P_PickChaseDirection then
  // makes a step of its own.
  if (--actor->moveCount < 0 || !P_StepMonster(actor, 0)) {
    if (P_IsRemoved(actor)) return;
    P_PickChaseDirection(actor);
  }
  if (info->activeSound > 0 && P_Random() < 3) S_PlaySoundShared(info->activeSound, actor);
}

void A_FaceTarget(Mobj* actor) {
  Mobj* t = actor->target;
  if (!t) return;
  actor->turnWithState = 1;
  actor->flags &= ~MF_AMBUSH;
  actor->angle = R_AngleBetweenPoints(actor->x, actor->y, t->x, t->y);
  if (t->flags & MF_SHADOW) {
    // The two draws are separate statements because the order of evaluation inside one expression
    // is not fixed. Their difference shifts the aim by up to about 45 degrees either way, small
    // errors being likelier.
    int a = P_Random();
    int b = P_Random();
    actor->angle += static_cast<angle_t>((a - b) << 21);
  }
}

int P_Massacre() {
  int count = 0;
  Thinker* head = engineTable.thinkerHead;
  for (Thinker* th = head->next; th && th != head; th = th->next) {
    Mobj* mo = P_MobjOfThinker(th);
    if (!mo) continue;
    // Skulls are taken by type, whether or not they carry the count flag or are still alive.
    if (mo->type == MT_SKULL || ((mo->flags & MF_COUNTKILL) && mo->health > 0)) {
      P_InflictDamage(mo, nullptr, nullptr, 10000);
      count++;
    }
  }
  return count;
}
