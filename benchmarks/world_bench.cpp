// The world model's hot paths on a large generated map: a grid of 96 x 96
// rooms of 128 units (12,288 units a side, 18,624 lines, 9,216 sectors,
// about 9,400 blockmap cells), larger than the largest maps of the IWADs,
// with 4,000 map objects: the blockmap iterators, linking a moving object,
// path traversal of hitscan length and line of sight.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_game.h"
#include "engine/world/links/p_links.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/tests/world_map.h"
#include "engine/world/trace/p_geometry.h"

namespace {

constexpr int kRooms = 96;
constexpr int kSize = kRooms * 128;

// A small fixed generator, so that every run measures the same work.
struct Lcg {
  uint32_t s = 12345;
  int Next(int n) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
  }
};

struct World {
  std::unique_ptr<WorldMap> map;
  std::vector<TestMobj*> mobjs;
};

World& TheWorld() {
  static World* w = [] {
    Z_InitWithSize(256 << 20);
    WorldResetForTest();
    auto* world = new World;
    world->map = std::make_unique<WorldMap>(GridSpec{.columns = kRooms, .rows = kRooms});
    world->map->Publish();
    Lcg r;
    for (int i = 0; i < 4000; ++i)
      world->mobjs.push_back(SpawnTestMobj(16 + r.Next(kSize - 32), 16 + r.Next(kSize - 32), 0, 20, 56, DDMF_SOLID));
    return world;
  }();
  return *w;
}

int CountLine(Line*, void* n) {
  ++*static_cast<int*>(n);
  return 1;
}
int CountMobj(MobjBase*, void* n) {
  ++*static_cast<int*>(n);
  return 1;
}
int CountIntercept(Intercept*) { return 1; }

void BM_SetupBlockmap(benchmark::State& state) {
  TheWorld();
  const BwMapData saved = bw_map;
  BlockRing* const savedRings = blockRings;
  for (auto _ : state) {
    benchmark::DoNotOptimize(P_SetupBlockmap(0));
    state.PauseTiming();  // back to the world's own blockmap and rings
    Z_Free(bw_map.blockmapLump);
    Z_Free(blockRings);
    bw_map = saved;
    blockRings = savedRings;
    state.ResumeTiming();
  }
  state.counters["lines"] = bw_map.numLines;
}

// A position check's worth of cells (3 x 3) with the lines of each.
void BM_LinesIn3x3Cells(benchmark::State& state) {
  TheWorld();
  Lcg r;
  int lines = 0;
  for (auto _ : state) {
    int cx = r.Next(bw_map.blockmapWidth - 2), cy = r.Next(bw_map.blockmapHeight - 2);
    P_NewValidCount();
    for (int x = cx; x < cx + 3; ++x)
      for (int y = cy; y < cy + 3; ++y) P_ForEachLineInBlock(x, y, CountLine, &lines);
  }
  benchmark::DoNotOptimize(lines);
}

void BM_MobjsIn3x3Cells(benchmark::State& state) {
  TheWorld();
  Lcg r;
  int mobjs = 0;
  for (auto _ : state) {
    int cx = r.Next(bw_map.blockmapWidth - 2), cy = r.Next(bw_map.blockmapHeight - 2);
    for (int x = cx; x < cx + 3; ++x)
      for (int y = cy; y < cy + 3; ++y) P_ForEachMobjInBlock(x, y, CountMobj, &mobjs);
  }
  benchmark::DoNotOptimize(mobjs);
}

// A map object moving: out of its links and into new ones (sector list,
// ring and line links), as every move of the game does.
void BM_RelinkMovingMobj(benchmark::State& state) {
  World& w = TheWorld();
  MobjBase* mo = &w.mobjs[0]->base;
  int step = 0;
  for (auto _ : state) {
    P_DetachMobj(mo);
    mo->x = U(64 + (step % 4000) * 3);
    mo->y = U(64 + (step % 3000) * 4);
    P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
    ++step;
  }
}

// Hitscan-length traces (2,048 units) in random directions, lines and
// objects, every intercept delivered.
void BM_TraversePath(benchmark::State& state) {
  TheWorld();
  Lcg r;
  int64_t intercepts = 0;
  for (auto _ : state) {
    int x = 2048 + r.Next(kSize - 4096), y = 2048 + r.Next(kSize - 4096);
    int dx = r.Next(4096) - 2048, dy = r.Next(4096) - 2048;
    P_TraversePath(U(x), U(y), U(x + dx), U(y + dy), PT_ADDLINES | PT_ADDMOBJS, CountIntercept);
    int n = 0;
    P_Intercepts(&n);
    intercepts += n;
  }
  state.counters["intercepts/trace"] = benchmark::Counter(static_cast<double>(intercepts), benchmark::Counter::kAvgIterations);
}

// Sight between random pairs of the objects (thousands of units apart on
// average): no wall blocks and the reject matrix says nothing, so every
// walk goes all the way through the BSP.
void BM_LineOfSight(benchmark::State& state) {
  World& w = TheWorld();
  Lcg r;
  int seen = 0;
  for (auto _ : state) {
    MobjBase* a = &w.mobjs[static_cast<size_t>(r.Next(4000))]->base;
    MobjBase* b = &w.mobjs[static_cast<size_t>(r.Next(4000))]->base;
    seen += P_HasLineOfSight(a, b);
  }
  benchmark::DoNotOptimize(seen);
}

BENCHMARK(BM_SetupBlockmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesIn3x3Cells);
BENCHMARK(BM_MobjsIn3x3Cells);
BENCHMARK(BM_RelinkMovingMobj);
BENCHMARK(BM_TraversePath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineOfSight)->Unit(benchmark::kMicrosecond);

}  // namespace
