// Pickups, damage and death: the give rules with their limits, the item
// table keyed by sprite number, damage with knockback and armour, pain and
// retaliation, and death with frags, kill counts and drops.
#include "game/rules/inter/p_inter.h"

#include <cstdint>

#include "game/rules/g_local.h"
#include "game/rules/net/d_net.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_maputil.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "game/ui/automap/am_local.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/values.h"

namespace {

enum { SFX_ITEMUP = 32, SFX_WPNUP = 33, SFX_GETPOW = 93 };
enum { MT_VILE = 3, MT_CLIP = 63, MT_CHAINGUN = 73, MT_SHOTGUN = 77 };

int PlayerNumber(const Player* p) { return static_cast<int>(p - players); }
bool NetGame() { return BW_GetValue(EV_NETGAME) != 0; }

void Message(Player* p, int text) { P_SetPlayerMessage(p, G_Text(text)); }

void SetPending(Player* p, int weapon) {
  p->pendingWeapon = weapon;
  p->update |= PU_PENDING;
}

// The health of the player and its object.
void SetHealth(Player* p, int health) {
  p->health = health;
  if (p->plr && p->plr->mo) static_cast<Mobj*>(p->plr->mo)->health = health;
  p->update |= PU_HEALTH;
}

}  // namespace

int P_GiveAmmo(Player* p, int type, int clips) {
  if (type == AM_NOAMMO) return 0;
  if (type < 0 || type >= NUM_AMMO) Con_FatalError("P_GiveAmmo: bad type %i", type);
  if (p->ammo[type] >= p->maxAmmo[type]) return 0;
  int amount = clips ? clips * clipAmmo[type] : clipAmmo[type] / 2;
  if (gameSkill == 0 || gameSkill == 4) amount <<= 1;
  int had = p->ammo[type];
  p->ammo[type] += amount;
  p->update |= PU_AMMO;
  if (p->ammo[type] > p->maxAmmo[type]) p->ammo[type] = p->maxAmmo[type];
  if (had) return 1;
  int ready = p->readyWeapon;
  switch (type) {
    case AM_CLIP:
      if (ready == WP_FIST) SetPending(p, p->weaponOwned[WP_CHAINGUN] ? WP_CHAINGUN : WP_PISTOL);
      break;
    case AM_SHELL:
      if ((ready == WP_FIST || ready == WP_PISTOL) && p->weaponOwned[WP_SHOTGUN])
        SetPending(p, WP_SHOTGUN);
      break;
    case AM_CELL:
      if ((ready == WP_FIST || ready == WP_PISTOL) && p->weaponOwned[WP_PLASMA])
        SetPending(p, WP_PLASMA);
      break;
    case AM_MISL:
      if (ready == WP_FIST && p->weaponOwned[WP_MISSILE]) SetPending(p, WP_MISSILE);
      break;
  }
  return 1;
}

int P_GiveWeapon(Player* p, int weapon, int dropped) {
  if (weapon < 0 || weapon >= NUM_WEAPONS) return 0;
  int ammo = weaponInfo[weapon].ammo;
  if (NetGame() && deathmatch != 2 && !dropped) {
    // The weapon stays in the world for the others.
    if (p->weaponOwned[weapon]) return 0;
    p->bonusCount += 6;
    p->weaponOwned[weapon] = 1;
    p->update |= PU_OWNED;
    P_GiveAmmo(p, ammo, deathmatch ? 5 : 2);
    SetPending(p, weapon);
    S_PlaySoundForPlayer(SFX_WPNUP, nullptr, PlayerNumber(p));
    return 0;
  }
  int gaveAmmo = ammo == AM_NOAMMO ? 0 : P_GiveAmmo(p, ammo, dropped ? 1 : 2);
  int gaveWeapon = 0;
  if (!p->weaponOwned[weapon]) {
    gaveWeapon = 1;
    p->weaponOwned[weapon] = 1;
    p->update |= PU_OWNED;
    if (cfg.weaponAutoSwitch) SetPending(p, weapon);
  }
  return gaveWeapon || gaveAmmo;
}

int P_GiveHealth(Player* p, int amount) {
  if (p->health >= maxHealth) return 0;
  int health = p->health + amount;
  SetHealth(p, health > maxHealth ? maxHealth : health);
  return 1;
}

