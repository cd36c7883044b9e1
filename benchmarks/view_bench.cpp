// Frames per second of the world view along a fixed path through the
// heaviest map (most segs) of each IWAD, at 640 x 480 and 1024 x 768, with
// the triangles each frame submits; set it beside qgl_bench's raw triangle
// rate of the same run. The "objects" runs also draw the map's things as
// sprites (with their shadows) and 1024 particles of 8 generators along
// the path, beside the same frames without them. The "lit" runs make every
// thing a bright frame, so that each is a dynamic light with a halo
// ("-lumAllow"). Needs an X display (for example xvfb-run) and the
// game data (../shared/data beside the project, or KV_GAME_DATA).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/lights/lum_main.h"
#include "engine/render/bsp/r_bsp.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/lighttex/gl_lighttex.h"
#include "engine/world/particles/pg_main.h"
#include "kv/defs.h"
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

// The sprite names of the WAD's sprite lumps whose frame A exists, as the
// definitions would name them; the sprite tables built from them.
std::vector<SpriteName> SpriteNamesOfWad() {
  std::vector<SpriteName> names;
  bool inside = false;
  for (int i = 0; i < numlumps; i++) {
    const char* n = lumpinfo[i].name;
    if (!strncasecmp(n, "S_START", 7)) inside = true;
    if (!strncasecmp(n, "S_END", 5)) inside = false;
    if (!inside || n[4] != 'A') continue;
    bool known = false;
    for (const SpriteName& s : names) known = known || !strncmp(s.name, n, 4);
    if (known) continue;
    SpriteName s{};
    memcpy(s.name, n, 4);
    names.push_back(s);
  }
  return names;
}

// The map's things as map objects linked into their sectors, each showing
// frame A of a sprite; and particle generators along the path.
struct Objects {
  std::vector<SpriteName> names;
  std::vector<MobjBase> mobjs;
  GeneratorDef def{};
  ParticleGen gens[8]{};
  std::vector<Particle> particles[8];

  void Spawn(const FixtureMap& map, const std::vector<std::pair<fixed_t, fixed_t>>& spots) {
    names = SpriteNamesOfWad();
    sprnames = names.data();
    countSprNames = DefCount{static_cast<int32_t>(names.size()), static_cast<int32_t>(names.size())};
    R_InitSpriteData();
    mobjs.reserve(map.things.size());
    for (const auto& t : map.things) {
      if (t[3] >= 1 && t[3] <= 4) continue;
      MobjBase mo{};
      mo.x = t[0] * U;
      mo.y = t[1] * U;
      mo.angle = static_cast<angle_t>(t[2] / 45) * 0x20000000u;
      mo.subsector = R_SubsectorAtPoint(mo.x, mo.y);
      if (!mo.subsector || !mo.subsector->sector) continue;
      mo.z = mo.floorz = mo.subsector->sector->floorHeight;
      mo.ceilingz = mo.subsector->sector->ceilingHeight;
      mo.sprite = static_cast<int>(mobjs.size() * 7 % names.size());
      mo.radius = 20 * U;
      mo.height = 56 * U;
      mobjs.push_back(mo);
    }
    for (MobjBase& mo : mobjs) {
      Sector* s = mo.subsector->sector;
      mo.snext = s->thingList;
      s->thingList = &mo;
    }
    def.maxDist = 2000;
    def.stages[0].tics = 35;
    def.stages[0].radius = 2;
    for (float& c : def.stages[0].color) c = 1;
    for (int g = 0; g < 8; g++) {
      auto [x, y] = spots[g * spots.size() / 8];
      gens[g].def = &def;
      gens[g].stages[0].type = g % 2 ? 1 : 2;
      gens[g].flags = g % 3 == 0 ? 0x10 : 0;
      particles[g].assign(128, Particle{});
      for (int i = 0; i < 128; i++) {
        Particle& p = particles[g][i];
        p.pos[0] = x + ((i * 37) % 128 - 64) * U / 2;
        p.pos[1] = y + ((i * 91) % 128 - 64) * U / 2;
        Subsector* ss = R_SubsectorAtPoint(p.pos[0], p.pos[1]);
        p.sector = ss ? ss->sector : nullptr;
        p.stage = p.sector ? 0 : -1;
        p.tics = static_cast<int16_t>(1 + i % 35);
        p.pos[2] = (p.sector ? p.sector->floorHeight : 0) + (8 + i % 48) * U;
        p.mov[0] = U;
      }
      gens[g].count = 128;
      gens[g].ptcs = particles[g].data();
      activePtcGens[g] = &gens[g];
    }
  }
  ~Objects() {
    for (int g = 0; g < 8; g++) activePtcGens[g] = nullptr;
    for (MobjBase& mo : mobjs) mo.subsector->sector->thingList = nullptr;
    sprnames = nullptr;
    countSprNames = DefCount{};
  }
};

// mode 0: the world; 1: with the things and particles; 2: the things lit.
void BM_WorldFrames(benchmark::State& state, const char* iwad, int mode) {
  const bool objects = mode >= 1, lit = mode == 2;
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
  if (lit) {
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
  Objects things;
  if (objects) {
    std::vector<std::pair<fixed_t, fixed_t>> spots;
    for (const Point& p : path) spots.push_back({p.x, p.y});
    things.Spawn(map, spots);
  }
  if (lit) {
    GL_RegisterSpecialTextures();
    GL_LoadSystemTextures();
    for (MobjBase& mo : things.mobjs) mo.frame |= 0x8000;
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
  state.SetLabel(std::string(iwad) + " " + mapName + (lit ? " lit objects" : objects ? " objects" : ""));
  if (lit) state.counters["lights"] = double(numLuminous);
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["tris/frame"] = frames ? double(triangles) / frames : 0;
  state.counters["triangles"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
  view.Stop();
}

#define WORLD_BENCH(iwad)                                                                    \
  BENCHMARK_CAPTURE(BM_WorldFrames, iwad, #iwad, 0)->Args({640, 480})->Args({1024, 768})      \
      ->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();                              \
  BENCHMARK_CAPTURE(BM_WorldFrames, iwad##_objects, #iwad, 1)->Args({640, 480})->Args({1024, 768}) \
      ->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();                              \
  BENCHMARK_CAPTURE(BM_WorldFrames, iwad##_lit_objects, #iwad, 2)->Args({640, 480})->Args({1024, 768}) \
      ->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime()
WORLD_BENCH(Vorn);
WORLD_BENCH(Vorn2);
WORLD_BENCH(Arena);

}  // namespace
