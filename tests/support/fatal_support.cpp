/*
 * Installs a throwing fatal hook for a catcher's lifetime; its destructor clears the hook.
 */
#include "engine/core/console/con_msg.h"
#include "kv_test.h"

namespace {
void ThrowFatal(const char* message) { throw KvFatal{message}; }
}  // namespace

FatalCatcher::FatalCatcher() { Con_SetFatalHook(ThrowFatal); }
FatalCatcher::~FatalCatcher() { Con_SetFatalHook(nullptr); }
