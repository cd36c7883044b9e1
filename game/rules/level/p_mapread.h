// The readers of a map's lumps: each converts one lump, record by record,
// into the map records (kv/map.h), and checks every index it reads against
// the array it names. They call nothing of the engine directly: the few
// services they need (level memory, flat and texture numbers, tints, the
// log) come in a MapReadEnv, so that the same code reads a map inside the
// game and inside a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/map.h"

struct LumpBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct MapReadEnv {
  void* (*alloc)(size_t bytes) = nullptr;        // level memory, contents undefined; NULL when none is left
  int (*flatNum)(const char* name) = nullptr;    // names: NUL-terminated, at most 8 characters
  int (*textureNum)(const char* name) = nullptr;
  int (*tintForName)(const char* name) = nullptr;       // R_TintForName
  int (*translucencyLump)(const char* name) = nullptr;  // the lump of the name if it is 65536 bytes, else -1
  int (*vectorAngle16)(int y, int x) = nullptr;
  void (*log)(const char* text) = nullptr;
  int lightRange = 0;  // engine value 57
  bool verbose = false;
};

// The map being read. Counts and arrays are published by the caller.
struct MapData {
  Vertex* vertexes = nullptr;
  int32_t numVertexes = 0;
  int32_t firstGLVertex = 0;  // the number of map vertices
  Sector* sectors = nullptr;
  int32_t numSectors = 0;
  Side* sides = nullptr;
  int32_t numSides = 0;
  Line* lines = nullptr;
  int32_t numLines = 0;
  Subsector* subsectors = nullptr;
  int32_t numSubsectors = 0;
  BspNode* nodes = nullptr;
  int32_t numNodes = 0;
  Seg* segs = nullptr;
  int32_t numSegs = 0;
  Line** lineBuffer = nullptr;  // the sectors' line lists
};

// Why a map was refused: the lump at fault and what is wrong with it.
struct MapError {
  const char* lump = "";
  char text[160] = {0};
};

// Record sizes of the lumps.
enum {
  MAPTHING_SIZE = 10,
  MAPLINE_SIZE = 14,
  MAPSIDE_SIZE = 30,
  MAPVERTEX_SIZE = 4,
  MAPSEG_SIZE = 12,
  MAPSUBSECTOR_SIZE = 4,
  MAPNODE_SIZE = 28,
  MAPSECTOR_SIZE = 26,
  GLVERT_MAGIC_SIZE = 4,
  GLVERT_SIZE = 8,
  GLSEG_SIZE = 10,
};

// True when a GL_VERT lump begins with the magic of version 2 ("gNd2").
bool MR_IsGLVertexV2(LumpBytes glVert);

// Each reader answers true, or false with the fault in err. A reader that
// answers false has published nothing it allocated.
bool MR_ReadVertexes(MapData& map, LumpBytes vertexes, LumpBytes glVert, const MapReadEnv& env,
                     MapError& err);
bool MR_ReadSectors(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err);
bool MR_AllocSides(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err);
bool MR_ReadLines(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err);
bool MR_ReadSides(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err);
bool MR_CheckLines(MapData& map, const MapReadEnv& env, MapError& err);
bool MR_ReadSubsectors(MapData& map, LumpBytes lump, const char* lumpName, const MapReadEnv& env,
                       MapError& err);
bool MR_ReadNodes(MapData& map, LumpBytes lump, const char* lumpName, const MapReadEnv& env,
                  MapError& err);
bool MR_ReadSegs(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err);
bool MR_ReadGLSegs(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err);
// After the segs: every subsector's segs lie inside the seg array, and the
// BSP tree names only existing nodes and subsectors, without a cycle.
bool MR_CheckTree(MapData& map, const char* subsectorLump, const char* nodeLump, MapError& err);
// Groups the lines into sectors, with the blockmap's origin and size.
bool MR_GroupLines(MapData& map, const char* subsectorLump, fixed_t originX, fixed_t originY, int32_t width,
                   int32_t height, const MapReadEnv& env, MapError& err);

// The float length in map units of a fixed-point vector.
float P_VectorLength(fixed_t dx, fixed_t dy);
// The light of a sector record with the engine's light range.
int MR_RaisedLight(int light, int lightRange);