int P_GiveArmor(Player* p, int type) {
  int points = type >= 2 ? blueArmor : greenArmor;
  if (p->armorPoints >= points) return 0;
  p->armorType = type;
  p->armorPoints = points;
  p->update |= PU_ARMOR;
  return 1;
}

void P_GiveKey(Player* p, int key) {
  if (key < 0 || key >= NUM_KEYS || p->keys[key]) return;
  p->bonusCount = 6;
  p->keys[key] = 1;
  p->update |= PU_KEYS;
}

int P_GivePower(Player* p, int power) {
  p->update |= PU_POWERS;
  Mobj* mo = p->plr ? static_cast<Mobj*>(p->plr->mo) : nullptr;
  switch (power) {
    case POW_INVULNERABILITY: p->powers[power] = 1050; return 1;
    case POW_STRENGTH:
      P_GiveHealth(p, maxHealth);
      p->powers[power] = 1;
      return 1;
    case POW_INVISIBILITY:
      p->powers[power] = 2100;
      if (mo) mo->flags |= MF_SHADOW;
      return 1;
    case POW_IRONFEET: p->powers[power] = 2100; return 1;
    case POW_INFRARED: p->powers[power] = 4200; return 1;
    case POW_ALLMAP:
      if (p->powers[power]) return 0;
      p->powers[power] = 1;
      return 1;
    default: return 0;
  }
}

void P_SpecialThing(Mobj* item, Mobj* toucher) {
  fixed_t delta = item->z - toucher->z;
  if (delta > toucher->height || delta < -8 * FRACUNIT) return;
  Player* p = toucher->player;
  if (!p || toucher->health <= 0) return;
  int sound = SFX_ITEMUP;
  bool dropped = (item->flags & MF_DROPPED) != 0;

  // Ammunition and weapons: skipped when refused.
  struct Gift {
    int sprite, kind, what, clips, text;  // kind 0 ammo, 1 weapon
  };
  static const Gift kGifts[] = {
      {79, 0, AM_CLIP, 5, 49},     {80, 0, AM_MISL, 1, 50}, {81, 0, AM_MISL, 5, 51},
      {82, 0, AM_CELL, 1, 52},     {83, 0, AM_CELL, 5, 53},    {84, 0, AM_SHELL, 1, 54},
      {85, 0, AM_SHELL, 5, 55},    {87, 1, WP_BFG, 0, 57},   {88, 1, WP_CHAINGUN, 1, 58},
      {89, 1, WP_CHAINSAW, 0, 59}, {90, 1, WP_MISSILE, 0, 60}, {91, 1, WP_PLASMA, 0, 61},
      {92, 1, WP_SHOTGUN, 1, 62}, {93, 1, WP_SUPERSHOTGUN, 1, 63},
  };
  // Keys: sprite, key, message.
  static const int kKeys[][3] = {{62, 0, 35}, {63, 2, 37}, {64, 1, 36}, {65, 3, 38}, {66, 5, 40}, {67, 4, 39}};
  // Powers: sprite, power, message.
  static const int kPowers[][3] = {{71, POW_INVULNERABILITY, 41}, {72, POW_STRENGTH, 42}, {73, POW_INVISIBILITY, 43},
                                   {75, POW_IRONFEET, 44},         {76, POW_ALLMAP, 45}, {77, POW_INFRARED, 46}};

  int sprite = item->sprite;
  bool handled = false;
  for (const Gift& g : kGifts) {
    if (g.sprite != sprite) continue;
    if (g.kind == 0) {
      if (!P_GiveAmmo(p, g.what, g.clips)) return;
    } else {
      if (!P_GiveWeapon(p, g.what, g.clips ? dropped : 0)) return;
      sound = SFX_WPNUP;
    }
    Message(p, g.text);
    handled = true;
  }
  for (const auto& k : kKeys) {
    if (k[0] != sprite) continue;
    if (!p->keys[k[1]]) Message(p, k[2]);
    P_GiveKey(p, k[1]);
    if (NetGame()) return;  // the key stays for the others
    handled = true;
  }
  for (const auto& w : kPowers) {
    if (w[0] != sprite) continue;
    if (!P_GivePower(p, w[1])) return;
    Message(p, w[2]);
    if (w[1] == POW_STRENGTH && p->readyWeapon != WP_FIST) SetPending(p, WP_FIST);
    sound = SFX_GETPOW;
    handled = true;
  }
  if (!handled) {
    switch (sprite) {
      case 55:
      case 56:
        if (!P_GiveArmor(p, sprite - 54)) return;
        Message(p, sprite == 55 ? 27 : 28);
        break;
      case 60:
        SetHealth(p, p->health + 1 > healthLimit ? healthLimit : p->health + 1);
        Message(p, 29);
        break;
      case 61:
        p->armorPoints = p->armorPoints + 1 > blueArmor ? blueArmor : p->armorPoints + 1;
        if (!p->armorType) p->armorType = 1;
        p->update |= PU_ARMOR;
        Message(p, 30);
        break;
      case 68:
        if (!P_GiveHealth(p, 10)) return;
        Message(p, 31);
        break;
      case 69:
        if (!P_GiveHealth(p, 25)) return;
        Message(p, p->health <= 24 ? 32 : 33);
        break;
      case 70:
        SetHealth(p, p->health + maxHealth > healthLimit ? healthLimit : p->health + maxHealth);
        Message(p, 34);
        sound = SFX_GETPOW;
        break;
      case 74:
        if (gameMode != GM_BREVANE) return;
        SetHealth(p, healthLimit);
        P_GiveArmor(p, 2);
        Message(p, 47);
        sound = SFX_GETPOW;
        break;
      case 78:
        if (!P_GiveAmmo(p, AM_CLIP, dropped ? 0 : 1)) return;
        Message(p, 48);
        break;
      case 86:
        if (!p->backpack) {
          for (int& m : p->maxAmmo) m *= 2;
          p->backpack = 1;
          p->update |= PU_MAXAMMO;
        }
        for (int t = 0; t < NUM_AMMO; t++) P_GiveAmmo(p, t, 1);
        Message(p, 56);
        break;
      default: Con_FatalError("P_SpecialThing: Unknown gettable thing");
    }
  }
  if (item->flags & MF_COUNTITEM) {
    p->itemCount++;
    p->update |= PU_COUNTERS;
  }
  P_DestroyMobj(item);
  p->bonusCount += 6;
  S_PlaySoundForPlayer(sound, nullptr, PlayerNumber(p));
}

