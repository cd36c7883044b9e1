// The map lumps of the level being set up, read into level memory and
// published through the EngineApiTable. A lump that does not fit the map
// refuses it: the refusal names the map and the lump, and level setup
// leaves no level behind.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "game/rules/level/p_levelmap.h"
#include "game/rules/level/p_mapread.h"
#include "game/rules/level/p_setup.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

// Connects the lump readers to the engine: a loader reads its lump into temporary memory, passes
// it to an MR_ function with the callbacks of Env, and on success publishes the counts and arrays
// of levelMap again. A result of 1 means go on, 0 means the refusal has been logged. The readers
// check indices against what levelMap already holds, so the order counts: vertexes and side
// allocation come before lines, sectors and lines before side contents, all of these before segs,
// and the tree check and line grouping last.
MapData levelMap;
char levelMapName[9];
const char* levelSubsectorLump = "SSECTORS";

namespace {

// A NULL from here becomes a refusal of the map in the readers, not a stop of the program.
void* LevelAlloc(size_t bytes) { return Z_TryMalloc(bytes, ZONE_LEVEL, nullptr); }
int FlatNum(const char* name) { return R_FlatNumForName(name); }
int TextureNum(const char* name) { return R_TextureNumForName(name); }
// A translucency table holds one byte for each pair of 256 colours, 256 x 256 = 65536; a lump of
// another size is no table, and the caller then takes the name as a texture.
int TranslucencyLump(const char* name) {
  int lump = W_FindNumForName(name);
  return lump >= 0 && W_LumpLength(lump) == 65536 ? lump : -1;
}
int VectorAngle16(int y, int x) { return M_VectorAngle16(y, x); }
void LogText(const char* text) { Con_Log("%s", text); }

MapReadEnv Env() {
  MapReadEnv env;
  env.alloc = LevelAlloc;
  env.flatNum = FlatNum;
  env.textureNum = TextureNum;
  env.tintForName = R_TintForName;
  env.translucencyLump = TranslucencyLump;
  env.vectorAngle16 = VectorAngle16;
  env.log = LogText;
  env.lightRange = static_cast<int>(BW_GetValue(EV_LIGHT_RANGE));
  env.verbose = verbose != 0;
  return env;
}

// One lump in level reading: read whole, freed when done. A lump that
// memory cannot hold is not read (`fits` is false).
struct CachedLump {
  LumpBytes bytes;
  void* block = nullptr;
  bool fits = true;
  explicit CachedLump(int lump) {
    // No lump is not a failure: fits stays true, so the caller does not refuse the map for want of
    // memory.
    if (lump < 0) return;
    bytes.size = static_cast<size_t>(W_LumpLength(lump));
    // An empty lump still asks for one byte, so that a NULL block can only mean that memory ran
    // out.
    block = Z_TryMalloc(bytes.size ? bytes.size : 1, ZONE_STATIC, nullptr);
    if (!block) {
      bytes.size = 0;
      fits = false;
      return;
    }
    W_ReadLump(lump, block);
    bytes.data = static_cast<const uint8_t*>(block);
  }
  ~CachedLump() {
    if (block) Z_Free(block);
  }
  // Two copies would both free the same block.
  CachedLump(const CachedLump&) = delete;
  CachedLump& operator=(const CachedLump&) = delete;
};

int Refuse(const MapError& err) {
  Con_Log("P_SetupLevel: map %s cannot be played: lump %s: %s\n", levelMapName, err.lump, err.text);
  return 0;
}

// The refusal of a lump that memory cannot hold.
int RefuseUnread(int lump) {
  char name[9] = {0};
  // A name of 8 characters has no terminator of its own; the ninth byte stays 0. err.lump points
  // into this local buffer, so the refusal has to be logged before returning.
  memcpy(name, W_LumpName(lump), 8);
  MapError err;
  err.lump = name;
  snprintf(err.text, sizeof(err.text), "its %d bytes do not fit in memory", W_LumpLength(lump));
  return Refuse(err);
}

template <typename T>
void Publish(int32_t* count, T** array, int32_t n, T* data) {
  // Table entries may be NULL and are then skipped.
  if (count) *count = n;
  if (array) *array = data;
}

}  // namespace

void P_PublishLevelMap() {
  const MapData& m = levelMap;
  Publish(engineTable.numVertexes, engineTable.vertexes, m.numVertexes, m.vertexes);
  Publish(engineTable.numSectors, engineTable.sectors, m.numSectors, m.sectors);
  Publish(engineTable.numSides, engineTable.sides, m.numSides, m.sides);
  Publish(engineTable.numLines, engineTable.lines, m.numLines, m.lines);
  Publish(engineTable.numSubsectors, engineTable.subsectors, m.numSubsectors, m.subsectors);
  Publish(engineTable.numNodes, engineTable.nodes, m.numNodes, m.nodes);
  Publish(engineTable.numSegs, engineTable.segs, m.numSegs, m.segs);
}

void P_ForgetLevelMap() {
  // The arrays are level memory and are not freed here; only the references to them go.
  levelMap = MapData{};
  P_PublishLevelMap();
}

