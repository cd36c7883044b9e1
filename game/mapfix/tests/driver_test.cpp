// The analysis driver: its messages, the final subsector pass and the
// refusal of map records that link outside their arrays.
#include <climits>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/mapfix.h"
#include "mapfix_fixture.h"

using namespace mapfix;

namespace {

// Each room is 64 units wide, so rooms must start more than 64 apart to stay separate.
void Room(TestMap& map, int s, int x) {
  map.AddRoom(s, {{x, 0}, {x + 64, 0}, {x + 64, 64}, {x, 64}});
}

}  // namespace

TEST_F(MapFixTest, DriverPrintsTimingsEmptySectorsAndFillsSubsectors) {
  int a = map.AddSector(8, 128), b = map.AddSector(24, 128, 1, 2, 3);
  map.AddSector(0, 128);  // no lines
  Room(map, a, 0);
  Room(map, b, 100);
  // The line shares tag 3 with sector b, which makes b a moved sector. Its own side is in a, and a
  // must still get its plain floor height.
  map.AddLine(map.AddVertex(0, 300), map.AddVertex(8, 300), map.AddSide(a, 0, 1, 0), -1, 62, 3);  // a lift
  map.Finish();
  TakeLog();
  Analyze();
  std::string log = TakeLog();
  EXPECT_NE(log.find("  2) Map  Analysis....\n"), std::string::npos);
  EXPECT_NE(log.find("  3) Node Analysis....\n"), std::string::npos);
  EXPECT_NE(log.find("\nKV TIMINGS (overhead added to BW);\n   Create blockmap  : 0.000 seconds.\n"), std::string::npos);
  EXPECT_NE(log.find("   Map  analysis    : 0.000 seconds.\n"), std::string::npos);
  EXPECT_NE(log.find("   Node analysis    : 0.000 seconds.\n\n"), std::string::npos);
  EXPECT_NE(log.find("Map has 1 empty sectors\n"), std::string::npos);
  // Each sector has a subsector with the same index. INT_MAX stands for no usable floor, and it is
  // the answer both for b, whose floor of 24 can change, and for the sector without lines.
  EXPECT_EQ(map.subsectors[a].lowestFloor, 8 * UNIT);
  EXPECT_EQ(map.subsectors[b].lowestFloor, INT_MAX) << "a sector that a mover moves";
  EXPECT_EQ(map.subsectors[2].lowestFloor, INT_MAX) << "no segs";
  EXPECT_EQ(map.subsectors[a].lightSector, -1);
}

TEST_F(MapFixTest, RecordsLinkingOutsideTheirArraysAreNotAnalysed) {
  // A room has four lines, so side 99 is far out of range. The vertex case points one past the
  // last record and the seg case one before the first, which tests both ends of the range check;
  // two other cases use null.
  struct Case {
    const char* what;
    void (*spoil)(TestMap&);
    const char* message;
  } cases[] = {
      {"side number", [](TestMap& m) { m.lines[1].sideNum[0] = 99; }, "line 1"},
      {"vertex", [](TestMap& m) { m.lines[2].v2 = m.vertexes.data() + m.vertexes.size(); }, "line 2"},
      {"sector line list", [](TestMap& m) { m.lineRefs[0] = nullptr; }, "sector 0"},
      {"subsector segs", [](TestMap& m) { m.subsectors[0].segCount = 500; }, "subsector 0"},
      {"seg line", [](TestMap& m) { m.segs[0].line = m.lines.data() - 1; }, "seg 0"},
      {"side sector", [](TestMap& m) { m.sides[0].sector = nullptr; }, "side 0"},
  };
  for (const Case& c : cases) {
    TestMap m;
    Room(m, m.AddSector(0, 128), 0);
    m.Finish();
    // The damage is done after Finish, because Finish sets up the links that are spoiled here.
    c.spoil(m);
    TakeLog();
    EXPECT_FALSE(MF_OpenMapRecords()) << c.what;
    // The whole log is compared, so a refused map must give exactly one message, naming the kind
    // of record and its index.
    EXPECT_EQ(TakeLog(), std::string("AnalyzeMap: ") + c.message + " links outside the map; the map is not analysed.\n");
  }
}

TEST_F(MapFixTest, AnalyzeMapReadsTheLevelThroughTheEngineTable) {
  Room(map, map.AddSector(0, 128), 0);
  map.sides[0].midTexture = 0, map.sides[0].bottomTexture = 4;
  map.Finish();
  // The engine table holds addresses of variables, not values, so each count and each array
  // pointer needs a local of its own whose address can be taken. One square room makes one sector,
  // one subsector, four lines and four sides.
  int32_t numVertexes = static_cast<int32_t>(map.vertexes.size()), numSegs = static_cast<int32_t>(map.segs.size()),
          numSectors = 1, numSubsectors = 1, numNodes = 0, numLines = 4, numSides = 4, width = map.bmapWidth,
          height = map.bmapHeight;
  Vertex* vertexes = map.vertexes.data();
  Seg* segs = map.segs.data();
  Sector* sectors = map.sectors.data();
  Subsector* subsectors = map.subsectors.data();
  BspNode* nodes = nullptr;
  Line* lines = map.lines.data();
  Side* sides = map.sides.data();
  int32_t* lump = map.blockmapLump.data();
  int32_t* offsets = map.blockmapOffsets.data();
  fixed_t ox = map.originX, oy = map.originY;
  EngineApiTable saved = engineTable;
  // Each entry the table needs for this map is set here; the array entries are pointers to
  // pointers, which is why the locals above are passed by address.
  engineTable.numVertexes = &numVertexes, engineTable.numSegs = &numSegs, engineTable.numSectors = &numSectors;
  engineTable.numSubsectors = &numSubsectors, engineTable.numNodes = &numNodes, engineTable.numLines = &numLines;
  engineTable.numSides = &numSides, engineTable.vertexes = &vertexes, engineTable.segs = &segs;
  engineTable.sectors = &sectors, engineTable.subsectors = &subsectors, engineTable.nodes = &nodes;
  engineTable.lines = &lines, engineTable.sides = &sides, engineTable.blockmapLump = &lump;
  engineTable.blockmap = &offsets, engineTable.blockmapWidth = &width, engineTable.blockmapHeight = &height;
  engineTable.blockmapOriginX = &ox, engineTable.blockmapOriginY = &oy, engineTable.validCount = &map.validCount;
  // Clearing the context removes whatever the fixture put there, so the map can be reached through
  // the table alone.
  mf = Context{};
  uint8_t flags = 0;
  AnalyzeMap(&flags);
  // The table is restored before the test ends, since its entries point at locals that stop
  // existing then.
  engineTable = saved;
  EXPECT_EQ(map.sides[0].midTexture, 4) << "the one-sided repair ran";
  // AnalyzeMap releases its buffers before it returns, so results can be read from the map's own
  // arrays but not from the context.
  EXPECT_EQ(mf.sectorInfo, nullptr) << "buffers freed";
}
