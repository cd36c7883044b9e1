// The map view, the buffers, the setters and the shared searches.
#include "game/mapfix/data/mf_data.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/values.h"

namespace mapfix {

// All functions here work on this one shared state. MF_OpenMap must succeed and MF_AllocBuffers
// must run before the helpers that use the index tables and scratch buffers, and no two analyses
// can overlap.
Context mf;

namespace {

Side emptySide;  // stands for a side number of -1; reset before each use

// Returns the element number, or -1 for null and for a pointer outside the array. The end is
// exclusive: base + count is already outside.
template <typename T>
int PtrIndex(const T* p, const T* base, int count) {
  if (!p || !base || p < base || p >= base + count) return -1;
  return static_cast<int>(p - base);
}

// Returns false in every case, so a failed check can log and leave in one statement.
bool Bad(const char* what, int index) {
  Con_Log("AnalyzeMap: %s %i links outside the map; the map is not analysed.\n", what, index);
  return false;
}

int localValidCount = 0;

}  // namespace

bool MF_OpenMap() {
  // The table holds pointers to the engine's variables, so both the entry and the array it leads
  // to can be null.
  const EngineApiTable& e = engineTable;
  auto count = [](int32_t* p) { return p ? *p : 0; };
  mf.vertexes = e.vertexes ? *e.vertexes : nullptr;
  mf.segs = e.segs ? *e.segs : nullptr;
  mf.sectors = e.sectors ? *e.sectors : nullptr;
  mf.subsectors = e.subsectors ? *e.subsectors : nullptr;
  mf.nodes = e.nodes ? *e.nodes : nullptr;
  mf.lines = e.lines ? *e.lines : nullptr;
  mf.sides = e.sides ? *e.sides : nullptr;
  // A missing array forces its count to 0, which keeps every loop over it from running.
  mf.numVertexes = mf.vertexes ? count(e.numVertexes) : 0;
  mf.numSegs = mf.segs ? count(e.numSegs) : 0;
  mf.numSectors = mf.sectors ? count(e.numSectors) : 0;
  mf.numSubsectors = mf.subsectors ? count(e.numSubsectors) : 0;
  mf.numNodes = mf.nodes ? count(e.numNodes) : 0;
  mf.numLines = mf.lines ? count(e.numLines) : 0;
  mf.numSides = mf.sides ? count(e.numSides) : 0;
  mf.blockmapLump = e.blockmapLump ? *e.blockmapLump : nullptr;
  mf.blockmap = e.blockmap ? *e.blockmap : nullptr;
  mf.bmapWidth = e.blockmapWidth ? *e.blockmapWidth : 0;
  mf.bmapHeight = e.blockmapHeight ? *e.blockmapHeight : 0;
  mf.bmapOriginX = e.blockmapOriginX ? *e.blockmapOriginX : 0;
  mf.bmapOriginY = e.blockmapOriginY ? *e.blockmapOriginY : 0;
  mf.validCount = e.validCount;
  return MF_OpenMapRecords();
}

// Replaces the map's pointers by index tables and checks each link on the way. It stops at the
// first bad link with the tables only partly filled, so after false the analysis must not go on.
bool MF_OpenMapRecords() {
  // A size of 0 makes ForCellsOfBox return at once, so without a blockmap the searches find
  // nothing.
  if (!mf.blockmapLump || !mf.blockmap) mf.bmapWidth = mf.bmapHeight = 0;
  // Without the engine's counter a local one is used, so NewValidCount and StampLine can
  // dereference the pointer unchecked.
  if (!mf.validCount) mf.validCount = &localValidCount;
  mf.skyFlat = static_cast<int>(BW_GetValue(EV_SKYFLATNUM));
  mf.numLumps = static_cast<int>(BW_GetValue(EV_NUMLUMPS));
  mf.animMarks = P_AnimFrameKinds();

  mf.sideSector.assign(mf.numSides, -1);
  for (int i = 0; i < mf.numSides; i++) {
    mf.sideSector[i] = PtrIndex(mf.sides[i].sector, mf.sectors, mf.numSectors);
    if (mf.sideSector[i] < 0) return Bad("side", i);
  }
  const int n = mf.numLines;
  mf.lineV1.assign(n, -1), mf.lineV2.assign(n, -1), mf.lineFront.assign(n, -1), mf.lineBack.assign(n, -1);
  mf.lineFrontSide.assign(n, -1), mf.lineBackSide.assign(n, -1);
  for (int i = 0; i < n; i++) {
    Line& l = mf.lines[i];
    mf.lineV1[i] = PtrIndex(l.v1, mf.vertexes, mf.numVertexes);
    mf.lineV2[i] = PtrIndex(l.v2, mf.vertexes, mf.numVertexes);
    mf.lineFront[i] = PtrIndex(l.frontSector, mf.sectors, mf.numSectors);
    // A null back sector is a normal one-sided line and stays -1. The check below tells it apart
    // from a pointer that leads outside the sector array, which also gives -1 but rejects the map.
    mf.lineBack[i] = l.backSector ? PtrIndex(l.backSector, mf.sectors, mf.numSectors) : -1;
    if (mf.lineV1[i] < 0 || mf.lineV2[i] < 0 || mf.lineFront[i] < 0 || (l.backSector && mf.lineBack[i] < 0))
      return Bad("line", i);
    for (int side = 0; side < 2; side++) {
      int num = l.sideNum[side];
      // The value -1 is accepted as "no side"; FrontSide and BackSide answer it with a blank one.
      if (num < -1 || num >= mf.numSides) return Bad("line", i);
      (side ? mf.lineBackSide : mf.lineFrontSide)[i] = num;
    }
  }
  // The extra entry closes the last sector, so the lines of sector s run from start[s] up to, but
  // not including, start[s + 1]. Line counts of 4, 0 and 3 give the starts 0, 4, 4, 7.
  mf.sectorLineStart.assign(mf.numSectors + 1, 0);
  mf.sectorLineList.clear();
  for (int s = 0; s < mf.numSectors; s++) {
    const Sector& sec = mf.sectors[s];
    mf.sectorLineStart[s] = static_cast<int>(mf.sectorLineList.size());
    if (sec.lineCount < 0 || (sec.lineCount > 0 && !sec.lines)) return Bad("sector", s);
    for (int k = 0; k < sec.lineCount; k++) {
      int li = PtrIndex(sec.lines[k], mf.lines, mf.numLines);
      if (li < 0) return Bad("sector", s);
      mf.sectorLineList.push_back(li);
    }
  }
  mf.sectorLineStart[mf.numSectors] = static_cast<int>(mf.sectorLineList.size());
  mf.segLine.assign(mf.numSegs, -1), mf.segFront.assign(mf.numSegs, -1), mf.segV1.assign(mf.numSegs, -1);
  for (int i = 0; i < mf.numSegs; i++) {
    const Seg& sg = mf.segs[i];
    mf.segLine[i] = sg.line ? PtrIndex(sg.line, mf.lines, mf.numLines) : -1;
    mf.segFront[i] = sg.frontSector ? PtrIndex(sg.frontSector, mf.sectors, mf.numSectors) : -1;
    mf.segV1[i] = PtrIndex(sg.v1, mf.vertexes, mf.numVertexes);
    // A seg may lack a line or a front sector, but its first vertex must exist.
    if ((sg.line && mf.segLine[i] < 0) || (sg.frontSector && mf.segFront[i] < 0) || mf.segV1[i] < 0)
      return Bad("seg", i);
  }
  mf.subsectorSector.assign(mf.numSubsectors, -1);
  for (int i = 0; i < mf.numSubsectors; i++) {
    const Subsector& ss = mf.subsectors[i];
    mf.subsectorSector[i] = PtrIndex(ss.sector, mf.sectors, mf.numSectors);
    // The sum may equal numSegs, as the last run of segs then ends exactly at the end of the
    // array.
    if (int(ss.firstSeg) + int(ss.segCount) > mf.numSegs || mf.subsectorSector[i] < 0) return Bad("subsector", i);
  }
  return true;
}

namespace {
// The work buffers live on the heap for the call: they are the analysis's
// own and never outlive it.
std::vector<uint8_t> bufferStore[10];
// Hands out zeroed memory of at least one element, so the pointer is usable even for a count of 0.
// Each index belongs to one buffer; asking again for the same index ends the life of the earlier
// pointer.
template <typename T>
T* Buffer(int index, int count) {
  std::vector<uint8_t>& store = bufferStore[index];
  store.assign(sizeof(T) * static_cast<size_t>(count > 0 ? count : 1), 0);
  return reinterpret_cast<T*>(store.data());
}
}  // namespace

// Sizes come from the counts of the opened map, so this has to follow MF_OpenMap and be repeated
// for another map.
void MF_AllocBuffers() {
  mf.sectorScratch = Buffer<int32_t>(0, mf.numSectors);
  mf.sectorInfo = Buffer<uint16_t>(1, mf.numSectors);
  mf.lineScratch2 = Buffer<uint8_t>(2, mf.numLines);
  mf.lineScratch = Buffer<uint8_t>(3, mf.numLines);
  mf.lightSource = Buffer<int32_t>(4, mf.numSectors);
  for (int i = 0; i < mf.numSectors; i++) mf.lightSource[i] = -1;
  mf.sectorChanged = Buffer<uint8_t>(5, mf.numSectors);
  mf.vertexLineCount = Buffer<uint8_t>(6, mf.numVertexes);
  mf.vertexScratch = Buffer<uint8_t>(7, mf.numVertexes);
  mf.vertexMarks = Buffer<uint8_t>(8, mf.numVertexes);
  mf.sectorBox = Buffer<Box>(9, mf.numSectors);
  mf.searchBox = Box{};
  // INT_MAX in both coordinates means that no crossing point is stored.
  mf.crossX = mf.crossY = INT_MAX;
  mf.lastTestedLine = -1;
  mf.textureErrors = 0;
}

void MF_FreeBuffers() {
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  for (std::vector<uint8_t>& store : bufferStore) std::vector<uint8_t>().swap(store);
  mf.sectorScratch = nullptr, mf.sectorInfo = nullptr, mf.lineScratch2 = nullptr, mf.lineScratch = nullptr;
  mf.lightSource = nullptr, mf.sectorChanged = nullptr, mf.vertexLineCount = nullptr, mf.vertexScratch = nullptr;
  mf.vertexMarks = nullptr, mf.sectorBox = nullptr;
}

// For a line without this side the result is a shared blank record. BackSide uses the same one, so
// a reference to it holds only until the next such call, and anything written to it is lost.
Side& FrontSide(int line) {
  int s = mf.lineFrontSide[line];
  if (s >= 0) return mf.sides[s];
  emptySide = Side{};
  return emptySide;
}

Side& BackSide(int line) {
  int s = mf.lineBackSide[line];
  if (s >= 0) return mf.sides[s];
  emptySide = Side{};
  return emptySide;
}

// The order is top, bottom, left, right, and the edges are inclusive; a horizontal line has an
// equal top and bottom.
Box LineBox(int line) {
  const Vertex& a = Vx(V1(line));
  const Vertex& b = Vx(V2(line));
  return {std::max(a.y, b.y), std::min(a.y, b.y), std::min(a.x, b.x), std::max(a.x, b.x)};
}

int SubsectorSegCount(int ss) { return mf.subsectors[ss].segCount; }

// ---------------------------------------------------------------- setters

void SetLineRenderSector(int line, int sector, int) { L(line).renderSector = Skipped(line) ? -1 : sector; }
// For a skipped line the sector passed in is ignored and -1 is stored.
void SetLineRenderSector2(int line, int sector, int) { L(line).renderSector2 = Skipped(line) ? -1 : sector; }
void SetLineClass(int line, int lineClass, int) { L(line).lineClass = static_cast<uint8_t>(lineClass); }
void SetGlowClass(int line, int glow, int) { L(line).glowClass = static_cast<uint8_t>(glow); }
void MarkSectorChanged(int sector, int) { mf.sectorChanged[sector] = 1; }

void CopyFloorSource(int destination, int source, int) {
  // If the source takes its height from another sector, that sector's floor is copied instead of
  // the source's own.
  int h = HeightSectorOf(source);
  if (h >= 0) source = h;
  S(destination).floorSource = FloorH(source);
  mf.sectorChanged[destination] = 1;
}

void SetFloorSource(int sector, fixed_t height, int) {
  S(sector).floorSource = height;
  mf.sectorChanged[sector] = 1;
}

// The old edges take part in the minimum and maximum, so the box must already hold a real extent
// or an inverted one.
void AddLineToBox(int line, Box& box) {
  Box b = LineBox(line);
  box.top = std::max(box.top, b.top);
  box.bottom = std::min(box.bottom, b.bottom);
  box.left = std::min(box.left, b.left);
  box.right = std::max(box.right, b.right);
}

// Counts up to two: the first call leaves 1, the second 3, and further calls change nothing.
// FacingSectorOfLine looks for the value 3.
void SetVertexMark(uint8_t* marks, int vertex) {
  if (marks[vertex] & 1)
    marks[vertex] |= 2;
  else
    marks[vertex] |= 1;
}

// Bit 1 marks a vertex where a line starts and bit 2 one where it ends, with the direction taken
// so that the sector is on the front side. Lines that see the sector from behind are therefore
// reversed, and in a closed outline each vertex collects both bits, 3.
void MarkOriented(int line, int sector) {
  if (Front(line) == sector) {
    mf.vertexScratch[V1(line)] |= 1;
    mf.vertexScratch[V2(line)] |= 2;
  } else {
    mf.vertexScratch[V1(line)] |= 2;
    mf.vertexScratch[V2(line)] |= 1;
  }
}

bool EndsClosed(int line) { return mf.vertexScratch[V1(line)] == 3 && mf.vertexScratch[V2(line)] == 3; }

// MarkOriented only adds bits, so the scratch must be cleared before a new outline or old marks
// would make it look closed.
void ClearVertexScratch() { memset(mf.vertexScratch, 0, static_cast<size_t>(mf.numVertexes)); }
void ClearLineScratch() { memset(mf.lineScratch, 0, static_cast<size_t>(mf.numLines)); }
void ClearSectorScratch() { memset(mf.sectorScratch, 0, sizeof(int32_t) * static_cast<size_t>(mf.numSectors)); }

// ---------------------------------------------------------------- pictures

bool IsAnimatedPic(int number, int kind) {
  // Both range checks come before the table is read. A number that is too large is logged, while a
  // negative one or a missing table quietly gives false.
  if (number >= mf.numLumps) {
    Con_Log("Anim num %i exceeds array size\n", number);
    return false;
  }
  if (number < 0 || !mf.animMarks) return false;
  return mf.animMarks[number] == kind;
}

bool IsAnimatedFloor(int sector) { return IsAnimatedPic(S(sector).floorPic, 1); }
bool IsAnimatedTexture(int texture) { return IsAnimatedPic(texture, 2); }

bool TextureHasHoles(int texture) {
  // The question is asked by writing one value and reading another. TextureHeight reads the same
  // result value, so no other query may come between the two calls.
  BW_SetValue(EV_TEXTURE_MASKED_QUERY, texture);
  return BW_GetValue(EV_QUERY_RESULT) != 0;
}

int TextureHeight(int texture) {
  BW_SetValue(EV_TEXTURE_HEIGHT_QUERY, texture);
  return static_cast<int>(BW_GetValue(EV_QUERY_RESULT));
}

// ---------------------------------------------------------------- geometry

int FacingSectorOfLine(int l, int m) {
  const float k = 1.0f / 65536.0f;
  const Vertex& p = Vx(V1(m));
  const Vertex& q = Vx(V2(m));
  auto side = [&](const Vertex& v) {
    // Positive means that the point is right of m, on its front side. With m running from (0,0) to
    // (10,0), the point (5,-1) gives 10.
    return (p.y * k - v.y * k) * (q.x * k - p.x * k) + (p.x * k - v.x * k) * (p.y * k - q.y * k);
  };
  float s1 = side(Vx(V1(l))), s2 = side(Vx(V2(l)));
  const Line& M = L(m);
  auto plainEnds = [&]() {
    return mf.vertexMarks[V1(m)] == 3 && mf.vertexMarks[V2(m)] == 3 && FrontSide(m).texturesGiven == 4 &&
           BackSide(m).texturesGiven == 4;
  };
  int answer;
  // Both ends of l must be on one side of m, or the answer is -1. The limits are not symmetric: on
  // the back side the first end may lie exactly on m, so values of 0 and -5 count, while 0 and 5
  // do not.
  if (s1 > 0 && s2 > 0) {
    // Normally the answer is the sector on the side of m that l lies on. With these missingParts
    // values it is the sector behind m instead, and in the masked case both ends and both sides
    // must pass plainEnds as well.
    if (M.missingParts == 0x30 || ((M.missingParts & 0xF0) == 0x10 && plainEnds()))
      answer = Back(m);
    else
      answer = Front(m) == Front(l) ? -1 : Front(m);
  } else if (s1 <= 0 && s2 < 0) {
    if (M.missingParts == 0xC0 || (M.missingParts == 0x40 && plainEnds())) {
      answer = Front(m);
    } else {
      answer = Back(m) == Front(l) ? -1 : Back(m);
      if (l == 1294) Con_Log("Testing 1294 [2] with %i\n", m);
    }
  } else {
    answer = -1;
  }
  // Remembered only when a sector was found, so a failed test leaves the previous line in place.
  if (answer >= 0) mf.lastTestedLine = m;
  return answer;
}

// The result is used as an index into the node's children. A point exactly on a sloped partition
// counts as side 1.
int PointOnNodeSide(fixed_t x, fixed_t y, const BspNode& node) {
  if (!node.dx) return x > node.x ? node.dy < 0 : node.dy > 0;
  if (!node.dy) return y > node.y ? node.dx > 0 : node.dx < 0;
  fixed_t ddx = static_cast<fixed_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(node.x));
  fixed_t ddy = static_cast<fixed_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(node.y));
  // When the products would differ in sign, the sign of dy * ddx alone gives the side.
  if ((node.dy ^ node.dx ^ ddx ^ ddy) & 0x80000000) return ((node.dy ^ ddx) & 0x80000000) != 0;
  auto mul = [](int64_t a, int64_t b) { return (a * b) >> 16; };
  int64_t left = mul(node.dy >> 16, ddx);
  int64_t right = mul(ddy, node.dx >> 16);
  return right >= left;
}

