// Map records built in memory from the lumps the WAD writer makes for a
// description, published as the level's map data: enough of a level for
// the renderer's own tests.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "engine/core/modules/bw_game.h"
#include "kv/map.h"
#include "tools/wadwriter/wad_writer.h"

struct FixtureMap {
  std::vector<Vertex> vertexes;
  std::vector<Sector> sectors;
  std::vector<Side> sides;
  std::vector<Line> lines;
  std::vector<Seg> segs;
  std::vector<Subsector> subsectors;
  std::vector<BspNode> nodes;
  std::vector<Line*> sectorLines;

  // From the map's own segs and nodes, or (glNodes) from its GL node lumps.
  // Flats and textures are looked up by name when the lump directory has
  // them (0 otherwise).
  void Build(const wad::MapDesc& desc, bool glNodes);
  void BuildFromLumps(const wad::MapLumps& lumps, bool glNodes);
  // The things of the map: x, y, angle, type, options.
  std::vector<std::array<int16_t, 5>> things;
  // Points the engine's map data at these records.
  void Publish();
  ~FixtureMap();
};
