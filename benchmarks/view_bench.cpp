// Frames per second of the world view along a fixed path through the
// heaviest map (most segs) of each IWAD, at 640 x 480 and 1024 x 768, with
// the triangles each frame submits; set it beside qgl_bench's raw triangle
// rate of the same run. Needs an X display (for example xvfb-run) and the
// game data (../shared/data beside the project, or KV_GAME_DATA).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/r_bsp.h"
#include "kv/qgl.h"
#include "kv/world.h"
#include "map_fixture.h"
#include "view_harness.h"

namespace {

constexpr fixed_t U = 0x10000;

std::string DataDir() {
  if (const char* d = getenv("KV_GAME_DATA")) return d;
  return std::string(KV_SOURCE_DIR) + "/../shared/data";
}

void BM_WorldFrames(benchmark::State& state, const char* iwad) {
  int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  std::string data = DataDir();
  struct stat st {};
  if (!getenv("DISPLAY") || stat((data + "/iwad").c_str(), &st) != 0) {
    state.SkipWithError("needs DISPLAY (xvfb-run) and the game data (KV_GAME_DATA)");
    return;
  }
  std::string runDir = getenv("KV_RUN_DIR") ? getenv("KV_RUN_DIR") : "";
  if (runDir.empty()) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string self = n > 0 ? std::string(buf, size_t(n)) : std::string("./x");
    runDir = self.substr(0, self.rfind('/')) + "/../run";
  }
  std::string base = data + "/iwad/" + iwad;
  ViewHarness view;
  if (!view.Start(width, height, runDir, {base + ".wad", base + ".gwa"}, "F_SKY1")) {
    state.SkipWithError("renderer library did not start");
    return;
  }

  // The heaviest map: the most segs.
  int best = -1, bestGl = -1;
  size_t bestSegs = 0;
  for (int i = 0; i < numlumps; i++) {
    char name[9] = {};
    memcpy(name, lumpinfo[i].name, 8);
    if (!IsMapLumpName(name)) continue;
    int gl = W_FindNumForName(("GL_" + std::string(name)).c_str());
    if (gl < 0) continue;
    size_t segs = static_cast<size_t>(W_LumpLength(gl + 2)) / 10;
    if (segs > bestSegs) {
      bestSegs = segs;
      best = i;
      bestGl = gl;
    }
  }
  char mapName[9] = {};
  memcpy(mapName, lumpinfo[best].name, 8);
  FixtureMap map;
  map.BuildFromLumps(ReadMapLumps(best, bestGl), true);
  ViewHarness::Prepare(map, mapName);

  // The path: 64 points, the midpoints of subsectors spread over the map
  // with room to stand, turning a full circle along the way.
  struct Point {
    fixed_t x, y;
    angle_t angle;
  };
  std::vector<Point> path;
  int n = bw_map.numSubsectors;
  for (int k = 0; k < n && path.size() < 64; k++) {
    const Subsector& s = bw_map.subsectors[(k * 7919L) % n];
    if (s.numVerts < 3 || s.sector->ceilingHeight - s.sector->floorHeight < 56 * U) continue;
    fixed_t x = static_cast<fixed_t>(s.midPoint[0] * 65536), y = static_cast<fixed_t>(s.midPoint[1] * 65536);
    if (R_SubsectorAtPoint(x, y) != &s) continue;
    path.push_back({x, y, static_cast<angle_t>(path.size() * (0x100000000ull / 64))});
  }
  size_t step = 0;
  long triangles = 0, frames = 0;
  uint8_t pixel[3];
  for (auto _ : state) {
    const Point& at = path[step++ % path.size()];
    EnginePlayer* p = view.Place(at.x, at.y, at.angle, 41, 0);
    qgl.QG_Begin(QGL_SEQUENCE);
    qgl.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
    R_DrawPlayerView(p);
    triangles += qgl.QG_GetInteger(QGL_TRIANGLES_DRAWN);
    qgl.QG_End();
    qgl.QG_Grab(0, 0, 1, 1, QGL_RGB, pixel);  // waits for the drawing to finish
    frames++;
  }
  state.SetLabel(std::string(iwad) + " " + mapName);
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["tris/frame"] = frames ? double(triangles) / frames : 0;
  state.counters["triangles"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
  view.Stop();
}

#define WORLD_BENCH(iwad)                                                           \
  BENCHMARK_CAPTURE(BM_WorldFrames, iwad, #iwad)->Args({640, 480})->Args({1024, 768}) \
      ->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime()
WORLD_BENCH(Vorn);
WORLD_BENCH(Vorn2);
WORLD_BENCH(Arena);

}  // namespace
