// The cost of one world tic on the busiest map of each IWAD (the most things
// spawned at the hardest skill in single play: Vorn E4M7, Vorn2 MAP27, Arena
// MAP22), as a share of the 28.6 ms a tic lasts at 35 tics a second.
//
// The program starts in a child process of its own, as a dedicated server
// started with -warp would: the run tree's game module, plug-ins and
// definitions, the game's level setup of the map. There the level runs 350
// tics to warm, then the next 2,000 are timed: the engine's per-tic world
// update and the game's ticker, every thinker, with no player input (player
// 1 stands where it started, without commands). The child reports the time over a pipe; the
// figure per tic is that time over the tics. Needs the game data (../shared/data beside the
// project, or KV_GAME_DATA) and the run tree (KV_RUN_DIR sets another).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/system/sys_library.h"
#include "engine/world/thinkers/p_think.h"

namespace {

constexpr double kTicMs = 1000.0 / 35;
constexpr int kWarmTics = 350;
constexpr int kTimedTics = 2000;  // a minute of game time
constexpr const char* kSkill = "4";  // the hardest skill but the one that respawns monsters

std::string DataDir() {
  const char* env = getenv("KV_GAME_DATA");
  return env ? env : std::string(KV_SOURCE_DIR) + "/../shared/data";
}

std::string RunDir() {
  const char* env = getenv("KV_RUN_DIR");
  return env ? env : std::string(KV_RUN_DIR_DEFAULT);
}

uint32_t Word(const std::vector<char>& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                               static_cast<uint8_t>(b[at + 2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

struct Busiest {
  std::string map;  // "" when the file cannot be read
  int things = 0;
};

// The map of the WAD whose THINGS lump spawns the most things at the
// benchmark's skill in single play (the hard skills' bit, not the
// multiplayer-only bit).
Busiest BusiestMap(const std::string& wad) {
  std::ifstream in(wad, std::ios::binary | std::ios::ate);
  std::vector<char> file(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())));
  in.seekg(0);
  in.read(file.data(), static_cast<std::streamsize>(file.size()));
  Busiest best;
  if (file.size() < 12) return best;
  const uint32_t count = Word(file, 4), dir = Word(file, 8);
  if (dir > file.size() || (file.size() - dir) / 16 < count) return best;
  auto name = [&](uint32_t i) { return std::string(&file[dir + i * 16 + 8], strnlen(&file[dir + i * 16 + 8], 8)); };
  for (uint32_t i = 0; i + 1 < count; i++) {
    if (name(i + 1) != "THINGS") continue;
    const uint32_t pos = Word(file, dir + (i + 1) * 16), size = Word(file, dir + (i + 1) * 16 + 4);
    if (pos > file.size() || size > file.size() - pos) continue;
    int things = 0;
    for (uint32_t at = pos; at + 10 <= pos + size; at += 10) {
      const int options = static_cast<uint8_t>(file[at + 8]) | static_cast<uint8_t>(file[at + 9]) << 8;
      if ((options & 4) && !(options & 16)) things++;
    }
    if (things > best.things) best = {name(i), things};
  }
  return best;
}

std::vector<std::string> WarpOf(const std::string& map) {
  if (map.rfind("MAP", 0) == 0) return {"-warp", std::to_string(atoi(map.c_str() + 3))};
  return {"-warp", map.substr(1, 1), map.substr(3, 1)};
}

// What the child sends: first once the level is up (or not), then after
// each run of tics.
struct Reply {
  int32_t ready = 0;  // the level is running
  int32_t thinkers = 0, mobjs = 0;
  int64_t nanoseconds = 0;
};

// One world tic as the main loop runs it, without the network's and the
// console's parts.
void WorldTic() {
  P_TicUpdate();
  gx.G_Ticker();
  bw_values.gameTic++;
}

int CountThinker(Thinker*, void* n) { return ++*static_cast<int*>(n), 1; }

Reply Counted() {
  Reply r;
  r.ready = bw_values.gameReady;
  P_IterateThinkers(0, CountThinker, &r.thinkers);
  P_IterateThinkers(1, CountThinker, &r.mobjs);
  return r;
}

bool WriteAll(int fd, const void* data, size_t size) {
  return write(fd, data, size) == static_cast<ssize_t>(size);
}
bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The child: the program's start-up, then tics on request until the pipe closes.
[[noreturn]] void ServeTics(std::vector<std::string> words, int requests, int replies) {
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);  // the dedicated console reads commands there
  dup2(null, STDERR_FILENO);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Sys_SetProgramDir(RunDir());
  Reply r;
  if (BW_Start(static_cast<int>(words.size()), argv.data()) == 0) {
    for (int i = 0; i < kWarmTics; i++) WorldTic();
    r = Counted();
  }
  if (!WriteAll(replies, &r, sizeof r) || !r.ready) _exit(1);
  int64_t tics = 0;
  while (ReadAll(requests, &tics, sizeof tics) && tics > 0) {
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < tics; i++) WorldTic();
    auto end = std::chrono::steady_clock::now();
    r = Counted();
    r.nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    if (!WriteAll(replies, &r, sizeof r)) break;
  }
  _exit(0);
}

