// The game's switch and animation lumps, from text tables.
#pragma once

#include <string>

#include "tools/wadwriter/wad_writer.h"

namespace datagen {

// SWITCHES from lines "<first state> <second state> <episode>": records of
// two 9-byte names and an int16 episode, ended by a record of episode 0.
wad::Bytes switchesLump(const std::string& text);

// ANIMATED from lines "flat|texture <first frame> <last frame> <tics>":
// records of a type byte, the last and first names (9 bytes each) and int32
// tics, ended by a record whose type is 0xFF.
wad::Bytes animatedLump(const std::string& text);

// Throws std::runtime_error naming the line on a malformed table.

}  // namespace datagen
