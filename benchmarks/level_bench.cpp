// Level setup of the largest map (by lines) of each real IWAD with its GL
// nodes: the game's map readers and line grouping, and the engine's part
// (blockmap, reject, link structures, subsector polygons, vertex owners and
// sector bounds). Map objects and the map analysis are not part of it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/base/m_tables.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_game.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/r_data.h"
#include "engine/world/map/p_mapdata.h"
#include "game/rules/level/p_mapread.h"
#include "kv/exports.h"

namespace {

std::string DataDir() {
  const char* env = getenv("KV_GAME_DATA");
  return env ? env : std::string(KV_SOURCE_DIR) + "/../shared/data";
}

// Loads the three IWADs with their GL node files once; the load messages
// go to /dev/null.
bool LoadIwads() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  std::string files[6];
  const char* list[7] = {nullptr};
  int n = 0;
  for (const char* name : {"Vorn", "Vorn2", "Arena"})
    for (const char* ext : {".wad", ".gwa"}) {
      files[n] = DataDir() + "/iwad/" + name + ext;
      if (FILE* f = fopen(files[n].c_str(), "rb")) fclose(f);
      else return (loaded = 0) == 1;
      list[n] = files[n].c_str();
      n++;
    }
  Z_InitWithSize(64 << 20);
  M_InitAtanTable();
  fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  W_InitMultipleFiles(list);
  R_InitData();
  fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  loaded = 1;
  return true;
}

bool FromFile(int lump, const std::string& file) {
  std::string source = W_LumpSourceWAD(lump);
  return source.size() >= file.size() && source.compare(source.size() - file.size(), file.size(), file) == 0;
}

// The map marker of the IWAD whose LINEDEFS lump is the longest.
int LargestMap(const std::string& wad) {
  int best = -1, bestSize = -1;
  for (int i = 0; i + 2 < numlumps; i++)
    if (!strncasecmp(lumpinfo[i + 2].name, "LINEDEFS", 8) && lumpinfo[i + 2].size > bestSize && FromFile(i, wad)) {
      best = i;
      bestSize = lumpinfo[i + 2].size;
    }
  return best;
}

// The GL marker of a map in the IWAD's GL node file.
int GLMarker(const char* map, const std::string& gwa) {
  char name[12];
  snprintf(name, sizeof(name), "GL_%s", map);
  for (int i = 0; i < numlumps; i++)
    if (!strncasecmp(lumpinfo[i].name, name, 8) && FromFile(i, gwa)) return i;
  return -1;
}

LumpBytes Lump(int lump) {
  return {static_cast<const uint8_t*>(W_CacheLumpNum(lump, 1)), static_cast<size_t>(W_LumpLength(lump))};
}

void* LevelAlloc(size_t bytes) { return Z_Malloc(bytes, 50, nullptr); }
int FlatNum(const char* name) { return R_FlatNumForName(name); }
int TextureNum(const char* name) { return R_TextureNumForName(name); }
int NoTint(const char*) { return -1; }
int NoTable(const char*) { return -1; }

void SetUpLevel(benchmark::State& state, const char* iwad) {
  if (!LoadIwads()) {
    state.SkipWithError("no game data (KV_GAME_DATA)");
    return;
  }
  int map = LargestMap(std::string(iwad) + ".wad");
  char name[9] = {0};
  memcpy(name, lumpinfo[map].name, 8);
  int gl = GLMarker(name, std::string(iwad) + ".gwa");
  if (gl < 0) {
    state.SkipWithError("no GL nodes");
    return;
  }
  MapReadEnv env;
  env.alloc = LevelAlloc;
  env.flatNum = FlatNum;
  env.textureNum = TextureNum;
  env.tintForName = NoTint;
  env.translucencyLump = NoTable;
  env.vectorAngle16 = M_VectorAngle16;
  gx.vertexSize = sizeof(Vertex), gx.segSize = sizeof(Seg), gx.sectorSize = sizeof(Sector);
  gx.subsectorSize = sizeof(Subsector), gx.nodeSize = sizeof(BspNode), gx.lineSize = sizeof(Line);
  gx.sideSize = sizeof(Side);
  int lines = 0;
  for (auto _ : state) {
    Z_FreeTagRange(50, 99);
    MapData m;
    MapError err;
    bool ok = MR_ReadVertexes(m, Lump(map + 4), Lump(gl + 1), env, err) && MR_ReadSectors(m, Lump(map + 8), env, err) &&
              MR_AllocSides(m, Lump(map + 3), env, err) && MR_ReadLines(m, Lump(map + 2), env, err) &&
              MR_ReadSides(m, Lump(map + 3), env, err) && MR_CheckLines(m, env, err);
    bw_map = BwMapData{};
    bw_map.numVertexes = m.numVertexes, bw_map.vertexes = m.vertexes;
    bw_map.numSectors = m.numSectors, bw_map.sectors = m.sectors;
    bw_map.numSides = m.numSides, bw_map.sides = m.sides;
    bw_map.numLines = m.numLines, bw_map.lines = m.lines;
    P_SetupBlockmap(map + 10);
    ok = ok && MR_ReadSubsectors(m, Lump(gl + 3), "GL_SSECT", env, err) &&
         MR_ReadNodes(m, Lump(gl + 4), "GL_NODES", env, err) && MR_ReadGLSegs(m, Lump(gl + 2), env, err) &&
         MR_CheckTree(m, "GL_SSECT", "GL_NODES", err);
    bw_map.numSubsectors = m.numSubsectors, bw_map.subsectors = m.subsectors;
    bw_map.numNodes = m.numNodes, bw_map.nodes = m.nodes;
    bw_map.numSegs = m.numSegs, bw_map.segs = m.segs;
    R_PrepareLevel(name, 0x80);
    P_CacheRejectMatrix(map + 9);
    ok = ok && MR_GroupLines(m, "GL_SSECT", bw_map.blockmapOriginX, bw_map.blockmapOriginY, bw_map.blockmapWidth,
                             bw_map.blockmapHeight, env, err);
    // The level geometry of the renderer's preparation (sky, fog and the
    // map information need the renderer library, which is not loaded here).
    R_InitVertexOwners();
    R_PolygonsFromSegs();
    R_FindFanStarts();
    R_InitSectorBounds();
    if (!ok) {
      state.SkipWithError(err.text);
      break;
    }
    lines = m.numLines;
  }
  state.SetLabel(std::string(name) + ", " + std::to_string(lines) + " lines");
}

void BM_SetupLargestVorn(benchmark::State& state) { SetUpLevel(state, "Vorn"); }
void BM_SetupLargestVorn2(benchmark::State& state) { SetUpLevel(state, "Vorn2"); }
void BM_SetupLargestArena(benchmark::State& state) { SetUpLevel(state, "Arena"); }
BENCHMARK(BM_SetupLargestVorn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupLargestVorn2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupLargestArena)->Unit(benchmark::kMillisecond);

}  // namespace
