// Records that cross the deliverables, forward-declared for the export list.
#pragma once

#include <cstdint>

typedef int32_t fixed_t;
typedef uint32_t angle_t;

// Console records (kv/console.h).
struct Cvar;
struct Ccmd;
struct ConsoleFont;

// One input event (28 bytes, shared with the game module).
struct InputEvent {
  int32_t type;  // 0 key down, 1 key up, 2 key repeat, 3 mouse motion, ...
  int32_t data1, data2, data3, data4, data5, data6;
};
static_assert(sizeof(InputEvent) == 28, "InputEvent is 28 bytes");
