// The engine's side of the map data that the game module publishes: records
// addressed with the sizes of the GameApiTable, the blockmap built from the
// lines with one ring of map objects per cell, the reject matrix and the
// valid counter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/modules/bw_game.h"
#include "kv/engine_exports.h"
#include "kv/map.h"
#include "kv/world.h"

// Record i of an array whose records are size bytes apart.
template <typename T>
inline T* P_Record(T* base, int32_t size, int i) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(base) + static_cast<ptrdiff_t>(i) * size);
}
// The index of a record from its address; -1 for NULL or a size of 0.
template <typename T>
inline int P_RecordIndex(const T* base, int32_t size, const T* p) {
  if (!p || size <= 0) return -1;
  return static_cast<int>((reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(base)) / size);
}

inline Vertex* P_VertexAt(int i) { return P_Record(bw_map.vertexes, gx.vertexSize, i); }
inline Seg* P_SegAt(int i) { return P_Record(bw_map.segs, gx.segSize, i); }
inline Sector* P_SectorAt(int i) { return P_Record(bw_map.sectors, gx.sectorSize, i); }
inline Subsector* P_SubsectorAt(int i) { return P_Record(bw_map.subsectors, gx.subsectorSize, i); }
inline BspNode* P_NodeAt(int i) { return P_Record(bw_map.nodes, gx.nodeSize, i); }
inline Line* P_LineAt(int i) { return P_Record(bw_map.lines, gx.lineSize, i); }
inline Side* P_SideAt(int i) { return P_Record(bw_map.sides, gx.sideSize, i); }
inline Polyobj* P_PolyobjAt(int i) { return P_Record(bw_map.polyobjs, gx.polyobjSize, i); }

inline int P_LineIndex(const Line* l) { return P_RecordIndex(bw_map.lines, gx.lineSize, l); }
inline int P_SectorIndex(const Sector* s) { return P_RecordIndex(bw_map.sectors, gx.sectorSize, s); }
inline int P_SubsectorIndex(const Subsector* s) { return P_RecordIndex(bw_map.subsectors, gx.subsectorSize, s); }
inline int P_SegIndex(const Seg* s) { return P_RecordIndex(bw_map.segs, gx.segSize, s); }

// Raises the engine-wide valid counter and returns the new value.
inline int32_t P_NewValidCount() {
  validCount = static_cast<int32_t>(static_cast<uint32_t>(validCount) + 1u);
  return validCount;
}

// a - b and a + b with the 32-bit wrap of the map arithmetic (the results
// every machine gives, without overflow in the language's terms).
inline fixed_t P_WrapSub(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline fixed_t P_WrapAdd(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The cell column and row of a point (origin subtracted, >> 23).
inline int P_BlockColumn(fixed_t x) { return P_WrapSub(x, bw_map.blockmapOriginX) >> MAPBLOCKSHIFT; }
inline int P_BlockRow(fixed_t y) { return P_WrapSub(y, bw_map.blockmapOriginY) >> MAPBLOCKSHIFT; }

// The cell index of (column, row), or -1 outside the blockmap.
inline int P_BlockCell(int column, int row) {
  if (column < 0 || row < 0 || column >= bw_map.blockmapWidth || row >= bw_map.blockmapHeight) return -1;
  return row * bw_map.blockmapWidth + column;
}

// The ring heads of the blockmap cells (level data).
extern BlockRing* blockRings;

// The ring of a cell, or NULL outside the blockmap.
BlockRing* P_BlockRingAt(int column, int row);
BlockRing* P_BlockRingAtPoint(fixed_t x, fixed_t y);

// Builds the blockmap from the lines into the map variables (words of
// 32 bits, zone tag 50).
void P_CreateBlockmap();

// The length in bytes of the cached reject matrix (at least what the map
// needs: a shorter lump is replaced by one that blocks nothing).
extern int32_t rejectLength;

// Sets every side texture number beyond the texture count to 0.
void P_ValidateSideTextures();
