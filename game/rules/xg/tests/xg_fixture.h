// XG fixtures: definitions read from QED text by the engine's real reader and
// answered by its real Def_Get, with the game module's code around them.
#pragma once

#include <string>

#include <vector>

#include "game/rules/level/tests/level_fixture.h"
#include "kv_test.h"

struct Mobj;

// The definitions of a test, read by the engine's real reader and answered
// by its real Def_Get, and a level to run them on.
class XgDefsTest : public LevelTest {
 public:
  void SetUp() override;
  void TearDown() override;
  // Reads the text (after the fixture's flag names) as the main definitions.
  void ReadDefs(const std::string& qed);
  // Sets the map up (skill 2, single play) and the level's XG lines and
  // sectors; the console player's object is `player`.
  void StartLevel(const wad::MapDesc& map);
  // Runs the XG ticker, advancing the level time.
  static void Tics(int n);
  static int TextureNumber(const std::string& name);  // the fixture's textures

  static const char* kFlags;  // the flag names the fixtures' types use
  static std::vector<std::string> sounds;  // "sector N sound S", "player sound S"
  TempDir dir;
  Mobj* player = nullptr;
};
