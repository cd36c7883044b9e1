// Map records built in a test for the map analysis: sectors, sides and
// lines as given; the sector line lists, one subsector per sector (holding
// a seg for every side of a line that faces the sector, no nodes) and a
// blockmap of 128-unit cells are made from them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/rules/tests/game_fixture.h"
#include "kv/map.h"

struct TestMap {
  std::vector<Vertex> vertexes;
  std::vector<Sector> sectors;
  std::vector<Side> sides;
  std::vector<Line> lines;
  std::vector<Seg> segs;
  std::vector<Subsector> subsectors;
  std::vector<Line*> lineRefs;
  std::vector<int32_t> blockmapLump, blockmapOffsets;
  int bmapWidth = 0, bmapHeight = 0;
  fixed_t originX = 0, originY = 0;
  int32_t validCount = 0;

  int AddVertex(int x, int y);  // map units
  int AddSector(int floor, int ceiling, int floorPic = 1, int ceilingPic = 2, int tag = 0);
  // Textures are numbers, 0 none; the presence bits follow them.
  int AddSide(int sector, int top, int mid, int bottom, int rowOffset = 0, int xOffset = 0);
  int AddLine(int v1, int v2, int frontSide, int backSide = -1, int special = 0, int tag = 0, int flags = 0);
  // A closed outline of one-sided walls (texture wall) for the sector.
  void AddRoom(int sector, const std::vector<std::pair<int, int>>& points, int wall = 1);
  // Puts the segs of a line into the subsector of another sector (as the
  // nodes do for lines drawn inside a sector).
  void PlaceIn(int line, int sector) { placed[line] = sector; }
  std::map<int, int> placed;
  // A two-sided line between two sectors with the given side textures.
  int AddTwoSided(int v1, int v2, int front, int back, int fTop, int fMid, int fBot, int bTop, int bMid, int bBot);

  // Makes the derived records and opens the map for the analysis.
  void Finish();
};

class MapFixTest : public GameTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Engine facts the analysis asks for.
  static std::map<int, int> textureHeights;  // texture number -> height in units
  static std::map<std::string, int> textureNumbers;
  static std::vector<uint8_t> animMarks;     // one per lump; size = lump count
  static int skyFlat;
  // Marks a flat (kind 1) or texture (kind 2) as a frame of an animation.
  static void MarkAnimated(int number, int kind);

  TestMap map;
  // Runs the whole analysis on the map (after Finish).
  void Analyze(uint8_t* flags = nullptr);
  // Runs steps 1..last and keeps the buffers for inspection.
  void RunSteps(int last);
};
