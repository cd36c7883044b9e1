// Maps built directly as map records for the world model's tests and
// benchmarks: a grid of rectangular rooms (one sector and one subsector
// each) with the lines between them, a BSP over the grid, the blockmap and
// the link structures.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/base/z_zone.h"
#include "kv/fixed.h"
#include "kv/map.h"
#include "kv/world.h"

// A room of the grid: floor and ceiling heights in map units.
struct RoomHeights {
  int floor = 0, ceiling = 128;
};

struct GridLayout {
  int columns = 1, rows = 1;
  int roomWidth = 128, roomHeight = 128;  // map units
  int originX = 0, originY = 0;           // the grid's lower left corner
  // Heights per room (row by row); rooms without an entry are 0..128.
  std::vector<RoomHeights> heights;
};

// A map object of the tests: the engine's part and room for the game's.
struct TestMobj {
  MobjBase base;
  uint8_t game[80];
};

// The think function of the tests' map objects (the "game's" map-object
// thinker): counts its calls.
void TestMobjThinker(void* mobj);
extern int testThinkCalls;

class WorldMap {
 public:
  // Index-based description; Publish turns it into records.
  struct LineDesc {
    int v1, v2, front, back, flags;
  };
  struct SegDesc {
    int v1, v2, line, side;  // side 0 the line's front, 1 its back
  };

  explicit WorldMap(const GridLayout& layout);

  // The sector of the room at (column, row).
  int Room(int column, int row) const { return row * layout_.columns + column; }

  // Appends a closed polygon of one-sided lines facing outwards into the
  // room sector; returns the index of its first seg (segs of no subsector).
  int AddLoop(const std::vector<std::pair<int, int>>& points, int sector);

  // Makes the records, publishes them as the game would, builds the
  // blockmap and the link structures. With polyobjects: one per loop given,
  // turning about the point given.
  void Publish();
  struct PolyDesc {
    int firstSeg, segCount, tag;
    int spotX, spotY;           // map units
    std::vector<int> moreSegs;  // seg indexes that follow the others
  };
  void AddPolyobj(const PolyDesc& d) { polys_.push_back(d); }

  Sector* SectorRec(int i) { return &sectors_[static_cast<size_t>(i)]; }
  Line* LineRec(int i) { return &lines_[static_cast<size_t>(i)]; }
  Polyobj* PolyRec(int i) { return &polyobjs_[static_cast<size_t>(i)]; }
  Vertex* VertexRec(int i) { return &vertexes_[static_cast<size_t>(i)]; }
  Seg* SegRec(int i) { return &segs_[static_cast<size_t>(i)]; }
  int LineCount() const { return static_cast<int>(lineDescs_.size()); }
  const LineDesc& LineAt(int i) const { return lineDescs_[static_cast<size_t>(i)]; }
  // The line between two vertices of the grid corners (column, row), or -1.
  int GridLine(int c1, int r1, int c2, int r2) const;

  // The reject bit "s1 cannot see s2" in a matrix the test owns.
  void SetRejectBit(int s1, int s2);

 private:
  int GridVertex(int c, int r) const { return r * (layout_.columns + 1) + c; }
  int BuildNodes(int c0, int r0, int c1, int r1);

  GridLayout layout_;
  std::vector<std::pair<int, int>> points_;  // map units
  std::vector<LineDesc> lineDescs_;
  std::vector<SegDesc> segDescs_;
  std::vector<std::pair<int, int>> subsectorSegs_;  // first, count
  struct NodeDesc {
    Divline d;
    int children[2];
  };
  std::vector<NodeDesc> nodeDescs_;
  std::vector<PolyDesc> polys_;

  std::vector<Vertex> vertexes_;
  std::vector<Line> lines_;
  std::vector<Side> sides_;
  std::vector<Sector> sectors_;
  std::vector<Line*> sectorLines_;
  std::vector<Seg> segs_;
  std::vector<Subsector> subsectors_;
  std::vector<BspNode> nodes_;
  std::vector<Polyobj> polyobjs_;
  std::vector<Seg*> polySegs_;
  std::vector<Vertex> polyPoints_;
  std::vector<uint8_t> reject_;
};

// The game's record sizes and map-object thinker as a game module gives
// them, an empty thinker list and no map (the zone must exist).
void WorldResetForTest();
void WorldClearForTest();

// A map object at (x, y, z) in map units, on the thinker list and linked
// with flags 3 (sector list and blockmap ring, and line links).
TestMobj* SpawnTestMobj(int x, int y, int z = 0, int radius = 16, int height = 56, int ddflags = 0);

inline fixed_t U(int units) { return units * FRACUNIT; }
