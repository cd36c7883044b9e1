// Pickups, damage and death: what a player gets from the items it touches,
// and what happens when any shootable map object is hurt or killed.
#pragma once

struct Mobj;
struct Player;

// Net update bits of the Player record set here.
enum {
  PU_STATE = 0x1, PU_HEALTH = 0x2, PU_ARMOR = 0x5, PU_POWERS = 0x10, PU_KEYS = 0x20, PU_FRAGS = 0x40,
  PU_OWNED = 0x100, PU_AMMO = 0x200, PU_MAXAMMO = 0x400, PU_COUNTERS = 0x800, PU_PENDING = 0x1000
};

int P_GiveAmmo(Player* player, int type, int clips);
int P_GiveWeapon(Player* player, int weapon, int dropped);
int P_GiveHealth(Player* player, int amount);
int P_GiveArmor(Player* player, int type);
void P_GiveKey(Player* player, int key);
int P_GivePower(Player* player, int power);
// An object that picks items up touches a special one.
void P_SpecialThing(Mobj* item, Mobj* toucher);
// The one entry of all damage: inflictor is what hit (may be NULL), source
// who gets the blame (may be NULL).
void P_InflictDamage(Mobj* target, Mobj* inflictor, Mobj* source, int damage);
void P_MobjDies(Mobj* source, Mobj* target);
