// Plug-in hooks. Exports: BW_RegisterHook (1), BW_UnregisterHook (2),
// BW_CallHooks (3).
#pragma once

#include "kv/engine_exports.h"
#include "kv/hooks.h"

// The definition database that the HOOK_DEFS hooks receive; the definition
// reader sets it before it calls them.
extern DefDatabase* bw_hookDefs;

// Empties the hook table (tests).
void BW_ClearHooks();