// Walks down from the last node, which is the root, until a child with the top bit set names a
// subsector in its other 31 bits. A map without nodes has everything in subsector 0.
int PointInSubsectorLocal(fixed_t x, fixed_t y) {
  if (mf.numSubsectors <= 0) return -1;
  if (mf.numNodes <= 0) return 0;
  int32_t child = mf.numNodes - 1;
  // A path without repeats visits at most numNodes nodes, so more steps than that show that the
  // links run in a circle.
  for (int steps = 0; steps <= mf.numNodes; steps++) {
    if (child & 0x80000000) {
      int ss = child & 0x7FFFFFFF;
      return ss < mf.numSubsectors ? ss : -1;
    }
    if (child >= mf.numNodes) return -1;
    const BspNode& node = mf.nodes[child];
    child = node.children[PointOnNodeSide(x, y, node)];
  }
  return -1;  // a loop in the node tree
}

// Gives a sector only if it is neither of the line's own two; -1 covers both that case and a
// failed lookup.
int OtherSectorAtPoint(int line, fixed_t x, fixed_t y, int) {
  int ss = PointInSubsectorLocal(x, y);
  if (ss < 0) return -1;
  int s = mf.subsectorSector[ss];
  if (s < 0 || s == Front(line) || s == Back(line)) return -1;
  return s;
}

