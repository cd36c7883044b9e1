// The input event record and the key codes, shared with the game module.
#pragma once

#include <cstdint>

#include "kv/types.h"

// 28 bytes; offsets fixed.
struct InputEvent {
  int32_t type;  // one of the EV_ types
  int32_t data1, data2, data3, data4, data5, data6;
};
static_assert(sizeof(InputEvent) == 28, "InputEvent is 28 bytes");

// Event types.
enum {
  EV_KEY_DOWN = 0,      // data1 key code
  EV_KEY_UP = 1,        // data1 key code
  EV_KEY_REPEAT = 2,    // data1 key code
  EV_MOUSE = 3,         // data1 dx, data2 dy, data3 wheel movement
  EV_MOUSE_BDOWN = 4,   // data1 mask of the buttons that went down
  EV_MOUSE_BUP = 5,     // data1 mask of the buttons that went up
  EV_JOY_AXIS = 6,      // data1..data6 X, Y, Z, RX, RY, RZ in -100..100
  EV_JOY_SLIDER = 7,    // data1, data2 sliders 1 and 2 in -100..100
  EV_JOY_BDOWN = 8,     // data1 mask (bit n = button n + 1)
  EV_JOY_BUP = 9,       // data1 mask
  EV_POV_DOWN = 10,     // data1 direction 0..7, 0 up, clockwise in 45-degree steps
  EV_POV_UP = 11,       // data1 the direction that was left
};

// Mouse button mask bits of the wheel.
#define MOUSE_WHEEL_UP 0x1000
#define MOUSE_WHEEL_DOWN 0x2000

// Key codes: printable keys, Escape, Enter, Tab, Backspace and Space are
// their character codes; the other keys have these.
enum {
  KEYCODE_TAB = 9,
  KEYCODE_ENTER = 13,
  KEYCODE_ESCAPE = 27,
  KEYCODE_SPACE = 32,
  KEYCODE_BACKSPACE = 127,
  KEYCODE_RIGHTARROW = 128,
  KEYCODE_LEFTARROW = 129,
  KEYCODE_UPARROW = 130,
  KEYCODE_DOWNARROW = 131,
  KEYCODE_F1 = 132,  // F1..F9 are 132..140
  KEYCODE_F10 = 141,
  KEYCODE_F11 = 142,
  KEYCODE_F12 = 143,
  KEYCODE_NUMLOCK = 144,
  KEYCODE_SCRLOCK = 145,
  KEYCODE_PAD7 = 146,
  KEYCODE_PAD8 = 147,
  KEYCODE_PAD9 = 148,
  KEYCODE_PAD4 = 149,
  KEYCODE_PAD5 = 150,
  KEYCODE_PAD6 = 151,
  KEYCODE_PAD1 = 152,
  KEYCODE_PAD2 = 153,
  KEYCODE_PAD3 = 154,
  KEYCODE_PAD0 = 155,
  KEYCODE_PADCOMMA = 156,
  KEYCODE_PAUSE = 157,
  KEYCODE_SHIFT = 158,
  KEYCODE_CTRL = 159,
  KEYCODE_ALT = 160,
  KEYCODE_INS = 161,
  KEYCODE_DEL = 162,
  KEYCODE_PGUP = 163,
  KEYCODE_PGDOWN = 164,
  KEYCODE_HOME = 165,
  KEYCODE_END = 166,
  KEYCODE_PADMINUS = 167,
  KEYCODE_PADPLUS = 168,
};
