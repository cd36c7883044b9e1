/*
 * Builds the per-level drawing data from bw_map, which must be loaded first. Subsector polygons
 * come either from walking the node tree and clipping a huge square by every partition on the way,
 * or directly from the start points of the segs; both routes end in StorePolygon, which also sets
 * box and midpoint. R_FindFanStarts works on the stored polygons and so has to follow one of them.
 * The vertex owners and sector boxes are independent of the polygons and are read from each
 * sector's line list. The arrays live in level zone memory.
 */
#include "engine/render/bsp/r_subsector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/base/z_zone.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/modules/bw_game.h"
#include "kv/zone_tags.h"

SectorInfo* sectorInfo;
int numSectorInfo;
VertexOwners* vertexOwners;

unsigned subsectorPolygonsMade = 0;

namespace {

// Half the side of the starting square in map units. Dividing a fixed_t by 65536 gives -32768 up
// to 32768, so the square covers every map coordinate.
constexpr float WORLD_EDGE = 32768;

// The most partitions of a subsector's path that clip its polygon: far more
// than the depth of any tree a node builder makes.
constexpr int MOST_CLIP_PARTITIONS = 256;

// Nodes already walked in this build: a child index that leads back to one
// (a cycle, or two parents) ends that branch.
std::vector<uint8_t> nodeSeen;

// The count must fit a signed byte, so callers limit it to MAX_POLY_VERTICES first. An empty
// polygon is stored as a null pointer with count 0, and its box and midpoint become zero.
void StorePolygon(Subsector* s, const PolyVertex* poly, int count) {
  subsectorPolygonsMade++;
  s->numVerts = static_cast<int8_t>(count);
  s->verts = nullptr;
  if (count > 0) {
    s->verts = static_cast<float*>(Z_Malloc(sizeof(PolyVertex) * count, ZONE_LEVEL, nullptr));
    memcpy(s->verts, poly, sizeof(PolyVertex) * count);
  }
  R_SubsectorBounds(s);
}

// A run of segs that reaches past the end of the array is refused whole, not shortened; callers
// then treat the subsector as having no segs.
bool SegsInRange(const Subsector& s) {
  return s.segCount > 0 && int(s.firstSeg) + s.segCount <= bw_map.numSegs;
}

}  // namespace

void R_SubsectorBounds(Subsector* s) {
  PolyBounds b = R_PolygonBounds(SubsectorPoly(s), s->numVerts);
  s->bbox[0] = b.minX;
  s->bbox[1] = b.minY;
  s->bbox[2] = b.maxX;
  s->bbox[3] = b.maxY;
  s->midPoint[0] = b.midX;
  s->midPoint[1] = b.midY;
}

void R_BuildSubsectorPolygon(int subsector, const std::vector<Partition>& path) {
  Subsector* s = &bw_map.subsectors[subsector];
  // The nearest partitions first; a path deeper than any builder makes
  // gives its nearest ones only, so that the work stays bounded.
  const size_t used = std::min(path.size(), static_cast<size_t>(MOST_CLIP_PARTITIONS));
  // Reads the path from its end, where the deepest node is. A path of 300 partitions gives entries
  // 299 down to 44.
  std::vector<Partition> parts(path.rbegin(), path.rbegin() + static_cast<long>(used));
  if (SegsInRange(*s))
    for (int i = 0; i < s->segCount; i++) {
      const Seg& seg = bw_map.segs[s->firstSeg + i];
      if (!seg.v1 || !seg.v2) continue;
      float x1 = seg.v1->x / 65536.0f, y1 = seg.v1->y / 65536.0f;
      // Each seg clips as a partition of its own, which keeps what lies to its right.
      parts.push_back({x1, y1, seg.v2->x / 65536.0f - x1, seg.v2->y / 65536.0f - y1});
    }
  PolyVertex poly[MAX_POLY_VERTICES] = {
      {-WORLD_EDGE, WORLD_EDGE}, {WORLD_EDGE, WORLD_EDGE}, {WORLD_EDGE, -WORLD_EDGE}, {-WORLD_EDGE, -WORLD_EDGE}};
  int count = 4;
  R_ClipPolygon(poly, &count, parts.data(), static_cast<int>(parts.size()));
  if (!count) printf("All clipped away: subsector %d\n", subsector);
  StorePolygon(s, poly, count);
}

