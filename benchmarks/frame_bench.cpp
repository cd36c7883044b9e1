// The real program's frame against what the renderer library can draw.
//
// For each IWAD's heaviest map (the most segs: Vorn E1M5, Vorn2 MAP12,
// Arena MAP24) and each frame size (640x480, 1024x768) the program plays
// the committed demo of that map (benchmarks/demos/, recorded with
// `recorddemo`) with -timedemo, with the library's frame statistics on
// (KV_QGL_STATS): per frame the triangles, the draw calls, the texture
// binds and the fragments that passed the depth test, in all and per pass
// of the render lists, and where the frame's time went (submit: handing the
// frame to the library; finish: waiting for its drawing to end; present).
// Before, between and after the plays, in this process, the library alone
// measures at the same size its empty frame (begin, clear, end, present),
// its fill rate for full-screen textured quads and its rate for small
// textured triangles; the median of the three is used. The figure to watch is
//   ratio = frame time / (empty frame + fragments / fill rate + triangles / triangle rate),
// how far the program's frame is from what the library must spend on it.
// The demo is played twice: once counting the fragments, once timing the
// frames without counting them (KV_QGL_STATS_TIMES=1).
// The per-frame figures leave out the demo's first second (textures seen for
// the first time are loaded then); ratio_all, frame_all_ms and slowest_ms
// take in every frame.
// Only ratios hold on a loaded machine: the absolute figures move with the
// load from minute to minute.
//
// The third argument 1 plays the demo with the library's shortcuts switched
// off (KV_QGL_PLAIN=1 in the program's environment), 0 with them on: the
// two runs of a case follow each other, so their ratios compare. The
// library's own figures are always measured with the shortcuts on.
// Needs the game data (../shared/data or KV_GAME_DATA), the run tree (this
// build's, or the one KV_BENCH_RUN_DIR names) and an X server (DISPLAY, or
// a private Xvfb is started).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kv/qgl.h"
#include "kv_display.h"
#include "kv_program.h"
#include "kv_test.h"