void P_InflictDamage(Mobj* target, Mobj* inflictor, Mobj* source, int damage) {
  if (BW_GetValue(EV_CLIENT)) return;
  if (!(target->flags & MF_SHOOTABLE) || target->health <= 0) return;
  if (target->flags & MF_SKULLFLY) target->momx = target->momy = target->momz = 0;
  Player* player = target->player;
  if (player && gameSkill == 0) damage >>= 1;

  bool chainsaw = source && source->player && source->player->readyWeapon == WP_CHAINSAW;
  if (inflictor && !(target->flags & MF_NOCLIP) && !chainsaw) {
    angle_t angle = R_AngleBetweenPoints(inflictor->x, inflictor->y, target->x, target->y);
    int mass = target->info->mass > 0 ? target->info->mass : 1;
    // The product wraps to 32 bits as the game has always computed it.
    fixed_t thrust = static_cast<fixed_t>(static_cast<uint32_t>(static_cast<int64_t>(damage) * 819200 / mass));
    if (damage < 40 && damage > target->health && target->z - inflictor->z > 64 * FRACUNIT && (P_Random() & 1)) {
      angle += ANG180;
      thrust = static_cast<fixed_t>(static_cast<uint32_t>(thrust) * 4u);
    }
    int fine = angle >> ANGLETOFINESHIFT;
    target->momx += FixedMul(thrust, finecosine[fine]);
    target->momy += FixedMul(thrust, finesine[fine]);
    if (target->dplayer) target->dplayer->flags |= EPF_FIXPOS;
    if ((target->intFlags & MIF_FALLING) && target->gear == 22) target->gear = 0;
  }

  if (player) {
    Player* by = source ? source->player : nullptr;
    if (by && by != player) {
      if (NetGame() && !deathmatch && cfg.noCoopDamage) return;
      if (cfg.noTeamDamage && (target->flags & MF_TRANSLATION) == (source->flags & MF_TRANSLATION)) return;
    }
    if (P_MobjSector(target)->special == 11 && damage >= target->health) damage = target->health - 1;
    if (damage < 1000 && ((player->cheats & CF_GODMODE) || player->powers[POW_INVULNERABILITY])) {
      if (ArgFind("-verbose"))
        Con_Log("P_InflictDamage: player %i is not hurt by %i damage, %i health left.\n", PlayerNumber(player) + 1,
                damage, player->health);
      return;
    }
    if (player->armorType) {
      int saved = player->armorType == 1 ? damage / 3 : damage / 2;
      if (player->armorPoints <= saved) {
        saved = player->armorPoints;
        player->armorType = 0;
      }
      player->armorPoints -= saved;
      damage -= saved;
      player->update |= PU_ARMOR;
    }
    player->health -= damage;
    if (player->health < 0) player->health = 0;
    player->update |= PU_HEALTH;
    player->attacker = source;
    player->damageCount += damage;
    if (player->damageCount > 100) player->damageCount = 100;
    if (ArgFind("-verbose"))
      Con_Log("P_InflictDamage: player %i loses %i health, %i left.\n", PlayerNumber(player) + 1, damage,
              player->health);
  }

  PG_SpawnDamageGenerators(target, inflictor, damage);
  target->health -= damage;
  if (!player && ArgFind("-verbose"))
    Con_Log("P_InflictDamage: a thing of type %i at %i %i loses %i health, %i left.\n", target->type,
            target->x >> FRACBITS, target->y >> FRACBITS, damage, target->health < 0 ? 0 : target->health);
  if (target->health <= 0) {
    P_MobjDies(source, target);
    return;
  }
  MobjInfo* info = target->info;
  if (P_Random() < info->painChance && !(target->flags & MF_SKULLFLY)) {
    target->flags |= MF_JUSTHIT;
    // A type without a pain state keeps its state rather than vanishing.
    if (info->painState) P_ChangeMobjState(target, info->painState);
  }
  target->reactionTime = 0;
  if ((!target->threshold || target->type == MT_VILE) && source && source != target && source->type != MT_VILE) {
    target->target = source;
    target->threshold = 100;
    if (P_StateNum(target) == info->spawnState && info->seeState) P_ChangeMobjState(target, info->seeState);
  }
}