// The walk keeps one path and a stack of the nodes on it (each with the
// side it walks next), so that a deep tree costs neither the thread's stack
// nor a copy of the path for every level.
void R_PolygonsFromBSP(int node, int depth, const std::vector<Partition>& path) {
  // Only depth 0 sizes and clears the marks. The first call for a map must therefore use it; a
  // call with another depth continues with the marks already set.
  if (depth == 0) nodeSeen.assign(bw_map.numNodes, 0);
  // Without nodes there is a single subsector to build, bounded by its segs and whatever path the
  // caller gave.
  if (bw_map.numNodes <= 0) {
    if (bw_map.numSubsectors > 0) R_BuildSubsectorPolygon(0, path);
    return;
  }
  struct Step {
    int node, side;
  };
  std::vector<Step> stack;
  // Holds the caller's path followed by one partition for each stacked node except the first.
  // Every push below needs exactly one matching pop, or later subsectors would be clipped by
  // partitions that are not above them.
  std::vector<Partition> own(path);
  bool saidDeep = false;
  // Marks and stacks a node, or reports why the branch ends. On false nothing was stacked, so the
  // caller must take back the partition it pushed.
  auto enter = [&](int n) {
    if (n < 0 || n >= bw_map.numNodes || nodeSeen[n]) {
      Con_Log("R_PolygonsFromBSP: node %d is not a node of the tree; the walk ends there.\n", n);
      return false;
    }
    nodeSeen[n] = 1;
    stack.push_back({n, 0});
    return true;
  };
  if (!enter(node)) return;
  while (!stack.empty()) {
    Step& step = stack.back();
    if (step.side == 2) {
      stack.pop_back();
      // The starting node has no partition of its own here; popping for it would remove part of
      // the caller's path.
      if (!stack.empty()) own.pop_back();  // the partition that led here
      continue;
    }
    // The side advances before any descent, so the walk resumes with the other child on return. It
    // also means step is not needed after enter, whose push_back may move the stack and leave the
    // reference dangling.
    const int side = step.side++;
    const BspNode& n = bw_map.nodes[step.node];
    uint32_t child = static_cast<uint32_t>(n.children[side]);
    // Has to come before the flag test, since all bits are set and it would pass for a subsector.
    if (child == 0xFFFFFFFFu) continue;  // no child
    float x = n.x / 65536.0f, y = n.y / 65536.0f, dx = n.dx / 65536.0f, dy = n.dy / 65536.0f;
    // Clipping keeps the right side, so the back child gets the line reversed: a partition along
    // (0, 1) becomes (0, -1), whose right side is the former left.
    own.push_back(side == 0 ? Partition{x, y, dx, dy} : Partition{x, y, -dx, -dy});
    if (own.size() > static_cast<size_t>(MOST_CLIP_PARTITIONS) && !saidDeep) {
      saidDeep = true;
      Con_Log("R_PolygonsFromBSP: the tree is deeper than %d nodes below node %d; its subsectors there are clipped "
              "by their nearest %d partitions.\n",
              MOST_CLIP_PARTITIONS, step.node, MOST_CLIP_PARTITIONS);
    }
    if (child & NF_SUBSECTOR) {
      int index = static_cast<int>(child & ~NF_SUBSECTOR);
      if (index < bw_map.numSubsectors)
        R_BuildSubsectorPolygon(index, own);
      else
        Con_Log("R_PolygonsFromBSP: node %d names subsector %d of %d.\n", step.node, index, bw_map.numSubsectors);
      // A subsector is finished at once, so its partition goes here; that of an entered node stays
      // until the node leaves the stack.
      own.pop_back();
    } else if (!enter(static_cast<int>(child))) {
      own.pop_back();
    }
  }
}

// Takes only the first vertex of each seg, so consecutive segs must run round the subsector in
// order. A gap between one seg's end and the next one's start is closed by a straight edge.
void R_PolygonsFromSegs() {
  for (int i = 0; i < bw_map.numSubsectors; i++) {
    Subsector* s = &bw_map.subsectors[i];
    std::vector<PolyVertex> poly;
    if (SegsInRange(*s))
      for (int k = 0; k < s->segCount; k++) {
        const Seg& seg = bw_map.segs[s->firstSeg + k];
        if (seg.v1) poly.push_back({seg.v1->x / 65536.0f, seg.v1->y / 65536.0f});
      }
    // The count is a signed byte: drop vertices that lie on the line between
    // their neighbours until the polygon fits.
    for (size_t k = 0; poly.size() > MAX_POLY_VERTICES && k < poly.size();) {
      const PolyVertex& a = poly[(k + poly.size() - 1) % poly.size()];
      const PolyVertex& b = poly[k];
      const PolyVertex& c = poly[(k + 1) % poly.size()];
      // A zero cross product means the three points are in line: with (0,0), (8,0), (16,0) the
      // middle one goes. After an erase k stays, because the next vertex has moved into its place.
      if ((b.x - a.x) * (c.y - a.y) == (b.y - a.y) * (c.x - a.x))
        poly.erase(poly.begin() + static_cast<long>(k));
      else
        k++;
    }
    if (poly.size() > MAX_POLY_VERTICES) {
      Con_Log("R_PolygonsFromSegs: subsector %d has %zu corners; it is not drawn.\n", i, poly.size());
      poly.clear();
    }
    StorePolygon(s, poly.data(), static_cast<int>(poly.size()));
  }
}

