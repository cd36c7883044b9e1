// The world model's hot paths: the blockmap builder, the iterators of a
// position check, relinking a moving map object, path traversal of hitscan
// length from the things' spots and line of sight between things (reject
// matrix included). Argument: the map, 0..2 the largest map (by lines) of
// Vorn.wad, Vorn2.wad and Arena.wad, read with its GL nodes by the game's map
// readers, with a map object on the spot of every thing of its THINGS lump;
// 3 a generated grid of 96 x 96 rooms of 128 units (12,288 units a side,
// 18,624 lines, larger than any map of the IWADs) with 4,000 map objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_maps.h"
#include "engine/world/links/p_links.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/tests/world_map.h"
#include "engine/world/trace/p_geometry.h"
#include "kv/zone_tags.h"

namespace {

using namespace bench_maps;

const char* const kIwads[3] = {"Vorn", "Vorn2", "Arena"};

struct Level {
  std::string name;
  std::vector<MobjBase*> things;
};

// Reads the IWAD's largest map into the running level; false without data.
bool Load(int iwad, Level* out) {
  if (!LoadIwads()) return false;
  int map = LargestMap(std::string(kIwads[iwad]) + ".wad");
  if (map < 0) return false;
  out->name.assign(lumpinfo[map].name, strnlen(lumpinfo[map].name, 8));
  int gl = GLMarker(out->name.c_str(), std::string(kIwads[iwad]) + ".gwa");
  if (gl < 0) return false;

  Z_FreeTagRange(ZONE_LEVEL, 99);
  WorldResetForTest();
  MapData m;
  std::string error;
  bool ok = ReadMap(map, gl, m, error, [&] {
    P_InitLinkStructures();
    P_CacheRejectMatrix(map + 9);
  });
  if (!ok) return false;
  // A map object of radius 20 and height 56 on every thing's spot.
  LumpBytes things = Lump(map + 1);
  for (size_t i = 0; i + MAPTHING_SIZE <= things.size; i += MAPTHING_SIZE) {
    const uint8_t* p = things.data + i;
    int x = static_cast<int16_t>(p[0] | (p[1] << 8)), y = static_cast<int16_t>(p[2] | (p[3] << 8));
    MobjBase* mo = &SpawnTestMobj(x, y, 0, 20, 56, DDMF_SOLID)->base;
    mo->z = mo->subsector ? mo->subsector->sector->floorHeight : 0;
    out->things.push_back(mo);
  }
  return !out->things.empty();
}

struct Lcg {
  uint32_t s = 777;
  int Next(int n) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
  }
};

// The generated map, with its objects spread over it.
constexpr int kRooms = 96;
std::unique_ptr<WorldMap> grid;
bool MakeGrid(Level* out) {
  if (!LoadIwads() && !Z_Zone()) Z_InitWithSize(96 << 20);
  Z_FreeTagRange(ZONE_LEVEL, 99);
  WorldResetForTest();
  grid = std::make_unique<WorldMap>(GridLayout{.columns = kRooms, .rows = kRooms});
  grid->Publish();
  out->name = "a grid of 96 x 96 rooms";
  Lcg r;
  for (int i = 0; i < 4000; ++i)
    out->things.push_back(&SpawnTestMobj(16 + r.Next(kRooms * 128 - 32), 16 + r.Next(kRooms * 128 - 32), 0, 20, 56, DDMF_SOLID)->base);
  return true;
}

// The map of the argument as the running level, labelled; NULL without data.
Level* Use(benchmark::State& state) {
  static int current = -1;
  static Level levels[4];
  const int which = static_cast<int>(state.range(0));
  if (current != which) {
    levels[which] = Level{};
    if (!(which == 3 ? MakeGrid(&levels[which]) : Load(which, &levels[which]))) {
      current = -1;
      state.SkipWithError("game data not found; set KV_GAME_DATA");
      return nullptr;
    }
    current = which;
  }
  Level& l = levels[which];
  state.SetLabel(std::string(which == 3 ? "" : kIwads[which]) + (which == 3 ? "" : " ") + l.name + ", " +
                 std::to_string(bw_map.numLines) + " lines, " + std::to_string(l.things.size()) + " things");
  return &l;
}