void P_MobjDies(Mobj* source, Mobj* target) {
  target->flags &= ~(MF_SHOOTABLE | MF_FLOAT | MF_SKULLFLY);
  if (target->type != MT_SKULL) target->flags &= ~MF_NOGRAVITY;
  target->flags |= MF_CORPSE | MF_DROPOFF;
  target->height >>= 2;

  Player* victim = target->player;
  if (source && source->player) {
    Player* killer = source->player;
    if (target->flags & MF_COUNTKILL) {
      killer->killCount++;
      killer->update |= PU_COUNTERS;
    }
    if (victim) {
      killer->frags[PlayerNumber(victim)]++;
      killer->update |= PU_FRAGS;
      NetSv_SendFrags(killer);
      NetSv_KillMessage(killer, victim);
    }
  } else if (!NetGame() && (target->flags & MF_COUNTKILL)) {
    players[0].killCount++;
    players[0].update |= PU_COUNTERS;
  }

  if (victim) {
    if (!source) {
      victim->frags[PlayerNumber(victim)]++;
      victim->update |= PU_FRAGS;
      NetSv_SendFrags(victim);
      NetSv_KillMessage(victim, victim);
    }
    target->flags &= ~MF_SOLID;
    victim->playerState = PST_DEAD;
    victim->update |= PU_STATE;
    if (victim->plr) victim->plr->flags |= EPF_DEAD;
    P_LowerWeapon(victim);
    if (PlayerNumber(victim) == BW_GetValue(EV_CONSOLEPLAYER) && automapActive) AM_Stop();
  }

  MobjInfo* info = target->info;
  int state = target->health < -info->spawnHealth && info->xdeathState ? info->xdeathState : info->deathState;
  if (P_ChangeMobjState(target, state)) {
    target->tics -= P_Random() & 3;
    if (target->tics < 1) target->tics = 1;
  }

  int drop;
  switch (target->type) {
    case 1:
    case 23: drop = MT_CLIP; break;
    case 2: drop = MT_SHOTGUN; break;
    case 10: drop = MT_CHAINGUN; break;
    default: return;
  }
  int m1 = M_Random() & 0xFF, m2 = M_Random() & 0xFF, m3 = M_Random() & 0xFF, m4 = M_Random() & 0xFF;
  Mobj* mo = P_CreateMobj(target->x + ((m3 - m4) << 12), target->y + ((m1 - m2) << 12), ONFLOORZ, drop);
  mo->flags |= MF_DROPPED;
}
