// An ActionLink table with the names of the game module's state actions, for
// reading the game's full definition set without the game module.
#pragma once

#include "kv/defs.h"

namespace kv_test {

// Gives each name in the table a function that isn't null, and does nothing if it is run.
inline void GameActionStub() {}

// Writes each name once and makes the string from it: KV_A(A_Look) becomes {"A_Look",
// GameActionStub}. It is undefined after the table so that it doesn't leak out of this header.
#define KV_A(name) {#name, GameActionStub}
// The null pair at the end marks where the table stops. GameValue hands out just the address, with
// no count, so new names have to go before that pair.
inline const ActionLink kGameActions[] = {
    KV_A(A_BabyMetal),    KV_A(A_BFGsound),      KV_A(A_BFGSpray),     KV_A(A_BossDeath),    KV_A(A_BrainAwake),
    KV_A(A_BrainDie),     KV_A(A_BrainExplode),  KV_A(A_BrainPain),    KV_A(A_BrainScream),  KV_A(A_BrainSpit),
    KV_A(A_BruisAttack),  KV_A(A_BspiAttack),    KV_A(A_Chase),        KV_A(A_CheckReload),  KV_A(A_CloseShotgun2),
    KV_A(A_CPosAttack),   KV_A(A_CPosRefire),    KV_A(A_CyberAttack),  KV_A(A_Explode),      KV_A(A_FaceTarget),
    KV_A(A_Fall),         KV_A(A_FatAttack1),    KV_A(A_FatAttack2),   KV_A(A_FatAttack3),   KV_A(A_FatRaise),
    KV_A(A_Fire),         KV_A(A_FireBFG),       KV_A(A_FireCGun),     KV_A(A_FireCrackle),  KV_A(A_FireMissile),
    KV_A(A_FirePistol),   KV_A(A_FirePlasma),    KV_A(A_FireShotgun),  KV_A(A_FireShotgun2), KV_A(A_GunFlash),
    KV_A(A_HeadAttack),   KV_A(A_Hoof),          KV_A(A_Light0),       KV_A(A_Light1),       KV_A(A_Light2),
    KV_A(A_LoadShotgun2), KV_A(A_Look),          KV_A(A_Lower),        KV_A(A_Metal),        KV_A(A_OpenShotgun2),
    KV_A(A_Pain),         KV_A(A_PainAttack),    KV_A(A_PainDie),      KV_A(A_PibbDie),      KV_A(A_PlayerScream),
    KV_A(A_PosAttack),    KV_A(A_Punch),         KV_A(A_Raise),        KV_A(A_ReFire),       KV_A(A_SargAttack),
    KV_A(A_Saw),          KV_A(A_Scream),        KV_A(A_SkelFist),     KV_A(A_SkelMissile),  KV_A(A_SkelWhoosh),
    KV_A(A_SkullAttack),  KV_A(A_SpawnFly),      KV_A(A_SpawnSound),   KV_A(A_SpidRefire),   KV_A(A_SPosAttack),
    KV_A(A_StartFire),    KV_A(A_Tracer),        KV_A(A_TroopAttack),  KV_A(A_VileAttack),   KV_A(A_VileChase),
    KV_A(A_VileStart),    KV_A(A_VileTarget),    KV_A(A_WeaponReady),  KV_A(A_XScream),      {nullptr, nullptr},
};
#undef KV_A

// Answers a single id, with the table's address as an integer; any other id gets 0.
inline intptr_t GameValue(int id) {
  return id == 0x4006 ? reinterpret_cast<intptr_t>(kGameActions) : 0;
}

}  // namespace kv_test
