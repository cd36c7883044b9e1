// The map analysis's view of the level: the map arrays with their links
// turned into checked indexes, the per-map work buffers, the field setters
// and the geometry and blockmap searches that every pass uses.
//
// Indexes everywhere: a sector, line, side, vertex, seg or subsector is its
// position in its array, -1 none. Every link of the map records that the
// passes follow is checked once when the view is made (MF_OpenMap); a map
// whose records link outside their arrays is not analysed.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "kv/map.h"

namespace mapfix {

constexpr int32_t UNIT = 0x10000;  // one map unit in fixed point
constexpr int32_t NO_FLOOR_SOURCE = INT_MAX;
constexpr int32_t NO_CEILING_SOURCE = INT_MIN;

// missingParts bits.
enum {
  MP_FRONT_LOWER_HIDDEN = 0x01,
  MP_FRONT_UPPER_HIDDEN = 0x02,
  MP_BACK_LOWER_HIDDEN = 0x04,
  MP_BACK_UPPER_HIDDEN = 0x08,
  MP_FRONT_LOWER_MISSING = 0x10,
  MP_FRONT_UPPER_MISSING = 0x20,
  MP_BACK_LOWER_MISSING = 0x40,
  MP_BACK_UPPER_MISSING = 0x80,
};

// A box of fixed coordinates, in the order top, bottom, left, right.
struct Box {
  int32_t top, bottom, left, right;
};
inline Box EmptyBox() { return {INT_MIN, INT_MAX, INT_MAX, INT_MIN}; }

struct Context {
  // The map records.
  Vertex* vertexes = nullptr;
  Seg* segs = nullptr;
  Sector* sectors = nullptr;
  Subsector* subsectors = nullptr;
  BspNode* nodes = nullptr;
  Line* lines = nullptr;
  Side* sides = nullptr;
  int numVertexes = 0, numSegs = 0, numSectors = 0, numSubsectors = 0, numNodes = 0, numLines = 0,
      numSides = 0;
  const int32_t* blockmapLump = nullptr;  // cell lists
  const int32_t* blockmap = nullptr;      // offset of each cell's list in the lump
  int bmapWidth = 0, bmapHeight = 0;
  fixed_t bmapOriginX = 0, bmapOriginY = 0;
  int32_t* validCount = nullptr;

  // The links of the records as checked indexes.
  std::vector<int> lineV1, lineV2, lineFront, lineBack, lineFrontSide, lineBackSide;
  std::vector<int> sectorLineStart;  // sector s's lines: sectorLineList[start[s] .. start[s + 1])
  std::vector<int> sectorLineList;
  std::vector<int> segLine, segFront;  // -1 for a miniseg
  std::vector<int> segV1;
  std::vector<int> subsectorSector;    // may be changed by the node analysis
  std::vector<int> sideSector;

  // The per-map buffers of the driver.
  int32_t* sectorScratch = nullptr;
  uint16_t* sectorInfo = nullptr;
  uint8_t* lineScratch2 = nullptr;
  uint8_t* lineScratch = nullptr;
  int32_t* lightSource = nullptr;
  uint8_t* sectorChanged = nullptr;
  uint8_t* vertexLineCount = nullptr;
  uint8_t* vertexScratch = nullptr;
  uint8_t* vertexMarks = nullptr;
  Box* sectorBox = nullptr;

