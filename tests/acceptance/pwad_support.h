// Maps of the PWADs that the acceptance runs write: a small map in the
// IWADs' own textures, and a map's lumps as they stand.
#pragma once

#include <string>

#include "tools/wadwriter/wad_writer.h"

// Two rooms side by side with a player start, in textures and flats that
// both editions' IWADs have.
wad::MapDesc TwoIwadRooms();
// The map marker and its ten lumps THINGS .. BLOCKMAP as they stand (damaged
// ones too).
void AddMapLumps(wad::Writer& pwad, const std::string& name, const wad::MapLumps& m);
