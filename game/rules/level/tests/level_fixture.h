// A level-setup fixture: maps written by the WAD writer go into the fake
// engine's lumps, lump by lump, so that a test can cut or change any of
// them; the game publishes its map through the engine's real table, whose
// world model builds the blockmap.
#pragma once

#include <functional>
#include <string>

#include "game/rules/level/p_setup.h"
#include "game_fixture.h"
#include "tools/wadwriter/wad_writer.h"

class LevelTest : public GameTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Two rooms side by side (0..256 and 256..512, 256 high) with a player
  // start in the first.
  static wad::MapDesc TwoRooms();
  // The map's lumps under `name`, and with gl its GL lumps under "GL_" +
  // name, each passed through `change` (lump name, bytes) first.
  using Change = std::function<void(const std::string& lump, wad::Bytes& data)>;
  static void AddMap(const std::string& name, const wad::MapDesc& map, bool gl, const Change& change = {});
  // The lump names and sizes the directory holds now, after AddLump calls.
  static void DirectoryChanged();

  static std::vector<std::string> prepared;  // R_PrepareLevel calls, "name flags"
  static std::vector<int> musicStarted;      // S_StartMusicByIndex
};

// Little-endian 16-bit word of a lump.
inline void Put16(wad::Bytes& b, size_t at, int v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline int Get16(const wad::Bytes& b, size_t at) { return static_cast<int16_t>(b.at(at) | b.at(at + 1) << 8); }
