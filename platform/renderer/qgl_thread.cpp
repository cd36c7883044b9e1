// The drawing thread and the lists of commands handed to it.
#include "platform/renderer/qgl_thread.h"

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace qgl {

namespace {
// A command recorded before this many others is handed over, so that the
// drawing thread starts on a frame while the caller still records it.
constexpr int kHandOverEvery = 48;

struct Shared {
  std::mutex lock;
  std::condition_variable work;  // the thread waits for commands
  std::condition_variable done;  // the caller waits for them to be carried out
  Command* head = nullptr;       // handed over, not yet taken
  Command* tail = nullptr;
  uint64_t handed = 0;     // lists handed over
  uint64_t carried = 0;    // of them, carried out
  bool threadIdle = false;
  bool callerWaiting = false;
  bool stop = false;
};

Shared g_shared;
// Never destroyed: a process that ends without shutting the library down
// must not be stopped by a running thread's destructor.
std::thread* g_thread = nullptr;
bool g_running = false;
SDL_Window* g_window = nullptr;
void* g_context = nullptr;
// The caller's list, not yet handed over.
Command* g_head = nullptr;
Command* g_tail = nullptr;
int g_count = 0;
uint64_t g_lastFrame = 0;  // the list that ended the frame before
thread_local bool t_onDrawingThread = false;

// A command carried out by the thread but owned by the caller's stack.
struct Borrowed final : Command {
  explicit Borrowed(Command* c) : inner(c) {}
  void Run() override { inner->Run(); }
  Command* inner;
};

uint64_t HandOver() {
  Shared& sh = g_shared;
  std::unique_lock<std::mutex> hold(sh.lock);
  if (g_head) {
    if (sh.tail) sh.tail->next = g_head;
    else sh.head = g_head;
    sh.tail = g_tail;
    g_head = g_tail = nullptr;
    g_count = 0;
    sh.handed++;
    if (sh.threadIdle) sh.work.notify_one();
  }
  return sh.handed;
}

void WaitCarried(uint64_t list) {
  Shared& sh = g_shared;
  std::unique_lock<std::mutex> hold(sh.lock);
  while (sh.carried < list) {
    sh.callerWaiting = true;
    sh.done.wait(hold);
  }
  sh.callerWaiting = false;
}

void ThreadMain(SDL_Window* window, void* context) {
  t_onDrawingThread = true;
  if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)) != 0)
    fprintf(stderr, "qrKVOpenGL: the drawing thread cannot take the context: %s\n", SDL_GetError());
  Shared& sh = g_shared;
  for (;;) {
    Command* list = nullptr;
    uint64_t upTo = 0;
    bool stopping = false;
    {
      std::unique_lock<std::mutex> hold(sh.lock);
      while (!sh.head && !sh.stop) {
        sh.threadIdle = true;
        sh.work.wait(hold);
      }
      sh.threadIdle = false;
      list = sh.head;
      sh.head = sh.tail = nullptr;
      upTo = sh.handed;
      stopping = sh.stop && !list;
    }
    if (stopping) break;
    while (list) {
      Command* next = list->next;
      list->Run();
      delete list;
      list = next;
    }
    std::unique_lock<std::mutex> hold(sh.lock);
    sh.carried = upTo;
    if (sh.callerWaiting) sh.done.notify_all();
  }
  SDL_GL_MakeCurrent(window, nullptr);
}
}  // namespace

bool Recording() { return g_running && !t_onDrawingThread; }

void Record(Command* command) {
  command->next = nullptr;
  if (g_tail) g_tail->next = command;
  else g_head = command;
  g_tail = command;
  if (++g_count >= kHandOverEvery) HandOver();
}

void RunNow(Command* command) {
  Record(new Borrowed(command));
  WaitCarried(HandOver());
}

bool DrawingThreadStart(SDL_Window* window, void* context) {
  if (g_running) return true;
  if (SDL_GL_MakeCurrent(window, nullptr) != 0) return false;
  g_shared.stop = false;
  g_shared.handed = g_shared.carried = 0;
  g_lastFrame = 0;
  g_window = window;
  g_context = context;
  try {
    g_thread = new std::thread(ThreadMain, window, context);
  } catch (const std::exception&) {
    // No thread to be had: the caller's own thread draws.
    SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context));
    return false;
  }
  g_running = true;
  return true;
}

void DrawingThreadStop() {
  if (!g_running) return;
  WaitCarried(HandOver());
  {
    std::unique_lock<std::mutex> hold(g_shared.lock);
    g_shared.stop = true;
    g_shared.work.notify_one();
  }
  g_thread->join();
  delete g_thread;
  g_thread = nullptr;
  g_running = false;
  SDL_GL_MakeCurrent(g_window, static_cast<SDL_GLContext>(g_context));
}

void FrameRecorded() {
  if (!Recording()) return;
  const uint64_t list = HandOver();
  WaitCarried(g_lastFrame);
  g_lastFrame = list;
}

}  // namespace qgl
