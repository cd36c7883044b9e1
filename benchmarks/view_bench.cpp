// Frames per second of the world view along a fixed path through the
// heaviest map (most segs) of each IWAD, at 640 x 480 and 1024 x 768, with
// the triangles each frame submits; set it beside qgl_bench's raw triangle
// rate of the same run. The "lit" runs put a bright torch on every map
// thing's spot and draw them with dynamic lights and halos ("-lumAllow");
// the "unlit" runs have the same torches with lights and halos off. Needs an X display (for example xvfb-run) and the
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
#include "engine/render/gl_tex.h"
#include "engine/render/lights/lum_main.h"
#include "engine/render/r_bsp.h"
#include "engine/render/r_sprite.h"
#include "engine/render/special/gl_special.h"
#include "engine/render/world/rend_world.h"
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

// A bright torch on the spot of every map thing: one sprite, a light of
// its state. Removed again by Clear.
struct Torches {
  SpriteFrame frame{};
  SpriteSet set{};
  LightDef light{};
  State st{};
  std::vector<MobjBase> objects;

  bool Place(const FixtureMap& map) {
    int lump = W_FindNumForName("TBLUA0");
    if (lump < 0) lump = W_FindNumForName("CANDA0");
    if (lump < 0) return false;
    R_ClearSpriteLumps();
    const int sprite = R_NewSpriteLump(lump);
    for (int& l : frame.lump) l = sprite;
    set = SpriteSet{1, &frame, 0};
    sprites = &set;
    numsprites = 1;
    light.size = 0.6f;
    light.color[0] = 1, light.color[1] = 0.8f, light.color[2] = 0.5f;
    st.frame = 0x8000;
    st.tics = -1;
    st.nextState = -1;
    st.light = &light;
    objects.assign(map.things.size(), MobjBase{});
    for (size_t i = 0; i < map.things.size(); i++) {
      MobjBase& mo = objects[i];
      mo.x = map.things[i][0] * 0x10000;
      mo.y = map.things[i][1] * 0x10000;
      mo.subsector = R_SubsectorAtPoint(mo.x, mo.y);
      if (!mo.subsector || !mo.subsector->sector) continue;
      Sector* s = mo.subsector->sector;
      mo.z = mo.floorz = s->floorHeight;
      mo.ceilingz = s->ceilingHeight;
      mo.frame = 0x8000;
      mo.state = &st;
      mo.tics = -1;
      mo.radius = 16 << 16;
      mo.height = 68 << 16;
      mo.snext = s->thingList;
      s->thingList = &mo;
    }
    return true;
  }
  void Clear() {
    for (int i = 0; i < bw_map.numSectors; i++) bw_map.sectors[i].thingList = nullptr;
    sprites = nullptr;
    numsprites = 0;
    R_ClearSpriteLumps();
  }
};

void BM_WorldFrames(benchmark::State& state, const char* iwad, int lit) {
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
  std::vector<std::string> files = {base + ".wad", base + ".gwa"};
  if (lit >= 0) {
    // The light, glow and flare textures are the engine's own.
    files.push_back(runDir + "/Data/Brimwold.wad");
    view.extraArgs = "-lumAllow";
  }
  if (!view.Start(width, height, runDir, files, "F_SKY1")) {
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
  Torches torches;
  if (lit >= 0) {
    GL_RegisterSpecialTextures();
    GL_LoadSystemTextures();
    if (!torches.Place(map)) {
      state.SkipWithError("no torch sprite in the IWAD");
      view.Stop();
      return;
    }
    rendLight = rendHalo = lit ? 1 : 0;
    if (lit) rendHalo = 5;
  }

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
  state.SetLabel(std::string(iwad) + " " + mapName + (lit < 0 ? "" : lit ? " lit" : " unlit"));
  if (lit >= 0) state.counters["lights"] = double(numLuminous);
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["tris/frame"] = frames ? double(triangles) / frames : 0;
  state.counters["triangles"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
  if (lit >= 0) {
    torches.Clear();
    rendLight = 1;
    rendHalo = 5;
  }
  view.Stop();
}

#define WORLD_BENCH(name, iwad, lit)                                                   \
  BENCHMARK_CAPTURE(BM_WorldFrames, name, #iwad, lit)->Args({640, 480})->Args({1024, 768}) \
      ->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime()
WORLD_BENCH(Vorn, Vorn, -1);
WORLD_BENCH(Vorn2, Vorn2, -1);
WORLD_BENCH(Arena, Arena, -1);
WORLD_BENCH(Vorn_torches_unlit, Vorn, 0);
WORLD_BENCH(Vorn_torches_lit, Vorn, 1);
WORLD_BENCH(Vorn2_torches_unlit, Vorn2, 0);
WORLD_BENCH(Vorn2_torches_lit, Vorn2, 1);

}  // namespace
