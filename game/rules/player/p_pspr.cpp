// Player weapons: the two weapon sprites (weapon and flash) running through
// the State table, raising and lowering, ammunition and the automatic switch
// when it runs out, firing, and the weapon state actions.
#include <cstdint>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/inter/p_inter.h"
#include "game/rules/monsters/p_monsters.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/values.h"

namespace {
constexpr int kMaxZeroTicChain = 64;  // a longer chain of zero-tic states is a loop
constexpr fixed_t kAimRange = 1024 * FRACUNIT;
constexpr fixed_t kBulletRange = 2048 * FRACUNIT;
// A full circle is 2^32, so 1 << 26 is a 64th of it, 5.625 degrees.
constexpr angle_t kAimOffset = 1u << 26;
enum { S_PLAY_ATK1 = 154, S_PLAY_ATK2 = 155, S_CHAINGUN_FIRE = 52, S_SAW_READY = 67 };
enum { PHASE_READY, PHASE_FIRING, PHASE_LOWERING, PHASE_RAISING };
enum { SFX_PISTOL = 1, SFX_SHOTGUN = 2, SFX_DOUBLESHOTGUN = 4, SFX_BFG = 9, SFX_SAWUP = 10, SFX_SAWIDLE = 11,
       SFX_SAWFULL = 12, SFX_SAWHIT = 13, SFX_PUNCH = 83 };
enum { MT_ROCKET = 33, MT_PLASMA = 34, MT_BFGBALL = 35, MT_BFGEXTRA = 42 };

// Set by BulletSlope and read by OneShot and A_FireShotgun2. An action must therefore aim before
// it fires, or its bullets take the slope of whoever aimed last.
fixed_t bulletSlope = 0;

// The zero-tic steps of the weapon sprite chain being set now, counted
// across the calls that its actions make.
int nesting = 0;
int steps = 0;
bool looping = false;  // the last chain was cut: said once until a chain ends by itself

State* States() { return engineTable.states ? *engineTable.states : nullptr; }
Mobj* Mo(Player* p) { return P_PlayerMobj(p); }
const WeaponInfo& Ready(const Player* p) { return weaponInfo[p->readyWeapon]; }
bool Client() { return BW_GetValue(EV_CLIENT) != 0; }

// The phase goes into the reserved bytes of the first sprite, whichever sprite runs the action.
// memcpy writes it without asking anything of the field's type or alignment.
void SetPhase(Player* p, int32_t phase) { memcpy(p->plr->psprites[0].reserved, &phase, sizeof(phase)); }

void Sound(int sound, Mobj* mo) { S_PlaySoundShared(sound, mo); }

// Aims straight ahead, then 5.625 degrees to the left, then as far to the right, and stops at the
// first try that leaves a lineTarget. When none does, the slope of the last try stays.
void BulletSlope(Mobj* mo) {
  angle_t an = mo->angle;
  bulletSlope = P_AimLine(mo, an, kAimRange);
  if (!lineTarget) {
    bulletSlope = P_AimLine(mo, an + kAimOffset, kAimRange);
    if (!lineTarget) bulletSlope = P_AimLine(mo, an - kAimOffset, kAimRange);
  }
}

// One bullet of 5, 10 or 15 damage. An accurate shot draws no spread, so it also takes fewer
// numbers from the random sequence.
void OneShot(Mobj* mo, bool accurate) {
  int damage = 5 * (P_Random() % 3 + 1);
  angle_t angle = mo->angle;
  if (!accurate) angle += static_cast<angle_t>(P_RandomSpread() << 18);
  P_FireLine(mo, angle, kBulletRange, bulletSlope, damage);
}

// The common start of the firing actions: sound, attack pose, ammunition,
// flash and the ammunition update bits.
void FireStart(Player* p, int sound, int flashOffset = 0) {
  if (sound) Sound(sound, Mo(p));
  P_ChangeMobjState(Mo(p), S_PLAY_ATK2);
  P_UseAmmo(p);
  P_SetWeaponSprite(p, PS_FLASH, Ready(p).flashState + flashOffset);
  p->update |= 0x200;
}

// A client spends the ammunition and shows the flash as well, but the missile itself is launched
// only where the game is not a client.
void FireMissile(Player* p, int type, int flashOffset, bool flash) {
  P_UseAmmo(p);
  if (flash) P_SetWeaponSprite(p, PS_FLASH, Ready(p).flashState + flashOffset);
  p->update |= 0x200;
  if (!Client()) P_LaunchPlayerMissile(Mo(p), type);
}

// Melee angle spread shared by the fist and the chainsaw.
angle_t MeleeAngle(Mobj* mo) { return mo->angle + static_cast<angle_t>(P_RandomSpread() << 18); }
}  // namespace

