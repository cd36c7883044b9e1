// Maps for the level's specials, written by the WAD writer and set up by
// level setup: textures are numbered by name in order of first use, the
// sounds and texture translations the specials start are recorded, and a
// player's object can be put anywhere.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/rules/level/tests/level_fixture.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/specials/p_spec.h"

inline fixed_t U(int units) { return units * FRACUNIT; }

class SpecialsTest : public LevelTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Sets the map up as MAP01 (with GL nodes); lumps added before stay.
  void Load(const wad::MapDesc& map);
  static Sector* Sec(int i) { return &Sectors()[i]; }
  // The first line with this special, or the line between two rooms.
  static Line* LineWith(int special);
  static Line* LineBetween(int front, int back);
  // Player 0's object at (x, y) on the floor, facing `angle` degrees.
  static Mobj* SpawnPlayer(int x, int y, int angle = 0);
  static Mobj* SpawnThing(int type, int x, int y);
  // Runs n tics of the thinkers and the specials.
  static void Tick(int n = 1);
  static int Texture(const std::string& name);  // its number, given at first use
  static std::vector<int> sounds;               // S_PlaySoundShared and S_PlaySoundForPlayer
  static std::map<int, int> textureShown;       // R_SwapTextureTranslation: texture -> shown
  static std::map<int, int> textureHeights;     // texture number -> height in units (128 otherwise)
};

// A check after a number of tics since the trigger; RunCheckpoints ticks
// to each in turn.
struct Checkpoint {
  int tics;
  std::function<void()> check;
};
void RunCheckpoints(const std::vector<Checkpoint>& checkpoints);

// The fixture's fakes and thing types, for this and other level fixtures
// (fakeTextures: textures and flats numbered by name, texture heights from
// textureHeights; else the engine's own).
void SpecialsFixtureSetUp(bool fakeTextures);
void SpecialsFixtureTearDown();

// Three rooms in a row along x: A 0..256, B 256..256+width, C beyond to
// +256; edge 2 of A (its east edge, front A, back B) carries the special.
wad::MapDesc ThreeRooms(int special, int tag, int bFloor, int bCeiling, int width = 64);
