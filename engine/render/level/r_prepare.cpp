/*
 * Readies the renderer for a map that already stands in bw_map. R_PrepareLevel either does one
 * small job chosen by a flag and returns, or runs the whole sequence from vertex owners and
 * subsector polygons to fog, sky, gravity and generators. The map information is looked up once
 * into defCurrentMapInfo, which the fog and sky steps read, so the lookup has to come before them.
 * The identifier kept in preparedMap lets R_PrepareAfterReload repeat that lookup without being
 * told the map.
 */
#include "engine/render/level/r_prepare.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/audio/environ/s_environ.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/defs/def_main.h"
#include "kv/engine_exports.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/clworld/cl_world.h"
#include "engine/render/lights/lum_main.h"
#include "engine/core/ui/con_progress.h"
#include "engine/net/core/net_main.h"
#include "engine/net/deltas/sv_delta.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/lists/rl_main.h"
#include "engine/render/view/r_view.h"
#include "engine/world/particles/pg_main.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/particles/rend_particle.h"
#include "engine/render/data/r_data.h"
#include "kv/console.h"
#include "kv/defs.h"
#include "kv/zone_tags.h"

NodePile mobjLinkPile;
NodePile lineLinkPile;
nodeindex_t* lineLinkRoots;

namespace {

// The map identifier of the level set up last ("" before the first).
char preparedMap[64];

void Advance(int amount) {
  Con_AdvanceProgress(amount, 0);
}

// Writes straight through the variable's pointer; if the variable is not registered or is not an
// integer, nothing happens.
void SetAmbient(int value) {
  Cvar* v = Con_FindVariable("rend-light-ambient");
  if (v && v->ptr && v->type == CVT_INT) *static_cast<int*>(v->ptr) = value;
}

void PrepareLinks() {
  R_InitPolyBlockMap();
  NP_InitPile(&mobjLinkPile, 256);
  // Each line takes one node for its root in the loop below, so the pile starts with 1000 nodes
  // beyond those.
  NP_InitPile(&lineLinkPile, bw_map.numLines + 1000);
  int lines = bw_map.numLines > 0 ? bw_map.numLines : 0;
  // The extra entry keeps the request above zero bytes for a map without lines.
  lineLinkRoots = static_cast<nodeindex_t*>(Z_MallocClear(sizeof(nodeindex_t) * (lines + 1), ZONE_LEVEL, &lineLinkRoots));
  // The pointer value -1 marks a node as a line's root, so it cannot be mistaken for a link to a
  // real object.
  for (int i = 0; i < lines; i++) lineLinkRoots[i] = NP_New(&lineLinkPile, reinterpret_cast<void*>(intptr_t(-1)));
  // A new level begins: the renderer's tables of the last one are gone with
  // its memory.
  sectorInfo = nullptr;
  numSectorInfo = 0;
  vertexOwners = nullptr;
}

}  // namespace

void R_InitPolyBlockMap() {
  int w = bw_map.blockmapWidth > 0 ? bw_map.blockmapWidth : 0;
  int h = bw_map.blockmapHeight > 0 ? bw_map.blockmapHeight : 0;
  if (ArgPresent("-verbose")) Con_Log("R_InitPolyBlockMap: w=%i h=%i\n", w, h);
  // A 4 x 2 blockmap gives 8 cleared cells. Negative sizes count as 0, and one cell is still
  // allocated then, so polyBlockmap has storage to point at.
  size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
  bw_map.polyBlockmap = static_cast<decltype(bw_map.polyBlockmap)>(
      Z_MallocClear(sizeof(*bw_map.polyBlockmap) * (cells ? cells : 1), ZONE_LEVEL, nullptr));
}

// Also installed as glLevelFogHook, so it takes no arguments and reads defCurrentMapInfo afresh on
// each call.
void R_SetupFog() {
  const MapInfoDef* info = defCurrentMapInfo;
  if (info && (Def_ParseFlags(info->flags) & 1)) {
    Con_ExecuteLine("fog on", 1);
    Con_ExecuteFormatted(1, "fog start %f", info->fogStart);
    Con_ExecuteFormatted(1, "fog end %f", info->fogEnd);
    Con_ExecuteFormatted(1, "fog density %f", info->fogDensity);
    // Colours are 0 to 1 in the definitions and 0 to 255 in the console command: 0.2 is sent as
    // 51.
    Con_ExecuteFormatted(1, "fog color %.0f %.0f %.0f", info->fogColor[0] * 255, info->fogColor[1] * 255,
                         info->fogColor[2] * 255);
  } else {
    Con_ExecuteLine("fog off", 1);
  }
}

