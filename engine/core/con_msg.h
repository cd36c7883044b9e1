// Console messages and the fatal error path.
#pragma once

#include "kv/engine_exports.h"

extern "C" void Con_FatalError(const char* fmt, ...) __attribute__((noreturn));

// Tests replace the end of the fatal path: the hook receives the formatted
// message and must not return (it throws or jumps away).
typedef void (*ConFatalHook)(const char* message);
void Con_SetFatalHook(ConFatalHook hook);
