// Fights on the map-object fixture's grid maps: player 1 with its object,
// monster types with a small state table of their own (look, chase, attack,
// pain, death) wired to the real actions, missiles, items by sprite, and a
// record of the sounds played.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "game/rules/inter/p_inter.h"
#include "game/rules/mobj/tests/mobj_fixture.h"
#include "game/rules/monsters/p_monsters.h"
#include "game/rules/player/p_player.h"
#include "kv/values.h"

inline bool P_IsRemoved(const Mobj* mo) { return mo->thinker.function == ThinkerRemoved(); }

// States of a monster type, from its base state number.
enum { ST_SPAWN, ST_SEE, ST_SEE2, ST_AIM, ST_ATTACK, ST_PAIN, ST_DEATH, ST_DEAD, ST_XDEATH, ST_RAISE };

class CombatTest : public MobjTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Every map object gone, the map as built.
  static void ClearWorld();
  // Player 1 in game, its object at (x, y) facing the angle, 100 health.
  Mobj* MakePlayer(int x, int y, angle_t angle = 0);
  // A monster type (solid, shootable, counted) whose states start at
  // 100 + 10 * type; the attack action runs after a tic of aiming; melee or
  // missile says which attack state it has.
  static void DefineMonster(int type, void (*attack)(Mobj*), bool melee, bool missile, int health = 60,
                            int speed = 8, int radius = 20);
  static int Base(int type) { return 100 + 10 * type; }
  // A missile type: flies for ever, its death removes it after 3 tics.
  static void DefineMissile(int type, int damage, int speed = 10);
  // An item of a sprite number (special, on the floor).
  static void DefineItem(int type, int sprite, uint32_t extraFlags = 0);
  // Sounds played, "id" for shared sounds and "id>player" for one player's.
  static std::vector<std::string> sounds;
};
