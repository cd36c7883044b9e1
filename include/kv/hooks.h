// Plug-in hooks: functions that a plug-in registers from its library entry
// and that the engine calls at fixed points of its start-up and of every
// reading of the definitions.
#pragma once

#include "kv/types.h"

enum {
  HOOK_STARTUP = 0,  // start of the start-up sequence; parameter 0
  HOOK_INIT = 1,     // end of the start-up sequence; parameter 0
  HOOK_DEFS = 2,     // the definitions were read; parameter: the definition database
  NUM_HOOK_TYPES = 3,
  HOOK_SLOTS = 8,    // hooks per type
};

// Ored into the type: the new hook replaces all hooks of its type, and no
// ordinary hook of that type is accepted until it is removed with the flag.
#define HOOK_EXCLUSIVE 0x1000000

// Results of BW_CallHooks: some hook succeeded, every called hook succeeded.
enum { HOOK_RESULT_SOME = 1, HOOK_RESULT_ALL = 2 };