int P_LoadVertexes(int lump, int glLump, const char* mapName) {
  if (glLump < 0) {
    if (!ArgPresent("-nogwa")) Con_FatalGwaError(mapName, 0);
  }
  CachedLump gl(glLump);
  if (!gl.fits) return RefuseUnread(glLump);
  if (glLump >= 0) {
    if (!MR_IsGLVertexV2(gl.bytes)) {
      Z_Free(gl.block);
      // Keeps the destructor from freeing the block a second time.
      gl.block = nullptr;
      Con_FatalGwaError(mapName, 1);
    }
    Con_Log("GL_VERT v2.0\n\n");
  }
  CachedLump vertexes(lump);
  if (!vertexes.fits) return RefuseUnread(lump);
  MapError err;
  if (!MR_ReadVertexes(levelMap, vertexes.bytes, gl.bytes, Env(), err)) return Refuse(err);
  P_PublishLevelMap();
  return 1;
}

// The call is expanded inside the body, where it can use data, env and err by name. Nothing is
// published after a refusal.
#define KV_LOADER(name, call)                        \
  int name(int lump) {                               \
    CachedLump data(lump);                           \
    if (!data.fits) return RefuseUnread(lump);       \
    MapError err;                                    \
    MapReadEnv env = Env();                          \
    if (!(call)) return Refuse(err);                 \
    P_PublishLevelMap();                             \
    return 1;                                        \
  }

KV_LOADER(P_LoadSectors, MR_ReadSectors(levelMap, data.bytes, env, err))
KV_LOADER(P_AllocSideDefs, MR_AllocSides(levelMap, data.bytes, env, err))
KV_LOADER(P_LoadLineDefs, MR_ReadLines(levelMap, data.bytes, env, err))
KV_LOADER(P_LoadSideDefs, MR_ReadSides(levelMap, data.bytes, env, err))
KV_LOADER(P_LoadSubsectors, MR_ReadSubsectors(levelMap, data.bytes, levelSubsectorLump, env, err))
KV_LOADER(P_LoadNodes, MR_ReadNodes(levelMap, data.bytes, levelSubsectorLump[0] == 'G' ? "GL_NODES" : "NODES",
                                    env, err))
KV_LOADER(P_LoadSegs, MR_ReadSegs(levelMap, data.bytes, env, err))
KV_LOADER(P_LoadGLSegs, MR_ReadGLSegs(levelMap, data.bytes, env, err))
#undef KV_LOADER

int P_CheckLines() {
  MapError err;
  if (!MR_CheckLines(levelMap, Env(), err)) return Refuse(err);
  return 1;
}

int P_CheckTree() {
  MapError err;
  // The first letter is enough to tell GL_SSECT from SSECTORS, and it picks the node lump named in
  // the refusal.
  bool gl = levelSubsectorLump[0] == 'G';
  if (!MR_CheckTree(levelMap, levelSubsectorLump, gl ? "GL_NODES" : "NODES", err)) return Refuse(err);
  return 1;
}

int P_GroupLines() {
  MapError err;
  // The blockmap's origin and size come from the engine's own fields, so they must be set before
  // this call; a NULL entry counts as 0.
  auto value = [](auto* p) { return p ? *p : 0; };
  if (!MR_GroupLines(levelMap, levelSubsectorLump, value(engineTable.blockmapOriginX),
                     value(engineTable.blockmapOriginY), value(engineTable.blockmapWidth),
                     value(engineTable.blockmapHeight), Env(), err))
    return Refuse(err);
  return 1;
}

// Averages the colours that entries 1 to 255 of the map lead to, and packs them with red in the
// low byte and 0x70 on top. A sum is at most 255 x 255 = 65025, so its high byte is the average
// and fits its place: sums of 0x2000, 0x4000 and 0x8000 give 0x70804020. The top byte keeps the
// result positive, apart from the -1 of failure.
int R_ColormapTint(int lump) {
  int palette = W_FindNumForName("PLAYPAL");
  // A map needs 256 entries and the palette 256 colours of 3 bytes, 768 in all; shorter lumps
  // would be read past their end.
  if (lump < 0 || palette < 0 || W_LumpLength(lump) < 256 || W_LumpLength(palette) < 768) return -1;
  const uint8_t* map = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE));
  const uint8_t* pal = static_cast<const uint8_t*>(W_CacheLumpNum(palette, ZONE_CACHE));
  if (!map || !pal) return -1;
  uint32_t r = 0, g = 0, b = 0;
  for (int i = 1; i < 256; i++) {
    r += pal[3 * map[i]];
    g += pal[3 * map[i] + 1];
    b += pal[3 * map[i] + 2];
  }
  return static_cast<int>((r >> 8) | (g & ~0xFFu) | (((b & ~0xFFu) | 0x700000u) << 8));
}

// Zero and above is a tint, and 0 is a valid one; -1 tells MR_ReadSides to look the name up as a
// texture. Lumps count only when strictly between the two markers.
int R_TintForName(const char* name) {
  if (!strncasecmp(name, "COLORMAP", 8)) return 0;
  if (!strncasecmp(name, "WATERMAP", 8)) return 0x70A54F00;
  int lump = W_FindNumForName(name);
  int start = W_FindNumForName("C_START"), end = W_FindNumForName("C_END");
  if (lump >= 0 && start >= 0 && end >= 0 && lump > start && lump < end) return R_ColormapTint(lump);
  return -1;
}