  // Module scalars.
  Box searchBox{};
  int32_t crossX = INT_MAX, crossY = INT_MAX;
  int lastTestedLine = -1;
  int skyFlat = -1;
  int numLumps = 0;
  const uint8_t* animMarks = nullptr;  // one byte per lump: 1 flat, 2 texture animation
  int textureErrors = 0;
  bool textureErrorSwitch = false;
};
extern Context mf;

// Makes the view of the current level's records through the engine table
// and checks every link; false (after a message) when a link is bad.
bool MF_OpenMap();
// The same for records given directly (tests, benchmarks).
bool MF_OpenMapRecords();
void MF_AllocBuffers();
void MF_FreeBuffers();

// ---------------------------------------------------------------- records

inline Line& L(int line) { return mf.lines[line]; }
inline Sector& S(int sector) { return mf.sectors[sector]; }
inline int NumLinesOf(int sector) { return mf.sectorLineStart[sector + 1] - mf.sectorLineStart[sector]; }
inline int LineOf(int sector, int i) { return mf.sectorLineList[mf.sectorLineStart[sector] + i]; }
inline const int* LinesBegin(int sector) { return mf.sectorLineList.data() + mf.sectorLineStart[sector]; }
inline const int* LinesEnd(int sector) { return mf.sectorLineList.data() + mf.sectorLineStart[sector + 1]; }
struct SectorLines {
  int sector;
  const int* begin() const { return LinesBegin(sector); }
  const int* end() const { return LinesEnd(sector); }
};
inline SectorLines LinesOf(int sector) { return {sector}; }

inline int Front(int line) { return mf.lineFront[line]; }
inline int Back(int line) { return mf.lineBack[line]; }
inline int V1(int line) { return mf.lineV1[line]; }
inline int V2(int line) { return mf.lineV2[line]; }
inline bool TwoSided(int line) { return (L(line).flags & ML_TWOSIDED) && mf.lineBack[line] >= 0; }
inline bool SelfRef(int line) { return TwoSided(line) && Front(line) == Back(line); }
inline bool Skipped(int line) { return (L(line).lineFlagsEx & LFX_ANALYSIS_SKIP) != 0; }
// The sector on the other side of a line seen from sector s.
inline int OtherSector(int line, int s) { return Front(line) == s ? Back(line) : Front(line); }
// Side records; a missing side reads as an empty one.
Side& FrontSide(int line);
Side& BackSide(int line);
inline bool HasBackSide(int line) { return mf.lineBackSide[line] >= 0; }
inline int FrontSideIndex(int line) { return mf.lineFrontSide[line]; }
inline int BackSideIndex(int line) { return mf.lineBackSide[line]; }

inline fixed_t FloorH(int s) { return S(s).floorHeight; }
inline fixed_t CeilH(int s) { return S(s).ceilingHeight; }
// In 64 bits: a room may reach from the lowest height to the highest.
inline int64_t SectorHeight(int s) { return int64_t(CeilH(s)) - FloorH(s); }
inline bool Closed(int s) { return FloorH(s) == CeilH(s); }
inline const Vertex& Vx(int v) { return mf.vertexes[v]; }
inline int LineIndex(const Line* line) { return line ? static_cast<int>(line - mf.lines) : -1; }
inline bool ValidSector(int s) { return s >= 0 && s < mf.numSectors; }
inline int HeightSectorOf(int s) {
  int h = S(s).heightSector;
  return ValidSector(h) ? h : -1;
}
Box LineBox(int line);

// Seg and subsector access.
inline int SegLine(int seg) { return mf.segLine[seg]; }
inline int SubsectorFirstSeg(int ss) { return mf.subsectors[ss].firstSeg; }
int SubsectorSegCount(int ss);  // clipped to the seg array

// ---------------------------------------------------------------- setters

void SetLineRenderSector(int line, int sector, int reason = 0);
void SetLineRenderSector2(int line, int sector, int reason = 0);
void SetLineClass(int line, int lineClass, int reason = 0);
void SetGlowClass(int line, int glow, int reason = 0);
void MarkSectorChanged(int sector, int reason = 0);
void CopyFloorSource(int destination, int source, int reason = 0);
void SetFloorSource(int sector, fixed_t height, int reason = 0);
void AddLineToBox(int line, Box& box);
void SetVertexMark(uint8_t* marks, int vertex);  // bit 1, then bit 2
// Orientation marks: start |= 1, end |= 2 with the sector in front, else mirrored.
void MarkOriented(int line, int sector);
void ClearVertexScratch();
void ClearLineScratch();
void ClearSectorScratch();
// Both ends of every listed line have vertexScratch 3.
bool EndsClosed(int line);

// ---------------------------------------------------------------- pictures

bool IsAnimatedPic(int number, int kind);
bool IsAnimatedFloor(int sector);
bool IsAnimatedTexture(int texture);
bool TextureHasHoles(int texture);
int TextureHeight(int texture);  // fixed

// ---------------------------------------------------------------- geometry

int FacingSectorOfLine(int l, int m);
int PointOnNodeSide(fixed_t x, fixed_t y, const BspNode& node);
int PointInSubsectorLocal(fixed_t x, fixed_t y);
int OtherSectorAtPoint(int line, fixed_t x, fixed_t y, int reason = 0);
int OtherSectorAtLineMiddle(int line, int reason = 0);
bool LinesCross(int a, int b, int mode);
bool OtherLineCrosses(int a, int b, int mode);
// LinesCross for a segment from p to q that is no line of the map (no sector tests).
bool SegmentCrossesLine(const Vertex& p, const Vertex& q, int b, int mode);
int CountCrossingSectors(int line, int mode);
bool ConnectedLineTest(int line, int other, int kind);
bool SameEndpoints(int a, int b);
int FindLineNear(int sector, int line, int argument, int kind);
int FindDuplicateLine(int line);
int FindLevelNeighbour(int sector, int line);
int FindConnectedLine(int line, int argument);
int FindCrossingTwoSectorLine(int line);
int FindCrossingLine(int line, int mode);
int FindCrossingSelfRefLine(int line, int mode);
// Raises the engine's valid counter; stamps answer whether a line was new.
int NewValidCount();
bool StampLine(int line);  // false when already stamped with the current counter

}  // namespace mapfix
