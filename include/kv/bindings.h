// The game's action table entry and the size of an event text, shared with
// the game module.
#pragma once

#include <cstdint>

#include "kv/types.h"

// 16 bytes; offsets fixed. The game module's table ends with an entry whose
// name is empty. Only the first 8 characters of a name are compared.
struct GameAction {
  char name[12];  // zero-padded
  int32_t on;
};
static_assert(sizeof(GameAction) == 16, "GameAction is 16 bytes");

// A buffer that B_EventBuilder writes an event's text into holds this many
// bytes (the longest text, "+numlock", takes 9).
#define B_EVENT_TEXT_SIZE 16
