// Console printing for the renderer: into the console's text buffer when
// the console is linked in, else to the log.
#pragma once

#include <utility>

#include "kv/engine_exports.h"

template <typename... A>
void R_Print(const char* fmt, A... args) {
  Con_Print(fmt, args...);
}