int OtherSectorAtLineMiddle(int line, int) {
  const Vertex& a = Vx(V1(line));
  const Vertex& b = Vx(V2(line));
  fixed_t mx = static_cast<int32_t>(static_cast<uint32_t>(a.x) + static_cast<uint32_t>(b.x)) / 2;
  fixed_t my = static_cast<int32_t>(static_cast<uint32_t>(a.y) + static_cast<uint32_t>(b.y)) / 2;
  int s = OtherSectorAtPoint(line, mx, my);
  // The middle lies on the line or right next to it, where the side tests are close to a tie. The
  // second try moves by 1/65536 of a unit in both directions, which can land in a different
  // subsector.
  if (s < 0) s = OtherSectorAtPoint(line, mx + 1, my + 1);
  return s;
}

// Raising the counter makes all earlier stamps stale at once, with no need to touch the lines.
int NewValidCount() { return ++*mf.validCount; }

// True only the first time a line is met in a round, which matters because a line can be listed in
// several cells.
bool StampLine(int line) {
  if (L(line).validCount == *mf.validCount) return false;
  L(line).validCount = *mf.validCount;
  return true;
}

// Bit 2 of mode adds sector conditions before the geometry: b is ignored if a sector on either
// side has a bit of 0x300 set, or if both its sides lie in one sector that a also borders.
bool LinesCross(int a, int b, int mode) {
  if (!TwoSided(b)) return false;
  mf.crossX = mf.crossY = INT_MAX;
  if (mode & 2) {
    if ((mf.sectorInfo[Front(b)] & 0x300) || (mf.sectorInfo[Back(b)] & 0x300)) return false;
    if (Front(a) == Front(b) && Front(a) == Back(b)) return false;
    if (Back(a) >= 0 && Back(a) == Front(b) && Back(a) == Back(b)) return false;
  }
  return SegmentCrossesLine(Vx(V1(a)), Vx(V2(a)), b, mode);
}

