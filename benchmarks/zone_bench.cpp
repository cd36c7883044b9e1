// Zone allocation: plain allocation and freeing, and caching into a zone that
// is full of purgeable blocks, so that every allocation purges on its way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/base/z_zone.h"

namespace {

// A small fixed pseudo-random sequence so that every run does the same work.
struct Lcg {
  uint32_t state = 12345;
  uint32_t next() { return (state = state * 1664525u + 1013904223u) >> 8; }  // high bits only
};

void BM_ZoneMallocFree(benchmark::State& state) {
  Z_InitWithSize(16 << 20);
  std::vector<void*> live(256, nullptr);
  Lcg rng;
  for (auto _ : state) {
    uint32_t r = rng.next();
    void*& slot = live[r % live.size()];
    if (slot) Z_Free(slot);
    slot = Z_Malloc(16 + (r >> 8) % 4096, ZONE_STATIC, nullptr);
    benchmark::DoNotOptimize(slot);
  }
  Z_Shutdown();
}
BENCHMARK(BM_ZoneMallocFree);

// Like a lump cache: each slot's block has the slot as owner and the cached
// tag; a zone much smaller than all the slots together is always full, so a
// miss purges other slots' blocks.
void BM_ZoneCacheWithPurging(benchmark::State& state) {
  const size_t zoneBytes = 16 << 20;
  Z_InitWithSize(zoneBytes);
  std::vector<void*> slots(8192, nullptr);
  Lcg rng;
  auto sizeOf = [](size_t i) { return 1024 + (i * 2654435761u) % 8192; };
  // Fill the zone.
  for (size_t i = 0; i < slots.size(); ++i) Z_Malloc(sizeOf(i), ZONE_CACHE, &slots[i]);
  int64_t misses = 0;
  for (auto _ : state) {
    size_t i = rng.next() % slots.size();
    if (!slots[i]) {
      Z_Malloc(sizeOf(i), ZONE_CACHE, &slots[i]);
      ++misses;
    }
    benchmark::DoNotOptimize(slots[i]);
  }
  state.counters["miss rate"] = benchmark::Counter(static_cast<double>(misses) / state.iterations());
  Z_Shutdown();
}
BENCHMARK(BM_ZoneCacheWithPurging);

}  // namespace
