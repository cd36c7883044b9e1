// The client's copy of the server's world: copies of the server's map
// objects fed by the delta sets of psv_frame, the players' last known moves,
// the movers that glide sector planes and polyobjects to their targets, the
// translation of the server's lump numbers, and the prediction between
// frames.
#pragma once

#include <cstdint>

#include "engine/world/clmove/p_clmove.h"
#include "kv/engine_exports.h"
#include "kv/world.h"

// Room after the engine's part of a client object: game code that walks the
// world's lists may read a map object's game fields, which a copy keeps
// zeroed.
constexpr int CL_MOBJ_GAME_ROOM = 256;

struct ClientMobj {
  ClientMobj* next;
  ClientMobj* prev;
  MobjBase mo;  // engine flags carry DDMF_REMOTE; the thinker's id is the server's
  uint8_t gameRoom[CL_MOBJ_GAME_ROOM];
};

// A player as the client knows it.
struct ClientPlayerState {
  ClientMobj* cmo;      // the copy that mirrors the player's object, NULL none
  int16_t mobjId;
  int32_t forwardMove;  // byte << 11
  int32_t sideMove;     // byte << 11
  angle_t angle;
  angle_t turn;         // per tic
  fixed_t friction;
};

// The weapon sprites' parts that travel beside the engine's records.
struct ClientPspriteState {
  int32_t position;  // 0 ready, 1 raised, 2 lowering, 3 raising
  float offsetX, offsetY;
};

constexpr int CL_MAX_MOVERS = 128;
constexpr int CL_LUMP_TABLE_SIZE = 16384;

// The client packet loop's handler of psv_frame: the message in netBuffer,
// the cursor at the data. A damaged frame changes nothing and is dropped
// with a log line; a good one is acknowledged with pcl_acks.
void Cl_ReadFrame();
// One tic of prediction.
void Cl_MoveMobjs();
// The first handshake: objects, player states and movers emptied.
void Cl_InitWorldCopy();
// Level setup and clean-up: the object list and the player states emptied,
// no frame yet. The level's memory may already be gone: nothing is freed.
void Cl_ResetMobjList();
// The client leaves: objects unlinked and freed, movers discarded.
void Cl_DestroyWorldCopy();

// The renderer's texture and flat set-up calls this last whenever it builds
// its tables: every local lump maps to itself.
void Cl_ResetLumpTranslation();
void Cl_SetLumpTranslation(int serverLump, const char* name);
// The local lump of a server lump; 0 for numbers with bit 15 set or above 0x3FFF.
int Cl_TranslateLump(int serverLump);

ClientMobj* Cl_FindMobj(int id);
ClientPlayerState* Cl_PlayerState(int player);
ClientPspriteState* Cl_PspriteState(int player, int sprite);
// Tics predicted since the last frame.
int Cl_PredictedTics();
// Client objects in the list.
int Cl_MobjCount();
// Plane and polyobject movers running.
int Cl_PlaneMoverCount();
int Cl_PolyMoverCount();
