// Console messages and the fatal error path.
#pragma once

#include "kv/engine_exports.h"

extern "C" void Con_FatalError(const char* fmt, ...) __attribute__((noreturn));
extern "C" void Con_FatalGwaError(const char* lumpName, int outdated) __attribute__((noreturn));

// The steps of the fatal path that belong to the rest of the engine. The
// start-up sequence fills them in as it brings the systems up; a step left
// NULL is skipped. Without a message box step the box text goes to
// standard error.
struct ConFatalSteps {
  const char* userDir;  // made the current directory again first
  const char* logFile;  // the log file name in use ("Kelvarne.out" or -out)
  void (*sysShutdown)();
  void (*clearBindings)();
  void (*restoreDisplay)();  // the desktop display mode and the mouse cursor
  void (*messageBox)(const char* text, int error);
  void (*bwShutdown)();
  void (*openLog)(const char* file);
};
void Con_SetFatalSteps(const ConFatalSteps& steps);

// The start-up screen, drawn again after every logged message while the
// engine starts (the UI installs it; it draws nothing once start-up is over).
void Con_SetStartupScreen(void (*draw)(int show));
extern void (*conStartupScreen)(int show);

// Tests replace the end of the fatal path: the hook receives the formatted
// message and must not return (it throws or jumps away).
typedef void (*ConFatalHook)(const char* message);
void Con_SetFatalHook(ConFatalHook hook);
