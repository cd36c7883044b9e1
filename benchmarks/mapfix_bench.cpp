// The map analysis of the largest map (by lines) of each real IWAD, read
// with its GL nodes; each run starts from the records as level setup left
// them before the analysis.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/m_tables.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/console/con_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/exports.h"
#include "engine/render/r_data.h"
#include "engine/world/map/p_mapdata.h"
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/driver/mf_passes.h"
#include "game/rules/level/p_mapread.h"
#include "kv/values.h"

extern const EngineExports* kv_engine_exports;

namespace {

std::string DataDir() {
  const char* env = getenv("KV_GAME_DATA");
  return env ? env : std::string(KV_SOURCE_DIR) + "/../shared/data";
}

// Runs fn with standard output sent to /dev/null.
template <typename Fn>
void Quietly(Fn fn) {
  fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  fn();
  fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
}

bool LoadIwads() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  std::string files[6];
  const char* list[7] = {nullptr};
  int n = 0;
  for (const char* name : {"Vorn", "Vorn2", "Arena"})
    for (const char* ext : {".wad", ".gwa"}) {
      files[n] = DataDir() + "/iwad/" + name + ext;
      if (FILE* f = fopen(files[n].c_str(), "rb"))
        fclose(f);
      else
        return (loaded = 0) == 1;
      list[n] = files[n].c_str();
      n++;
    }
  Z_InitWithSize(96 << 20);
  M_InitAtanTable();
  Quietly([&] {
    Con_Init();
    W_InitMultipleFiles(list);
    R_InitData();
    BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("F_SKY1"));
    R_InitSkyFlat();
  });
  kv_engine_exports = BW_ExportTable();
  loaded = 1;
  return true;
}

bool FromFile(int lump, const std::string& file) {
  std::string source = W_LumpSourceWAD(lump);
  return source.size() >= file.size() && source.compare(source.size() - file.size(), file.size(), file) == 0;
}

int LargestMap(const std::string& wad) {
  int best = -1, bestSize = -1;
  for (int i = 0; i + 2 < numlumps; i++)
    if (!strncasecmp(lumpinfo[i + 2].name, "LINEDEFS", 8) && lumpinfo[i + 2].size > bestSize && FromFile(i, wad)) {
      best = i;
      bestSize = lumpinfo[i + 2].size;
    }
  return best;
}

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

// Reads the map into level memory; false with the reason in error.
bool ReadMap(int map, int gl, MapData& m, std::string& error) {
  Z_FreeTagRange(50, 99);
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
  MapError err;
  bool ok = MR_ReadVertexes(m, Lump(map + 4), Lump(gl + 1), env, err) && MR_ReadSectors(m, Lump(map + 8), env, err) &&
            MR_AllocSides(m, Lump(map + 3), env, err) && MR_ReadLines(m, Lump(map + 2), env, err) &&
            MR_ReadSides(m, Lump(map + 3), env, err) && MR_CheckLines(m, env, err);
  bw_map = BwMapData{};
  bw_map.numVertexes = m.numVertexes, bw_map.vertexes = m.vertexes;
  bw_map.numSectors = m.numSectors, bw_map.sectors = m.sectors;
  bw_map.numSides = m.numSides, bw_map.sides = m.sides;
  bw_map.numLines = m.numLines, bw_map.lines = m.lines;
  Quietly([&] { P_SetupBlockmap(map + 10); });
  ok = ok && MR_ReadSubsectors(m, Lump(gl + 3), "GL_SSECT", env, err) &&
       MR_ReadNodes(m, Lump(gl + 4), "GL_NODES", env, err) && MR_ReadGLSegs(m, Lump(gl + 2), env, err) &&
       MR_CheckTree(m, "GL_SSECT", "GL_NODES", err) &&
       MR_GroupLines(m, "GL_SSECT", bw_map.blockmapOriginX, bw_map.blockmapOriginY, bw_map.blockmapWidth,
                     bw_map.blockmapHeight, env, err);
  if (!ok) error = err.text;
  return ok;
}

template <typename T>
struct Snapshot {
  T* records;
  std::vector<T> saved;
  Snapshot(T* r, int n) : records(r), saved(r, r + n) {}
  void Restore() { std::copy(saved.begin(), saved.end(), records); }
};

void Analyze(benchmark::State& state, const char* iwad) {
  if (!LoadIwads()) {
    state.SkipWithError("no game data (KV_GAME_DATA)");
    return;
  }
  int map = LargestMap(std::string(iwad) + ".wad");
  char name[9] = {0};
  memcpy(name, lumpinfo[map].name, 8);
  int gl = GLMarker(name, std::string(iwad) + ".gwa");
  MapData m;
  std::string error;
  if (gl < 0 || !ReadMap(map, gl, m, error)) {
    state.SkipWithError(gl < 0 ? "no GL nodes" : error.c_str());
    return;
  }
  using mapfix::mf;
  auto open = [&] {
    mf = mapfix::Context{};
    mf.vertexes = m.vertexes, mf.numVertexes = m.numVertexes;
    mf.segs = m.segs, mf.numSegs = m.numSegs;
    mf.sectors = m.sectors, mf.numSectors = m.numSectors;
    mf.subsectors = m.subsectors, mf.numSubsectors = m.numSubsectors;
    mf.nodes = m.nodes, mf.numNodes = m.numNodes;
    mf.lines = m.lines, mf.numLines = m.numLines;
    mf.sides = m.sides, mf.numSides = m.numSides;
    mf.blockmapLump = bw_map.blockmapLump, mf.blockmap = bw_map.blockmap;
    mf.bmapWidth = bw_map.blockmapWidth, mf.bmapHeight = bw_map.blockmapHeight;
    mf.bmapOriginX = bw_map.blockmapOriginX, mf.bmapOriginY = bw_map.blockmapOriginY;
    mf.validCount = &validCount;
    return mapfix::MF_OpenMapRecords();
  };
  Snapshot<Line> lines(m.lines, m.numLines);
  Snapshot<Side> sides(m.sides, m.numSides);
  Snapshot<Sector> sectors(m.sectors, m.numSectors);
  Snapshot<Subsector> subsectors(m.subsectors, m.numSubsectors);
  uint8_t flags = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lines.Restore(), sides.Restore(), sectors.Restore(), subsectors.Restore();
    state.ResumeTiming();
    bool ok = false;
    Quietly([&] {
      ok = open();
      if (ok) mapfix::MF_AnalyzeOpenMap(&flags);
    });
    if (!ok) {
      state.SkipWithError("map refused");
      break;
    }
  }
  state.SetLabel(std::string(name) + ", " + std::to_string(m.numLines) + " lines, " + std::to_string(m.numSectors) +
                 " sectors");
}

void BM_AnalyzeLargestVorn(benchmark::State& state) { Analyze(state, "Vorn"); }
void BM_AnalyzeLargestVorn2(benchmark::State& state) { Analyze(state, "Vorn2"); }
void BM_AnalyzeLargestArena(benchmark::State& state) { Analyze(state, "Arena"); }
BENCHMARK(BM_AnalyzeLargestVorn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeLargestVorn2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeLargestArena)->Unit(benchmark::kMillisecond);

}  // namespace
