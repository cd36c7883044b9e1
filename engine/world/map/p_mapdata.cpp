#include "engine/world/map/p_mapdata.h"

#include <cstring>
#include <vector>

#include "engine/core/base/z_zone.h"
#include "engine/core/files/w_wad.h"
#include "engine/render/data/r_data.h"
#include "engine/world/map/p_nodetree.h"
#include "kv/zone_tags.h"

BlockRing* blockRings = nullptr;
int32_t rejectLength = 0;

namespace {
// Words before the cell offsets, and the shared empty list after them.
constexpr int BLOCKMAP_HEADER = 4;
}  // namespace

BlockRing* P_BlockRingAt(int column, int row) {
  int cell = P_BlockCell(column, row);
  return cell < 0 || !blockRings ? nullptr : &blockRings[cell];
}

BlockRing* P_BlockRingAtPoint(fixed_t x, fixed_t y) { return P_BlockRingAt(P_BlockColumn(x), P_BlockRow(y)); }

extern "C" BlockRing* P_BlockRingHead(int cell) {
  if (!blockRings || cell < 0 || cell >= bw_map.blockmapWidth * bw_map.blockmapHeight) return nullptr;
  return &blockRings[cell];
}

void P_CreateBlockmap() {
  const int numLines = bw_map.numLines;
  int minX = 0x7FFFFFFF, minY = 0x7FFFFFFF, maxX = INT32_MIN, maxY = INT32_MIN;
  for (int i = 0; i < bw_map.numVertexes; ++i) {
    const Vertex* v = P_VertexAt(i);
    int x = v->x >> 16, y = v->y >> 16;
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  if (bw_map.numVertexes <= 0) minX = minY = maxX = maxY = 0;

  // Whole map units of 16.16 values span less than 65536 units, so a side
  // has at most 513 cells; the list words are counted in size_t and hold
  // 32-bit line numbers, so no count can wrap however many lines cross.
  const int width = ((maxX - minX) >> 7) + 1;
  const int height = ((maxY - minY) >> 7) + 1;
  const int cells = width * height;

  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(cells));
  for (int i = 0; i < numLines; ++i) {
    const Line* line = P_LineAt(i);
    int x = (line->v1->x >> 16) - minX;
    int y = (line->v1->y >> 16) - minY;
    int adx = line->dx >> 16, ady = line->dy >> 16;
    const int sx = adx < 0 ? -1 : 1;
    const int sy = ady < 0 ? -1 : 1;
    int64_t diff;
    if (adx == 0) {
      diff = 1;
    } else if (ady == 0) {
      diff = -1;
    } else {
      adx = adx < 0 ? -adx : adx;
      ady = ady < 0 ? -ady : ady;
      diff = int64_t(((x >> 7) << 7) + (sx > 0 ? 127 : 0) - x) * ady * sx -
             int64_t(((y >> 7) << 7) + (sy > 0 ? 127 : 0) - y) * adx * sy;
    }
    int b = (y >> 7) * width + (x >> 7);
    const int end = ((((line->v2->y >> 16) - minY) >> 7) * width) + (((line->v2->x >> 16) - minX) >> 7);
    const int rowStep = width * sy;
    const int64_t stepX = int64_t(adx) * 128, stepY = int64_t(ady) * 128;
    // A walk visits each cell of its line once: it can take no more steps
    // than there are cells.
    for (int steps = 0; static_cast<unsigned>(b) < static_cast<unsigned>(cells) && steps <= cells; ++steps) {
      lists[static_cast<size_t>(b)].push_back(i);
      if (b == end) break;
      if (diff < 0) {
        diff += stepY;
        b += sx;
      } else {
        diff -= stepX;
        b += rowStep;
      }
    }
  }

  size_t words = static_cast<size_t>(cells) + BLOCKMAP_HEADER + 2;
  for (const auto& l : lists)
    if (!l.empty()) words += l.size() + 2;
  auto* lump = static_cast<int32_t*>(Z_Malloc(words * sizeof(int32_t), ZONE_LEVEL, nullptr));
  memset(lump, 0, BLOCKMAP_HEADER * sizeof(int32_t));
  const size_t empty = static_cast<size_t>(cells) + BLOCKMAP_HEADER;
  lump[empty] = 0;
  lump[empty + 1] = -1;
  size_t next = empty + 2;
  for (int c = 0; c < cells; ++c) {
    auto& l = lists[static_cast<size_t>(c)];
    if (l.empty()) {
      lump[BLOCKMAP_HEADER + c] = static_cast<int32_t>(empty);
      continue;
    }
    lump[BLOCKMAP_HEADER + c] = static_cast<int32_t>(next);
    lump[next++] = 0;
    for (auto it = l.rbegin(); it != l.rend(); ++it) lump[next++] = *it;
    lump[next++] = -1;
  }

  bw_map.blockmapLump = lump;
  bw_map.blockmap = lump + BLOCKMAP_HEADER;
  bw_map.blockmapWidth = width;
  bw_map.blockmapHeight = height;
  bw_map.blockmapOriginX = static_cast<fixed_t>(static_cast<uint32_t>(minX) << 16);
  bw_map.blockmapOriginY = static_cast<fixed_t>(static_cast<uint32_t>(minY) << 16);
}

