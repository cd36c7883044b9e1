// The ActionLink table (state actions named by the definitions) and the
// GameAction table (controls switched by "+name" and "-name").
#include <array>
#include <cstring>
#include <utility>

#include "game/rules/g_local.h"
#include "game/rules/player/p_player.h"
#include "kv/defs.h"
#include "kv/imports.h"

// The records stand in the order of the GA_ enum in g_local.h, so both must change together. The
// names need care: "weap1" is record 10, GA_WEAPON1, while "weapon1" is record 28, GA_TOGGLEFIST;
// "weap3" and "weapon3" are split the same way over records 12 and 29.
GameAction actions[NUM_GAME_ACTIONS + 1] = {
    {"left", 0},     {"right", 0},    {"forward", 0}, {"backward", 0}, {"strafel", 0},  {"strafer", 0},
    {"fire", 0},     {"use", 0},      {"strafe", 0},  {"speed", 0},    {"weap1", 0},    {"weapon2", 0},
    {"weap3", 0},    {"weapon4", 0},  {"weapon5", 0}, {"weapon6", 0},  {"weapon7", 0},  {"weapon8", 0},
    {"weapon9", 0},  {"nextwpn", 0},  {"prevwpn", 0}, {"mlook", 0},    {"jlook", 0},    {"lookup", 0},
    {"lookdown", 0}, {"lookcntr", 0}, {"jump", 0},    {"demostop", 0}, {"weapon1", 0},  {"weapon3", 0},
    {"", 0},
};

namespace {

// In name order ignoring case.
constexpr const char* kActionNames[] = {
    "A_BabyMetal",    "A_BFGsound",     "A_BFGSpray",    "A_BossDeath",    "A_BrainAwake",   "A_BrainDie",
    "A_BrainExplode", "A_BrainPain",    "A_BrainScream", "A_BrainSpit",    "A_BruisAttack",  "A_BspiAttack",
    "A_Chase",        "A_CheckReload",  "A_CloseShotgun2", "A_CPosAttack", "A_CPosRefire",   "A_CyberAttack",
    "A_Explode",      "A_FaceTarget",   "A_Fall",        "A_FatAttack1",   "A_FatAttack2",   "A_FatAttack3",
    "A_FatRaise",     "A_Fire",         "A_FireBFG",     "A_FireCGun",     "A_FireCrackle",  "A_FireMissile",
    "A_FirePistol",   "A_FirePlasma",   "A_FireShotgun", "A_FireShotgun2", "A_GunFlash",     "A_HeadAttack",
    "A_Hoof",         "A_Light0",       "A_Light1",      "A_Light2",       "A_LoadShotgun2", "A_Look",
    "A_Lower",        "A_Metal",        "A_OpenShotgun2", "A_Pain",        "A_PainAttack",   "A_PainDie",
    "A_PibbDie",      "A_PlayerScream", "A_PosAttack",   "A_Punch",        "A_Raise",        "A_ReFire",
    "A_SargAttack",   "A_Saw",          "A_Scream",      "A_SkelFist",     "A_SkelMissile",  "A_SkelWhoosh",
    "A_SkullAttack",  "A_SpawnFly",     "A_SpawnSound",  "A_SpidRefire",   "A_SPosAttack",   "A_StartFire",
    "A_Tracer",       "A_TroopAttack",  "A_VileAttack",  "A_VileChase",    "A_VileStart",    "A_VileTarget",
    "A_WeaponReady",  "A_XScream",
};
constexpr int kNumActions = sizeof(kActionNames) / sizeof(kActionNames[0]);
// Catches a name added or dropped by mistake, and also a lost comma, which would join two
// neighbouring literals into one and give 73.
static_assert(kNumActions == 74);

// The actions are written with the parts of the game they belong to; until
// then each entry runs this, which names the action under -verbose.
template <int N>
void A_NotBuilt() {
  // The index is a template argument because the function takes no parameters: each instance can
  // tell from N alone which name it stands for.
  if (ArgFind("-verbose")) Con_Log("%s: not built yet.\n", kActionNames[N]);
}

// Gives functions with different parameters one pointer type so that they fit in one table; a
// caller must cast back to the real signature before the call.
template <typename F>
void (*Link(F* f))() {
  return reinterpret_cast<void (*)()>(f);
}

// The actions that are built, by name.
const ActionLink kBuilt[] = {
    {"A_WeaponReady", Link(A_WeaponReady)}, {"A_ReFire", Link(A_ReFire)},
    {"A_CheckReload", Link(A_CheckReload)}, {"A_Lower", Link(A_Lower)},
    {"A_Raise", Link(A_Raise)},             {"A_GunFlash", Link(A_GunFlash)},
    {"A_Punch", Link(A_Punch)},             {"A_Saw", Link(A_Saw)},
    {"A_FireMissile", Link(A_FireMissile)}, {"A_FireBFG", Link(A_FireBFG)},
    {"A_FirePlasma", Link(A_FirePlasma)},   {"A_FirePistol", Link(A_FirePistol)},
    {"A_FireShotgun", Link(A_FireShotgun)}, {"A_FireShotgun2", Link(A_FireShotgun2)},
    {"A_FireCGun", Link(A_FireCGun)},       {"A_Light0", Link(A_Light0)},
    {"A_Light1", Link(A_Light1)},           {"A_Light2", Link(A_Light2)},
    {"A_BFGsound", Link(A_BFGsound)},       {"A_BFGSpray", Link(A_BFGSpray)},
};

template <int... N>
std::array<ActionLink, sizeof...(N) + 1> MakeLinks(std::integer_sequence<int, N...>) {
  // The pack expands to one record for each name, with its own A_NotBuilt instance, and a closing
  // record of two NULLs: 75 records for 74 names.
  std::array<ActionLink, sizeof...(N) + 1> links = {{{kActionNames[N], &A_NotBuilt<N>}..., {nullptr, nullptr}}};
  // A name in kBuilt replaces the function of the record with the same spelling, case included;
  // one that matches no record is ignored without a message. The test of link.name keeps strcmp
  // away from the closing NULL.
  for (ActionLink& link : links)
    for (const ActionLink& built : kBuilt)
      if (link.name && !strcmp(link.name, built.name)) link.func = built.func;
  return links;
}

// Reads kBuilt, so it must stay below it: objects in one file are initialised in the order of
// their definitions.
const auto kLinks = MakeLinks(std::make_integer_sequence<int, kNumActions>{});

}  // namespace

const ActionLink* const actionLinks = kLinks.data();
const int numActionLinks = kNumActions;
