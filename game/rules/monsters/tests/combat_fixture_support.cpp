/*
 * Sets up small fights for the monster tests by filling the engine's type and state tables with
 * entries that run the real actions. SetUp prepares the tables, the sound recorders and the player
 * type, so it must run before a test defines monsters, missiles or items, and those must be
 * defined before they are spawned. Each type owns ten state numbers from Base(type), and the
 * Define methods link them into loops and endings.
 */
#include "combat_fixture.h"

#include "engine/world/links/p_links.h"
#include "engine/world/thinkers/p_think.h"
#include "game/rules/level/p_setup.h"

std::vector<std::string> CombatTest::sounds;

namespace {

// Actions take different arguments but the state table stores one pointer type. The pointer must
// be cast back to its real type before it is called.
template <typename F>
void (*Act(F* f))() {
  return reinterpret_cast<void (*)()>(f);
}

void SetState(int n, int tics, void (*action)(), int next, int sprite = 0) {
  State* s = MobjTest::St(n);
  *s = State{};
  s->tics = tics;
  s->action = action;
  s->nextState = next;
  s->sprite = sprite;
}

// The upper eight bits can carry flags, such as the one A_Look sets for bosses, so they are cut
// off before recording.
void SharedSound(int sound, MobjBase*) { CombatTest::sounds.push_back(std::to_string(sound & 0xFFFFFF)); }
void PlayerSound(int sound, MobjBase*, int player) {
  CombatTest::sounds.push_back(std::to_string(sound) + ">" + std::to_string(player));
}
int NoGenerators = 0;
void DamageGenerators(MobjBase*, MobjBase*, int) { NoGenerators++; }

}  // namespace

void CombatTest::SetUp() {
  MobjTest::SetUp();
  sounds.clear();
  SetExport(export_ordinal::S_PlaySoundShared, reinterpret_cast<void*>(&SharedSound));
  SetExport(export_ordinal::S_PlaySoundForPlayer, reinterpret_cast<void*>(&PlayerSound));
  SetExport(export_ordinal::PG_SpawnDamageGenerators, reinterpret_cast<void*>(&DamageGenerators));
  maxHealth = 100, healthLimit = 200, greenArmor = 100, blueArmor = 200;
  DefineType(MT_PLAYER, 16, 56, MF_SOLID | MF_SHOOTABLE | MF_DROPOFF | MF_PICKUP, 100);
  (*engineTable.mobjInfo)[MT_PLAYER].mass = 100;
  // Puffs and blood of hitscans vanish after a tic.
  for (int type : {MT_PUFF, MT_BLOOD}) {
    DefineType(type, 20, 16, MF_NOBLOCKMAP | MF_NOGRAVITY);
    (*engineTable.mobjInfo)[type].spawnState = 2;
  }
  // State 2 lasts one tic and leads to state 0, which removes the object.
  SetState(2, 1, nullptr, 0);
  gameSkill = 2;
}

void CombatTest::TearDown() {
  // The player slots are global, so anything left in them would carry over into the next test.
  for (Player& p : players) p = Player{};
  MobjTest::TearDown();
}

void CombatTest::ClearWorld() {
  P_ResetThinkers();
  P_InitLinkStructures();
}

Mobj* CombatTest::MakePlayer(int x, int y, angle_t angle) {
  EnginePlayer* ep = &fake.players[0];
  *ep = EnginePlayer{};
  ep->inGame = 1;
  Player& p = players[0];
  p = Player{};
  // The rules' player, the engine's player and the map object point at each other;
  // P_FindPlayerTarget goes through plr to both inGame and mo.
  p.plr = ep;
  p.health = 100;
  p.readyWeapon = p.pendingWeapon = 1;
  p.weaponOwned[0] = p.weaponOwned[1] = 1;
  for (int i = 0; i < NUM_AMMO; i++) p.maxAmmo[i] = maxAmmo[i];
  Mobj* mo = Spawn(MT_PLAYER, x, y);
  mo->angle = angle;
  mo->player = &p;
  mo->dplayer = ep;
  ep->mo = mo;
  return mo;
}

void CombatTest::DefineMonster(int type, void (*attack)(Mobj*), bool melee, bool missile, int health, int speed,
                               int radius) {
  DefineType(type, radius, 56, MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL, health);
  int b = Base(type);
  SetState(b + ST_SPAWN, 10, Act(A_Look), b + ST_SPAWN);
  SetState(b + ST_SEE, 3, Act(A_Chase), b + ST_SEE2);
  SetState(b + ST_SEE2, 3, Act(A_Chase), b + ST_SEE);
  // Melee and missile attacks share this path: six tics facing the target, then the attack, then
  // back to the chase.
  SetState(b + ST_AIM, 6, Act(A_FaceTarget), b + ST_ATTACK);
  SetState(b + ST_ATTACK, 6, Act(attack), b + ST_SEE);
  SetState(b + ST_PAIN, 3, Act(A_Pain), b + ST_SEE);
  SetState(b + ST_DEATH, 5, Act(A_Scream), b + ST_DEAD);
  SetState(b + ST_DEAD, -1, Act(A_Fall), b + ST_DEAD);
  SetState(b + ST_XDEATH, 5, Act(A_XScream), b + ST_DEAD);
  SetState(b + ST_RAISE, 5, nullptr, b + ST_SEE);
  MobjInfo& info = (*engineTable.mobjInfo)[type];
  info.spawnState = b + ST_SPAWN;
  info.seeState = b + ST_SEE;
  info.painState = b + ST_PAIN;
  // State 0 means the monster has no such attack, which is what A_Chase tests.
  info.meleeState = melee ? b + ST_AIM : 0;
  info.missileState = missile ? b + ST_AIM : 0;
  info.deathState = b + ST_DEATH;
  info.xdeathState = b + ST_XDEATH;
  info.raiseState = b + ST_RAISE;
  info.painChance = 100;
  info.mass = 100;
  info.speed = U(speed);
  // Eight chase calls must pass before a missile is considered, unless the monster is hit first.
  info.reactionTime = 8;
  // Sound 41 lies outside the groups with variants, so a test can expect exactly this number.
  info.seeSound = 41;
  info.deathSound = 60;
  info.painSound = 27;
}

void CombatTest::DefineMissile(int type, int damage, int speed) {
  DefineType(type, 6, 8, MF_NOBLOCKMAP | MF_MISSILE | MF_DROPOFF | MF_NOGRAVITY);
  int b = Base(type);
  // The flying state leads back to itself, so only a hit ends the flight.
  SetState(b, 4, nullptr, b);
  SetState(b + 1, 3, nullptr, 0);
  MobjInfo& info = (*engineTable.mobjInfo)[type];
  info.spawnState = b;
  info.deathState = b + 1;
  info.damage = damage;
  info.speed = U(speed);
}

void CombatTest::DefineItem(int type, int sprite, uint32_t extraFlags) {
  DefineType(type, 20, 16, MF_SPECIAL | extraFlags);
  int b = Base(type);
  SetState(b, -1, nullptr, b, sprite);
  (*engineTable.mobjInfo)[type].spawnState = b;
}
