// The console: a configuration file's alias lines read into the registry
// (a start with thousands of them), and running a line that names an alias.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/console/con_main.h"

namespace {

// The lines in the order a written configuration file holds them, or in
// reverse, each as the configuration reader executes it.
void BM_ReadAliasLines(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> lines;
  for (int i = 0; i < count; i++) {
    char line[64];
    snprintf(line, sizeof line, "alias \"a%06d\" \"echo %d\"", state.range(1) ? count - i : i, i);
    lines.push_back(line);
  }
  for (auto _ : state) {
    Con_Init();
    for (const std::string& line : lines) Con_ExecuteLine(line.c_str(), 1);
    Con_BuildKnownWords();
    benchmark::DoNotOptimize(Con_FindAlias("a000001"));
    state.PauseTiming();
    Con_Shutdown();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadAliasLines)->Args({20000, 0})->Args({20000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);

void BM_RunAnAliasAmongMany(benchmark::State& state) {
  Con_Init();
  for (int i = 0; i < state.range(0); i++) {
    char name[16];
    snprintf(name, sizeof name, "a%06d", i);
    Con_SetAlias(name, "alias-noop");
  }
  Con_SetAlias("alias-noop", " ");
  for (auto _ : state) benchmark::DoNotOptimize(Con_ExecuteLine("a000777", 1));
  Con_Shutdown();
}
BENCHMARK(BM_RunAnAliasAmongMany)->Arg(100)->Arg(20000);

}  // namespace