int CountLine(Line*, void* n) {
  ++*static_cast<int*>(n);
  return 1;
}
int CountMobj(MobjBase*, void* n) {
  ++*static_cast<int*>(n);
  return 1;
}
int Every(Intercept*) { return 1; }

void BM_SetupBlockmap(benchmark::State& state) {
  if (!Use(state)) return;
  const BwMapData saved = bw_map;
  BlockRing* const rings = blockRings;
  for (auto _ : state) {
    benchmark::DoNotOptimize(P_SetupBlockmap(0));
    state.PauseTiming();  // back to the level's own blockmap and rings
    Z_Free(bw_map.blockmapLump);
    Z_Free(blockRings);
    bw_map = saved;
    blockRings = rings;
    state.ResumeTiming();
  }
  state.counters["cells"] = bw_map.blockmapWidth * bw_map.blockmapHeight;
}

// What a position check at a thing's spot walks: the 3 x 3 cells around it,
// objects and lines.
void BM_PositionCheckCells(benchmark::State& state) {
  Level* l = Use(state);
  if (!l) return;
  Lcg r;
  int lines = 0, mobjs = 0;
  for (auto _ : state) {
    const MobjBase* at = l->things[static_cast<size_t>(r.Next(static_cast<int>(l->things.size())))];
    const int cx = P_BlockColumn(at->x), cy = P_BlockRow(at->y);
    P_NewValidCount();
    for (int x = cx - 1; x <= cx + 1; ++x)
      for (int y = cy - 1; y <= cy + 1; ++y) {
        P_ForEachMobjInBlock(x, y, CountMobj, &mobjs);
        P_ForEachLineInBlock(x, y, CountLine, &lines);
      }
  }
  state.counters["lines/check"] = benchmark::Counter(lines, benchmark::Counter::kAvgIterations);
  state.counters["mobjs/check"] = benchmark::Counter(mobjs, benchmark::Counter::kAvgIterations);
}

// A map object moving: out of its links and into new ones (sector list,
// ring and line links), as every move of the game does.
void BM_RelinkMovingMobj(benchmark::State& state) {
  Level* l = Use(state);
  if (!l) return;
  MobjBase* mo = l->things[0];
  const fixed_t x = mo->x, y = mo->y;
  int step = 0;
  for (auto _ : state) {
    P_DetachMobj(mo);
    mo->x = x + U(step & 63);
    mo->y = y + U((step >> 6) & 63);
    P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
    ++step;
  }
  P_DetachMobj(mo);
  mo->x = x;
  mo->y = y;
  P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
}

// A hitscan from a thing's spot: 2,048 units in a random direction, lines
// and objects, every intercept delivered.
void BM_TraversePath(benchmark::State& state) {
  Level* l = Use(state);
  if (!l) return;
  Lcg r;
  int64_t intercepts = 0;
  for (auto _ : state) {
    const MobjBase* at = l->things[static_cast<size_t>(r.Next(static_cast<int>(l->things.size())))];
    const fixed_t dx = U(r.Next(4096) - 2048), dy = U(r.Next(4096) - 2048);
    P_TraversePath(at->x, at->y, at->x + dx, at->y + dy, PT_ADDLINES | PT_ADDMOBJS, Every);
    int n = 0;
    P_Intercepts(&n);
    intercepts += n;
  }
  state.counters["intercepts/trace"] = benchmark::Counter(static_cast<double>(intercepts), benchmark::Counter::kAvgIterations);
}

// Line of sight between two random things of the map.
void BM_LineOfSight(benchmark::State& state) {
  Level* l = Use(state);
  if (!l) return;
  Lcg r;
  int64_t seen = 0;
  const int n = static_cast<int>(l->things.size());
  for (auto _ : state)
    seen += P_HasLineOfSight(l->things[static_cast<size_t>(r.Next(n))], l->things[static_cast<size_t>(r.Next(n))]);
  state.counters["seen"] = benchmark::Counter(static_cast<double>(seen), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_SetupBlockmap)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionCheckCells)->DenseRange(0, 3);
BENCHMARK(BM_RelinkMovingMobj)->DenseRange(0, 3);
BENCHMARK(BM_TraversePath)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineOfSight)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
