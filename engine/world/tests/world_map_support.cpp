/*
 * Builds test maps in two stages. The constructor and AddLoop collect vertices, lines, segs and
 * nodes as plain indexes, which stay valid while the vectors grow; Publish then turns them into
 * records joined by pointers and fills bw_map with them. Loops and polyobjects are therefore added
 * before Publish, while reject bits and map objects come after it. bw_map points into the
 * WorldMap's own vectors, so the WorldMap must outlive every use of the published map.
 * WorldResetForTest prepares the globals that all this relies on.
 */
#include "world_map.h"

#include <cstring>

#include "engine/core/modules/bw_game.h"
#include "engine/render/level/r_prepare.h"
#include "engine/world/links/p_links.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/thinkers/p_think.h"
#include "kv/zone_tags.h"

int testThinkCalls = 0;
void TestMobjThinker(void*) { ++testThinkCalls; }

WorldMap::WorldMap(const GridLayout& layout) : layout_(layout) {
  const int C = layout.columns, R = layout.rows;
  // One more corner than rooms each way, stored row by row so that GridVertex finds them: 2 by 1
  // rooms give 6 corners, and (1, 1) is index 4. AddLoop's points follow, leaving these indexes
  // alone.
  for (int r = 0; r <= R; ++r)
    for (int c = 0; c <= C; ++c)
      points_.push_back({layout.originX + c * layout.roomWidth, layout.originY + r * layout.roomHeight});
  // Each room's four edges: line index per (room, edge 0 bottom, 1 right, 2 top, 3 left).
  std::vector<int> edge(static_cast<size_t>(C * R * 4), -1);
  // Vertical lines: front is the room on the right (+x), back on the left.
  for (int c = 0; c <= C; ++c) {
    for (int r = 0; r < R; ++r) {
      // -1 stands for outside the grid. On the right border the only room is on the left, so the
      // line is turned round to keep that room in front. With 2 by 1 rooms, the middle line runs
      // from vertex 1 to 4, front room 1, back room 0.
      int right = c < C ? Room(c, r) : -1, left = c > 0 ? Room(c - 1, r) : -1;
      LineDesc d;
      if (right >= 0) d = {GridVertex(c, r), GridVertex(c, r + 1), right, left, 0};
      else d = {GridVertex(c, r + 1), GridVertex(c, r), left, -1, 0};
      d.flags = d.back >= 0 ? ML_TWOSIDED : ML_BLOCKING;
      int li = static_cast<int>(lineDescs_.size());
      lineDescs_.push_back(d);
      if (right >= 0) edge[static_cast<size_t>(right * 4 + 3)] = li;
      if (left >= 0) edge[static_cast<size_t>(left * 4 + 1)] = li;
    }
  }
  // Horizontal lines: front is the room below (-y), back above.
  for (int r = 0; r <= R; ++r) {
    for (int c = 0; c < C; ++c) {
      int below = r > 0 ? Room(c, r - 1) : -1, above = r < R ? Room(c, r) : -1;
      LineDesc d;
      // A line running towards +x has the room below on its right, which is its front. The bottom
      // border has no room below and runs the other way.
      if (below >= 0) d = {GridVertex(c, r), GridVertex(c + 1, r), below, above, 0};
      else d = {GridVertex(c + 1, r), GridVertex(c, r), above, -1, 0};
      d.flags = d.back >= 0 ? ML_TWOSIDED : ML_BLOCKING;
      int li = static_cast<int>(lineDescs_.size());
      lineDescs_.push_back(d);
      if (below >= 0) edge[static_cast<size_t>(below * 4 + 2)] = li;
      if (above >= 0) edge[static_cast<size_t>(above * 4 + 0)] = li;
    }
  }
  // Segs around each room, in the room's own subsector.
  for (int s = 0; s < C * R; ++s) {
    int first = static_cast<int>(segDescs_.size());
    for (int e = 0; e < 4; ++e) {
      int li = edge[static_cast<size_t>(s * 4 + e)];
      const LineDesc& d = lineDescs_[static_cast<size_t>(li)];
      // A seg on the line's back runs against the line, so the room lies on the right of each of
      // its segs.
      if (d.front == s) segDescs_.push_back({d.v1, d.v2, li, 0});
      else segDescs_.push_back({d.v2, d.v1, li, 1});
    }
    // Subsectors are added in room order, so subsector, sector and room share one index; Publish
    // and the node leaves depend on that.
    subsectorSegs_.push_back({first, 4});
  }
  BuildNodes(0, 0, C - 1, R - 1);
}

