// The world deltas of the server. For every client a pool keeps a register
// of what that client is believed to know about each map object, player,
// sector, side, polyobject and flat lump, and the deltas it was sent but has
// not acknowledged yet. Each frame compares the live world, seen from the
// client's view player, with the register plus the oldest pending delta of
// each thing, and turns every difference into a delta of the current set;
// the writer puts the new set and every set waiting too long for its
// acknowledgement into the psv_frame packet (format: sv_delta_wire.h).
// Only an acknowledgement moves a delta into the register.
#pragma once

#include <cstdint>

#include "engine/net/deltas/sv_delta_wire.h"
#include "kv/game_api.h"
#include "kv/map.h"
#include "kv/world.h"

// Bodies of the deltas (in memory only).
struct PlayerDeltaBody {
  int32_t player;
  int16_t mobjId;
  int8_t forwardMove, sideMove;
  angle_t angle;
  angle_t turn;      // angle change since the previous tic
  fixed_t friction;
  int32_t extraLight;
  int32_t fixedColormap;
  uint32_t filter;
  angle_t clAngle;
  float lookDir;     // degrees
  EnginePlayerSprite psprites[2];
};

struct SectorDeltaBody {
  int32_t index;
  int16_t floorPic, ceilingPic;
  int16_t lightLevel;
  uint8_t rgb[3];
  uint8_t unused;
  SectorPlane planes[2];  // floor, ceiling
};

struct SideDeltaBody {
  int32_t index;
  int16_t topTexture, midTexture, bottomTexture;
};

struct PolyDeltaBody {
  int32_t index;
  fixed_t destX, destY;
  fixed_t speed;
  angle_t destAngle;  // 0xFFFFFFFF: none
  angle_t angleSpeed;
};

struct LumpDeltaBody {
  int32_t lump;
};

// One delta: the header, then the body of its kind.
struct Delta {
  int32_t kind;   // DeltaKind
  Delta* next;    // the pool's pending list, oldest first
  Delta* prev;
  uint8_t setId;
  int32_t sentTic;   // game tic when last written into a frame
  uint32_t flags;    // MDF_*, PDF_*, SDF_*, SIDF_*, PODF_*; MDF_GONE
  Delta* sameNext;   // pending deltas of the same thing, oldest first
  Delta* samePrev;
  union {
    MobjBase mobj;
    PlayerDeltaBody player;
    SectorDeltaBody sector;
    SideDeltaBody side;
    PolyDeltaBody poly;
    LumpDeltaBody lump;
  };
};

// The key of the thing a delta is about: object id, player number, sector,
// side or polyobject index, lump number.
int32_t Sv_DeltaKey(const Delta* d);

// The position state of a weapon sprite, which the game keeps in the
// sprite record's first reserved word.
int32_t Sv_PspritePositionState(const EnginePlayerSprite& sprite);

// Once per level setup: the level-start images of every sector, side and
// polyobject, all 16 pools emptied and the pool of every player in the game
// reset from the images.
void Sv_ResetDeltaPools();
// Empties the player's pending list and register, copies the level-start
// images into its register, set id 0, and the player forgets every lump.
void Sv_ResetDeltaPool(int player);
// Adds this frame's deltas to the player's pool (a new set).
void Sv_BuildDeltas(int player);
// Writes the sets due into the message buffer, after the frame's tic byte:
// every set waiting more than server-frame-resend tics for its
// acknowledgement, then the current one. Stops short of the buffer's end;
// what does not fit stays pending and goes in a later frame.
void Sv_WriteDeltaSets(int player);
// The client has the set: its deltas move into the register.
void Sv_AckDeltaSet(int player, int setId);
// One tic of register animation for the players in the game.
void Sv_AdvanceRegisters();
// The angle of every player's object, kept each tic for the turn deltas.
void Sv_StorePlayerAngles();
// A pass of frames (Sv_SendFrames): between the two calls the world stands
// still, so that the builds of the pass look over the sectors and sides once
// for all of them. A build outside a pass looks at every one itself.
void Sv_BeginFramePass();
void Sv_EndFramePass();
// The set id of the frame built last.
int Sv_CurrentSetId(int player);

// Inspection, for the tests and the writer's trace.
int Sv_PendingCount(int player);
const Delta* Sv_FirstPending(int player);
const MobjBase* Sv_RegisterMobj(int player, uint16_t id);
bool Sv_RegisterKnowsLump(int player, int lump);
const SectorDeltaBody* Sv_RegisterSector(int player, int index);
const SideDeltaBody* Sv_RegisterSide(int player, int index);
const PolyDeltaBody* Sv_RegisterPoly(int player, int index);
const PlayerDeltaBody* Sv_RegisterPlayer(int player, int which);
