// Lump lookups on the real IWADs (about 3,600 lumps with their GL node
// files): by name from the last loaded lump backwards, names that are not
// there, and the forward walk over every lump of a name.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"

namespace {

// Loads the three IWADs once; false when the game data is not there.
bool LoadIwads() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  const char* env = getenv("KV_GAME_DATA");
  const std::string data = env ? env : std::string(KV_SOURCE_DIR) + "/../shared/data";
  static std::string paths[3] = {data + "/iwad/Vorn.wad", data + "/iwad/Vorn2.wad", data + "/iwad/Arena.wad"};
  for (const std::string& p : paths)
    if (FILE* f = fopen(p.c_str(), "rb")) fclose(f);
    else return (loaded = 0) == 1;
  Z_InitWithSize(16 << 20);
  const char* list[] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), nullptr};
  // The load messages go to /dev/null; the results still reach stdout.
  fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  W_InitMultipleFiles(list);
  fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  loaded = 1;
  return true;
}

std::vector<std::string> LumpNames() {
  std::vector<std::string> names;
  for (int i = 0; i < numlumps; ++i) names.emplace_back(lumpinfo[i].name, strnlen(lumpinfo[i].name, 8));
  return names;
}

void BM_FindNumForName(benchmark::State& state) {
  if (!LoadIwads()) return state.SkipWithError("game data not found; set KV_GAME_DATA");
  const std::vector<std::string> names = LumpNames();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(W_FindNumForName(names[i].c_str()));
    if (++i == names.size()) i = 0;
  }
  state.counters["lumps"] = numlumps;
}

void BM_FindNumForMissingName(benchmark::State& state) {
  if (!LoadIwads()) return state.SkipWithError("game data not found; set KV_GAME_DATA");
  const char* missing[] = {"NOSUCH", "E9M9", "XYZZY123", "TEXTURE9"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(W_FindNumForName(missing[i++ & 3]));
}

void BM_FindNextLumpNumWalk(benchmark::State& state) {
  if (!LoadIwads()) return state.SkipWithError("game data not found; set KV_GAME_DATA");
  for (auto _ : state) {
    int pos = 0, n = 0;
    while (W_FindNextLumpNum("THINGS", &pos) >= 0) ++n;
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(BM_FindNumForName);
BENCHMARK(BM_FindNumForMissingName);
BENCHMARK(BM_FindNextLumpNumWalk);

}  // namespace
