// The input event record, shared with the game module.
#pragma once

#include <cstdint>

#include "kv/types.h"

// 28 bytes; offsets fixed.
struct InputEvent {
  int32_t type;  // 0 key down, 1 key up, 2 key repeat, 3 mouse motion, ...
  int32_t data1, data2, data3, data4, data5, data6;
};
static_assert(sizeof(InputEvent) == 28, "InputEvent is 28 bytes");