// Splits the range of rooms across its longer side until one room is left, which becomes a leaf.
// Children are stored before their parent, so the root is the last node. Four rooms in a row split
// at x 256 into 2..3 and 0..1; these become nodes 0 and 1, and the root is node 2. A single room
// makes no node at all.
int WorldMap::BuildNodes(int c0, int r0, int c1, int r1) {
  if (c0 == c1 && r0 == r1) return static_cast<int>(NF_SUBSECTOR | static_cast<uint32_t>(Room(c0, r0)));
  NodeDesc n{};
  if (c1 - c0 >= r1 - r0) {
    // Rounding up keeps both halves non-empty: for columns 0 and 1 it gives 1, leaving one column
    // on each side.
    int cm = (c0 + c1 + 1) / 2;
    int x = layout_.originX + cm * layout_.roomWidth;
    // The partition points towards +y, so its right side, child 0, is the one with the larger x.
    n.d = {U(x), U(layout_.originY), 0, U(layout_.roomHeight)};
    n.children[0] = BuildNodes(cm, r0, c1, r1);      // x beyond the partition
    n.children[1] = BuildNodes(c0, r0, cm - 1, r1);
  } else {
    int rm = (r0 + r1 + 1) / 2;
    int y = layout_.originY + rm * layout_.roomHeight;
    n.d = {U(layout_.originX), U(y), U(layout_.roomWidth), 0};
    n.children[0] = BuildNodes(c0, r0, c1, rm - 1);  // below the partition
    n.children[1] = BuildNodes(c0, rm, c1, r1);
  }
  nodeDescs_.push_back(n);
  return static_cast<int>(nodeDescs_.size()) - 1;
}

// Points must run counter-clockwise for the lines to face outwards, since a line's front is on its
// right. Call it before Publish, which makes the records.
int WorldMap::AddLoop(const std::vector<std::pair<int, int>>& points, int sector) {
  int firstVertex = static_cast<int>(points_.size());
  for (const auto& p : points) points_.push_back(p);
  int first = static_cast<int>(segDescs_.size());
  const int n = static_cast<int>(points.size());
  for (int i = 0; i < n; ++i) {
    // The modulo joins the last point back to the first.
    int a = firstVertex + i, b = firstVertex + (i + 1) % n;
    int li = static_cast<int>(lineDescs_.size());
    lineDescs_.push_back({a, b, sector, -1, ML_BLOCKING});
    segDescs_.push_back({a, b, li, 0});
  }
  return first;
}

int WorldMap::GridLine(int c1, int r1, int c2, int r2) const {
  int a = GridVertex(c1, r1), b = GridVertex(c2, r2);
  for (size_t i = 0; i < lineDescs_.size(); ++i) {
    const LineDesc& d = lineDescs_[i];
    // Both directions count, because border lines may run backwards.
    if ((d.v1 == a && d.v2 == b) || (d.v1 == b && d.v2 == a)) return static_cast<int>(i);
  }
  return -1;
}

