// A world view in a real window for tests and benchmarks: the renderer
// library started at a size, WAD files loaded with their refresh data, a
// fixture map set up as the level setup does, and a viewer placed in it.
#pragma once

#include <string>
#include <vector>

#include "kv/game_api.h"
#include "kv/world.h"
#include "map_fixture.h"

struct ViewHarness {
  int width = 0, height = 0;
  MobjBase mobj{};
  // Further command-line options for Start (for example "-lumAllow").
  std::string extraArgs;

  // 0 when the library did not start. skyFlat names the sky flat as the
  // game module does (NULL keeps the engine's default).
  bool Start(int w, int h, const std::string& runDir, const std::vector<std::string>& files, const char* skyFlat);
  void Stop();
  // Publishes the map and prepares it: the link structures, then the rest.
  static void Prepare(FixtureMap& map, const char* name);
  // Player 1's map object at (x, y) facing angle, the eye `eye` units above
  // the floor, looking up or down by look.
  EnginePlayer* Place(fixed_t x, fixed_t y, angle_t angle, int eye, float look);
  // Draws player 1's view and reads the window back (RGB, rows from the top).
  std::vector<uint8_t> Draw(EnginePlayer* player);
};

// The lumps that follow a map marker and its "GL_" marker in the directory.
wad::MapLumps ReadMapLumps(int marker, int glMarker);
// E#M# and MAP## names.
bool IsMapLumpName(const char* name);