// Read crossX and crossY only after a true result: the point is stored before the last checks,
// which can still fail.
bool SegmentCrossesLine(const Vertex& p, const Vertex& q, int b, int mode) {
  if (!TwoSided(b)) return false;
  mf.crossX = mf.crossY = INT_MAX;
  Box ba{std::max(p.y, q.y), std::min(p.y, q.y), std::min(p.x, q.x), std::max(p.x, q.x)};
  Box bb = LineBox(b);
  if (ba.right < bb.left || bb.right < ba.left || ba.top < bb.bottom || bb.top < ba.bottom) return false;
  const Vertex& r = Vx(V1(b));
  const Vertex& r2 = Vx(V2(b));
  // Differences of two fixed-point coordinates can exceed 32 bits, and their products go far
  // beyond, so the arithmetic is done in double.
  double bdx = static_cast<double>(r2.x) - r.x, bdy = static_cast<double>(r2.y) - r.y;
  double adx = static_cast<double>(q.x) - p.x, ady = static_cast<double>(q.y) - p.y;
  double h = adx * bdy - bdx * ady;
  if (h == 0) return false;
  // The fraction along p-q, not limited to 0 to 1. For p (0,0), q (100,0) and a line from (25,-10)
  // to (25,10), h is 2000 and t is 500 / 2000, so the point is (25,0).
  double t = (bdx * (static_cast<double>(p.y) - r.y) - bdy * (static_cast<double>(p.x) - r.x)) / h;
  double x = std::trunc(p.x + adx * t), y = std::trunc(p.y + ady * t);
  // The range test must come before the casts, because converting a double that does not fit an
  // int32 is undefined.
  if (!(x >= INT_MIN && x <= INT_MAX && y >= INT_MIN && y <= INT_MAX)) return false;
  mf.crossX = static_cast<int32_t>(x);
  mf.crossY = static_cast<int32_t>(y);
  auto inside = [](const Box& box, int32_t cx, int32_t cy) {
    return cx >= box.left && cx <= box.right && cy >= box.bottom && cy <= box.top;
  };
  // This is what limits the crossing of two endless lines to the segments: the point has to lie in
  // both boxes.
  if (!inside(ba, mf.crossX, mf.crossY) || !inside(bb, mf.crossX, mf.crossY)) return false;
  if (mode == 0) return true;
  auto isEnd = [&](const Vertex& v) { return v.x == mf.crossX && v.y == mf.crossY; };
  // In the modes other than 0, lines that merely meet at an end of either one do not count as
  // crossing.
  return !(isEnd(p) || isEnd(q) || isEnd(r) || isEnd(r2));
}

