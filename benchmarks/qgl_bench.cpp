// Throughput of the renderer library: textured triangles per second drawn
// through QG_Begin/QG_End. Needs an X display (for example xvfb-run).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "kv/qgl.h"

namespace {

std::string RunDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string exe = n > 0 ? std::string(buf, size_t(n)) : std::string("./x");
  std::string dir = exe.substr(0, exe.rfind('/'));
  return dir + "/../run/";
}

// The run tree's renderer library started in a 640x480 window; false (the
// benchmark skipped with the reason) when there is no display or no library.
bool StartLibrary(benchmark::State& state, QglTable* g) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY: run under xvfb-run");
    return false;
  }
  void* lib = dlopen((RunDir() + "qrKVOpenGL.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib || QGL_FetchTable(g, [lib](const char* n) { return dlsym(lib, n); }, false) || !g->QG_Init(640, 480, 0, 0)) {
    state.SkipWithError("renderer library did not start");
    return false;
  }
  return true;
}

// The corners of an 8-unit textured square at (x, y), inside QGL_QUADS.
void TexturedSquare(const QglTable& g, float x, float y) {
  g.QG_TexCoord2f(0, 0);
  g.QG_Vertex2f(x, y);
  g.QG_TexCoord2f(1, 0);
  g.QG_Vertex2f(x + 8, y);
  g.QG_TexCoord2f(1, 1);
  g.QG_Vertex2f(x + 8, y + 8);
  g.QG_TexCoord2f(0, 1);
  g.QG_Vertex2f(x, y + 8);
}

void BM_TexturedTriangles(benchmark::State& state) {
  QglTable g{};
  if (!StartLibrary(state, &g)) return;
  std::vector<uint8_t> texels(64 * 64 * 4);
  for (size_t i = 0; i < texels.size(); i++) texels[i] = uint8_t(i * 37);
  unsigned tex = g.QG_NewTexture();
  g.QG_TexImage(QGL_RGBA, 64, 64, 1, texels.data());
  g.QG_TexParameter(QGL_MIN_FILTER, QGL_LINEAR_MIPMAP_LINEAR);
  g.QG_MatrixMode(QGL_PROJECTION);
  g.QG_LoadIdentity();
  g.QG_Ortho(0, 0, 320, 200, -1, 1);
  g.QG_Enable(QGL_TEXTURING);
  g.QG_Bind(tex);
  const int quadsPerFrame = static_cast<int>(state.range(0));
  long triangles = 0;
  uint8_t pixel[3];
  for (auto _ : state) {
    g.QG_Begin(QGL_SEQUENCE);
    g.QG_Begin(QGL_QUADS);
    for (int q = 0; q < quadsPerFrame; q++) {
      float x = float(q % 40) * 8, y = float((q / 40) % 25) * 8;
      g.QG_Color4ub(255, 255, 255, 255);
      TexturedSquare(g, x, y);
    }
    g.QG_End();
    g.QG_End();
    triangles += g.QG_GetInteger(QGL_TRIANGLES_DRAWN);
    g.QG_Grab(0, 0, 1, 1, QGL_RGB, pixel);  // waits for the drawing to finish
  }
  state.counters["triangles"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
  g.QG_Shutdown();
}
BENCHMARK(BM_TexturedTriangles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The cost of a draw: small quads (the status bar's digits, say), each with
// a texture of its own (a bind and a draw call per quad, arg 1) or all with
// one texture (one draw, arg 0). The difference per quad is the library's
// and the rasterizer's cost of one more draw.
void BM_QuadsPerTexture(benchmark::State& state) {
  QglTable g{};
  if (!StartLibrary(state, &g)) return;
  const int quads = 64;
  std::vector<unsigned> tex(quads);
  std::vector<uint8_t> texels(16 * 16 * 4);
  for (int t = 0; t < quads; t++) {
    for (size_t i = 0; i < texels.size(); i++) texels[i] = uint8_t(i * 37 + t);
    tex[t] = g.QG_NewTexture();
    g.QG_TexImage(QGL_RGBA, 16, 16, 0, texels.data());
  }
  g.QG_MatrixMode(QGL_PROJECTION);
  g.QG_LoadIdentity();
  g.QG_Ortho(0, 0, 320, 200, -1, 1);
  g.QG_Enable(QGL_TEXTURING);
  g.QG_Disable(QGL_DEPTH_TEST);
  const bool own = state.range(0) == 1;
  const bool split = state.range(0) == 2;  // one texture, a draw per quad
  uint8_t pixel[3];
  for (auto _ : state) {
    g.QG_Begin(QGL_SEQUENCE);
    for (int q = 0; q < quads; q++) {
      g.QG_Bind(tex[own ? q : 0]);
      float x = float(q % 32) * 10, y = float(q / 32) * 10;
      g.QG_Begin(QGL_QUADS);
      TexturedSquare(g, x, y);
      g.QG_End();
      if (split) g.QG_Enable(QGL_TEXTURING);  // ends the draw
    }
    g.QG_End();
    g.QG_Grab(0, 0, 1, 1, QGL_RGB, pixel);  // waits for the drawing to finish
  }
  state.counters["quads"] = benchmark::Counter(double(quads) * state.iterations(), benchmark::Counter::kIsRate);
  g.QG_Shutdown();
}
BENCHMARK(BM_QuadsPerTexture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
