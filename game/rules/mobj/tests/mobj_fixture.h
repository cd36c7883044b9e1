// Small maps for the map-object rules, built directly as map records: a
// grid of rectangular rooms (one sector and one subsector each, 0..128 high
// unless given), the lines between them, a BSP over the grid, the engine's
// blockmap and link structures, a real zone and the engine's thinker list.
#pragma once

#include <vector>

#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game_fixture.h"

struct RoomSpec {
  int floor = 0, ceiling = 128;
  int light = 160;
};

struct GridMap {
  int columns = 1, rows = 1;
  int roomWidth = 256, roomHeight = 256;  // map units; the grid starts at (0, 0)
  std::vector<RoomSpec> rooms;            // row by row; missing rooms are the default
};

inline fixed_t U(int units) { return units * FRACUNIT; }

class MobjTest : public GameTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Builds and publishes the map: records, blockmap, links, thinker list.
  void Build(const GridMap& grid);
  Sector* Room(int column, int row) { return &sectors_[static_cast<size_t>(row * grid_.columns + column)]; }
  // The line between room (c, r) and its neighbour to the east or north, or
  // the outer wall on that side.
  Line* EastLine(int column, int row);
  Line* NorthLine(int column, int row);
  int SectorIndex(const Sector* s) const { return static_cast<int>(s - sectors_.data()); }

  // A type of the tests' MobjInfo table with a spawn state of its own.
  static int DefineType(int type, int radius, int height, uint32_t flags, int health = 0);
  // An entry of the tests' state table (1000 states, all 0 but state 1,
  // which lasts for ever).
  static State* St(int n);
  // A map object of the type at (x, y) on the floor (map units).
  static Mobj* Spawn(int type, int x, int y, fixed_t z = ONFLOORZ);
  // Makes the object player 0's body, with an engine player record of the
  // fixture's own (in the game, cleared).
  static EnginePlayer& MakePlayer0(Mobj* mo);
  // Runs the thinker list n times.
  static void Tick(int n = 1);
  static int CountMobjs();

 private:
  GridMap grid_;
  std::vector<Vertex> vertexes_;
  std::vector<Line> lines_;
  std::vector<Side> sides_;
  std::vector<Sector> sectors_;
  std::vector<Line*> sectorLines_;
  std::vector<Seg> segs_;
  std::vector<Subsector> subsectors_;
  std::vector<BspNode> nodes_;
  std::vector<int> eastLine_, northLine_;
  int BuildNodes(int c0, int r0, int c1, int r1);
};