// Gives 0 both for a sprite that is off and for a missing state table, which matches
// P_SetWeaponSprite, where 0 turns a sprite off.
int P_WeaponSpriteState(const Player* p, int position) {
  const State* st = p->psprites[position].state;
  return st && States() ? static_cast<int>(st - States()) : 0;
}

// Enters state stnum, runs its action and goes on through nextState until a state lasts at least a
// tic, turns the sprite off or reaches the step limit. Actions call back into this function for
// the same sprite, so after an action the sprite may already be in another state.
void P_SetWeaponSprite(Player* p, int position, int stnum) {
  PlayerSprite* psp = &p->psprites[position];
  State* states = States();
  // An action may set a sprite again (A_ReFire starts the attack anew): the
  // steps of those calls count with the steps of the call that ran it, so a
  // chain of zero-tic states through actions ends as a plain one does.
  struct Depth {
    // Only the outermost call starts the count anew. The destructor undoes the nesting on each
    // return path below.
    Depth() {
      if (nesting++ == 0) steps = 0;
    }
    ~Depth() {
      if (--nesting == 0 && steps < kMaxZeroTicChain) looping = false;
    }
  } depth;
  for (;; steps++) {
    if (stnum <= 0 || !states) {
      psp->state = nullptr;
      return;
    }
    // The sprite keeps the last state it entered. One tic on it makes P_TickWeaponSprites take up
    // the chain again in the next tic, so the game goes on instead of hanging here.
    if (steps >= kMaxZeroTicChain) {
      if (steps == kMaxZeroTicChain && !looping) {
        looping = true;
        Con_Log("P_SetWeaponSprite: zero-tic weapon states loop at state %i; held for a tic.\n", stnum);
      }
      psp->tics = 1;
      return;
    }
    State* st = &states[stnum];
    psp->state = st;
    psp->tics = st->tics;
    // A zero misc[0] leaves both coordinates alone, even if misc[1] is set.
    if (st->misc[0]) {
      psp->sx = st->misc[0] << FRACBITS;
      psp->sy = st->misc[1] << FRACBITS;
    }
    if (st->action) {
      // The table holds plain function pointers, so an action named by a weapon state must take
      // exactly a player and a sprite.
      reinterpret_cast<void (*)(Player*, PlayerSprite*)>(st->action)(p, psp);
      // The action may have turned this sprite off, as A_Lower does for a player without health,
      // and then there is no next state to read.
      if (!psp->state) return;
    }
    // Read from the sprite and not from st, since the action may have moved it on. If it did, the
    // tics tested next belong to that newer state and a non-zero count keeps it.
    stnum = psp->state->nextState;
    if (psp->tics != 0) return;
  }
}

// Counts each sprite down and moves it on at zero. A count of -1 holds a state until something
// else sets the sprite.
void P_TickWeaponSprites(Player* p) {
  for (int i = 0; i < 2; i++) {
    PlayerSprite* psp = &p->psprites[i];
    if (!psp->state || psp->tics == -1) continue;
    if (--psp->tics == 0) P_SetWeaponSprite(p, i, psp->state->nextState);
  }
  // Copied after both sprites have run, so the flash follows the weapon's bob, lowering and
  // raising of this same tic.
  p->psprites[PS_FLASH].sx = p->psprites[PS_WEAPON].sx;
  p->psprites[PS_FLASH].sy = p->psprites[PS_WEAPON].sy;
}

