// Level setup: one map of the loaded WAD files becomes the running level.
// The map arrays live in level memory (zone tag 50) and are published
// through the EngineApiTable; the game reads them back through the table at
// each use (the accessors below).
#pragma once

#include <cstdint>

#include "game/rules/g_local.h"
#include "kv/map.h"

// Sets up map `map` of episode `episode` (the two further values are not
// read). 1 when the level runs; 0 when the map was refused (the reason is
// in the log) and no level is left.
int P_SetupLevel(int episode, int map, int playerMask, int skill);

// The lump names of a map and of its GL nodes in the current game mode.
void P_MapLumpName(int episode, int map, char* name, char* glName);

// The map readers in the order level setup calls them; each caches its
// lump, converts it, frees the copy and publishes the array. 1 on success,
// 0 when the lump does not fit the map (the refusal is logged).
int P_LoadVertexes(int lump, int glLump, const char* mapName);
int P_LoadSectors(int lump);
int P_AllocSideDefs(int lump);
int P_LoadLineDefs(int lump);
int P_LoadSideDefs(int lump);
int P_CheckLines();
int P_LoadSubsectors(int lump);
int P_LoadNodes(int lump);
int P_LoadSegs(int lump);
int P_LoadGLSegs(int lump);
int P_GroupLines();

// The screen tint of a colour-map name: 0 COLORMAP, 0x70A54F00 WATERMAP,
// the tint of a colour map between C_START and C_END, -1 any other name.
int R_TintForName(const char* name);
int R_ColormapTint(int lump);

// Player starts: up to 100, in map order; deathmatch starts: up to 10.
enum { MAX_PLAYER_STARTS = 100, MAX_DM_STARTS = 10 };
extern MapThing playerStarts[MAX_PLAYER_STARTS];
extern int numPlayerStarts;
extern MapThing deathmatchStarts[MAX_DM_STARTS];
extern MapThing* deathmatchP;  // one past the last deathmatch start

// 1 when the things were spawned; 0 when memory cannot hold them (logged).
int P_LoadThings(int lump);
void P_AddPlayerStart(const MapThing* thing);
void P_AssignPlayerStarts();
void P_SpawnPlayers();
void P_StartLevelMusic();
// The wall statics of the 32-map game (-nostatic: none); bit 0 of the
// analysis flags leaves BSTONE3 walls without them.
void P_SpawnWallStatics(uint8_t* analysisFlags);
int P_LevelMusicNumber(int episode, int map);

// The level values that setup resets.
enum { BODYQUEUE_SIZE = 32, MAX_BOSS_TARGETS = 64, ITEM_QUEUE_SIZE = 128 };
extern int bodyQueueSlot;
extern int itemRespawnHead, itemRespawnTail;
extern MobjBase* bossTargets[MAX_BOSS_TARGETS];
extern int numBossTargets, bossTargetNext;

// Links of the SCT9K lumps: the display player moves from sector a to the
// marker's place in sector b.
struct SectorLink {
  int32_t a, b;
  fixed_t x, y;
};
extern SectorLink* sectorLinks;
extern int numSectorLinks;
void P_LoadSectorLinks(int episode, int map);

// The play-loop tables of every level and the player values.
void P_Init();
extern int maxHealth, healthLimit, greenArmor, blueArmor;

// The map of the running level, read through the engine's table.
inline int32_t NumVertexes() { return engineTable.numVertexes ? *engineTable.numVertexes : 0; }
inline int32_t NumSegs() { return engineTable.numSegs ? *engineTable.numSegs : 0; }
inline int32_t NumSectors() { return engineTable.numSectors ? *engineTable.numSectors : 0; }
inline int32_t NumSubsectors() { return engineTable.numSubsectors ? *engineTable.numSubsectors : 0; }
inline int32_t NumNodes() { return engineTable.numNodes ? *engineTable.numNodes : 0; }
inline int32_t NumLines() { return engineTable.numLines ? *engineTable.numLines : 0; }
inline int32_t NumSides() { return engineTable.numSides ? *engineTable.numSides : 0; }
inline Vertex* Vertexes() { return engineTable.vertexes ? *engineTable.vertexes : nullptr; }
inline Seg* Segs() { return engineTable.segs ? *engineTable.segs : nullptr; }
inline Sector* Sectors() { return engineTable.sectors ? *engineTable.sectors : nullptr; }
inline Subsector* Subsectors() { return engineTable.subsectors ? *engineTable.subsectors : nullptr; }
inline BspNode* Nodes() { return engineTable.nodes ? *engineTable.nodes : nullptr; }
inline Line* Lines() { return engineTable.lines ? *engineTable.lines : nullptr; }
inline Side* Sides() { return engineTable.sides ? *engineTable.sides : nullptr; }