namespace {

struct MapCase {
  const char* iwad;
  const char* map;   // for the name only: the demo holds the map
  const char* demo;  // under benchmarks/demos/
};
const MapCase kMaps[] = {
    {"Vorn.wad", "E1M5", "vorn_e1m5"},
    {"Vorn2.wad", "MAP12", "vorn2_map12"},
    {"Arena.wad", "MAP24", "arena_map24"},
};
const int kSizes[][2] = {{640, 480}, {1024, 768}};

std::string DataDir() {
  const char* env = getenv("KV_GAME_DATA");
  return env ? env : std::string(KV_SOURCE_DIR) + "/../shared/data";
}

// The run tree whose program and library are measured: this build's, or
// another's named by KV_BENCH_RUN_DIR (an older build, to compare in one run).
std::string RunDir() {
  const char* env = getenv("KV_BENCH_RUN_DIR");
  return env && *env ? env : KV_RUN_DIR;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What the library alone spends, at one frame size.
struct LibraryCost {
  double emptyMs = 0;      // begin, clear, end, present
  double fillPerMs = 0;    // fragments of full-screen textured quads
  double trisPerMs = 0;    // small textured triangles
  double emptyCpuMs = 0;   // processor time of the empty frame, all threads
  double fillCpuPerMfrag = 0;  // processor ms per million fragments of the full-screen quads
  bool ok = false;
};

LibraryCost MeasureLibrary(int width, int height, bool plain = false) {
  LibraryCost cost;
  void* lib = dlopen((RunDir() + "/qrKVOpenGL.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  QglTable g{};
  if (!lib || QGL_FetchTable(&g, [lib](const char* n) { return dlsym(lib, n); }, false)) return cost;
  // The program's own statistics file is not this run's.
  std::string saved = getenv("KV_QGL_STATS") ? getenv("KV_QGL_STATS") : "";
  unsetenv("KV_QGL_STATS");
  if (plain) setenv("KV_QGL_PLAIN", "1", 1);
  const bool started = g.QG_Init(width, height, 32, 0);
  unsetenv("KV_QGL_PLAIN");
  if (!started) {
    dlclose(lib);
    return cost;
  }
  std::vector<uint8_t> texels(256 * 256 * 3);
  for (size_t i = 0; i < texels.size(); i++) texels[i] = static_cast<uint8_t>((i * 37) ^ (i >> 9));
  unsigned tex = g.QG_NewTexture();
  g.QG_TexImage(QGL_RGB, 256, 256, 1, texels.data());
  g.QG_TexParameter(QGL_MIN_FILTER, QGL_LINEAR_MIPMAP_LINEAR);
  g.QG_TexParameter(QGL_MAG_FILTER, QGL_LINEAR);
  uint8_t pixel[3];
  double lastCpuMs = 0;
  auto processCpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
  };
  auto frames = [&](int count, auto&& draw) {
    g.QG_Grab(0, 0, 1, 1, QGL_RGB, pixel);
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = processCpuMs();
    for (int f = 0; f < count; f++) {
      g.QG_Begin(QGL_SEQUENCE);
      g.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
      draw();
      g.QG_End();
      g.QG_Show();
    }
    g.QG_Grab(0, 0, 1, 1, QGL_RGB, pixel);  // waits for the drawing to end
    lastCpuMs = (processCpuMs() - cpu0) / count;
    return Seconds(t0) * 1000.0 / count;
  };
  g.QG_MatrixMode(QGL_PROJECTION);
  g.QG_LoadIdentity();
  g.QG_Ortho(0, 0, static_cast<float>(width), static_cast<float>(height), -1, 1);
  g.QG_MatrixMode(QGL_MODELVIEW);
  g.QG_LoadIdentity();
  g.QG_Disable(QGL_DEPTH_TEST);
  g.QG_Disable(QGL_BLENDING);
  g.QG_Enable(QGL_TEXTURING);
  g.QG_Bind(tex);
  g.QG_Color4ub(255, 255, 255, 255);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const int layers = 6, tris = 20000, count = 40;
  frames(5, [] {});
  double empty = frames(count, [] {});
  const double emptyCpu = lastCpuMs;
  auto fillQuads = [&] {
    g.QG_Begin(QGL_QUADS);
    for (int l = 0; l < layers; l++) {
      g.QG_TexCoord2f(0, 0);
      g.QG_Vertex2f(0, 0);
      g.QG_TexCoord2f(w / 256, 0);
      g.QG_Vertex2f(w, 0);
      g.QG_TexCoord2f(w / 256, h / 256);
      g.QG_Vertex2f(w, h);
      g.QG_TexCoord2f(0, h / 256);
      g.QG_Vertex2f(0, h);
    }
    g.QG_End();
  };
  // Each kind of frame is drawn a few times first: the rasteriser builds
  // its code for a state the first time it draws with it.
  frames(3, fillQuads);
  double fill = frames(count, fillQuads);
  const double fillCpu = lastCpuMs;
  // Triangles of half a pixel: the set-up, hardly any fragments.
  auto smallTriangles = [&] {
    g.QG_Begin(QGL_TRIANGLES);
    for (int t = 0; t < tris; t++) {
      float x = static_cast<float>(t % 600) + 0.25f, y = static_cast<float>((t / 600) % 400) + 0.25f;
      g.QG_TexCoord2f(0, 0);
      g.QG_Vertex2f(x, y);
      g.QG_TexCoord2f(1, 0);
      g.QG_Vertex2f(x + 1, y);
      g.QG_TexCoord2f(0, 1);
      g.QG_Vertex2f(x, y + 1);
    }
    g.QG_End();
  };
  frames(3, smallTriangles);
  double small = frames(count, smallTriangles);
  g.QG_Shutdown();
  dlclose(lib);
  if (!saved.empty()) setenv("KV_QGL_STATS", saved.c_str(), 1);
  cost.emptyMs = empty;
  cost.fillPerMs = fill > empty ? layers * w * h / (fill - empty) : 0;
  cost.trisPerMs = small > empty ? tris / (small - empty) : 0;
  cost.emptyCpuMs = emptyCpu;
  cost.fillCpuPerMfrag = (fillCpu - emptyCpu) / (layers * w * h / 1e6);
  cost.ok = cost.fillPerMs > 0 && cost.trisPerMs > 0;
  return cost;
}

// The per-frame figures of the program's timedemo.
constexpr int kWarmFrames = 35;

struct FrameFigures {
  double frameMs = 0;     // a frame after the demo's first second
  double allFrameMs = 0;  // a frame of the whole demo
  double slowestMs = 0;
  double tris = 0, draws = 0, binds = 0, samples = 0;
  std::map<std::string, double> passSamples;
  std::map<std::string, double> phaseMs;  // submit, finish, present
  int frames = 0;
  std::string error;
};

FrameFigures RunTimedemo(const MapCase& m, int width, int height, bool plain, bool timesOnly) {
  FrameFigures out;
  TempDir user;
  for (const char* name : {"Data", "Defs"})
    std::filesystem::create_directory_symlink(RunDir() + "/" + name, user.file(name));
  std::filesystem::create_directories(user.file("demo"));
  std::error_code ec;
  std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/benchmarks/demos/" + m.demo, user.file("demo/bench"), ec);
  if (ec) {
    out.error = std::string("no demo ") + m.demo;
    return out;
  }
  ProgramOptions options;
  options.workDir = user.path();
  options.timeoutSeconds = 1800;
  std::string stats = user.file("frames.txt");
  options.env = {"ALSOFT_DRIVERS=null", "KV_QGL_STATS=" + stats};
  if (plain) options.env.push_back("KV_QGL_PLAIN=1");
  if (timesOnly) options.env.push_back("KV_QGL_STATS_TIMES=1");
  ProgramResult r = RunProgram(RunDir() + "/Kelvarne",
                               {"-win", "-userdir", user.path(), "-gl", RunDir() + "/qrKVOpenGL.so",
                                "-iwad", DataDir() + "/iwad/" + m.iwad, "-width", std::to_string(width), "-height",
                                std::to_string(height), "-nosound", "-timedemo", "bench"},
                               options);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  std::smatch res;
  if (!std::regex_search(log, res, std::regex(R"(Timedemo results: (\d+) game tics in ([0-9.]+) seconds)"))) {
    out.error = "no timedemo results: " + r.output.substr(0, 400);
    return out;
  }
  const int frames = std::stoi(res[1]);
  // The demo's frames are the last ones drawn before the program quits.
  std::ifstream in(stats);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("frame ", 0) == 0) lines.push_back(line);
  if (frames <= 0 || static_cast<int>(lines.size()) < frames) {
    out.error = "too few frame lines";
    return out;
  }
  // The demo's first second (one frame a tic) is left out of the figures:
  // it loads the textures first seen and makes the shaders first needed, as
  // the library's own figures leave out their first frames. Its cost shows
  // in the figures of all frames and the slowest frame.
  double ms = 0, allMs = 0;
  for (size_t i = lines.size() - frames; i < lines.size(); i++) {
    const size_t at = lines[i].rfind(" | ms ");
    const double frameMs = at == std::string::npos ? 0 : std::stod(lines[i].substr(at + 6));
    allMs += frameMs;
    out.slowestMs = std::max(out.slowestMs, frameMs);
  }
  const int warm = frames > 2 * kWarmFrames ? kWarmFrames : 0;
  out.allFrameMs = allMs / frames;
  for (size_t i = lines.size() - frames + warm; i < lines.size(); i++) {
    std::istringstream ls(lines[i]);
    std::string word;
    long frame = 0;
    double tris = 0, draws = 0, binds = 0, samples = 0;
    ls >> word >> frame >> word >> tris >> word >> draws >> word >> binds >> word >> samples;
    out.tris += tris;
    out.draws += draws;
    out.binds += binds;
    out.samples += samples;
    // " | pass samples tris draws binds" ... " | ms N"
    std::string rest;
    std::getline(ls, rest);
    size_t at = 0;
    while ((at = rest.find(" | ", at)) != std::string::npos) {
      at += 3;
      size_t end = rest.find(" | ", at);
      std::string part = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
      // The pass's name may hold spaces: the four numbers are its last words.
      std::istringstream ps(part);
      std::vector<std::string> words;
      for (std::string w; ps >> w;) words.push_back(w);
      if (words.size() == 2 && words[0] == "ms") {
        ms += std::stod(words[1]);
      } else if (words.size() == 2) {
        out.phaseMs[words[0]] += std::stod(words[1]);
      } else if (words.size() >= 5) {
        std::string name;
        for (size_t k = 0; k + 4 < words.size(); k++) name += (k ? " " : "") + words[k];
        out.passSamples[name] += std::stod(words[words.size() - 4]);
      }
    }
  }
  const int counted = frames - warm;
  out.frames = counted;
  out.frameMs = ms / counted;
  out.tris /= counted;
  out.draws /= counted;
  out.binds /= counted;
  out.samples /= counted;
  for (auto& p : out.passSamples) p.second /= counted;
  for (auto& p : out.phaseMs) p.second /= counted;
  return out;
}

void BM_DemoFrame(benchmark::State& state) {
  const MapCase& m = kMaps[state.range(0)];
  const int width = kSizes[state.range(1)][0], height = kSizes[state.range(1)][1];
  if (!std::filesystem::exists(DataDir() + "/iwad/" + m.iwad)) {
    state.SkipWithError("no game data (KV_GAME_DATA)");
    return;
  }
  if (!KvEnsureDisplay()) {
    state.SkipWithError("no X server");
    return;
  }
  for (auto _ : state) {
    // The library's own figures are taken before, between and after the two
    // plays, and the median of each is used: the machine's load moves them.
    LibraryCost samples[3];
    samples[0] = MeasureLibrary(width, height);
    // The fragments are counted in one play of the demo, the frames are
    // timed in another that counts none: the counting costs the rasteriser
    // work of its own in every pass of every frame.
    FrameFigures f = RunTimedemo(m, width, height, state.range(2) != 0, false);
    samples[1] = MeasureLibrary(width, height);
    const FrameFigures timed = RunTimedemo(m, width, height, state.range(2) != 0, true);
    if (f.error.empty() && !timed.error.empty()) f.error = timed.error;
    f.frameMs = timed.frameMs;
    f.allFrameMs = timed.allFrameMs;
    f.slowestMs = timed.slowestMs;
    f.phaseMs = timed.phaseMs;
    samples[2] = MeasureLibrary(width, height);
    // The present path's share: the empty frame without the library's shortcuts.
    LibraryCost plainLib = MeasureLibrary(width, height, true);
    if (!samples[0].ok || !samples[1].ok || !samples[2].ok) {
      state.SkipWithError("the renderer library did not start");
      return;
    }
    if (!f.error.empty()) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    auto median = [&samples](double LibraryCost::*field) {
      double v[3] = {samples[0].*field, samples[1].*field, samples[2].*field};
      std::sort(v, v + 3);
      return v[1];
    };
    LibraryCost lib;
    lib.emptyMs = median(&LibraryCost::emptyMs);
    lib.fillPerMs = median(&LibraryCost::fillPerMs);
    lib.trisPerMs = median(&LibraryCost::trisPerMs);
    lib.emptyCpuMs = median(&LibraryCost::emptyCpuMs);
    lib.fillCpuPerMfrag = median(&LibraryCost::fillCpuPerMfrag);
    const double bound = lib.emptyMs + f.samples / lib.fillPerMs + f.tris / lib.trisPerMs;
    state.SetIterationTime(f.frameMs / 1000.0);
    state.counters["frame_ms"] = f.frameMs;
    state.counters["frames"] = f.frames;
    state.counters["tris"] = f.tris;
    state.counters["draws"] = f.draws;
    state.counters["binds"] = f.binds;
    state.counters["Mfrags"] = f.samples / 1e6;
    state.counters["lib_empty_ms"] = lib.emptyMs;
    state.counters["lib_empty_plain_ms"] = plainLib.emptyMs;
    state.counters["lib_Mfrag_s"] = lib.fillPerMs / 1000.0;
    state.counters["lib_Mtri_s"] = lib.trisPerMs / 1000.0;
    state.counters["lib_empty_cpu_ms"] = lib.emptyCpuMs;
    state.counters["lib_cpu_ms_per_Mfrag"] = lib.fillCpuPerMfrag;
    state.counters["ratio"] = f.frameMs / bound;
    state.counters["ratio_all"] = f.allFrameMs / bound;
    state.counters["frame_all_ms"] = f.allFrameMs;
    state.counters["slowest_ms"] = f.slowestMs;
    for (const auto& p : f.passSamples) state.counters["Mfrags " + p.first] = p.second / 1e6;
    for (const auto& p : f.phaseMs) state.counters[p.first + "_ms"] = p.second;
  }
  state.SetLabel(std::string(m.iwad) + " " + m.map + " " + std::to_string(width) + "x" + std::to_string(height) +
                 (state.range(2) ? " plain" : ""));
}
// Without the shortcuts, then with them, case by case.
void DemoCases(benchmark::internal::Benchmark* b) {
  for (int map = 0; map < 3; map++)
    for (int size = 0; size < 2; size++)
      for (int plain : {1, 0}) b->Args({map, size, plain});
}
BENCHMARK(BM_DemoFrame)
    ->Apply(DemoCases)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
