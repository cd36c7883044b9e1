// Map objects of the game: the Mobj record (the engine's MobjBase, then the
// game's fields), its flags, its life (creation, state changes, removal),
// its thinker, and the movement and collision rules through which it moves.
#pragma once

#include <cstdint>

#include "kv/defs.h"
#include "kv/fixed.h"
#include "kv/map.h"
#include "kv/world.h"

struct Player;

// Game flags (Mobj::flags, copied from the type's MobjInfo flags).
enum : uint32_t {
  MF_SPECIAL = 0x1,
  MF_SOLID = 0x2,
  MF_SHOOTABLE = 0x4,
  MF_NOSECTOR = 0x8,
  MF_NOBLOCKMAP = 0x10,
  MF_AMBUSH = 0x20,
  MF_JUSTHIT = 0x40,
  MF_JUSTATTACKED = 0x80,
  MF_SPAWNCEILING = 0x100,
  MF_NOGRAVITY = 0x200,
  MF_DROPOFF = 0x400,
  MF_PICKUP = 0x800,
  MF_NOCLIP = 0x1000,
  MF_FLOAT = 0x4000,
  MF_TELEPORT = 0x8000,
  MF_MISSILE = 0x10000,
  MF_DROPPED = 0x20000,
  MF_SHADOW = 0x40000,
  MF_NOBLOOD = 0x80000,
  MF_CORPSE = 0x100000,
  MF_INFLOAT = 0x200000,
  MF_COUNTKILL = 0x400000,
  MF_COUNTITEM = 0x800000,
  MF_SKULLFLY = 0x1000000,
  MF_NOTDMATCH = 0x2000000,
  MF_TRANSLATION = 0xC000000,
  MF_TRANSSHIFT = 26,
  MF_LOCAL = 0x10000000,
  MF_BRIGHTEXPLODE = 0x20000000,
  MF_BRIGHTSHADOW = 0x40000000,
  MF_EXPLODED = 0x80000000u,
};

// Internal flags (Mobj::intFlags).
enum { MIF_FALLING = 0x1 };

// Type numbers and state numbers the rules rely on.
enum {
  MT_PLAYER = 0,
  MT_ALWAYS_SKIN1 = 13,
  MT_SKULL = 18,
  MT_PUFF = 37,
  MT_BLOOD = 38,
  MT_TFOG = 39,
  MT_IFOG = 40,
  MT_NORESPAWN1 = 56,
  MT_NORESPAWN2 = 58,
  MT_BFGPICKUP = 72,
  MT_WALLSTATIC = 137,
  MT_LINKLOW = 141,
  MT_LINKHIGH = 142,
  MT_INERT = 143,
  S_BLOOD2 = 91,
  S_BLOOD3 = 92,
  S_PUFF3 = 95,
  S_PLAY = 149,
  S_PLAY_RUN1 = 150,
  S_PLAY_RUN4 = 153,
  S_GIBS = 895,
};

// Move directions 0..7 (east, north-east, ... south-east) and none.
enum { DI_NODIR = 8 };

constexpr fixed_t ONFLOORZ = static_cast<fixed_t>(0x80000000u);
constexpr fixed_t ONCEILINGZ = 0x7FFFFFFF;
constexpr fixed_t MAXMOVE = 30 * FRACUNIT;
constexpr fixed_t STOPSPEED = 0x1000;
constexpr fixed_t STANDSPEED = 0x8000;
constexpr fixed_t FRICTION_NORMAL = 0xE800;
constexpr int MOVEFACTOR_NORMAL = 2048;
constexpr fixed_t FLOATSPEED = 4 * FRACUNIT;
constexpr fixed_t MAXSTEP = 24 * FRACUNIT;
constexpr fixed_t MAXRADIUS = 32 * FRACUNIT;
constexpr fixed_t USERANGE = 64 * FRACUNIT;
constexpr fixed_t MELEERANGE = 64 * FRACUNIT;
constexpr fixed_t MISSILERANGE = 32 * 64 * FRACUNIT;

// The engine part is MobjBase; its last field (flags) is the first field of
// the game part.
struct Mobj : MobjBase {
  MobjInfo* info;
  int32_t health;
  int32_t moveDir;      // DI_*; type 137 keeps its height offset here
  int32_t moveCount;
  Mobj* target;
  int32_t reactionTime;
  int32_t threshold;
  int32_t intFlags;     // MIF_*
  fixed_t dropOffZ;
  int16_t gear;
  int16_t unused;
  Player* player;
  int32_t lastLook;
  MapThing spawnPoint;
  int16_t unused2;
  int32_t fakeFloorSector;  // -1 at creation
  Mobj* tracer;
  int32_t turnWithState;
  int32_t translucency;  // 0..255, 0 opaque
  int32_t corpseTime;
};

