// Binding of the game module: the EngineApiTable the engine hands over and
// the engine's copy of the module's GameApiTable.
#pragma once

#include "kv/game_api.h"

// The engine's copy of the module's table; every slot the module did not
// supply is NULL.
extern GameApiTable gx;

// Loads "Ostyl.dll" from the program directory and exchanges the tables.
// 1 on success; 0 after an error box.
int InitGameDLL();
// Unloads the module and forgets its table.
void BW_UnloadGame();

EngineApiTable* BW_EngineApi();

// The game's identification text (its value 27), or NULL.
const char* BW_GameIdentification();

// The map data the game module fills through the EngineApiTable.
struct BwMapData {
  int32_t numVertexes = 0, numSegs = 0, numSectors = 0, numSubsectors = 0, numNodes = 0, numLines = 0,
          numSides = 0;
  Vertex* vertexes = nullptr;
  Seg* segs = nullptr;
  Sector* sectors = nullptr;
  Subsector* subsectors = nullptr;
  BspNode* nodes = nullptr;
  Line* lines = nullptr;
  Side* sides = nullptr;
  int32_t* blockmapLump = nullptr;
  int32_t* blockmap = nullptr;
  int32_t blockmapWidth = 0, blockmapHeight = 0;
  fixed_t blockmapOriginX = 0, blockmapOriginY = 0;
  uint8_t* rejectMatrix = nullptr;
  PolyLink** polyBlockmap = nullptr;
  Polyobj* polyobjs = nullptr;
  int32_t numPolyobjs = 0;
};
extern BwMapData bw_map;
// The engine-wide valid counter (starts at 1).
extern int32_t validCount;

// A callback slot that the engine calls without a test: a module that left
// it empty ends the program with a message instead of a crash.
#define GX_REQUIRED(slot) ((gx.slot) ? (gx.slot) : (BW_MissingGameSlot(#slot), gx.slot))
void BW_MissingGameSlot(const char* name) __attribute__((noreturn));

// The friction of a map object: the game's, or 0xE800 when it offers none.
inline fixed_t GX_MobjFriction(MobjBase* mo) { return gx.MobjFriction ? gx.MobjFriction(mo) : 0xE800; }
