/*
 * Connects the engine with the game library by exchanging two tables of pointers. InitGameDLL
 * loads the library, fills the engine's table with the addresses of engine globals, passes it to
 * the library's entry function and copies the table it gets back into gx, through which the engine
 * calls the game. BW_UnloadGame takes the same state down again. A slot the game does not fill
 * stays null, so it has to be tested before a call.
 */
#include "engine/core/modules/bw_game.h"

#include <cerrno>
#include <cstring>

#include "engine/core/main/bw_main.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/system/sys_library.h"
#include "engine/render/main/gl_main.h"
#include "engine/world/thinkers/p_think.h"


GameApiTable gx;
BwMapData bw_map;
int32_t validCount = 1;

namespace {
constexpr const char* GAME_LIBRARY = "Ostyl.dll";

// Static because the game library is handed its address, which must stay valid while the library
// is loaded.
EngineApiTable g_engineApi;
void* g_gameLibrary = nullptr;
int32_t g_reserved[2] = {0, 0};

// Stores addresses of the engine's variables, not their values. The game therefore sees new map
// arrays and counts as soon as bw_map changes, without the table being built again.
void BuildEngineApi() {
  EngineApiTable& e = g_engineApi;
  e = EngineApiTable{};
  e.size = sizeof(EngineApiTable);
  e.version = KV_ENGINE_VERSION;
  e.mobjInfo = &mobjInfo;
  e.states = &states;
  e.spriteNames = &sprnames;
  e.texts = &texts;
  e.validCount = &validCount;
  e.reserved1 = &g_reserved[0];
  e.reserved2 = &g_reserved[1];
  e.thinkerHead = &thinkerCap;
  BwMapData& m = bw_map;
  e.numVertexes = &m.numVertexes;
  e.numSegs = &m.numSegs;
  e.numSectors = &m.numSectors;
  e.numSubsectors = &m.numSubsectors;
  e.numNodes = &m.numNodes;
  e.numLines = &m.numLines;
  e.numSides = &m.numSides;
  e.vertexes = &m.vertexes;
  e.segs = &m.segs;
  e.sectors = &m.sectors;
  e.subsectors = &m.subsectors;
  e.nodes = &m.nodes;
  e.lines = &m.lines;
  e.sides = &m.sides;
  e.blockmapLump = &m.blockmapLump;
  e.blockmap = &m.blockmap;
  e.blockmapWidth = &m.blockmapWidth;
  e.blockmapHeight = &m.blockmapHeight;
  e.blockmapOriginX = &m.blockmapOriginX;
  e.blockmapOriginY = &m.blockmapOriginY;
  e.rejectMatrix = &m.rejectMatrix;
  e.polyBlockmap = &m.polyBlockmap;
  e.polyobjs = &m.polyobjs;
  e.numPolyobjs = &m.numPolyobjs;
}
}  // namespace

EngineApiTable* BW_EngineApi() { return &g_engineApi; }

// Null when the game fills no G_GetValue slot, as is the case before loading and after unloading.
const char* BW_GameIdentification() {
  return gx.G_GetValue ? reinterpret_cast<const char*>(gx.G_GetValue(27)) : nullptr;
}

void BW_MissingGameSlot(const char* name) {
  Con_FatalError("The game module offers no %s callback.\n", name);
}

int InitGameDLL() {
  // Cleared so that the number shown in the error boxes cannot be left over from an earlier call.
  errno = 0;
  void* lib = Sys_LoadLibrary(GAME_LIBRARY);
  if (!lib) {
    BW_ErrorBox(1, "InitGameDLL: Loading of %s failed (error %d).\n", GAME_LIBRARY, errno);
    BW_VerboseError("InitGameDLL: %s\n", Sys_LibraryError());
    return 0;
  }
  // Kept before the entry point is looked up, so that BW_UnloadGame can still release the library
  // when that lookup fails.
  g_gameLibrary = lib;
  auto getApi = reinterpret_cast<GetGameApiFn>(Sys_GetProcAddress(lib, KV_GAME_API_ENTRY));
  if (!getApi) {
    // ENOENT stands in when the lookup set no errno, so the box never reports error 0.
    BW_ErrorBox(1, "InitGameDLL: Failed to get proc address of GetGameAPI (error %d).\n", errno ? errno : ENOENT);
    return 0;
  }
  BuildEngineApi();
  // Emptied first, so slots that the copy below does not reach are null and not left from an
  // earlier load.
  gx = GameApiTable{};
  GameApiTable* given = getApi(&g_engineApi);
  if (given) KV_CopyTablePrefix(&gx, given, static_cast<uint32_t>(given->size));
  glGameModeNotify = gx.G_UpdateState;
  return 1;
}

void BW_UnloadGame() {
  Sys_FreeLibrary(g_gameLibrary);
  g_gameLibrary = nullptr;
  // The slots point into the library just released, so they and the renderer's hook are cleared to
  // keep anything from calling through them.
  gx = GameApiTable{};
  glGameModeNotify = nullptr;
}