// Rotates each polygon so that its fan can start at vertex 0. Order and shape stay the same, so
// the stored box remains valid.
void R_FindFanStarts() {
  for (int i = 0; i < bw_map.numSubsectors; i++) {
    Subsector* s = &bw_map.subsectors[i];
    PolyVertex* poly = reinterpret_cast<PolyVertex*>(s->verts);
    int start = s->numVerts > 0 ? R_FanStart(poly, s->numVerts) : -1;
    // Also taken for empty polygons, for which the search is not run.
    if (start < 0) {
      s->analysisFlags |= SSF_MIDPOINT_FAN;
      continue;
    }
    if (start == 0) continue;
    PolyVertex rotated[MAX_POLY_VERTICES];
    // The copy is needed because rotating in place would overwrite vertices not yet read. With
    // five vertices and start 2 the order becomes 2, 3, 4, 0, 1.
    for (int k = 0; k < s->numVerts; k++) rotated[k] = poly[(start + k) % s->numVerts];
    memcpy(poly, rotated, sizeof(PolyVertex) * s->numVerts);
  }
}

void R_InitVertexOwners() {
  // At least one entry is allocated even for a map without vertexes. The clearing matters, as each
  // list starts from count 0 and a null pointer.
  vertexOwners = static_cast<VertexOwners*>(
      Z_MallocClear(sizeof(VertexOwners) * (bw_map.numVertexes > 0 ? bw_map.numVertexes : 1), ZONE_LEVEL, nullptr));
  auto add = [](const Vertex* v, const Sector* sector) {
    if (!v || !sector) return;
    long vi = v - bw_map.vertexes, si = sector - bw_map.sectors;
    if (vi < 0 || vi >= bw_map.numVertexes || si < 0 || si >= bw_map.numSectors) return;
    VertexOwners& o = vertexOwners[vi];
    // Lines that share a vertex often name the same sector, so the list is searched before it
    // grows.
    for (int k = 0; k < o.count; k++)
      if (o.sectors[k] == si) return;
    o.sectors = static_cast<uint16_t*>(Z_Resize(o.sectors, sizeof(uint16_t) * (o.count + 1), ZONE_LEVEL));
    o.sectors[o.count++] = static_cast<uint16_t>(si);
  };
  for (int i = 0; i < bw_map.numSectors; i++) {
    const Sector& sec = bw_map.sectors[i];
    for (int k = 0; k < sec.lineCount; k++) {
      const Line* line = sec.lines[k];
      if (!line) continue;
      for (const Vertex* v : {line->v1, line->v2}) {
        add(v, line->frontSector);
        add(v, line->backSector);
      }
    }
  }
}

void R_InitSectorBounds() {
  sectorInfo = static_cast<SectorInfo*>(
      Z_MallocClear(sizeof(SectorInfo) * (bw_map.numSectors > 0 ? bw_map.numSectors : 1), ZONE_LEVEL, nullptr));
  numSectorInfo = bw_map.numSectors;
  for (int i = 0; i < bw_map.numSectors; i++) {
    const Sector& sec = bw_map.sectors[i];
    SectorInfo& info = sectorInfo[i];
    bool first = true;
    for (int k = 0; k < sec.lineCount; k++) {
      const Line* line = sec.lines[k];
      if (!line || !line->v1) continue;
      float x = static_cast<float>(line->v1->x >> 16), y = static_cast<float>(line->v1->y >> 16);
      // The first usable line sets the box. Starting from the cleared zeros would stretch every
      // box to the origin: a sector from x 512 to 640 would get a minimum of 0. A sector without
      // usable lines keeps a zero box.
      if (first) {
        info.bounds[0] = info.bounds[2] = x;
        info.bounds[1] = info.bounds[3] = y;
        first = false;
        continue;
      }
      if (x < info.bounds[0]) info.bounds[0] = x;
      if (y < info.bounds[1]) info.bounds[1] = y;
      if (x > info.bounds[2]) info.bounds[2] = x;
      if (y > info.bounds[3]) info.bounds[3] = y;
    }
  }
}

void R_ClearSectorFlags() {
  if (!sectorInfo) return;
  // Runs to the count saved with the array, so it matches the allocation, and leaves the other
  // flag bits alone.
  for (int i = 0; i < numSectorInfo; i++) sectorInfo[i].flags &= ~SIF_VISIBLE;
}
