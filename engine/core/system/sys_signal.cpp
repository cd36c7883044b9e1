/*
 * Notes SIGINT and SIGTERM in one flag for the main loop to poll. A later signal overwrites an
 * earlier one, and nothing here clears it.
 */
#include "engine/core/system/sys_signal.h"

#include <SDL.h>
#include <signal.h>

namespace {
volatile sig_atomic_t g_quitSignal = 0;

void NoteSignal(int signal) { g_quitSignal = signal; }
}  // namespace

void Sys_CatchQuitSignals() {
  // The video layer would turn these into window-close events, which the
  // window ignores.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // System calls that can be restarted resume after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int Sys_QuitSignal() { return g_quitSignal; }

const char* Sys_SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
  }
}
