// Level setup of the largest map (by lines) of each real IWAD with its GL
// nodes: the game's map readers and line grouping, and the engine's part
// (blockmap, reject, link structures, subsector polygons, vertex owners and
// sector bounds). Map objects and the map analysis are not part of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_maps.h"
#include "engine/render/bsp/r_subsector.h"

namespace {

using namespace bench_maps;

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
  int lines = 0;
  for (auto _ : state) {
    MapData m;
    std::string error;
    bool ok = ReadMap(map, gl, m, error, [&] {
      R_PrepareLevel(name, 0x80);
      P_CacheRejectMatrix(map + 9);
    });
    // The level geometry of the renderer's preparation (sky, fog and the
    // map information need the renderer library, which is not loaded here).
    R_InitVertexOwners();
    R_PolygonsFromSegs();
    R_FindFanStarts();
    R_InitSectorBounds();
    if (!ok) {
      state.SkipWithError(error.c_str());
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
