// Preparing every wall texture and every flat of the real IWAD: composing
// the patches, resampling to power-of-two sides and converting through the
// palette, over a renderer library that only takes the pixels.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/base/m_args.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/data/r_data.h"

namespace {

unsigned g_names = 0;
long g_texels = 0;

// A library that keeps nothing but counts the texels handed to it.
void NullLibrary() {
  qgl = QglTable{};
  qgl.QG_NewTexture = []() -> unsigned { return ++g_names; };
  qgl.QG_TexImage = [](int, int w, int h, int, const void*) -> int {
    g_texels += long(w) * h;
    return 1;
  };
  qgl.QG_TexParameter = [](int, int) {};
  qgl.QG_Bind = [](unsigned) {};
  qgl.QG_DeleteTextures = [](int, const unsigned*) {};
  qgl.QG_Palette = [](int, const void*) {};
  qgl.QG_GetIntegerv = [](int, int* v) -> int { return *v = 0, 1; };
  qgl.QG_GetInteger = [](int) -> int { return 0; };
  qgl.QG_Enable = [](int) -> int { return 1; };
}

std::vector<int> g_flats;

bool LoadIwad() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  const char* env = getenv("KV_GAME_DATA");
  const std::string data = env ? env : std::string(KV_SOURCE_DIR) + "/../shared/data";
  static std::string path = data + "/iwad/Vorn.wad";
  if (FILE* f = fopen(path.c_str(), "rb")) fclose(f);
  else return (loaded = 0) == 1;
  Z_InitWithSize(64 << 20);
  ArgInit("Kelvarne");
  NullLibrary();
  fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  // The engine's own WAD beside the program (the light texture that the
  // texture manager's start makes the particles' texture from).
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
  static std::string engineWad = exe.substr(0, exe.rfind('/')) + "/../run/Data/Brimwold.wad";
  const char* list[] = {path.c_str(), engineWad.c_str(), nullptr};
  W_InitMultipleFiles(list);
  R_InitData();
  GL_InitTexturing();
  fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  int start = W_FindNumForName("F_START"), end = W_FindNumForName("F_END");
  for (int i = start + 1; start >= 0 && i < end; i++)
    if (W_LumpLength(i) == 4096) g_flats.push_back(i);
  loaded = 1;
  return true;
}

void BM_PrepareAllTextures(benchmark::State& state) {
  if (!LoadIwad()) return state.SkipWithError("game data not found; set KV_GAME_DATA");
  texQuality = int(state.range(0));
  for (auto _ : state) {
    GL_ClearTextureMemory();
    for (int t = 1; t < numtextures; t++) benchmark::DoNotOptimize(GL_PrepareTexture(t));
    for (int f : g_flats) benchmark::DoNotOptimize(GL_PrepareFlat(f));
  }
  state.counters["textures"] = numtextures - 1;
  state.counters["flats"] = double(g_flats.size());
  state.counters["texels/s"] = benchmark::Counter(double(g_texels), benchmark::Counter::kIsRate);
  g_texels = 0;
}
BENCHMARK(BM_PrepareAllTextures)->Arg(8)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