// The program running in a child process on the busiest map of an IWAD.
struct Child {
  std::string map, user, error;
  int things = 0;
  pid_t pid = -1;
  int requests = -1, replies = -1;
  Reply started;

  bool Start(const std::string& name) {
    const std::string wad = DataDir() + "/iwad/" + name + ".wad";
    if (access(wad.c_str(), R_OK) != 0 || access((DataDir() + "/iwad/" + name + ".gwa").c_str(), R_OK) != 0)
      return Fail("game data not found; set KV_GAME_DATA");
    if (access((RunDir() + "/Ostyl.so").c_str(), R_OK) != 0 || access((RunDir() + "/Defs").c_str(), R_OK) != 0)
      return Fail("the run tree is not built (" + RunDir() + "); set KV_RUN_DIR");
    Busiest b = BusiestMap(wad);
    if (b.map.empty()) return Fail(wad + " has no maps");
    map = b.map, things = b.things;

    char dir[] = "/tmp/kvbench-XXXXXX";
    if (!mkdtemp(dir)) return Fail("no temporary folder");
    user = dir;
    for (const char* sub : {"Data", "Defs"})
      if (symlink((RunDir() + "/" + sub).c_str(), (user + "/" + sub).c_str()) != 0) return Fail("no links to the run tree");
    std::vector<std::string> words = {"Kelvarne", "-dedicated", "-userdir", user, "-iwad", wad, "-skill", kSkill};
    for (const std::string& w : WarpOf(map)) words.push_back(w);

    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return Fail("no pipes");
    fflush(stdout);
    pid = fork();
    if (pid < 0) return Fail("no child process");
    if (pid == 0) {
      close(toChild[1]);
      close(fromChild[0]);
      ServeTics(words, toChild[0], fromChild[1]);
    }
    close(toChild[0]);
    close(fromChild[1]);
    requests = toChild[1];
    replies = fromChild[0];
    if (!ReadAll(replies, &started, sizeof started) || !started.ready) return Fail("the level did not start: " + LogTail());
    return true;
  }

  bool Fail(const std::string& why) {
    error = why;
    return false;
  }

  std::string LogTail() const {
    std::ifstream in(user + "/Kelvarne.out");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return log.size() > 600 ? log.substr(log.size() - 600) : log;
  }

  bool Run(int64_t tics, Reply* r) {
    return WriteAll(requests, &tics, sizeof tics) && ReadAll(replies, r, sizeof *r);
  }

  void Stop() {
    if (requests >= 0) close(requests);
    if (replies >= 0) close(replies);
    if (pid > 0) waitpid(pid, nullptr, 0);
    if (!user.empty()) std::filesystem::remove_all(user);  // the links, not what they point at
    user.clear();
    pid = -1, requests = replies = -1;
  }
  ~Child() { Stop(); }
};

// A child of its own for every run, so that each times the same tics of the
// same level (the game is deterministic): the machine is all that varies.
void BM_WorldTic(benchmark::State& state, const char* iwad) {
  Child child;
  Reply r;
  const int64_t tics = static_cast<int64_t>(state.max_iterations);
  if (!child.Start(iwad) || !child.Run(tics, &r)) {
    if (child.error.empty()) child.error = "the program stopped: " + child.LogTail();
    state.SkipWithError(child.error.c_str());
    return;
  }
  const double seconds = static_cast<double>(r.nanoseconds) * 1e-9 / static_cast<double>(tics);
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetLabel(std::string(iwad) + " " + child.map + ", " + std::to_string(child.things) + " things, " +
                 std::to_string(r.mobjs) + " map objects, " + std::to_string(r.thinkers) + " thinkers");
  state.counters["tic_share_%"] = seconds * 1e3 / kTicMs * 100;
}

#define WORLD_TIC_BENCH(iwad) \
  BENCHMARK_CAPTURE(BM_WorldTic, iwad, #iwad)->Iterations(kTimedTics)->UseManualTime()->Unit(benchmark::kMicrosecond)
WORLD_TIC_BENCH(Vorn);
WORLD_TIC_BENCH(Vorn2);
WORLD_TIC_BENCH(Arena);

}  // namespace
