// Console records shared by the engine and the game module: variables,
// commands, the console font and the print flags.
#pragma once

#include <cstdint>

// Cvar flags.
#define CVF_NO_ARCHIVE 0x1  // not saved in the configuration file
#define CVF_PROTECTED 0x2   // a change from the console needs "force"
#define CVF_NO_MIN 0x4      // no lower limit
#define CVF_NO_MAX 0x8      // no upper limit
#define CVF_CAN_FREE 0x10   // the string value belongs to the engine
#define CVF_HIDE 0x20       // not listed, not completed
#define CVF_SECRET 0x40     // a password: its value is never printed or logged

// Cvar types.
#define CVT_NULL 0      // a name without a value
#define CVT_BYTE 1      // unsigned 8 bits
#define CVT_INT 2       // signed 32 bits
#define CVT_FLOAT 3     // 32-bit float
#define CVT_CHARPTR 4   // the storage is a pointer to the text

struct Cvar {
  const char* name;  // NULL ends a list given to Con_RegisterVariables
  int flags;
  int type;
  void* ptr;         // the storage
  float min, max;    // inclusive limits
  const char* help;
};

struct Ccmd {
  const char* name;  // NULL ends a list given to Con_RegisterCommands
  int (*func)(int argc, char** argv);  // non-zero on success
  const char* help;
};

// The console's text font, lent by the game module.
struct ConsoleFont {
  int flags;  // bit 0: colour the lines by their print flags
  float sizeX, sizeY;
  int height;  // line height in scaled units
  void (*drawText)(const char* text, int x, int y);
  int (*textWidth)(const char* text);
  void (*filterText)(char* text);  // or NULL
};

// Print flags of Con_PrintWithFlags.
#define CBLF_BLACK 0x1
#define CBLF_BLUE 0x2
#define CBLF_GREEN 0x4
#define CBLF_CYAN 0x8
#define CBLF_RED 0x10
#define CBLF_MAGENTA 0x20
#define CBLF_YELLOW 0x40  // gold
#define CBLF_WHITE 0x80
#define CBLF_LIGHT 0x100
#define CBLF_RULER 0x200
#define CBLF_CENTER 0x400
#define CBLF_TRANSMIT 0x80000000u  // on a server, also sent to every client
