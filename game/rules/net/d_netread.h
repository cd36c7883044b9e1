// Reading the game packets a client receives into records, with every
// check that decides whether a packet may be applied: its length, player
// numbers, counts, texts, weapon, map, skill and state numbers. Nothing here
// changes the game; a packet that fails is named by the reader's reason.
#pragma once

#include <cstdint>

#include "game/rules/g_records.h"
#include "game/rules/net/d_netbuf.h"

// What the checks depend on: the client's edition and its console player.
struct NetReadContext {
  int gameMode;
  int consolePlayer;
};

struct GameStateFields {
  int mode, flags, episode, map, rules, skill;
  int gravity;  // 8.8 fixed
  int x, y, z, angle;
};

struct PlayerStateFields {
  int player;
  int flags;
  int state, armorType, health, armor;
  int powers[NUM_POWERS];  // tics of the powers the packet carries
  int keys;
  int fragCount;
  uint16_t frags[GAME_MAXPLAYERS];
  int owned;
  int16_t ammo[NUM_AMMO], maxAmmo[NUM_AMMO];
  int kills, items, secrets;
  int pending, ready;
  int viewHeight;
};

struct PlayerState2Fields {
  int player;
  uint32_t flags;
  int owned;
};

struct IntermissionFields {
  int flags;
  int maxKills, maxItems, maxSecret, next, last, didSecret;
  int state;
};

struct FinaleFields {
  int flags;
  const char* script;  // inside the packet, or NULL
};

struct PlayerInfoFields {
  int player, color;
};

// Each returns true when the packet may be applied; on false r.bad says why.
bool NetCl_ReadGameState(PacketReader& r, const NetReadContext& c, GameStateFields* f);
bool NetCl_ReadPlayerState(PacketReader& r, int type, const NetReadContext& c, PlayerStateFields* f);
bool NetCl_ReadPlayerState2(PacketReader& r, int type, const NetReadContext& c, PlayerState2Fields* f);
bool NetCl_ReadIntermission(PacketReader& r, const NetReadContext& c, IntermissionFields* f);
bool NetCl_ReadFinale(PacketReader& r, FinaleFields* f);
bool NetCl_ReadPlayerInfo(PacketReader& r, PlayerInfoFields* f);
// A message text (at most 255 characters); "" when bad.
const char* NetCl_ReadMessage(PacketReader& r);
// A weapon sprite state number below the game's count of states.
bool NetCl_ReadSpriteState(PacketReader& r, int numStates, int* state);
