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

#include "bench_maps.h"
#include "engine/core/modules/exports.h"
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/driver/mf_passes.h"

extern const EngineExports* kv_engine_exports;

namespace {

using namespace bench_maps;

// Keeps a copy of an array of level records and writes it back in place, so pointers to the
// records stay valid. The copy is shallow: data that a record merely points to is not saved. The
// array must outlive the snapshot.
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
  kv_engine_exports = BW_ExportTable();  // the analysis calls the engine through its table
  int map = LargestMap(std::string(iwad) + ".wad");
  // A lump name of eight characters has no terminating zero; the ninth byte supplies it.
  char name[9] = {0};
  memcpy(name, lumpinfo[map].name, 8);
  int gl = GLMarker(name, std::string(iwad) + ".gwa");
  MapData m;
  std::string error;
  // The map is read once, outside the timed loop. With no GL marker ReadMap is not called and
  // error stays empty, hence the choice of message by gl. The empty callback adds no engine steps
  // before the lines are grouped.
  if (gl < 0 || !ReadMap(map, gl, m, error, [] {})) {
    state.SkipWithError(gl < 0 ? "no GL nodes" : error.c_str());
    return;
  }
  using mapfix::mf;
  // Starts from an empty context on every iteration, so nothing the previous analysis left in it
  // carries over, then points it at the level's live records.
  auto open = [&] {
    mf = mapfix::Context{};
    mf.vertexes = m.vertexes, mf.numVertexes = m.numVertexes;
    mf.segs = m.segs, mf.numSegs = m.numSegs;
    mf.sectors = m.sectors, mf.numSectors = m.numSectors;
    mf.subsectors = m.subsectors, mf.numSubsectors = m.numSubsectors;
    mf.nodes = m.nodes, mf.numNodes = m.numNodes;
    mf.lines = m.lines, mf.numLines = m.numLines;
    mf.sides = m.sides, mf.numSides = m.numSides;
    // The blockmap comes from bw_map and not from m, because ReadMap has the engine build it
    // there.
    mf.blockmapLump = bw_map.blockmapLump, mf.blockmap = bw_map.blockmap;
    mf.bmapWidth = bw_map.blockmapWidth, mf.bmapHeight = bw_map.blockmapHeight;
    mf.bmapOriginX = bw_map.blockmapOriginX, mf.bmapOriginY = bw_map.blockmapOriginY;
    // Passed by address, so the analysis and the engine count with the same variable.
    mf.validCount = &validCount;
    return mapfix::MF_OpenMapRecords();
  };
  // Taken after ReadMap has grouped the lines and before the first analysis. Vertexes, segs and
  // nodes have no snapshot, so an analysis step that changes those would need one here to keep
  // iterations alike.
  Snapshot<Line> lines(m.lines, m.numLines);
  Snapshot<Side> sides(m.sides, m.numSides);
  Snapshot<Sector> sectors(m.sectors, m.numSectors);
  Snapshot<Subsector> subsectors(m.subsectors, m.numSubsectors);
  uint8_t flags = 0;
  for (auto _ : state) {
    // Putting the records back is kept off the clock; reopening the map below is timed along with
    // the analysis.
    state.PauseTiming();
    lines.Restore(), sides.Restore(), sectors.Restore(), subsectors.Restore();
    state.ResumeTiming();
    bool ok = false;
    Quietly([&] {
      ok = open();
      if (ok) mapfix::MF_AnalyzeOpenMap(&flags);
    });
    // A refused map has not been analysed, so its time would mean nothing and the run ends here.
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
