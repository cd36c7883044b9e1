// The game module's table of on/off controls ("+name" and "-name" switch
// them), handed to the engine's bindings.
#pragma once

#include <cstddef>
#include <cstdint>

// 16 bytes; a record with an empty name ends the table.
struct GameAction {
  char name[12];  // NUL-padded
  int32_t on;     // non-zero while held
};
static_assert(sizeof(GameAction) == 16 && offsetof(GameAction, on) == 12, "GameAction layout");