void P_ResetWeaponSprites(Player* p) {
  for (PlayerSprite& psp : p->psprites) psp.state = nullptr;
  p->pendingWeapon = p->readyWeapon;
  P_RaisePendingWeapon(p);
}

// Starts the pending weapon from the bottom of the screen and clears the request. A_Raise later
// looks up the ready state through readyWeapon, so a caller that changes weapons must have set
// readyWeapon first.
void P_RaisePendingWeapon(Player* p) {
  if (p->pendingWeapon == WP_NOCHANGE) p->pendingWeapon = p->readyWeapon;
  // A number outside the weapon table would index past weaponInfo below, so both fields fall back
  // to the fist.
  if (P_CheckWeaponNumber(p->pendingWeapon) < 0) p->pendingWeapon = p->readyWeapon = WP_FIST;
  if (p->pendingWeapon == WP_CHAINSAW) Sound(SFX_SAWUP, Mo(p));
  // Must come before the up state is set: that call can run A_Raise at once, which already takes
  // its first step from this height.
  p->psprites[PS_WEAPON].sy = WEAPONBOTTOM;
  P_SetWeaponSprite(p, PS_WEAPON, weaponInfo[p->pendingWeapon].upState);
  p->pendingWeapon = WP_NOCHANGE;
}

void P_UseAmmo(Player* p) {
  const WeaponInfo& w = Ready(p);
  // An ammo type outside the counts marks a weapon that uses none.
  if (w.ammo < 0 || w.ammo >= NUM_AMMO) return;
  // The count and the amount may each be anything a definition or a save
  // gives: the difference is taken wide and kept to a count.
  int64_t left = int64_t(p->ammo[w.ammo]) - w.perShot;
  // With 50 and 1 a shot this leaves 49, with 0 and 1 it stays at 0, and with 10 and -5 it rises
  // to 15.
  p->ammo[w.ammo] = static_cast<int32_t>(left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : left);
}

// More than a question: when the ready weapon lacks ammunition this picks another, starts lowering
// the current one and returns 0. A caller that gets 0 must not go on to fire.
int P_EnoughAmmo(Player* p) {
  const WeaponInfo& w = Ready(p);
  if (w.ammo < 0 || w.ammo >= NUM_AMMO || p->ammo[w.ammo] >= w.perShot) return 1;
  auto owns = [&](int weapon) { return p->weaponOwned[weapon] != 0; };
  // A weapon that uses no ammo (its type "-" or "noammo") has enough; the
  // double shotgun and the BFG want more than one shot's worth.
  auto enough = [&](int weapon, bool more = false) {
    const WeaponInfo& info = weaponInfo[weapon];
    if (info.ammo < 0 || info.ammo >= NUM_AMMO) return true;
    // With 40 cells a shot, for example, 40 cells are not enough to switch to the BFG but 41 are.
    return more ? p->ammo[info.ammo] > info.perShot : p->ammo[info.ammo] >= info.perShot;
  };
  int next;
  // The first match wins, so the order is the preference. The pistol is taken without asking
  // whether it is owned, the chainsaw needs no count, and the rocket launcher and BFG come only
  // after all of these. The fist is what remains.
  if (owns(WP_PLASMA) && enough(WP_PLASMA) && gameMode != GM_MONDREL) next = WP_PLASMA;
  else if (owns(WP_SUPERSHOTGUN) && enough(WP_SUPERSHOTGUN, true) && gameMode == GM_BREVANE) next = WP_SUPERSHOTGUN;
  else if (owns(WP_CHAINGUN) && enough(WP_CHAINGUN)) next = WP_CHAINGUN;
  else if (owns(WP_SHOTGUN) && enough(WP_SHOTGUN)) next = WP_SHOTGUN;
  else if (enough(WP_PISTOL)) next = WP_PISTOL;
  else if (owns(WP_CHAINSAW)) next = WP_CHAINSAW;
  else if (owns(WP_MISSILE) && enough(WP_MISSILE)) next = WP_MISSILE;
  else if (owns(WP_BFG) && enough(WP_BFG, true) && gameMode != GM_MONDREL) next = WP_BFG;
  else next = WP_FIST;
  p->pendingWeapon = next;
  p->update |= 0x3000;
  // readyWeapon is still the old weapon here, so it is the old one that goes down. A_Lower takes
  // the pending one once it is at the bottom.
  P_SetWeaponSprite(p, PS_WEAPON, Ready(p).downState);
  return 0;
}

