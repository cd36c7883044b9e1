/*
 * Builds small maps in memory and fakes the engine calls, so that the map analysis can run without
 * an engine. The Add methods append records whose pointer fields still hold indexes; Finish turns
 * those into addresses, derives the line lists, subsectors and blockmap, and points the global mf
 * at the vectors of the TestMap. The fake engine functions go in before each test, and afterwards
 * the buffers are freed and mf is emptied. A test calls Add, then Finish, then Analyze or
 * RunSteps, and the TestMap must outlive these calls because mf only borrows its storage.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/driver/mf_passes.h"
#include "kv/values.h"
#include "mapfix_fixture.h"

using namespace mapfix;

// Static because the fake engine functions are plain function pointers with no fixture object to
// read from. SetUp resets all four, so no test sees the values of another.
std::map<int, int> MapFixTest::textureHeights;
std::map<std::string, int> MapFixTest::textureNumbers;
std::vector<uint8_t> MapFixTest::animMarks;
int MapFixTest::skyFlat = 99;

// A repeated position returns the existing index, so lines that meet at a point share one vertex
// and count as joined.
int TestMap::AddVertex(int x, int y) {
  for (size_t i = 0; i < vertexes.size(); i++)
    if (vertexes[i].x == x * UNIT && vertexes[i].y == y * UNIT) return static_cast<int>(i);
  vertexes.push_back({x * UNIT, y * UNIT});
  return static_cast<int>(vertexes.size() - 1);
}

int TestMap::AddSector(int floor, int ceiling, int floorPic, int ceilingPic, int tag) {
  Sector s{};
  s.floorHeight = floor * UNIT;
  s.ceilingHeight = ceiling * UNIT;
  s.floorPic = static_cast<int16_t>(floorPic);
  s.ceilingPic = static_cast<int16_t>(ceilingPic);
  s.lightLevel = 160;
  s.tag = static_cast<int16_t>(tag);
  // Decided once from the heights given: 8/8 starts with the flag, 0/128 without. A test that
  // changes a height later must change the flag too.
  s.flags = floor == ceiling ? SECF_FLOOR_IS_CEILING : 0;
  // Here -1 means no sector; a zero left by the initialiser would link every sector to sector 0.
  s.heightSector = s.floorLightSector = s.ceilingLightSector = s.floorLinkSector = s.ceilingLinkSector = -1;
  // The extremes mean no source, which keeps a real height of 0 distinguishable.
  s.floorSource = INT_MAX;
  s.ceilingSource = INT_MIN;
  sectors.push_back(s);
  return static_cast<int>(sectors.size() - 1);
}

int TestMap::AddSide(int sector, int top, int mid, int bottom, int rowOffset, int xOffset) {
  Side s{};
  s.topTexture = static_cast<int16_t>(top);
  s.midTexture = static_cast<int16_t>(mid);
  s.bottomTexture = static_cast<int16_t>(bottom);
  s.rowOffset = rowOffset * UNIT;
  s.textureOffset = xOffset * UNIT;
  // Bit 4 is top, 2 middle and 1 bottom: top 5, mid 0, bottom 7 gives 4 | 0 | 1 = 5.
  s.texturesGiven = static_cast<uint8_t>((top ? 4 : 0) | (mid ? 2 : 0) | (bottom ? 1 : 0));
  // The index travels in the pointer field because the sectors vector may still grow and move its
  // elements. Nothing may dereference it before Finish.
  s.sector = reinterpret_cast<Sector*>(static_cast<intptr_t>(sector));  // fixed up by Finish
  sides.push_back(s);
  return static_cast<int>(sides.size() - 1);
}

int TestMap::AddLine(int v1, int v2, int frontSide, int backSide, int special, int tag, int flags) {
  Line l{};
  l.v1 = reinterpret_cast<Vertex*>(static_cast<intptr_t>(v1));
  l.v2 = reinterpret_cast<Vertex*>(static_cast<intptr_t>(v2));
  // Side 0 is a valid back side, so the test is for >= 0 and only a negative number leaves the
  // line one-sided.
  l.flags = static_cast<int16_t>(flags | (backSide >= 0 ? ML_TWOSIDED : 0));
  l.sideNum[0] = frontSide;
  l.sideNum[1] = backSide;
  l.renderSector = l.renderSector2 = l.partnerLine = -1;
  l.glowClass = 1;
  l.special = static_cast<int16_t>(special);
  l.tag = static_cast<int16_t>(tag);
  lines.push_back(l);
  return static_cast<int>(lines.size() - 1);
}

// The modulo joins the last point to the first: with four points, i = 3 pairs with 4 % 4 = 0.
// Every wall gets a side of its own.
void TestMap::AddRoom(int sector, const std::vector<std::pair<int, int>>& points, int wall) {
  for (size_t i = 0; i < points.size(); i++) {
    auto a = points[i], b = points[(i + 1) % points.size()];
    AddLine(AddVertex(a.first, a.second), AddVertex(b.first, b.second), AddSide(sector, 0, wall, 0));
  }
}

// Both AddSide calls are arguments, so C++ leaves their order open. Each number reaches its proper
// slot, but a test must not assume that the front side has the lower index.
int TestMap::AddTwoSided(int v1, int v2, int front, int back, int fTop, int fMid, int fBot, int bTop, int bMid,
                         int bBot) {
  return AddLine(v1, v2, AddSide(front, fTop, fMid, fBot), AddSide(back, bTop, bMid, bBot));
}

// Runs once, after the last Add call. A second run would take real addresses for indexes, and a
// later push_back could move the vectors that the records and mf point into.
void TestMap::Finish() {
  for (Side& s : sides) s.sector = &sectors[reinterpret_cast<intptr_t>(s.sector)];
  for (Line& l : lines) {
    l.v1 = &vertexes[reinterpret_cast<intptr_t>(l.v1)];
    l.v2 = &vertexes[reinterpret_cast<intptr_t>(l.v2)];
    l.frontSector = sides[l.sideNum[0]].sector;
    l.backSector = l.sideNum[1] >= 0 ? sides[l.sideNum[1]].sector : nullptr;
    l.dx = l.v2->x - l.v1->x;
    l.dy = l.v2->y - l.v1->y;
    // Equal signs of dx and dy mean a rising line: 64, 64 is positive and 64, -64 negative. The
    // zero cases come first, since a level line with dx < 0 would otherwise pass as positive.
    l.slopeType = !l.dx ? ST_VERTICAL : !l.dy ? ST_HORIZONTAL : (l.dx > 0) == (l.dy > 0) ? ST_POSITIVE : ST_NEGATIVE;
    l.bbox[BOXTOP] = std::max(l.v1->y, l.v2->y);
    l.bbox[BOXBOTTOM] = std::min(l.v1->y, l.v2->y);
    l.bbox[BOXLEFT] = std::min(l.v1->x, l.v2->x);
    l.bbox[BOXRIGHT] = std::max(l.v1->x, l.v2->x);
  }
  // Sector line lists, as level setup groups them.
  std::vector<std::vector<int>> lists(sectors.size());
  for (size_t i = 0; i < lines.size(); i++) {
    int f = static_cast<int>(lines[i].frontSector - sectors.data());
    lists[f].push_back(static_cast<int>(i));
    // A line with the same sector on both sides is listed once, so it adds one to lineCount, not
    // two.
    if (lines[i].backSector && lines[i].backSector != lines[i].frontSector)
      lists[lines[i].backSector - sectors.data()].push_back(static_cast<int>(i));
  }
  lineRefs.clear();
  for (auto& list : lists)
    for (int i : list) lineRefs.push_back(&lines[i]);
  // Start of the current sector's run in lineRefs: after a list of 4 lines, sector 1 begins at 4.
  // Addresses are taken only now that lineRefs has stopped growing.
  size_t at = 0;
  for (size_t s = 0; s < sectors.size(); s++) {
    sectors[s].lineCount = static_cast<int32_t>(lists[s].size());
    sectors[s].lines = lists[s].empty() ? nullptr : &lineRefs[at];
    at += lists[s].size();
  }
  // One subsector per sector with the segs of the sides facing it.
  segs.clear();
  subsectors.clear();
  for (size_t s = 0; s < sectors.size(); s++) {
    Subsector ss{};
    ss.sector = &sectors[s];
    ss.firstSeg = static_cast<uint16_t>(segs.size());
    for (Line& l : lines) {
      for (int side = 0; side < 2; side++) {
        Sector* sec = side ? l.backSector : l.frontSector;
        int li = static_cast<int>(&l - lines.data());
        auto it = placed.find(li);
        // A placed line seats the segs of both its sides in the chosen subsector, while
        // frontSector below still names the sector of the side.
        Sector* seat = it != placed.end() ? &sectors[it->second] : sec;
        // The null test must stay: a placed one-sided line has a valid seat for its absent back,
        // and would go on to index sides with -1.
        if (!sec || seat != &sectors[s]) continue;
        Seg g{};
        // The back seg runs from v2 to v1, so its own sector lies on the same hand as for a front
        // seg.
        g.v1 = side ? l.v2 : l.v1;
        g.v2 = side ? l.v1 : l.v2;
        g.line = &l;
        g.side = &sides[l.sideNum[side]];
        g.frontSector = sec;
        g.backSector = side ? l.frontSector : l.backSector;
        segs.push_back(g);
      }
    }
    ss.segCount = static_cast<uint16_t>(segs.size() - ss.firstSeg);
    ss.lightOverride = -1;
    ss.ceilingOverride = -1;
    ss.lightSector = -1;
    subsectors.push_back(ss);
  }
  // Blockmap of 128-unit cells: every line in each cell its box touches.
  fixed_t minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (const Vertex& v : vertexes)
    minX = std::min(minX, v.x), minY = std::min(minY, v.y), maxX = std::max(maxX, v.x), maxY = std::max(maxY, v.y);
  // Without vertexes the bounds would keep their extreme start values and the subtractions below
  // would overflow.
  if (vertexes.empty()) minX = minY = maxX = maxY = 0;
  originX = minX - 8 * UNIT, originY = minY - 8 * UNIT;
  // The shift by 23 drops 16 fraction bits and divides by 128 units. For x from 0 to 256 the
  // origin is -8, the span 264, and 264 / 128 + 1 gives 3 cells.
  bmapWidth = ((maxX - originX) >> 23) + 1;
  bmapHeight = ((maxY - originY) >> 23) + 1;
  blockmapLump.clear();
  blockmapOffsets.assign(static_cast<size_t>(bmapWidth * bmapHeight), 0);
  for (int y = 0; y < bmapHeight; y++)
    for (int x = 0; x < bmapWidth; x++) {
      blockmapOffsets[y * bmapWidth + x] = static_cast<int32_t>(blockmapLump.size());
      // Every list opens with 0 and ends with -1, so a cell without lines still holds these two
      // entries and its offset points at the 0.
      blockmapLump.push_back(0);
      for (size_t i = 0; i < lines.size(); i++) {
        const Line& l = lines[i];
        int x0 = (l.bbox[BOXLEFT] - originX) >> 23, x1 = (l.bbox[BOXRIGHT] - originX) >> 23;
        int y0 = (l.bbox[BOXBOTTOM] - originY) >> 23, y1 = (l.bbox[BOXTOP] - originY) >> 23;
        // Boxes are compared, not the line itself: a diagonal from (0, 0) to (256, 256) with the
        // origin at -8 enters all 9 cells of a 3 by 3 map.
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1) blockmapLump.push_back(static_cast<int32_t>(i));
      }
      blockmapLump.push_back(-1);
    }

  mf.vertexes = vertexes.data(), mf.numVertexes = static_cast<int>(vertexes.size());
  mf.sectors = sectors.data(), mf.numSectors = static_cast<int>(sectors.size());
  mf.sides = sides.data(), mf.numSides = static_cast<int>(sides.size());
  mf.lines = lines.data(), mf.numLines = static_cast<int>(lines.size());
  mf.segs = segs.data(), mf.numSegs = static_cast<int>(segs.size());
  mf.subsectors = subsectors.data(), mf.numSubsectors = static_cast<int>(subsectors.size());
  mf.nodes = nullptr, mf.numNodes = 0;
  mf.blockmapLump = blockmapLump.data();
  mf.blockmap = blockmapOffsets.data();
  mf.bmapWidth = bmapWidth, mf.bmapHeight = bmapHeight;
  mf.bmapOriginX = originX, mf.bmapOriginY = originY;
  mf.validCount = &validCount;
  ASSERT_TRUE(MF_OpenMapRecords());
  // MarkAnimated has to be called before Finish, because an empty table is not handed over here.
  if (!MapFixTest::animMarks.empty()) mf.animMarks = MapFixTest::animMarks.data();
}

namespace {

// Both allocators use the C heap and ignore the extra arguments, so their blocks must go back
// through FakeFree.
void* FakeMalloc(size_t size, int, void*) { return malloc(size); }
void* FakeMallocClear(size_t size, int, void*) { return calloc(1, size); }
void FakeFree(void* p) { free(p); }
double FakeElapsed() { return 0; }
int queryResult = 0;
// A query takes two calls: FakeSetValue with the query id stores the answer in queryResult, then
// EV_QUERY_RESULT fetches it here. The next query overwrites it.
intptr_t FakeGetValue(int id) {
  switch (id) {
    case EV_SKYFLATNUM: return MapFixTest::skyFlat;
    // At least 1000, the size MarkAnimated gives the mark table, so the count agrees with it.
    case EV_NUMLUMPS: return static_cast<intptr_t>(std::max<size_t>(MapFixTest::animMarks.size(), 1000));
    case EV_QUERY_RESULT: return queryResult;
    default: return 0;
  }
}
void FakeSetValue(int id, intptr_t value) {
  if (id == EV_TEXTURE_HEIGHT_QUERY) {
    auto it = MapFixTest::textureHeights.find(static_cast<int>(value));
    // Textures no test entered are 128 units high; the answer is in fixed point.
    queryResult = (it == MapFixTest::textureHeights.end() ? 128 : it->second) * UNIT;
  } else if (id == EV_TEXTURE_MASKED_QUERY) {
    queryResult = 0;
  }
}
int FakeLookupTexture(const char* name) {
  auto it = MapFixTest::textureNumbers.find(name);
  return it == MapFixTest::textureNumbers.end() ? -1 : it->second;
}

}  // namespace

// Flats and textures share one table, so a second mark on a number replaces the first. A number
// beyond the table makes at() throw.
void MapFixTest::MarkAnimated(int number, int kind) {
  if (animMarks.size() < 1000) animMarks.resize(1000, 0);
  animMarks.at(number) = static_cast<uint8_t>(kind);
}

void MapFixTest::SetUp() {
  GameTest::SetUp();
  textureHeights.clear();
  textureNumbers.clear();
  animMarks.clear();
  skyFlat = 99;
  SetExport(export_ordinal::Z_Malloc, reinterpret_cast<void*>(&FakeMalloc));
  SetExport(export_ordinal::Z_MallocClear, reinterpret_cast<void*>(&FakeMallocClear));
  SetExport(export_ordinal::Z_Free, reinterpret_cast<void*>(&FakeFree));
  SetExport(export_ordinal::Sys_ElapsedSeconds, reinterpret_cast<void*>(&FakeElapsed));
  SetExport(export_ordinal::BW_GetValue, reinterpret_cast<void*>(&FakeGetValue));
  SetExport(export_ordinal::BW_SetValue, reinterpret_cast<void*>(&FakeSetValue));
  SetExport(export_ordinal::R_LookupTextureNum, reinterpret_cast<void*>(&FakeLookupTexture));
}

void MapFixTest::TearDown() {
  MF_FreeBuffers();
  // Emptied only after the buffers are freed; from here mf holds no pointer into a map that is
  // about to go away.
  mf = Context{};
  GameTest::TearDown();
}

void MapFixTest::Analyze(uint8_t* flags) {
  // Takes the flags when the caller passes null; they are then dropped.
  uint8_t own = 0;
  MF_AnalyzeOpenMap(flags ? flags : &own);
}

// A test that loops over several maps calls MF_FreeBuffers itself after each one, as TearDown
// comes only at the end.
void MapFixTest::RunSteps(int last) {
  uint8_t flags = 0;
  MF_RunSteps(&flags, last);
}