void R_SetupSky() {
  const MapInfoDef* info = defCurrentMapInfo;
  if (!info) {
    // Without map information the sky is fixed: layer 0 shows SKY1, layer 1 is off, and -sky240 is
    // not consulted.
    R_ConfigureSky(-1, 7, 0.666667f);
    R_ConfigureSky(-1, 26, 0);
    R_ConfigureSky(0, 1, 0);
    R_ConfigureSky(0, 5, static_cast<float>(R_TextureNumForName("SKY1")));
    R_ConfigureSky(0, 2, 4);
    R_ConfigureSky(0, 6, 0);
    R_ConfigureSky(1, 0, 0);
    return;
  }
  // The -sky240 option overrides the height given by the map information.
  R_ConfigureSky(-1, 7, ArgPresent("-sky240") ? 0.8f : info->skyHeight);
  R_ConfigureSky(-1, 26, info->horizonOffset);
  for (int layer = 0; layer < 2; layer++) {
    const SkyLayerDef& def = info->skyLayers[layer];
    int flags = Def_ParseFlags(def.flags);
    // A layer must be enabled by bit 1 of its flags; otherwise it is switched off and its texture
    // name is never looked up.
    if (!(flags & 1)) {
      R_ConfigureSky(layer, 0, 0);
      continue;
    }
    R_ConfigureSky(layer, 1, 0);
    R_ConfigureSky(layer, 5, static_cast<float>(R_TextureNumForName(def.texture)));
    R_ConfigureSky(layer, 2, (flags & 2) ? 3 : 4);
    R_ConfigureSky(layer, 6, def.offset);
    R_ConfigureSky(layer, 10, def.colorLimit);
  }
}

void R_PrepareLevel(const char* mapId, int flags) {
  // The single-job flags are tested before all else and in this order, so RPL_LINKS_ONLY together
  // with RPL_POLYGONS builds no polygons.
  if (flags & RPL_LINKS_ONLY) {
    PrepareLinks();
    return;
  }
  if (flags & RPL_DELTAS_ONLY) {
    Sv_ResetDeltaPools();
    return;
  }
  if (flags & RPL_GENERATORS_ONLY) {
    PG_SpawnTypeGenerators();
    return;
  }

  Con_BeginProgress("Setting up level...", 100);
  R_InitVertexOwners();
  Advance(10);
  if (flags & RPL_POLYGONS) {
    if (flags & RPL_GL_NODES)
      R_PolygonsFromSegs();
    else
      R_PolygonsFromBSP(bw_map.numNodes - 1, 0, {});
  }
  Advance(10);
  PG_InitForLevel();
  PG_InitLinksForLevel();
  R_FindFanStarts();
  R_InitSectorBounds();
  Advance(10);
  if (flags & RPL_ACOUSTICS) S_BuildSectorAcoustics();
  // Lum_StartMap sizes its grid and subsector table from bw_map, so it must run again for each new
  // map before lights are gathered.
  Lum_StartMap();
  Cl_ResetMobjList();
  RL_FreeAllLists();
  GL_DeleteRawScreens();
  Advance(10);

  // Identifiers longer than 63 characters are cut, and a null one is stored as an empty string,
  // which R_PrepareAfterReload treats as no level.
  snprintf(preparedMap, sizeof preparedMap, "%s", mapId ? mapId : "");
  defCurrentMapInfo = Def_FindMapInfo(preparedMap);
  if (!defCurrentMapInfo) defCurrentMapInfo = Def_FindMapInfo("*");
  R_SetupFog();
  glLevelFogHook = R_SetupFog;
  R_SetupSky();
  if (defCurrentMapInfo) {
    // Gravity becomes 16.16 fixed point: 0.5 gives 0x8000, and the default further down is 1.0, or
    // 0x10000.
    bw_values.gravity = FixedFromUnits(defCurrentMapInfo->gravity);
    SetAmbient(static_cast<int>(defCurrentMapInfo->ambient * 255));
  } else {
    bw_values.gravity = 0x10000;
    SetAmbient(0);
  }

  if (bw_values.isServer)
    for (int i = 0; i < MAXPLAYERS; i++)
      if (BW_GetPlayerRecord(i)->inGame) Net_StampClientTic(i, static_cast<uint8_t>(bw_values.gameTic));

  for (int i = 0; i < bw_map.numSectors; i++) {
    Sector& s = bw_map.sectors[i];
    // Old targets are overwritten for both planes, so each target agrees with its height when the
    // level starts.
    s.planes[0].target = s.floorHeight;
    s.planes[1].target = s.ceilingHeight;
  }
  PG_SpawnTypeGenerators();
  PG_SpawnMapGenerators(mapId);
  R_ResetViewer();
  if (!(flags & RPL_KEEP_DELTAS)) Sv_ResetDeltaPools();
  Advance(10);
}

void R_PrepareAfterReload() {
  // Before the first full preparation there is nothing to redo.
  if (!bw_map.sectors || !preparedMap[0]) return;
  // The old pointer may refer to definitions that have since been replaced, so it is looked up
  // anew before R_SetupSky reads it.
  defCurrentMapInfo = Def_FindMapInfo(preparedMap);
  if (!defCurrentMapInfo) defCurrentMapInfo = Def_FindMapInfo("*");
  R_SetupSky();
  PG_SpawnTypeGenerators();
  PG_SpawnMapGenerators(preparedMap);
}