void P_StartAttack(Player* p) {
  // On failure the weapon is already on its way down, so pose, phase and noise are left out.
  if (!P_EnoughAmmo(p)) return;
  if (ArgFind("-verbose"))
    Con_Log("P_StartAttack: player %i attacks with weapon %i.\n", static_cast<int>(p - players) + 1, p->readyWeapon);
  SetPhase(p, PHASE_FIRING);
  P_ChangeMobjState(Mo(p), S_PLAY_ATK1);
  P_SetWeaponSprite(p, PS_WEAPON, Ready(p).atkState);
  // Monsters hear each attack that starts, whether or not it hits anything.
  P_AlertMonsters(Mo(p), Mo(p));
}

void P_LowerWeapon(Player* p) { P_SetWeaponSprite(p, PS_WEAPON, Ready(p).downState); }

// ---- Weapon actions

void A_WeaponReady(Player* p, PlayerSprite* psp) {
  Mobj* mo = Mo(p);
  int st = P_StateNum(mo);
  // The attack pose ends when the weapon is ready again, not when the shot is over.
  if (st == S_PLAY_ATK1 || st == S_PLAY_ATK2) P_ChangeMobjState(mo, S_PLAY);
  if (p->readyWeapon == WP_CHAINSAW && psp->state == &States()[S_SAW_READY]) Sound(SFX_SAWIDLE, mo);
  // A change or death comes before the attack button, so a held button cannot delay the lowering.
  if (p->pendingWeapon != WP_NOCHANGE || !p->health) {
    P_SetWeaponSprite(p, PS_WEAPON, Ready(p).downState);
    return;
  }
  if (p->cmd.buttons & BT_ATTACK) {
    // The rocket launcher and the BFG need the button released between attacks started here. The
    // other weapons start again while it is held.
    if (!p->attackDown || (p->readyWeapon != WP_MISSILE && p->readyWeapon != WP_BFG)) {
      p->attackDown = 1;
      P_StartAttack(p);
      return;
    }
  } else {
    p->attackDown = 0;
  }
  psp->sx = static_cast<fixed_t>(G_GetValue(38));
  psp->sy = static_cast<fixed_t>(G_GetValue(39));
  SetPhase(p, PHASE_READY);
}

// refire counts the shots of one held burst. The pistol and chaingun shoot straight only while it
// is 0, so the first shot is exact and the following ones spread. Letting go resets it and also
// checks whether the weapon has run dry.
void A_ReFire(Player* p, PlayerSprite*) {
  if ((p->cmd.buttons & BT_ATTACK) && p->pendingWeapon == WP_NOCHANGE && p->health > 0) {
    p->refire++;
    P_StartAttack(p);
  } else {
    p->refire = 0;
    P_EnoughAmmo(p);
  }
}

void A_CheckReload(Player* p, PlayerSprite*) { P_EnoughAmmo(p); }

