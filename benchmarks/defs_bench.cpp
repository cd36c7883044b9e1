// Definitions: parsing the game's full QED set from memory, and the whole
// reading with the build of the run-time tables, as the start-up does it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/defs/def_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/tests/game_actions.h"
#include "platform/fs/fs_path.h"

namespace {

// Paths below data/Defs, parsed in this order into one database by BM_ParseGameDefinitions. The
// table-building benchmark does not use this list: Setup names its files through the arguments and
// the main file.
const char* kFiles[] = {"Corva/Corva.qed", "Corva/Sounds.qed",   "Corva/Music.qed",   "Corva/Texts.qed",
                        "Corva/Maps.qed",  "Corva/Finales.qed", "Corva/Lights.qed",  "Corva/Values.qed",
                        "Ostyl/KVObjects.qed", "Ostyl/KVSprites.qed"};

// Installed as the definition reader's hook callback, so a hook called during the reading runs
// nothing and gets 0.
int NoHooks(int) { return 0; }

// The base directory, the arguments and both callbacks are in place before Def_Init runs. The
// caller undoes this with Def_Destroy and ArgShutdown.
void Setup() {
  FS_SetBaseDir(KV_SOURCE_DIR "/data/");
  ArgInit("kv -defs >Defs\\Ostyl\\KVObjects.qed >Defs\\Ostyl\\KVSprites.qed");
  defGameGetValue = kv_test::GameValue;
  defCallHooks = NoHooks;
  Def_SetMainFile(">Defs\\Corva\\Corva.qed");
  Def_Init();
}

void BM_ParseGameDefinitions(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const char* f : kFiles) {
    std::string path = std::string(KV_SOURCE_DIR "/data/Defs/") + f;
    FILE* in = fopen(path.c_str(), "rb");
    if (!in) {
      state.SkipWithError("the game's definitions are missing");
      return;
    }
    std::string t;
    char buf[8192];
    // Only the n bytes just read are appended, so a file of 10000 bytes arrives as 8192 and then
    // 1808; a return of 0 ends the loop.
    for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) t.append(buf, n);
    fclose(in);
    texts.push_back(t);
  }
  ArgInit("kv");
  DefDatabase db;
  QED_InitDatabase(&db);
  size_t bytes = 0;
  for (auto _ : state) {
    // Raised again for each iteration and dropped after the first text, so one iteration reads the
    // whole set as a unit rather than ten separate databases.
    int clear = 1;
    for (const std::string& t : texts) {
      QED_ReadData(&db, clear, t.data(), t.size(), "/defs/x.qed");
      clear = 0;
      bytes += t.size();
    }
    benchmark::DoNotOptimize(db.count[DEFK_STATE].num);
  }
  // The sum already covers every iteration, so it is not multiplied by the iteration count.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  QED_FreeDatabase(&db);
  ArgShutdown();
}
BENCHMARK(BM_ParseGameDefinitions)->Unit(benchmark::kMillisecond);

void BM_ReadDefsAndBuildTables(benchmark::State& state) {
  Setup();
  // The count lines of every reading stay off the standard output.
  fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  for (auto _ : state) {
    BW_ReadDefs();
    benchmark::DoNotOptimize(countStates.num);
  }
  // Text still buffered must go out while descriptor 1 points at /dev/null; flushed after the dup2
  // it would land in the benchmark's report.
  fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  state.counters["states"] = countStates.num;
  state.counters["things"] = countMobjInfo.num;
  Def_Destroy();
  ArgShutdown();
}
BENCHMARK(BM_ReadDefsAndBuildTables)->Unit(benchmark::kMillisecond);

}  // namespace