bool OtherLineCrosses(int a, int b, int mode) { return a != b && LinesCross(a, b, mode); }

// Compares positions, not vertex numbers, so two lines drawn over separate vertices in the same
// place still match, in either direction.
bool SameEndpoints(int a, int b) {
  const Vertex &a1 = Vx(V1(a)), &a2 = Vx(V2(a)), &b1 = Vx(V1(b)), &b2 = Vx(V2(b));
  return (a1.x == b1.x && a1.y == b1.y && a2.x == b2.x && a2.y == b2.y) ||
         (a1.x == b2.x && a1.y == b2.y && a2.x == b1.x && a2.y == b1.y);
}

bool ConnectedLineTest(int line, int other, int kind) {
  // Here the vertex numbers count: vertices that only share a position do not connect the lines.
  if (V1(line) != V1(other) && V1(line) != V2(other) && V2(line) != V1(other) && V2(line) != V2(other))
    return false;
  switch (kind) {
    case 1: return FrontSide(other).texturesGiven != 0 || (TwoSided(other) && BackSide(other).texturesGiven == 1);
    case 2:
      return TwoSided(other) && Front(other) == Back(other) && Front(other) != Front(line) &&
             FrontSide(other).texturesGiven == 2 && BackSide(other).texturesGiven == 2;
    case 3: return L(other).lineClass == 38 || !TwoSided(other);
    default: return !TwoSided(other);
  }
}