void A_Lower(Player* p, PlayerSprite* psp) {
  psp->sy += LOWERSPEED;
  SetPhase(p, PHASE_LOWERING);
  if (psp->sy < WEAPONBOTTOM) return;
  // A dead player's weapon waits at the bottom and is never raised again from here. Without health
  // but not yet marked dead, the sprite is turned off instead.
  if (p->playerState == PST_DEAD) {
    psp->sy = WEAPONBOTTOM;
    return;
  }
  if (!p->health) {
    P_SetWeaponSprite(p, PS_WEAPON, 0);
    return;
  }
  // Only a valid number replaces the ready weapon. This must precede the raise, whose last step
  // reads readyWeapon.
  if (P_CheckWeaponNumber(p->pendingWeapon) >= 0) p->readyWeapon = p->pendingWeapon;
  p->update |= 0x2000;
  P_RaisePendingWeapon(p);
}

void A_Raise(Player* p, PlayerSprite* psp) {
  SetPhase(p, PHASE_RAISING);
  psp->sy -= RAISESPEED;
  if (psp->sy > WEAPONTOP) return;
  psp->sy = WEAPONTOP;
  // The ready state's own action runs within this call, so a held attack button can start an
  // attack in the very tic the weapon arrives.
  P_SetWeaponSprite(p, PS_WEAPON, Ready(p).readyState);
}

// Pose and flash alone. Ammunition is not touched here, unlike in FireStart.
void A_GunFlash(Player* p, PlayerSprite*) {
  P_ChangeMobjState(Mo(p), S_PLAY_ATK2);
  P_SetWeaponSprite(p, PS_FLASH, Ready(p).flashState);
}

void A_Punch(Player* p, PlayerSprite*) {
  if (Client()) return;
  Mobj* mo = Mo(p);
  // An even number from 2 to 20, or from 20 to 200 with the strength power.
  int damage = (P_Random() % 10 + 1) << 1;
  if (p->powers[POW_STRENGTH]) damage *= 10;
  angle_t angle = MeleeAngle(mo);
  fixed_t slope = P_AimLine(mo, angle, MELEERANGE);
  P_FireLine(mo, angle, MELEERANGE, slope, damage);
  if (lineTarget) {
    Sound(SFX_PUNCH, mo);
    mo->angle = R_AngleBetweenPoints(mo->x, mo->y, lineTarget->x, lineTarget->y);
    // P_ApplyPlayerMove takes the angle from the command unless this flag is set, so without it
    // the turn towards the target would be overwritten.
    p->plr->flags |= EPF_FIXANGLES;
  }
}

void A_Saw(Player* p, PlayerSprite*) {
  if (Client()) return;
  Mobj* mo = Mo(p);
  int damage = 2 * (P_Random() % 10 + 1);
  angle_t angle = MeleeAngle(mo);
  fixed_t slope = P_AimLine(mo, angle, MELEERANGE + 1);
  P_FireLine(mo, angle, MELEERANGE + 1, slope, damage);
  if (!lineTarget) {
    Sound(SFX_SAWFULL, mo);
    return;
  }
  Sound(SFX_SAWHIT, mo);
  angle = R_AngleBetweenPoints(mo->x, mo->y, lineTarget->x, lineTarget->y);
  constexpr angle_t kStep = 53687091, kNear = 51130563;  // 90/20 and 90/21 degrees
  // The unsigned difference wraps: up to ANG180 the target lies to the left, beyond it to the
  // right. A target 10 degrees left puts the view about 4.3 degrees short of it. One 2 degrees
  // left turns the view by 4.5 degrees and so past it, which makes the saw swing around its
  // target.
  angle_t d = angle - mo->angle;
  if (d > ANG180) {
    if (static_cast<int32_t>(d) < -static_cast<int32_t>(kStep)) mo->angle = angle + kNear;
    else mo->angle -= kStep;
  } else {
    if (d > kStep) mo->angle = angle - kNear;
    else mo->angle += kStep;
  }
  // P_PlayerTic turns this flag into a forward move in the next tic, which pulls the player into
  // the target.
  mo->flags |= MF_JUSTATTACKED;
}