// Call after Publish: the matrix is sized from the published sectors, and Publish resets bw_map.
// Row s1 holds one bit per target sector, so with 2 sectors the pair (0, 1) is bit 1 and (1, 0) is
// bit 2 of a single byte. Bits set earlier survive the resize.
void WorldMap::SetRejectBit(int s1, int s2) {
  const int n = static_cast<int>(sectors_.size());
  reject_.resize(static_cast<size_t>((n * n + 7) / 8));
  int bit = s1 * n + s2;
  reject_[static_cast<size_t>(bit >> 3)] |= static_cast<uint8_t>(1 << (bit & 7));
  bw_map.rejectMatrix = reject_.data();
  rejectLength = static_cast<int32_t>(reject_.size());
}

void WorldMap::Publish() {
  const int numSectors = layout_.columns * layout_.rows;
  vertexes_.clear();
  for (const auto& p : points_) vertexes_.push_back({U(p.first), U(p.second)});
  sectors_.assign(static_cast<size_t>(numSectors), Sector{});
  for (int s = 0; s < numSectors; ++s) {
    Sector& sec = sectors_[static_cast<size_t>(s)];
    RoomHeights h = s < static_cast<int>(layout_.heights.size()) ? layout_.heights[static_cast<size_t>(s)] : RoomHeights{};
    sec.floorHeight = U(h.floor);
    sec.ceilingHeight = U(h.ceiling);
    // Zero would name sector 0 as the height sector, so none has to be -1.
    sec.heightSector = -1;
    sec.lightLevel = 160;
  }
  lines_.assign(lineDescs_.size(), Line{});
  sides_.clear();
  for (size_t i = 0; i < lineDescs_.size(); ++i) {
    const LineDesc& d = lineDescs_[i];
    Line& l = lines_[i];
    l.v1 = &vertexes_[static_cast<size_t>(d.v1)];
    l.v2 = &vertexes_[static_cast<size_t>(d.v2)];
    l.flags = static_cast<int16_t>(d.flags);
    l.frontSector = &sectors_[static_cast<size_t>(d.front)];
    l.backSector = d.back >= 0 ? &sectors_[static_cast<size_t>(d.back)] : nullptr;
    l.dx = l.v2->x - l.v1->x;
    l.dy = l.v2->y - l.v1->y;
    // Testing dx first keeps the division away from zero. After that the sign of dy/dx decides: dx
    // 32 and dy -32 give a negative slope.
    l.slopeType = !l.dx ? ST_VERTICAL : !l.dy ? ST_HORIZONTAL : FixedDiv(l.dy, l.dx) > 0 ? ST_POSITIVE : ST_NEGATIVE;
    l.bbox[BOXTOP] = l.v1->y > l.v2->y ? l.v1->y : l.v2->y;
    l.bbox[BOXBOTTOM] = l.v1->y > l.v2->y ? l.v2->y : l.v1->y;
    l.bbox[BOXLEFT] = l.v1->x > l.v2->x ? l.v2->x : l.v1->x;
    l.bbox[BOXRIGHT] = l.v1->x > l.v2->x ? l.v1->x : l.v2->x;
    // The sides vector is still growing here, so lines keep indexes; segs take pointers to sides
    // once it is complete.
    l.sideNum[0] = static_cast<int>(sides_.size());
    sides_.push_back(Side{});
    l.sideNum[1] = d.back >= 0 ? static_cast<int>(sides_.size()) : -1;
    if (d.back >= 0) sides_.push_back(Side{});
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& l = lines_[i];
    sides_[static_cast<size_t>(l.sideNum[0])].sector = l.frontSector;
    if (l.sideNum[1] >= 0) sides_[static_cast<size_t>(l.sideNum[1])].sector = l.backSector;
  }
  // Each sector's lines, in line order.
  sectorLines_.clear();
  std::vector<std::vector<int>> perSector(static_cast<size_t>(numSectors));
  for (size_t i = 0; i < lineDescs_.size(); ++i) {
    const LineDesc& d = lineDescs_[i];
    perSector[static_cast<size_t>(d.front)].push_back(static_cast<int>(i));
    // A line with the same sector on both sides is listed once.
    if (d.back >= 0 && d.back != d.front) perSector[static_cast<size_t>(d.back)].push_back(static_cast<int>(i));
  }
  size_t total = 0;
  for (auto& v : perSector) total += v.size();
  // Sectors keep pointers into this vector while it is being filled, so it must not reallocate. A
  // line between two rooms counts twice: 2 by 1 rooms have 7 lines but 8 entries.
  sectorLines_.reserve(total);
  for (int s = 0; s < numSectors; ++s) {
    Sector& sec = sectors_[static_cast<size_t>(s)];
    sec.lines = sectorLines_.data() + sectorLines_.size();
    sec.lineCount = static_cast<int32_t>(perSector[static_cast<size_t>(s)].size());
    for (int li : perSector[static_cast<size_t>(s)]) sectorLines_.push_back(&lines_[static_cast<size_t>(li)]);
  }
  segs_.assign(segDescs_.size(), Seg{});
  for (size_t i = 0; i < segDescs_.size(); ++i) {
    const SegDesc& d = segDescs_[i];
    Seg& s = segs_[i];
    Line& l = lines_[static_cast<size_t>(d.line)];
    s.v1 = &vertexes_[static_cast<size_t>(d.v1)];
    s.v2 = &vertexes_[static_cast<size_t>(d.v2)];
    s.line = &l;
    s.side = &sides_[static_cast<size_t>(l.sideNum[d.side])];
    // Seen from the back, the sectors swap; a one-sided line leaves the back null.
    s.frontSector = d.side ? l.backSector : l.frontSector;
    s.backSector = d.side ? l.frontSector : l.backSector;
  }
  subsectors_.assign(subsectorSegs_.size(), Subsector{});
  for (size_t i = 0; i < subsectorSegs_.size(); ++i) {
    subsectors_[i].sector = &sectors_[i];
    subsectors_[i].firstSeg = static_cast<uint16_t>(subsectorSegs_[i].first);
    subsectors_[i].segCount = static_cast<uint16_t>(subsectorSegs_[i].second);
  }
  nodes_.assign(nodeDescs_.size(), BspNode{});
  for (size_t i = 0; i < nodeDescs_.size(); ++i) {
    static_cast<Divline&>(nodes_[i]) = nodeDescs_[i].d;
    nodes_[i].children[0] = nodeDescs_[i].children[0];
    nodes_[i].children[1] = nodeDescs_[i].children[1];
  }
  polySegs_.clear();
  polyPoints_.clear();
  polyobjs_.assign(polys_.size(), Polyobj{});
  size_t polySegTotal = 0;
  for (const PolyDesc& p : polys_) polySegTotal += static_cast<size_t>(p.segCount) + p.moreSegs.size();
  polySegs_.reserve(polySegTotal);
  // The first half holds the original points of all polyobjects, the second half their previous
  // ones. With 4 and 6 segs there are 20 points, and the second object's begin at 4 and 14.
  polyPoints_.resize(polySegTotal * 2);
  size_t at = 0;
  for (size_t i = 0; i < polys_.size(); ++i) {
    const PolyDesc& p = polys_[i];
    Polyobj& po = polyobjs_[i];
    std::vector<int> list;
    for (int k = 0; k < p.segCount; ++k) list.push_back(p.firstSeg + k);
    list.insert(list.end(), p.moreSegs.begin(), p.moreSegs.end());
    po.numSegs = static_cast<int32_t>(list.size());
    po.segs = polySegs_.data() + polySegs_.size();
    po.tag = p.tag;
    po.startSpot.x = U(p.spotX);
    po.startSpot.y = U(p.spotY);
    po.originalPts = &polyPoints_[at];
    po.prevPts = &polyPoints_[at + polySegTotal];
    for (size_t k = 0; k < list.size(); ++k) {
      Seg* s = &segs_[static_cast<size_t>(list[k])];
      polySegs_.push_back(s);
      // Originals are offsets from the start spot, so a vertex at (40, 32) with the spot at (48,
      // 48) is stored as (-8, -16). Previous points stay absolute.
      po.originalPts[k] = {s->v1->x - po.startSpot.x, s->v1->y - po.startSpot.y};
      po.prevPts[k] = *s->v1;
    }
    at += list.size();
  }

  BwMapData& m = bw_map;
  // Also drops a reject matrix set for an earlier map.
  m = BwMapData{};
  m.numVertexes = static_cast<int32_t>(vertexes_.size());
  m.vertexes = vertexes_.data();
  m.numLines = static_cast<int32_t>(lines_.size());
  m.lines = lines_.data();
  m.numSides = static_cast<int32_t>(sides_.size());
  m.sides = sides_.data();
  m.numSectors = numSectors;
  m.sectors = sectors_.data();
  m.numSegs = static_cast<int32_t>(segs_.size());
  m.segs = segs_.data();
  m.numSubsectors = static_cast<int32_t>(subsectors_.size());
  m.subsectors = subsectors_.data();
  m.numNodes = static_cast<int32_t>(nodes_.size());
  m.nodes = nodes_.data();
  m.numPolyobjs = static_cast<int32_t>(polyobjs_.size());
  m.polyobjs = polyobjs_.empty() ? nullptr : polyobjs_.data();
  // The blockmap and links are built from the map just entered in bw_map, and the polyobjects need
  // the finished blockmap.
  P_SetupBlockmap(0);
  P_InitLinkStructures();
  rejectLength = 0;
  for (Polyobj& po : polyobjs_) PO_LinkToBlockmap(&po);
}