extern "C" double P_SetupBlockmap(int lump) {
  double start = Sys_ElapsedSeconds();
  P_ForgetNodeCopy();  // a new level: its nodes come after its blockmap
  P_CreateBlockmap();
  const int cells = bw_map.blockmapWidth * bw_map.blockmapHeight;
  blockRings = static_cast<BlockRing*>(Z_Malloc(sizeof(BlockRing) * static_cast<size_t>(cells), ZONE_LEVEL, nullptr));
  memset(blockRings, 0, sizeof(BlockRing) * static_cast<size_t>(cells));
  for (int c = 0; c < cells; ++c) blockRings[c].next = blockRings[c].prev = RingAsMobj(&blockRings[c]);
  return Sys_ElapsedSeconds() - start;
}

extern "C" uint8_t* P_CacheRejectMatrix(int lump) {
  const int64_t sectors = bw_map.numSectors > 0 ? bw_map.numSectors : 0;
  const int64_t needed = (sectors * sectors + 7) / 8;
  int length = lump >= 0 ? W_LumpLength(lump) : -1;
  uint8_t* matrix = nullptr;
  // Only the bits of the map's sector pairs are read: a longer lump's rest
  // is never looked at. Without a matrix (missing, short, or not fitting in
  // memory) every sector is visible from every other, and none is kept:
  // an all-clear matrix of a large map would only fill the zone.
  const size_t size = static_cast<size_t>(needed > 0 ? needed : 1);
  if (length > 0 && length >= needed) {
    matrix = static_cast<uint8_t*>(Z_TryMalloc(size, ZONE_LEVEL, nullptr));
    if (matrix) {
      W_ReadLumpSection(lump, matrix, 0, static_cast<int>(needed));
    } else {
      Con_Log("P_CacheRejectMatrix: the reject matrix of %lld bytes does not fit in memory: all sectors are visible.\n",
              static_cast<long long>(needed));
    }
  } else if (sectors > 0) {
    Con_Log("P_CacheRejectMatrix: the reject matrix has %d bytes, %lld needed: all sectors are visible.\n",
            length < 0 ? 0 : length, static_cast<long long>(needed));
  }
  rejectLength = matrix ? static_cast<int32_t>(needed) : 0;
  bw_map.rejectMatrix = matrix;
  return matrix;
}

void P_ValidateSideTextures() {
  const int last = numtextures - 1;
  for (int i = 0; i < bw_map.numSides; ++i) {
    Side* s = P_SideAt(i);
    if (s->topTexture > last) s->topTexture = 0;
    if (s->midTexture > last) s->midTexture = 0;
    if (s->bottomTexture > last) s->bottomTexture = 0;
  }
}