// Engine flags (MobjBase::ddflags) that the rules set.
enum : uint32_t {
  DDMF_VIEWSELF = 0x1,        // drawn only outside its own view
  DDMF_SHADOW = 0x2,
  DDMF_BRIGHTSHADOW = 0x8,
  DDMF_VIEWALIGN = 0x10,
  DDMF_FLYING_HALO = 0x40,
  DDMF_MISSILE = 0x100000,
  DDMF_ALWAYSLIT = 0x800000,
  DDMF_WALLSTATIC = 0x800001,
  DDMF_TRANSLATION = 0x0C000000,
  DDMF_KEEP = 0xC0000000u,
};

// ---- Life of a map object
Mobj* P_CreateMobj(fixed_t x, fixed_t y, fixed_t z, int type);
void P_DestroyMobj(Mobj* mo);
int P_ChangeMobjState(Mobj* mo, int state);  // 1 alive, 0 removed
void P_MobjThinker(void* mobj);
fixed_t P_GetMobjFriction(MobjBase* mo);
void P_MobjMoveXY(Mobj* mo);
// Set by the horizontal move of a player pushing against a wall in water.
extern int wallSwimming;
void P_MobjMoveZ(Mobj* mo);
int P_PlayerWaterLevel(Mobj* mo);
void P_MissileExplode(Mobj* mo);
int P_RespawnMonster(Mobj* mo);
void P_RespawnItems();
Mobj* P_SpawnTeleportFog(fixed_t x, fixed_t y);
void P_SpawnPlayerMobj(const MapThing* thing, int playerNum);
void P_SpawnThing(const MapThing* thing);
void P_SpawnBulletPuff(fixed_t x, fixed_t y, fixed_t z);
void P_SpawnBloodSplat(fixed_t x, fixed_t y, fixed_t z, int damage);
Mobj* P_LaunchMissile(Mobj* source, Mobj* target, int type);
void P_LaunchPlayerMissile(Mobj* source, int type);
void P_LaunchMissileCheck(Mobj* missile);
// The map object whose thinker this is, or NULL for another thinker.
Mobj* P_MobjOfThinker(Thinker* th);
// The mobj's state number (index into the State table).
int P_StateNum(const MobjBase* mo);

// ---- Visual values for the renderer
void P_SetStepOffsets(Mobj* mo, fixed_t dx, fixed_t dy);
void P_SetFloatOffset(Mobj* mo, fixed_t dz);
void P_ClearVisualOffsets(Mobj* mo);
void P_TurnVisualAngle(Mobj* mo);
void P_PackHealthBits(Mobj* mo);
void P_PackTranslucency(Mobj* mo);
void P_UpdateEngineFlags(Mobj* mo);
void P_UpdateAllEngineFlags();
// Light level (0..255) of the sector under the map object.
int P_MobjSectorLight(MobjBase* mo);

// ---- Item respawn queue (its head and tail are level values of setup)
constexpr int ITEMQUEUESIZE = 128;  // ITEM_QUEUE_SIZE of the level values
struct ItemRespawnEntry {
  MapThing thing;
  int32_t time;
};
extern ItemRespawnEntry itemRespawnQueue[ITEMQUEUESIZE];

// ---- Movement and collision
// Trial values of the check in progress (valid until the next check).
struct TrialMove {
  Mobj* thing;
  int32_t flags;
  fixed_t x, y, z, height;
  fixed_t box[4];
  fixed_t floorZ, ceilingZ, dropOffZ;
  Line* ceilingLine;
  Line* floorLine;
  Line* blockLine;
  Line* specialLine;  // the last special line touched
  int ownPlayer;      // the mover is its player's own object
  int floatOk, fellDown;
  Line** spechit;     // touched special lines
  int numSpechit;
  int maxSpechit;
};
extern TrialMove trial;
// Hitscan values read by others.
extern Mobj* lineTarget;    // the target found by P_AimLine
extern fixed_t aimSlope;    // the last aim slope
extern fixed_t attackRange; // the current attack range

int P_CheckSpot(Mobj* mo, fixed_t x, fixed_t y, fixed_t z);
int P_CheckSpotXY(Mobj* mo, fixed_t x, fixed_t y);
int P_AttemptMove(Mobj* mo, fixed_t x, fixed_t y, int dropOff);
int P_MoveMobjTo(Mobj* mo, fixed_t x, fixed_t y, int dropOff);
int P_StompMove(Mobj* mo, fixed_t x, fixed_t y, int stompAlways);
int P_FitInSector(Mobj* mo);
int P_SectorHeightChanged(Sector* sector, int crush);
void P_SlideAlongWall(Mobj* mo);
fixed_t P_SectorFriction(Mobj* mo, int* moveFactor);
int P_MoveFactor(Mobj* mo, fixed_t* friction);
fixed_t P_AimLine(Mobj* mo, angle_t angle, fixed_t distance);
void P_FireLine(Mobj* mo, angle_t angle, fixed_t distance, fixed_t slope, int damage);
void P_UseLinesFrom(Player* player);
void P_BlastRadius(Mobj* spot, Mobj* source, int damage);
void P_NudgeOffLedge(Mobj* mo);
void P_LinkMobj(Mobj* mo);
void P_UnlinkMobj(Mobj* mo);

// ---- Small helpers
// The sector the map object stands in.
inline Sector* P_MobjSector(const MobjBase* mo) { return mo->subsector->sector; }
