// Frame statistics of the library, kept only when KV_QGL_STATS names a file
// at QG_Init: one line a frame with the triangles, draw calls and texture
// binds, the fragments that passed the depth test (occlusion queries), in
// all and per named pass, and the time since the frame before, split into
// handing the frame over, waiting for its drawing and presenting it, with
// the processor time spent in it. Without
// the setting nothing is counted and no query is made. KV_QGL_STATS_TIMES=1
// keeps the times and the counts only: no query is made and the frame is not
// split into passes, so that the line gives the frame's cost without the
// counting of its fragments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <SDL.h>
#include <pthread.h>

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
  bool queries = true;  // the fragments are counted
  long triangles = 0, draws = 0, binds = 0;  // of the open segment
  long frame = 0;
  std::chrono::steady_clock::time_point last{};  // the frame before was shown
  std::chrono::steady_clock::time_point handed{};  // the frame before was handed over (the thread that draws)
  // ms of processor time: all threads, the caller's, and the thread that draws
  double lastCpu = 0, lastCallerCpu = 0, lastDrawerCpu = 0;
  clockid_t callerClock = CLOCK_THREAD_CPUTIME_ID;
  bool drawerStarted = false;
} g_stats;

int g_plain = -1;

double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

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
  if (!g_stats.queries) return;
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
  const char* times = getenv("KV_QGL_STATS_TIMES");
  st.queries = !(times && *times && strcmp(times, "0") != 0);
  if (!st.GenQueries || !st.DeleteQueries || !st.BeginQuery || !st.EndQuery || !st.GetQueryObjectuiv) {
    fprintf(stderr, "qrKVOpenGL: no occlusion queries; no frame statistics\n");
    return;
  }
  st.out = fopen(path, "a");
  if (!st.out) {
    fprintf(stderr, "qrKVOpenGL: cannot write the frame statistics to %s\n", path);
    return;
  }
  fprintf(st.out, "start %d x %d%s%s\n", S().width, S().height, PlainPath() ? " plain" : "",
          st.queries ? "" : " times");
  st.frame = 0;
  st.pass = "other";
  st.last = st.handed = std::chrono::steady_clock::now();
  if (pthread_getcpuclockid(pthread_self(), &st.callerClock) != 0) st.callerClock = CLOCK_THREAD_CPUTIME_ID;
  st.lastCpu = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  st.lastCallerCpu = CpuMs(st.callerClock);
  st.lastDrawerCpu = st.lastCallerCpu;
  st.drawerStarted = false;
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
  if (!StatsOn() || !pass || !g_stats.queries) return;
  FlushPrimitive();
  Gl([pass] {
    if (pass == g_stats.pass || strcmp(pass, g_stats.pass) == 0) return;
    CloseSegment();
    g_stats.pass = pass;
    OpenSegment();
  });
}

// Before the frame is presented, on the thread that draws: the frame's
// counts. Waiting for the queries ends the frame's drawing here; the line is
// written once the frame is shown.
FrameLine StatsEndFrame() {
  StatsState& st = g_stats;
  FrameLine line;
  if (!st.out) return line;
  line.on = true;
  line.since = st.handed;
  line.submitted = std::chrono::steady_clock::now();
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
  if (!st.queries) {
    tris = st.triangles;
    draws = st.draws;
    binds = st.binds;
    st.triangles = st.draws = st.binds = 0;
  }
  line.drawn = std::chrono::steady_clock::now();
  line.drawerCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID);
  char buf[160];
  snprintf(buf, sizeof buf, "frame %ld tris %ld draws %ld binds %ld samples %llu", st.frame, tris, draws, binds,
           samples);
  line.counts = buf;
  for (const PassTotal& p : totals) {
    snprintf(buf, sizeof buf, " | %s %llu %ld %ld %ld", p.pass, p.samples, p.triangles, p.draws, p.binds);
    line.counts += buf;
  }
  return line;
}

// Once the frame is shown, on the thread that showed it: the frame's line.
void StatsShown(const FrameLine& line) {
  StatsState& st = g_stats;
  if (!st.out || !line.on) return;
  auto now = std::chrono::steady_clock::now();
  auto span = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
  // Where the frame went: handing its commands to OpenGL (from the frame
  // before's hand-over), waiting for its drawing to end, presenting it; and
  // the processor time it took, in all the process's threads (the
  // rasterizer's among them), in the caller's and in the thread that draws
  // (the caller's own when the library draws on it).
  const double cpu = CpuMs(CLOCK_PROCESS_CPUTIME_ID), callerCpu = CpuMs(st.callerClock);
  if (!st.drawerStarted) st.lastDrawerCpu = line.drawerCpu;  // its first frame: from here on
  st.drawerStarted = true;
  fprintf(st.out, "%s | submit %.3f | finish %.3f | present %.3f | cpu %.3f | caller %.3f | drawer %.3f | ms %.3f\n",
          line.counts.c_str(), span(line.since, line.submitted), span(line.submitted, line.drawn), span(line.drawn, now),
          cpu - st.lastCpu, callerCpu - st.lastCallerCpu, line.drawerCpu - st.lastDrawerCpu, span(st.last, now));
  st.last = now;
  st.lastCpu = cpu;
  st.lastCallerCpu = callerCpu;
  st.lastDrawerCpu = line.drawerCpu;
}

// After the frame is handed over, on the thread that draws: the next
// frame's counting starts.
void StatsNextFrame() {
  StatsState& st = g_stats;
  if (!st.out) return;
  st.handed = std::chrono::steady_clock::now();
  st.frame++;
  st.pass = "other";
  OpenSegment();
}

}  // namespace qgl