namespace {

using CellTest = bool (*)(int line, int other, int argument);

// These wrappers give the tests one signature, so SearchBlockCell can take any of them; the last
// argument is a kind for one and a mode for another.
bool TestSameEndpoints(int line, int other, int) { return SameEndpoints(line, other); }
bool TestConnected(int line, int other, int kind) { return ConnectedLineTest(line, other, kind); }
bool TestCross(int line, int other, int mode) { return LinesCross(line, other, mode); }

int SearchBlockCell(int cx, int cy, int sector, int line, int argument, int filter, CellTest test) {
  if (cx < 0 || cx >= mf.bmapWidth || cy < 0 || cy >= mf.bmapHeight) return -1;
  int offset = mf.blockmap[cy * mf.bmapWidth + cx];
  if (offset < 0) return -1;
  const int32_t* list = mf.blockmapLump + offset + 1;  // the first entry is skipped
  // The list ends at -1. The count is a second limit that stops the loop if the end mark is
  // absent.
  for (int n = 0; n <= mf.numLines && *list != -1; n++, list++) {
    int other = *list;
    if (other < 0 || other >= mf.numLines) break;
    // The stamp is set before the test, so a line that fails is not tried again in a later cell of
    // the same search.
    if (!StampLine(other)) continue;
    if (!test(line, other, argument)) continue;
    switch (filter) {
      case 0: return other;
      case 1: {
        int f = Front(other), lf = Front(line);
        // Accepts a line whose front sector is another one with the same ceiling picture and floor
        // height and a ceiling at least as high, provided the line has no render sector yet.
        if (f != sector && L(other).renderSector == -1 && S(f).ceilingPic == S(lf).ceilingPic &&
            FloorH(f) == FloorH(lf) && CeilH(f) >= CeilH(lf))
          return other;
        break;
      }
      case 2:
        // Accepts a line between two different sectors, neither of them the front sector of the
        // searching line.
        if (Front(other) != Back(other) && Front(other) != Front(line) && Back(other) != Front(line)) return other;
        break;
      case 3:
        if (Front(other) == Back(other)) return other;
        break;
    }
  }
  return -1;
}

// The cells of a box, x from left to right and y from bottom to top inside each.
template <typename Fn>
int ForCellsOfBox(const Box& box, Fn fn) {
  if (mf.bmapWidth <= 0 || mf.bmapHeight <= 0) return -1;
  auto cell = [](int32_t v, int32_t origin) {
    // A cell is 128 units of 65536, which is 2 to the 23rd. The shift rounds down, so a place left
    // of the origin gives a negative cell that is then clamped to 0.
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(origin)) >> 23);
  };
  int x0 = std::max(cell(box.left, mf.bmapOriginX), 0), x1 = std::min(cell(box.right, mf.bmapOriginX), mf.bmapWidth - 1);
  int y0 = std::max(cell(box.bottom, mf.bmapOriginY), 0), y1 = std::min(cell(box.top, mf.bmapOriginY), mf.bmapHeight - 1);
  for (int x = x0; x <= x1; x++)
    for (int y = y0; y <= y1; y++) {
      int r = fn(x, y);
      // Any result from 0 up ends the walk, and -1 asks for the next cell.
      if (r >= 0) return r;
    }
  return -1;
}

}  // namespace

