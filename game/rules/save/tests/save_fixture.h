// What the savegame tests share: flats as lumps of the fake directory found
// by name, textures numbered by name with their names back (so that a save
// writes real names), a state table as large as a new game needs, and the
// unpacked bytes of save files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/rules/tests/game_fixture.h"

// Adds the flats FLOOR, CEIL and FLAT5 between F_START and F_END and points
// the name lookups of the engine table at the fakes; with `stateTable` the
// state table gets 1000 states (state 1 lasts for ever).
void SV_UseTestNames(bool stateTable = true);
// The fake flat of the name (the last lump of the name), -1 none.
int SV_TestFlat(const char* name);

std::vector<uint8_t> SV_ReadUnpacked(const std::string& path);
void SV_WritePacked(const std::string& path, const std::vector<uint8_t>& bytes);
// The bytes without the header's game id (clock milliseconds).
std::vector<uint8_t> SV_WithoutGameId(std::vector<uint8_t> b);
