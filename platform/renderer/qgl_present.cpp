// The presenting thread. Showing a frame on the thread that draws makes the
// next frame wait: the copy out of the frame texture waits for the frame's
// rasterisation, and the swap for the copy and the window's update. With a
// second context, sharing the frame texture, a thread of its own does that
// while the thread that draws hands the next frame's commands to OpenGL.
//
// Order of one frame, K:
//   thread that draws: its commands, then (once frame K-1 is copied out) a
//     fence after them and a flush; hands the fence over and goes on to K+1;
//   presenting thread: waits for the fence, copies the frame texture onto
//     the window's back buffer through the ramp, waits for the copy (frame
//     K is then "copied"), swaps (K is "shown").
// Frame K+1's commands reach the frame texture only when they are flushed,
// and the thread that draws flushes nothing before frame K is copied.
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/renderer/qgl_internal.h"

namespace qgl {

namespace {

struct Handed {
  Presentation p;
  FrameLine line;
  GLsync fence;
};

struct PresenterState {
  std::mutex lock;
  std::condition_variable changed;
  bool running = false;
  bool stop = false;
  bool waiting = false;  // a frame handed over, not yet taken
  int answer = -1;       // the thread took its context (1) or could not (0)
  Handed next{};
  uint64_t handed = 0, copied = 0, shown = 0;
  std::thread* thread = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GlExt e{};
  GLuint frameTexture = 0;
};

// Never destroyed: at the end of a process that did not shut the library
// down, the thread may still wait on its condition.
PresenterState& g_presenter = *new PresenterState;

void PresenterMain() {
  PresenterState& ps = g_presenter;
  const GlExt& e = ps.e;
  const bool current = SDL_GL_MakeCurrent(ps.window, ps.context) == 0;
  {
    std::lock_guard<std::mutex> hold(ps.lock);
    ps.answer = current ? 1 : 0;
  }
  ps.changed.notify_all();
  if (!current) return;
  SDL_GL_SetSwapInterval(0);
  // Framebuffers are the context's own: this one reads the shared frame texture.
  GLuint readFbo = 0;
  e.GenFramebuffers(1, &readFbo);
  e.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
  e.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ps.frameTexture, 0);
  e.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glClearColor(0, 0, 0, 1);
  for (;;) {
    Handed job;
    {
      std::unique_lock<std::mutex> hold(ps.lock);
      ps.changed.wait(hold, [&] { return ps.waiting || ps.stop; });
      if (!ps.waiting) break;
      job = ps.next;
      ps.waiting = false;
    }
    ps.changed.notify_all();
    if (job.fence) {
      e.ClientWaitSync(job.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
      e.DeleteSync(job.fence);
    }
    CopyFrameOut(job.p, readFbo);
    GLsync copy = e.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (copy) {
      e.ClientWaitSync(copy, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
      e.DeleteSync(copy);
    } else {
      glFinish();
    }
    {
      std::lock_guard<std::mutex> hold(ps.lock);
      ps.copied++;
    }
    ps.changed.notify_all();
    SDL_GL_SwapWindow(job.p.window);
    StatsShown(job.line);
    {
      std::lock_guard<std::mutex> hold(ps.lock);
      ps.shown++;
    }
    ps.changed.notify_all();
  }
  e.DeleteFramebuffers(1, &readFbo);
  SDL_GL_MakeCurrent(ps.window, nullptr);
}

void WaitFor(uint64_t PresenterState::*count) {
  PresenterState& ps = g_presenter;
  if (!ps.running) return;
  std::unique_lock<std::mutex> hold(ps.lock);
  ps.changed.wait(hold, [&] { return ps.*count >= ps.handed; });
}

}  // namespace

bool PresenterStart(SDL_Window* window, void* context, const GlExt& e, GLuint frameTexture) {
  PresenterState& ps = g_presenter;
  if (ps.running) return true;
  SDL_Window* drawingSurface = SDL_GL_GetCurrentWindow();
  if (!e.FenceSync || !e.ClientWaitSync || !e.DeleteSync || !e.BlitFramebuffer) return false;
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GLContext own = SDL_GL_CreateContext(window);  // made current here
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  // Back to the drawing context, on the surface it had.
  const bool back = SDL_GL_MakeCurrent(drawingSurface, static_cast<SDL_GLContext>(context)) == 0;
  if (!own || !back) {
    if (own) SDL_GL_DeleteContext(own);
    return false;
  }
  ps.window = window;
  ps.context = own;
  ps.e = e;
  ps.frameTexture = frameTexture;
  ps.stop = ps.waiting = false;
  ps.handed = ps.copied = ps.shown = 0;
  ps.answer = -1;
  try {
    ps.thread = new std::thread(PresenterMain);
  } catch (const std::exception&) {
    ps.thread = nullptr;
  }
  bool current = false;
  if (ps.thread) {
    std::unique_lock<std::mutex> hold(ps.lock);
    ps.changed.wait(hold, [&] { return ps.answer >= 0; });
    current = ps.answer == 1;
  }
  if (!current) {
    if (ps.thread) {
      fprintf(stderr, "qrKVOpenGL: the presenting thread cannot take its context: %s\n", SDL_GetError());
      ps.thread->join();
      delete ps.thread;
      ps.thread = nullptr;
    }
    SDL_GL_DeleteContext(own);
    ps.context = nullptr;
    return false;
  }
  ps.running = true;
  return true;
}

void PresenterStop() {
  PresenterState& ps = g_presenter;
  if (!ps.running) return;
  {
    std::lock_guard<std::mutex> hold(ps.lock);
    ps.stop = true;
  }
  ps.changed.notify_all();
  ps.thread->join();
  delete ps.thread;
  ps.thread = nullptr;
  ps.running = false;
  SDL_GL_DeleteContext(ps.context);
  ps.context = nullptr;
}

bool PresenterRunning() { return g_presenter.running; }

void PresenterHand(const Presentation& p, const FrameLine& line) {
  PresenterState& ps = g_presenter;
  GLsync fence = p.e.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  if (!fence) glFinish();  // nothing to wait for: the frame is drawn
  std::unique_lock<std::mutex> hold(ps.lock);
  ps.changed.wait(hold, [&] { return !ps.waiting; });
  ps.next = Handed{p, line, fence};
  ps.waiting = true;
  ps.handed++;
  hold.unlock();
  ps.changed.notify_all();
}

void WaitFramesCopied() { WaitFor(&PresenterState::copied); }

void WaitFramesShown() { WaitFor(&PresenterState::shown); }

}  // namespace qgl
