// The ActionLink table (state actions named by the definitions) and the
// GameAction table (controls switched by "+name" and "-name").
#include "game/rules/g_local.h"
#include "game/rules/monsters/p_monsters.h"
#include "game/rules/player/p_player.h"
#include "kv/defs.h"
#include "kv/imports.h"

// Indexed by the GA_ enum, so a record may not move without its enumerator. GA_TOGGLEFIST and
// GA_TOGGLESHOTGUN, the last two, hold the names "weapon1" and "weapon3"; GA_WEAPON1 and
// GA_WEAPON3 answer to "weap1" and "weap3".
GameAction actions[NUM_GAME_ACTIONS + 1] = {
    {"left", 0},     {"right", 0},    {"forward", 0}, {"backward", 0}, {"strafel", 0},  {"strafer", 0},
    {"fire", 0},     {"use", 0},      {"strafe", 0},  {"speed", 0},    {"weap1", 0},    {"weapon2", 0},
    {"weap3", 0},    {"weapon4", 0},  {"weapon5", 0}, {"weapon6", 0},  {"weapon7", 0},  {"weapon8", 0},
    {"weapon9", 0},  {"nextwpn", 0},  {"prevwpn", 0}, {"mlook", 0},    {"jlook", 0},    {"lookup", 0},
    {"lookdown", 0}, {"lookcntr", 0}, {"jump", 0},    {"demostop", 0}, {"weapon1", 0},  {"weapon3", 0},
    {"", 0},
};

namespace {

// The cast drops the parameter list, so whoever calls an entry must first cast it back to the type
// the action was defined with; a call through the wrong type is undefined.
template <typename F>
void (*Link(F* f))() {
  return reinterpret_cast<void (*)()>(f);
}

// In name order ignoring case; the map-object actions take the object, the
// weapon actions the player and its weapon sprite.
#define KV_LINK(name) {#name, Link(name)}
// KV_LINK makes the name and the function from the same token, so the two cannot disagree, and a
// misspelt action fails to compile instead of being absent at run time. The two NULLs at the end
// let a reader walk the table without the count.
const ActionLink kLinks[] = {
    KV_LINK(A_BabyMetal), KV_LINK(A_BFGsound), KV_LINK(A_BFGSpray),
    KV_LINK(A_BossDeath), KV_LINK(A_BrainAwake), KV_LINK(A_BrainDie),
    KV_LINK(A_BrainExplode), KV_LINK(A_BrainPain), KV_LINK(A_BrainScream),
    KV_LINK(A_BrainSpit), KV_LINK(A_BruisAttack), KV_LINK(A_BspiAttack),
    KV_LINK(A_Chase), KV_LINK(A_CheckReload), KV_LINK(A_CloseShotgun2),
    KV_LINK(A_CPosAttack), KV_LINK(A_CPosRefire), KV_LINK(A_CyberAttack),
    KV_LINK(A_Explode), KV_LINK(A_FaceTarget), KV_LINK(A_Fall),
    KV_LINK(A_FatAttack1), KV_LINK(A_FatAttack2), KV_LINK(A_FatAttack3),
    KV_LINK(A_FatRaise), KV_LINK(A_Fire), KV_LINK(A_FireBFG),
    KV_LINK(A_FireCGun), KV_LINK(A_FireCrackle), KV_LINK(A_FireMissile),
    KV_LINK(A_FirePistol), KV_LINK(A_FirePlasma), KV_LINK(A_FireShotgun),
    KV_LINK(A_FireShotgun2), KV_LINK(A_GunFlash), KV_LINK(A_HeadAttack),
    KV_LINK(A_Hoof), KV_LINK(A_Light0), KV_LINK(A_Light1),
    KV_LINK(A_Light2), KV_LINK(A_LoadShotgun2), KV_LINK(A_Look),
    KV_LINK(A_Lower), KV_LINK(A_Metal), KV_LINK(A_OpenShotgun2),
    KV_LINK(A_Pain), KV_LINK(A_PainAttack), KV_LINK(A_PainDie),
    KV_LINK(A_PibbDie), KV_LINK(A_PlayerScream), KV_LINK(A_PosAttack),
    KV_LINK(A_Punch), KV_LINK(A_Raise), KV_LINK(A_ReFire),
    KV_LINK(A_SargAttack), KV_LINK(A_Saw), KV_LINK(A_Scream),
    KV_LINK(A_SkelFist), KV_LINK(A_SkelMissile), KV_LINK(A_SkelWhoosh),
    KV_LINK(A_SkullAttack), KV_LINK(A_SpawnFly), KV_LINK(A_SpawnSound),
    KV_LINK(A_SpidRefire), KV_LINK(A_SPosAttack), KV_LINK(A_StartFire),
    KV_LINK(A_Tracer), KV_LINK(A_TroopAttack), KV_LINK(A_VileAttack),
    KV_LINK(A_VileChase), KV_LINK(A_VileStart), KV_LINK(A_VileTarget),
    KV_LINK(A_WeaponReady), KV_LINK(A_XScream),
    {nullptr, nullptr},
};
#undef KV_LINK
// The closing NULL record is not counted: 75 records give 74.
constexpr int kNumActions = sizeof(kLinks) / sizeof(kLinks[0]) - 1;
static_assert(kNumActions == 74);

}  // namespace

// A const at namespace scope is private to its file by default; the extern declarations in
// g_local.h are what let other files link to these two.
const ActionLink* const actionLinks = kLinks;
const int numActionLinks = kNumActions;
