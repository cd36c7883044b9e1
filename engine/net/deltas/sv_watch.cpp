/*
 * Finds which sides and sectors changed by comparing the live map with copies of it. Sv_WatchReset
 * takes the copies and must run on the current map first; Sv_BeginFramePass then opens a pass, and
 * the first Sv_WatchReady inside it runs LookOver, whose answer holds for the rest of the pass.
 * LookOver refreshes each copy that differs and hands its index to Sv_WatchNote, which builders
 * may also call, and the sorted lists grow until the next reset. The cell boxes behind
 * Sv_WatchSideIn are built by the same look, and again only when the blockmap key changes or after
 * a reset.
 */
#include "engine/net/deltas/sv_watch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/net/deltas/sv_pool.h"
#include "engine/world/map/p_mapdata.h"

namespace {

// Both ends are inclusive, and x0 > x1 means empty. Adding (3, 5) and then (1, 7) gives columns
// 1..3 and rows 5..7.
struct CellBox {
  int x0 = 1, y0 = 1, x1 = 0, y1 = 0;  // empty
  void Add(int x, int y) {
    if (x0 > x1) {
      x0 = x1 = x;
      y0 = y1 = y;
      return;
    }
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  void Add(const CellBox& b) {
    // An empty box must be skipped: its corners (1, 1) and (0, 0) would otherwise count as real
    // cells.
    if (b.x0 > b.x1) return;
    Add(b.x0, b.y0);
    Add(b.x1, b.y1);
  }
};

// What the images and the side cells were taken from: another map, or the
// same arrays moved, and the watch knows nothing.
struct MapKey {
  const void* sides;
  const void* sectors;
  int numSides, numSectors, sideSize, sectorSize;
  bool operator==(const MapKey&) const = default;
};
struct BlockKey {
  const int32_t* lump;
  const int32_t* cells;
  int width, height, numLines, numSides;
  bool operator==(const BlockKey&) const = default;
};

MapKey CurrentMap() {
  return MapKey{bw_map.sides, bw_map.sectors, bw_map.numSides, bw_map.numSectors, gx.sideSize, gx.sectorSize};
}
BlockKey CurrentBlockmap() {
  return BlockKey{bw_map.blockmapLump, bw_map.blockmap, bw_map.blockmapWidth, bw_map.blockmapHeight, bw_map.numLines,
                  bw_map.numSides};
}

MapKey mapKey{};
bool known = false;  // reset on this map
std::vector<SectorDeltaBody> sectorSeen;  // the live images as last looked at
std::vector<SideDeltaBody> sideSeen;
// One flag per index, set once the index is in its changed list, so that none is listed twice.
std::vector<uint8_t> sectorNoted, sideNoted;
std::vector<int> sectorsChanged, sidesChanged;

BlockKey blockKey{};
bool cellsBuilt = false;
std::vector<CellBox> sideCells;

bool passOpen = false;
uint32_t passNumber = 0;
bool looked = false;  // this pass
bool ready = false;

// Keeps the list ascending. The index must not be in it yet, which the noted flags ensure.
void Insert(std::vector<int>& list, int index) { list.insert(std::lower_bound(list.begin(), list.end(), index), index); }

void BuildSideCells() {
  // The key is kept even when there is no blockmap, so that the empty boxes are not built again at
  // each pass.
  blockKey = CurrentBlockmap();
  cellsBuilt = true;
  sideCells.assign(static_cast<size_t>(std::max(bw_map.numSides, 0)), CellBox{});
  if (!bw_map.blockmap || !bw_map.blockmapLump || bw_map.numLines <= 0) return;
  std::vector<CellBox> lineCells(static_cast<size_t>(bw_map.numLines));
  // The lists as the line walk of a build reads them.
  for (int row = 0; row < bw_map.blockmapHeight; row++)
    for (int column = 0; column < bw_map.blockmapWidth; column++) {
      const int32_t* list = bw_map.blockmapLump + bw_map.blockmap[P_BlockCell(column, row)];
      for (; *list != -1; ++list)
        if (*list >= 0 && *list < bw_map.numLines) lineCells[static_cast<size_t>(*list)].Add(column, row);
    }
  // A side takes the union of the boxes of the lines that name it, so its box may cover cells that
  // none of those lines touches.
  for (int i = 0; i < bw_map.numLines; i++) {
    const Line* line = P_LineAt(i);
    for (int32_t side : line->sideNum)
      if (side >= 0 && side < bw_map.numSides) sideCells[static_cast<size_t>(side)].Add(lineCells[static_cast<size_t>(i)]);
  }
}

void LookOver() {
  // Set before the checks, so that a map that does not match is refused once and not tested again
  // in this pass.
  looked = true;
  // The sizes are compared too, because the loops below index the copies without a bounds check.
  ready = known && CurrentMap() == mapKey && sideSeen.size() == static_cast<size_t>(bw_map.numSides) &&
          sectorSeen.size() == static_cast<size_t>(bw_map.numSectors);
  if (!ready) return;
  if (!cellsBuilt || !(CurrentBlockmap() == blockKey)) BuildSideCells();
  // The fields of the images read in place; a difference is taken as the
  // delta flags tell it. The records are asked for a little ahead of
  // their turn (the look is memory-bound).
  constexpr int SIDES_AHEAD = 32, SECTORS_AHEAD = 4;
  const int numSides = bw_map.numSides, numSectors = bw_map.numSectors;
  for (int i = 0; i < numSides; i++) {
    if (i + SIDES_AHEAD < numSides) __builtin_prefetch(&P_SideAt(i + SIDES_AHEAD)->topTexture);
    const Side* s = P_SideAt(i);
    SideDeltaBody& seen = sideSeen[static_cast<size_t>(i)];
    if (s->topTexture == seen.topTexture && s->midTexture == seen.midTexture && s->bottomTexture == seen.bottomTexture)
      continue;
    const SideDeltaBody now = Sv_SideImage(i);
    if (!Sv_SideDifferences(now, seen)) continue;
    // The copy moves on but the index stays listed, even if the side later returns to its start
    // image: a register may still hold the value in between.
    seen = now;
    Sv_WatchNote(DT_SIDE, i);
  }
  for (int i = 0; i < numSectors; i++) {
    if (i + SECTORS_AHEAD < numSectors) {
      const Sector* ahead = P_SectorAt(i + SECTORS_AHEAD);
      __builtin_prefetch(&ahead->floorPic);
      __builtin_prefetch(&ahead->planes[0]);
      __builtin_prefetch(&ahead->planes[1].texMove[1]);
    }
    const Sector* s = P_SectorAt(i);
    SectorDeltaBody& seen = sectorSeen[static_cast<size_t>(i)];
    // A cheap first test. The planes are compared as bytes, so 0.0 and -0.0 differ here; the delta
    // flags below decide.
    if (s->lightLevel == seen.lightLevel && s->floorPic == seen.floorPic && s->ceilingPic == seen.ceilingPic &&
        !memcmp(s->rgb, seen.rgb, sizeof seen.rgb) && !memcmp(s->planes, seen.planes, sizeof seen.planes))
      continue;
    const SectorDeltaBody now = Sv_SectorImage(i);
    if (!Sv_SectorDifferences(now, seen)) continue;
    seen = now;
    Sv_WatchNote(DT_SECTOR, i);
  }
}

}  // namespace

void Sv_WatchReset() {
  mapKey = CurrentMap();
  known = true;
  sectorSeen.clear();
  sideSeen.clear();
  for (int i = 0; i < bw_map.numSectors; i++) sectorSeen.push_back(Sv_SectorImage(i));
  for (int i = 0; i < bw_map.numSides; i++) sideSeen.push_back(Sv_SideImage(i));
  sectorNoted.assign(sectorSeen.size(), 0);
  sideNoted.assign(sideSeen.size(), 0);
  sectorsChanged.clear();
  sidesChanged.clear();
  // Another level may stand at the same addresses with the same counts, so the key alone would not
  // force new boxes.
  cellsBuilt = false;
  looked = false;
}

void Sv_WatchNote(int kind, int index) {
  std::vector<uint8_t>& noted = kind == DT_SECTOR ? sectorNoted : sideNoted;
  if (kind != DT_SECTOR && kind != DT_SIDE) return;
  // Before the first reset the flags are empty, and each note is dropped here.
  if (index < 0 || static_cast<size_t>(index) >= noted.size() || noted[static_cast<size_t>(index)]) return;
  noted[static_cast<size_t>(index)] = 1;
  Insert(kind == DT_SECTOR ? sectorsChanged : sidesChanged, index);
}

bool Sv_WatchReady() {
  if (!passOpen) return false;
  if (!looked) LookOver();
  return ready;
}

const std::vector<int>& Sv_WatchSectors() { return sectorsChanged; }
const std::vector<int>& Sv_WatchSides() { return sidesChanged; }

// No bounds check: take the index from Sv_WatchSides after Sv_WatchReady has returned true.
const SideDeltaBody& Sv_WatchSide(int index) { return sideSeen[static_cast<size_t>(index)]; }

bool Sv_WatchSideIn(int index, int x0, int y0, int x1, int y1) {
  if (index < 0 || static_cast<size_t>(index) >= sideCells.size()) return true;  // not known: look
  const CellBox& b = sideCells[static_cast<size_t>(index)];
  // The first test is needed for an empty box: 1..0 would otherwise meet a view of columns 0..5.
  return b.x0 <= b.x1 && b.x0 <= x1 && b.x1 >= x0 && b.y0 <= y1 && b.y1 >= y0;
}

void Sv_BeginFramePass() {
  passOpen = true;
  looked = false;
  // The count skips 0 when it wraps, since 0 tells callers that no pass is open.
  if (!++passNumber) passNumber = 1;
}

uint32_t Sv_FramePass() { return passOpen ? passNumber : 0; }

void Sv_EndFramePass() {
  passOpen = false;
  looked = false;
}
