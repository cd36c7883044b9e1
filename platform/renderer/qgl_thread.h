// The library's drawing thread: it holds the OpenGL context and carries out,
// in order, the commands that the caller's thread records, so that the
// caller goes on with its own work (the next tic, the next frame's map walk)
// while the frame before is drawn and presented. Without the thread (before
// the context is handed to it, after it is taken back, with the library's
// shortcuts off, or on the thread itself) a command is carried out at once.
#pragma once

#include <type_traits>
#include <utility>

struct SDL_Window;

namespace qgl {

struct Command {
  virtual ~Command() = default;
  virtual void Run() = 0;
  Command* next = nullptr;
};

template <typename F>
struct CommandOf final : Command {
  explicit CommandOf(F&& f) : fn(std::move(f)) {}
  void Run() override { fn(); }
  F fn;
};

// True on the caller's thread while the drawing thread holds the context.
bool Recording();
void Record(Command* command);  // takes the command over
void RunNow(Command* command);  // after everything recorded; waits for it

// Records a call of OpenGL. What it captures must be values: it runs later.
template <typename F>
void Gl(F&& f) {
  if (!Recording()) {
    f();
    return;
  }
  Record(new CommandOf<std::decay_t<F>>(std::forward<F>(f)));
}

// Carries out calls whose results the caller needs, after everything
// recorded, and waits for them: they may capture by reference.
template <typename F>
void GlNow(F&& f) {
  if (!Recording()) {
    f();
    return;
  }
  CommandOf<std::decay_t<F>> command(std::forward<F>(f));
  RunNow(&command);
}

// Hands the context, current on the caller's thread, to a new drawing thread.
bool DrawingThreadStart(SDL_Window* window, void* context);
// Waits for everything recorded; the context is current on the caller again.
void DrawingThreadStop();
// A frame's presentation is recorded: hands it over and waits until the
// drawing thread has carried out the frame before it (presented it, or
// handed it to the presenting thread), so that at most one frame is behind.
void FrameRecorded();

}  // namespace qgl
