// Frame statistics of the library, kept only when KV_QGL_STATS names a file
// at QG_Init: one line a frame with the time since the frame before, the
// triangles, draw calls and texture binds, and the fragments that passed
// the depth test (occlusion queries), in all and per named pass. Without
// the setting nothing is counted and no query is made.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "platform/renderer/qgl_internal.h"

namespace qgl {

namespace {
struct Segment {
  const char* pass;
  GLuint query;
  long triangles, draws, binds;
};

struct PassTotal {
  const char* pass;
  unsigned long long samples;
  long triangles, draws, binds;
};

struct StatsState {
  FILE* out = nullptr;
  PFNGLGENQUERIESPROC GenQueries = nullptr;
  PFNGLDELETEQUERIESPROC DeleteQueries = nullptr;
  PFNGLBEGINQUERYPROC BeginQuery = nullptr;
  PFNGLENDQUERYPROC EndQuery = nullptr;
  PFNGLGETQUERYOBJECTUIVPROC GetQueryObjectuiv = nullptr;
  std::vector<GLuint> free;
  std::vector<Segment> segments;
  const char* pass = "other";
  bool open = false;
  long triangles = 0, draws = 0, binds = 0;  // of the open segment
  long frame = 0;
  std::chrono::steady_clock::time_point last{};
} g_stats;

int g_plain = -1;

GLuint TakeQuery() {
  if (g_stats.free.empty()) {
    GLuint q[16];
    g_stats.GenQueries(16, q);
    g_stats.free.assign(q, q + 16);
  }
  GLuint q = g_stats.free.back();
  g_stats.free.pop_back();
  return q;
}

void OpenSegment() {
  Segment seg{g_stats.pass, TakeQuery(), 0, 0, 0};
  g_stats.BeginQuery(GL_SAMPLES_PASSED, seg.query);
  g_stats.segments.push_back(seg);
  g_stats.open = true;
}

void CloseSegment() {
  if (!g_stats.open) return;
  g_stats.EndQuery(GL_SAMPLES_PASSED);
  Segment& seg = g_stats.segments.back();
  seg.triangles = g_stats.triangles;
  seg.draws = g_stats.draws;
  seg.binds = g_stats.binds;
  g_stats.triangles = g_stats.draws = g_stats.binds = 0;
  g_stats.open = false;
}
}  // namespace

bool StatsOn() { return g_stats.out != nullptr; }

bool PlainPath() {
  if (g_plain < 0) {
    const char* v = getenv("KV_QGL_PLAIN");
    g_plain = v && *v && strcmp(v, "0") != 0 ? 1 : 0;
  }
  return g_plain == 1;
}

void StatsStart() {
  StatsStop();
  g_plain = -1;  // the setting is read again for each context
  PlainPath();
  const char* path = getenv("KV_QGL_STATS");
  if (!path || !*path) return;
  StatsState& st = g_stats;
  st.GenQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
  st.DeleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
  st.BeginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
  st.EndQuery = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
  st.GetQueryObjectuiv =
      reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
  if (!st.GenQueries || !st.DeleteQueries || !st.BeginQuery || !st.EndQuery || !st.GetQueryObjectuiv) {
    fprintf(stderr, "qrKVOpenGL: no occlusion queries; no frame statistics\n");
    return;
  }
  st.out = fopen(path, "a");
  if (!st.out) {
    fprintf(stderr, "qrKVOpenGL: cannot write the frame statistics to %s\n", path);
    return;
  }
  fprintf(st.out, "start %d x %d%s\n", S().width, S().height, PlainPath() ? " plain" : "");
  st.frame = 0;
  st.pass = "other";
  st.last = std::chrono::steady_clock::now();
  OpenSegment();
}

void StatsStop() {
  StatsState& st = g_stats;
  if (!st.out) return;
  if (st.open) CloseSegment();
  for (Segment& seg : st.segments) st.free.push_back(seg.query);
  st.segments.clear();
  if (!st.free.empty()) st.DeleteQueries(static_cast<GLsizei>(st.free.size()), st.free.data());
  st.free.clear();
  fclose(st.out);
  st.out = nullptr;
}

void StatsDraw(long triangles) {
  g_stats.draws++;
  g_stats.triangles += triangles;
}

void StatsBind() { g_stats.binds++; }

void StatsPass(const char* pass) {
  if (!StatsOn() || !pass) return;
  FlushPrimitive();
  if (pass == g_stats.pass || strcmp(pass, g_stats.pass) == 0) return;
  CloseSegment();
  g_stats.pass = pass;
  OpenSegment();
}

// Before the frame is presented: the frame's line. Waiting for the queries
// ends the frame's drawing here; the time is taken after the presentation.
void StatsEndFrame() {
  StatsState& st = g_stats;
  if (!st.out) return;
  CloseSegment();
  std::vector<PassTotal> totals;
  unsigned long long samples = 0;
  long tris = 0, draws = 0, binds = 0;
  for (Segment& seg : st.segments) {
    GLuint n = 0;
    st.GetQueryObjectuiv(seg.query, GL_QUERY_RESULT, &n);
    st.free.push_back(seg.query);
    samples += n;
    tris += seg.triangles;
    draws += seg.draws;
    binds += seg.binds;
    PassTotal* t = nullptr;
    for (PassTotal& p : totals)
      if (strcmp(p.pass, seg.pass) == 0) t = &p;
    if (!t) {
      totals.push_back(PassTotal{seg.pass, 0, 0, 0, 0});
      t = &totals.back();
    }
    t->samples += n;
    t->triangles += seg.triangles;
    t->draws += seg.draws;
    t->binds += seg.binds;
  }
  st.segments.clear();
  fprintf(st.out, "frame %ld tris %ld draws %ld binds %ld samples %llu", st.frame, tris, draws, binds, samples);
  for (const PassTotal& p : totals)
    fprintf(st.out, " | %s %llu %ld %ld %ld", p.pass, p.samples, p.triangles, p.draws, p.binds);
}

void StatsShown() {
  StatsState& st = g_stats;
  if (!st.out) return;
  auto now = std::chrono::steady_clock::now();
  double ms = std::chrono::duration<double, std::milli>(now - st.last).count();
  st.last = now;
  fprintf(st.out, " | ms %.3f\n", ms);
  st.frame++;
  st.pass = "other";
  OpenSegment();
}

}  // namespace qgl
