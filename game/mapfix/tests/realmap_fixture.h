// The game's real maps set up in-process as in the level-setup fixture, with
// the IWAD and its GL nodes in the engine's lump directory, the engine's
// textures and blockmap, and the game's level setup (which runs the map analysis) and a summary of what the
// analysis left in the map records.
#pragma once

#include <string>
#include <vector>

#include "game/rules/level/tests/level_fixture.h"

struct RealMap {
  std::string iwad;  // file name in the data folder's iwad/
  int gameMode;
  int episode, map;
  std::string name;  // E1M1, MAP01
};

// The 100 maps of the three IWADs.
std::vector<RealMap> AllRealMaps();

class RealMapTest : public LevelTest {
 public:
  void SetUp() override;
  void TearDown() override;
  // Loads the IWAD (once for consecutive maps of one IWAD) and sets the
  // map up; false when level setup refused it.
  bool SetUpMap(const std::string& dataDir, const RealMap& map);
  // One line of counts and a hash of every analysis field.
  static std::string Summary(const std::string& name);
  static uint64_t FieldHash();

 private:
  std::string loaded_;
};