void A_FireMissile(Player* p, PlayerSprite*) { FireMissile(p, MT_ROCKET, 0, false); }
void A_FireBFG(Player* p, PlayerSprite*) { FireMissile(p, MT_BFGBALL, 0, false); }
// The random bit picks one of two neighbouring flash states.
void A_FirePlasma(Player* p, PlayerSprite*) { FireMissile(p, MT_PLASMA, P_Random() & 1, true); }

void A_FirePistol(Player* p, PlayerSprite*) {
  FireStart(p, SFX_PISTOL);
  // A client has shown sound, pose and flash by now. The bullets and their damage belong to the
  // side that runs the game.
  if (Client()) return;
  BulletSlope(Mo(p));
  OneShot(Mo(p), p->refire == 0);
}

void A_FireShotgun(Player* p, PlayerSprite*) {
  FireStart(p, SFX_SHOTGUN);
  if (Client()) return;
  BulletSlope(Mo(p));
  // Seven pellets share one aimed slope and spread only sideways, for 35 to 105 damage if they all
  // hit.
  for (int i = 0; i < 7; i++) OneShot(Mo(p), false);
}

void A_FireShotgun2(Player* p, PlayerSprite*) {
  FireStart(p, SFX_DOUBLESHOTGUN);
  if (Client()) return;
  Mobj* mo = Mo(p);
  BulletSlope(mo);
  // Twenty pellets with twice the sideways spread of the other guns and a spread in height too,
  // for 100 to 300 damage in all.
  for (int i = 0; i < 20; i++) {
    int damage = 5 * (P_Random() % 3 + 1);
    angle_t angle = mo->angle + static_cast<angle_t>(P_RandomSpread() << 19);
    fixed_t slope = bulletSlope + (P_RandomSpread() << 5);
    P_FireLine(mo, angle, kBulletRange, slope, damage);
  }
}

void A_FireCGun(Player* p, PlayerSprite* psp) {
  // The flash follows the firing state: offset 0 in S_CHAINGUN_FIRE and 1 in the state after it.
  int offset = psp->state ? static_cast<int>(psp->state - &States()[S_CHAINGUN_FIRE]) : 0;
  FireStart(p, SFX_PISTOL, offset);
  if (Client()) return;
  BulletSlope(Mo(p));
  OneShot(Mo(p), p->refire == 0);
}

void A_Light0(Player* p, PlayerSprite*) { p->plr->extraLight = 0; }
void A_Light1(Player* p, PlayerSprite*) { p->plr->extraLight = 1; }
void A_Light2(Player* p, PlayerSprite*) { p->plr->extraLight = 2; }
void A_BFGsound(Player* p, PlayerSprite*) { Sound(SFX_BFG, Mo(p)); }

// On the BFG ball: 40 rays from its owner across 90 degrees.
void A_BFGSpray(Mobj* ball) {
  Mobj* owner = ball->target;
  if (!owner) return;
  for (int i = 0; i < 40; i++) {
    // 26843545 is 2.25 degrees, so the rays run from 45 degrees on one side to 42.75 on the other.
    // They take their direction from the ball but start at its owner, wherever the owner stands by
    // now.
    angle_t an = ball->angle - ANG90 / 2 + static_cast<angle_t>(i) * 26843545u;
    P_AimLine(owner, an, kAimRange);
    if (!lineTarget) continue;
    P_CreateMobj(lineTarget->x, lineTarget->y, lineTarget->z + (lineTarget->height >> 2), MT_BFGEXTRA);
    int damage = 0;
    // Fifteen draws of 1 to 8 give 15 to 120 for a ray. A large or near target caught by several
    // rays takes the damage of each.
    for (int j = 0; j < 15; j++) damage += (P_Random() & 7) + 1;
    P_InflictDamage(lineTarget, owner, owner, damage);
  }
}
