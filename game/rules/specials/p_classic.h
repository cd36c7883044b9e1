// The classic numbered line specials as tables: what each number starts,
// per trigger, and how its line is used up.
#pragma once

#include <cstdint>

struct Line;
struct Mobj;

enum ClassicTrigger { CT_WALK, CT_USE, CT_SHOOT };
enum ClassicAction : uint8_t {
  CA_DOOR, CA_MANUAL_DOOR, CA_LOCKED_DOOR, CA_FLOOR, CA_FLOORTEX, CA_CEILING, CA_CEILING_AND_FLOOR,
  CA_CEILING_ELSE_FLOOR, CA_STOP_CEILINGS, CA_PLAT, CA_STOP_PLATS, CA_STAIRS, CA_DONUT, CA_ELEVATOR,
  CA_LIGHT, CA_LIGHTS_OFF, CA_STROBE, CA_TELEPORT, CA_SILENT_TELEPORT, CA_LINE_TELEPORT, CA_EXIT,
  CA_SECRET_EXIT,
};
enum : uint8_t {
  CS_ONCE = 0x1,           // used up (walk: special cleared; switch: flipped for good) on success
  CS_ALWAYS = 0x2,         // used up or flipped whether or not anything started
  CS_MONSTERS_ONLY = 0x4,  // a player crossing does nothing
};

struct ClassicSpecial {
  uint16_t number;
  uint8_t action;  // ClassicAction
  int8_t param;    // the starter's type or kind; light: 0 brightest neighbour, 1 255, 2 35; teleport: reversed
  int8_t amount;   // platforms of type 2: units
  uint8_t flags;   // CS_*
};

// The entry of the number for the trigger, NULL when none.
const ClassicSpecial* P_ClassicSpecial(int trigger, unsigned special);
// Starts it: the starter's result (1 when something started).
int P_RunClassicSpecial(const ClassicSpecial& special, Line* line, int side, Mobj* thing);
