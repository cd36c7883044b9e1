// Monster behaviour: waking on sight and sound, chasing on the eight
// compass directions, stepping, the melee and missile decisions, and every
// monster state action of the ActionLink table.
#pragma once

#include "kv/fixed.h"

struct Mobj;
struct Player;
struct PlayerSprite;

// A noise made by emitter: the monsters that can hear it go after target.
void P_AlertMonsters(Mobj* target, Mobj* emitter);
int P_InMeleeReach(Mobj* actor);
int P_WantsMissile(Mobj* actor);
int P_StepMonster(Mobj* actor, int dropOff);
int P_TryStep(Mobj* actor);
void P_PickChaseDirection(Mobj* actor);
void P_NewDirectionTowards(Mobj* actor, fixed_t dx, fixed_t dy);
int P_LedgeAvoidance(Mobj* actor);
int P_FindPlayerTarget(Mobj* actor, int allAround);
// Kills every monster and horned fire skull; returns how many were hit.
int P_Massacre();

// The step of one unit of speed along each direction (fixed).
extern const fixed_t dirStepX[8], dirStepY[8];

// The spawner boss's targets.
constexpr int MAX_SPAWNER_TARGETS = 64;
extern int numSpawnerTargets;

// ---- State actions (the map object; the weapon ones: the player and its
// weapon sprite)
void A_Look(Mobj* actor);
void A_Chase(Mobj* actor);
void A_FaceTarget(Mobj* actor);
void A_PosAttack(Mobj* actor);
void A_SPosAttack(Mobj* actor);
void A_CPosAttack(Mobj* actor);
void A_CPosRefire(Mobj* actor);
void A_SpidRefire(Mobj* actor);
void A_BspiAttack(Mobj* actor);
void A_TroopAttack(Mobj* actor);
void A_SargAttack(Mobj* actor);
void A_HeadAttack(Mobj* actor);
void A_CyberAttack(Mobj* actor);
void A_BruisAttack(Mobj* actor);
void A_SkelMissile(Mobj* actor);
void A_Tracer(Mobj* actor);
void A_SkelWhoosh(Mobj* actor);
void A_SkelFist(Mobj* actor);
void A_VileChase(Mobj* actor);
void A_VileStart(Mobj* actor);
void A_StartFire(Mobj* actor);
void A_FireCrackle(Mobj* actor);
void A_Fire(Mobj* actor);
void A_VileTarget(Mobj* actor);
void A_VileAttack(Mobj* actor);
void A_FatRaise(Mobj* actor);
void A_FatAttack1(Mobj* actor);
void A_FatAttack2(Mobj* actor);
void A_FatAttack3(Mobj* actor);
void A_SkullAttack(Mobj* actor);
void A_PainAttack(Mobj* actor);
void A_PainDie(Mobj* actor);
void A_Scream(Mobj* actor);
void A_XScream(Mobj* actor);
void A_Pain(Mobj* actor);
void A_Fall(Mobj* actor);
void A_Explode(Mobj* actor);
void A_BossDeath(Mobj* actor);
void A_PibbDie(Mobj* actor);
void A_Hoof(Mobj* actor);
void A_Metal(Mobj* actor);
void A_BabyMetal(Mobj* actor);
void A_OpenShotgun2(Player* player, PlayerSprite* psp);
void A_LoadShotgun2(Player* player, PlayerSprite* psp);
void A_CloseShotgun2(Player* player, PlayerSprite* psp);
void A_BrainAwake(Mobj* actor);
void A_BrainPain(Mobj* actor);
void A_BrainScream(Mobj* actor);
void A_BrainExplode(Mobj* actor);
void A_BrainDie(Mobj* actor);
void A_BrainSpit(Mobj* actor);
void A_SpawnSound(Mobj* actor);
void A_SpawnFly(Mobj* actor);
void A_PlayerScream(Mobj* actor);
