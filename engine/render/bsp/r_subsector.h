// The float data the renderer draws a level from, built once per level: a
// convex polygon for every subsector with its box, midpoint and fan start,
// the sectors that meet at every vertex, and a float box per sector.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/bsp/r_polygon.h"
#include "kv/map.h"

// Subsector::analysisFlags bit set here: no fan from a vertex covers the
// polygon without slivers (or it has none), so it is drawn around its midpoint.
constexpr uint8_t SSF_MIDPOINT_FAN = 0x80;

enum { SIF_VISIBLE = 0x1 };

struct SectorInfo {
  float bounds[4];  // min x, min y, max x, max y
  int32_t flags;    // SIF_*
};
static_assert(sizeof(SectorInfo) == 20, "SectorInfo is 20 bytes");

struct VertexOwners {
  uint16_t count;
  uint16_t* sectors;  // sector indexes, each once, in the order found
};

// One per sector and one per map vertex; level memory, NULL before the
// first preparation.
extern SectorInfo* sectorInfo;
extern int numSectorInfo;
extern VertexOwners* vertexOwners;

// Counts the polygons made: the walk's boxes of them are made again after.
extern unsigned subsectorPolygonsMade;

// The subsector's polygon as vertices.
inline const PolyVertex* SubsectorPoly(const Subsector* s) { return reinterpret_cast<const PolyVertex*>(s->verts); }

// The BSP walk: every partition from the root to the subsector, then its segs.
void R_PolygonsFromBSP(int node, int depth, const std::vector<Partition>& path);
void R_PolygonsFromSegs();
void R_BuildSubsectorPolygon(int subsector, const std::vector<Partition>& path);
void R_SubsectorBounds(Subsector* s);
void R_FindFanStarts();
void R_InitVertexOwners();
void R_InitSectorBounds();
// Bit 0 (visible) of every SectorInfo cleared.
void R_ClearSectorFlags();