void WorldResetForTest() {
  gx = GameApiTable{};
  gx.vertexSize = sizeof(Vertex);
  gx.segSize = sizeof(Seg);
  gx.sectorSize = sizeof(Sector);
  gx.subsectorSize = sizeof(Subsector);
  gx.nodeSize = sizeof(BspNode);
  gx.lineSize = sizeof(Line);
  gx.sideSize = sizeof(Side);
  gx.polyobjSize = sizeof(Polyobj);
  // P_AppendThinker compares against this to recognise a map object; without it, spawned objects
  // would get no identity.
  gx.MobjThinker = TestMobjThinker;
  WorldClearForTest();
  gx.MobjThinker = TestMobjThinker;
  testThinkCalls = 0;
  PO_SetPushCallback(nullptr);
  P_ResetThinkers();
}

// Forgets the world without freeing anything. The identity cursor is kept, so a test that expects
// certain identities must set it.
void WorldClearForTest() {
  P_ResetThinkers();
  bw_map = BwMapData{};
  blockRings = nullptr;
  lineLinkRoots = nullptr;
  mobjLinkPile = NodePile{};
  lineLinkPile = NodePile{};
  rejectLength = 0;
}

TestMobj* SpawnTestMobj(int x, int y, int z, int radius, int height, int ddflags) {
  // Comes from the zone because P_TickThinkers hands a discarded thinker to Z_Free.
  auto* mo = static_cast<TestMobj*>(Z_Malloc(sizeof(TestMobj), ZONE_LEVEL, nullptr));
  memset(mo, 0, sizeof(TestMobj));
  // Set before appending, since the append decides by the function whether to give an identity.
  mo->base.thinker.function = TestMobjThinker;
  P_AppendThinker(&mo->base.thinker);
  mo->base.x = U(x);
  mo->base.y = U(y);
  mo->base.z = U(z);
  mo->base.radius = U(radius);
  mo->base.height = U(height);
  mo->base.ddflags = ddflags;
  // Linking comes last because it depends on the position and size set above.
  P_AttachMobj(&mo->base, DDLINK_SECTOR | DDLINK_BLOCKMAP);
  return mo;
}