int CountCrossingSectors(int line, int mode) {
  NewValidCount();
  // Stamping the line itself keeps it out of its own search.
  StampLine(line);
  ClearSectorScratch();
  // The front sector is marked beforehand and so not counted; the back sector is not marked.
  mf.sectorScratch[Front(line)] = 1;
  int count = 0;
  ForCellsOfBox(LineBox(line), [&](int x, int y) {
    int other = SearchBlockCell(x, y, -1, line, mode, 0, TestCross);
    if (other < 0) return -1;
    for (int s : {Front(other), Back(other)}) {
      if (s >= 0 && !mf.sectorScratch[s]) {
        mf.sectorScratch[s] = 1;
        count++;
      }
    }
    // The walk ends once more than two sectors are found. One line can add two, so the result can
    // reach 4 and means "more than two" rather than an exact total.
    return count > 2 ? 1 : -1;
  });
  return count;
}

// Picks a test and a filter by kind and returns the first matching line in the cells of the line's
// box, or -1. Kinds 1 and 3 replace the argument passed in, and sector matters only for kind 1.
int FindLineNear(int sector, int line, int argument, int kind) {
  NewValidCount();
  StampLine(line);
  CellTest test;
  int filter = 0;
  switch (kind) {
    case 0: test = TestSameEndpoints; break;
    case 1: test = TestConnected, argument = 3, filter = 1; break;
    case 2: test = TestConnected; break;
    case 3: test = TestCross, argument = 1, filter = 2; break;
    case 4: test = TestCross; break;
    case 5: test = TestCross, filter = 3; break;
    default: return -1;
  }
  return ForCellsOfBox(LineBox(line), [&](int x, int y) {
    return SearchBlockCell(x, y, sector, line, argument, filter, test);
  });
}

int FindDuplicateLine(int line) { return FindLineNear(-1, line, 0, 0); }
int FindLevelNeighbour(int sector, int line) {
  int found = FindLineNear(sector, line, 0, 1);
  // Unlike the other wrappers, this one returns a sector number, not a line number.
  return found >= 0 ? Front(found) : -1;
}
int FindConnectedLine(int line, int argument) { return FindLineNear(-1, line, argument, 2); }
int FindCrossingTwoSectorLine(int line) { return FindLineNear(-1, line, 1, 3); }
int FindCrossingLine(int line, int mode) { return FindLineNear(-1, line, mode, 4); }
int FindCrossingSelfRefLine(int line, int mode) { return FindLineNear(-1, line, mode, 5); }

}  // namespace mapfix
