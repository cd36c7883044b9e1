/*
 * Gives each test a small working world: SetUp points the game's state and type tables at static
 * arrays and starts a real memory zone, and Build turns a grid of rooms into map records. Build
 * then publishes them through bw_map and the engine table and sets up thinkers, blockmap and
 * links. A test calls Build and DefineType before it spawns objects and ticks them. The published
 * pointers lead into the fixture's vectors, so a further Build replaces the map under any object
 * still alive. TearDown undoes the redirections, as the tables and the zone are global.
 */
#include "mobj_fixture.h"

#include <cmath>
#include <cstring>

#include "engine/core/base/z_zone.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/exports.h"
#include "kv/values.h"
#include "engine/render/level/r_prepare.h"
#include "engine/world/links/p_links.h"
#include "engine/world/thinkers/p_think.h"
#include "engine/world/trace/p_geometry.h"

namespace {
MobjInfo types[200];
// The engine table holds the address of a pointer to each table, hence these variables; a test can
// swap a whole table by changing them.
MobjInfo* typesPtr = types;
State stateTable[1000];
State* stateTablePtr = stateTable;
// The game's own table and count, held from SetUp to TearDown.
State* savedStates;
DefCount savedCount;
}  // namespace

void MobjTest::SetUp() {
  GameTest::SetUp();
  Z_InitWithSize(16 << 20);
  const EngineExports* real = BW_ExportTable();
  // The real Z_Free goes into the export table so that the game's frees reach the zone started
  // above.
  SetExport(export_ordinal::Z_Free, real->fn[export_ordinal::Z_Free]);
  StartModule();
  gx = gameTable;
  savedStates = ::states;
  savedCount = countStates;
  // The arrays are static and outlive a test, so entries an earlier test left must be wiped; the
  // type table below needs the same.
  memset(stateTable, 0, sizeof(stateTable));
  ::states = stateTable;
  countStates.num = 1000;
  engineTable.states = &stateTablePtr;
  // State 0 is the removal state; state 1 a state that lasts for ever.
  stateTable[1].tics = -1;
  stateTable[1].nextState = 1;
  fake.values[EV_NUMMOBJTYPES] = 200;
  memset(types, 0, sizeof(types));
  engineTable.mobjInfo = &typesPtr;
  fake.values[EV_GRAVITY] = FRACUNIT;
  // Differs from the flats Build gives its rooms (floor 0, ceiling 1), so no room has a sky.
  fake.values[EV_SKYFLATNUM] = 99;
  fake.values[EV_TRACE_ADDRESS] = reinterpret_cast<intptr_t>(&trace);
  // Drops the link to the record that MakePlayer0 may have set in an earlier test.
  for (Player& p : players) p.plr = nullptr;
}

// The order matters: thinkers and link piles are let go while the zone still exists, and bw_map is
// cleared before the vectors it points into die with the fixture.
void MobjTest::TearDown() {
  P_ResetThinkers();
  // The link piles live in the zone that goes now.
  mobjLinkPile = NodePile{};
  lineLinkPile = NodePile{};
  lineLinkRoots = nullptr;
  bw_map = BwMapData{};
  ::states = savedStates;
  countStates = savedCount;
  Z_Shutdown();
  GameTest::TearDown();
}

State* MobjTest::St(int n) { return &stateTable[n]; }

int MobjTest::DefineType(int type, int radius, int height, uint32_t flags, int health) {
  MobjInfo& info = types[type];
  // Starts from an empty record, so defining a type again keeps nothing of its former values.
  info = MobjInfo{};
  // Gives P_SpawnThing a number to find the type by: type 30 answers to editor number 5030.
  info.vornEdNum = 5000 + type;
  // State 1 never ends, so an object stays until the test removes it or picks another state.
  info.spawnState = 1;
  info.radius = U(radius);
  info.height = U(height);
  info.flags = static_cast<int32_t>(flags);
  info.spawnHealth = health;
  info.speed = U(10);
  return type;
}

Mobj* MobjTest::Spawn(int type, int x, int y, fixed_t z) { return P_CreateMobj(U(x), U(y), z, type); }

EnginePlayer& MobjTest::MakePlayer0(Mobj* mo) {
  // One static record serves all calls: the returned reference stays valid, but a second call
  // clears what the first body's dplayer points to.
  static EnginePlayer ep;
  ep = EnginePlayer{};
  ep.mo = mo;
  ep.inGame = 1;
  players[0].plr = &ep;
  mo->player = &players[0];
  mo->dplayer = &ep;
  return ep;
}

void MobjTest::Tick(int n) {
  for (int i = 0; i < n; i++) P_TickThinkers();
}

int MobjTest::CountMobjs() {
  int n = 0;
  Thinker* head = engineTable.thinkerHead;
  // The list is circular with the head as its end mark; thinkers that are not map objects give
  // null and are not counted.
  for (Thinker* th = head->next; th != head; th = th->next)
    if (P_MobjOfThinker(th)) n++;
  return n;
}

// Build must have run: it fills eastLine_ and northLine_ with one line index for each room, row by
// row.
Line* MobjTest::EastLine(int column, int row) {
  return &lines_[static_cast<size_t>(eastLine_[static_cast<size_t>(row * grid_.columns + column)])];
}
Line* MobjTest::NorthLine(int column, int row) {
  return &lines_[static_cast<size_t>(northLine_[static_cast<size_t>(row * grid_.columns + column)])];
}

// Splits the cells [c0, c1) by [r0, r1) in halves, columns first and then rows, until one room is
// left. Returns a node index, or for a single room its subsector number with NF_SUBSECTOR set. A
// grid of 3 by 2 rooms gives 5 nodes.
int MobjTest::BuildNodes(int c0, int r0, int c1, int r1) {
  if (c1 - c0 == 1 && r1 - r0 == 1) return static_cast<int>(NF_SUBSECTOR) | (r0 * grid_.columns + c0);
  BspNode n{};
  int front, back;
  auto box = [&](int a0, int b0, int a1, int b1, fixed_t* out) {
    out[BOXTOP] = U(b1 * grid_.roomHeight);
    out[BOXBOTTOM] = U(b0 * grid_.roomHeight);
    out[BOXLEFT] = U(a0 * grid_.roomWidth);
    out[BOXRIGHT] = U(a1 * grid_.roomWidth);
  };
  if (c1 - c0 > 1) {
    int m = (c0 + c1) / 2;
    n.x = U(m * grid_.roomWidth);
    n.y = 0;
    n.dx = 0;
    // The partition points to larger y, so its right side, the front, has the larger x. In the
    // other branch it points to larger x and the front has the smaller y.
    n.dy = U(grid_.rows * grid_.roomHeight);
    front = BuildNodes(m, r0, c1, r1);  // x beyond the partition
    back = BuildNodes(c0, r0, m, r1);
    // bbox[0] must enclose children[0] and bbox[1] children[1].
    box(m, r0, c1, r1, n.bbox[0]);
    box(c0, r0, m, r1, n.bbox[1]);
  } else {
    int m = (r0 + r1) / 2;
    n.x = 0;
    n.y = U(m * grid_.roomHeight);
    n.dx = U(grid_.columns * grid_.roomWidth);
    n.dy = 0;
    front = BuildNodes(c0, r0, c1, m);  // y at or below the partition
    back = BuildNodes(c0, m, c1, r1);
    box(c0, r0, c1, m, n.bbox[0]);
    box(c0, m, c1, r1, n.bbox[1]);
  }
  n.children[0] = front;
  n.children[1] = back;
  // Children are stored before their parent, which makes the root the last node.
  nodes_.push_back(n);
  return static_cast<int>(nodes_.size() - 1);
}

// Records point into each other's vectors, so each vector is complete before addresses of its
// elements are taken. Keep that order when adding a step, as a vector that grows may move its
// elements.
void MobjTest::Build(const GridMap& grid) {
  grid_ = grid;
  const int C = grid.columns, R = grid.rows, W = grid.roomWidth, H = grid.roomHeight;
  vertexes_.clear();
  for (int r = 0; r <= R; r++)
    for (int c = 0; c <= C; c++) vertexes_.push_back({U(c * W), U(r * H)});
  // Vertexes lie row by row with C + 1 to a row: with two columns, corner (1, 1) is number 4.
  auto vtx = [&](int c, int r) { return r * (C + 1) + c; };

  sectors_.assign(static_cast<size_t>(C * R), Sector{});
  for (int i = 0; i < C * R; i++) {
    RoomSpec spec = i < static_cast<int>(grid.rooms.size()) ? grid.rooms[static_cast<size_t>(i)] : RoomSpec{};
    Sector& s = sectors_[static_cast<size_t>(i)];
    s.floorHeight = U(spec.floor);
    s.ceilingHeight = U(spec.ceiling);
    s.lightLevel = static_cast<int16_t>(spec.light);
    s.ceilingPic = 1;
    s.heightSector = -1;
    s.friction = FRICTION_NORMAL;
    s.moveFactor = MOVEFACTOR_NORMAL;
    // Zero is a valid sector index, so no link has to be written as -1.
    s.floorLightSector = s.ceilingLightSector = s.floorLinkSector = s.ceilingLinkSector = -1;
  }

  // Lines: (v1, v2, front room, back room); front is the right of v1 -> v2.
  struct Desc {
    int v1, v2, front, back;
  };
  std::vector<Desc> descs;
  eastLine_.assign(static_cast<size_t>(C * R), -1);
  northLine_.assign(static_cast<size_t>(C * R), -1);
  for (int r = 0; r < R; r++)
    for (int c = 0; c <= C; c++) {  // vertical lines at x = c
      // Room numbers on both sides of the line, -1 outside the grid. A line runs upward with the
      // room to its right as front; at the eastern edge it is turned round, so the front is a real
      // room there too. For two rooms in a row, the line at x = 1 has front 1 and back 0.
      int left = c > 0 ? r * C + c - 1 : -1, right = c < C ? r * C + c : -1;
      if (right >= 0)
        descs.push_back({vtx(c, r), vtx(c, r + 1), right, left});
      else
        descs.push_back({vtx(c, r + 1), vtx(c, r), left, -1});
      if (left >= 0) eastLine_[static_cast<size_t>(left)] = static_cast<int>(descs.size() - 1);
    }
  for (int r = 0; r <= R; r++)
    for (int c = 0; c < C; c++) {  // horizontal lines at y = r
      // A line running east has the lower room on its right. Along the bottom edge it is reversed,
      // which puts the room above in front.
      int below = r > 0 ? (r - 1) * C + c : -1, above = r < R ? r * C + c : -1;
      if (below >= 0)
        descs.push_back({vtx(c, r), vtx(c + 1, r), below, above});
      else
        descs.push_back({vtx(c + 1, r), vtx(c, r), above, -1});
      if (below >= 0) northLine_[static_cast<size_t>(below)] = static_cast<int>(descs.size() - 1);
    }

  lines_.assign(descs.size(), Line{});
  sides_.clear();
  for (size_t i = 0; i < descs.size(); i++) {
    const Desc& d = descs[i];
    Line& l = lines_[i];
    l.v1 = &vertexes_[static_cast<size_t>(d.v1)];
    l.v2 = &vertexes_[static_cast<size_t>(d.v2)];
    l.dx = l.v2->x - l.v1->x;
    l.dy = l.v2->y - l.v1->y;
    // Grid lines have either dx or dy at zero, so the two sloped cases are not reached here.
    l.slopeType = !l.dx ? ST_VERTICAL : !l.dy ? ST_HORIZONTAL : (l.dy ^ l.dx) > 0 ? ST_POSITIVE : ST_NEGATIVE;
    l.bbox[BOXTOP] = std::max(l.v1->y, l.v2->y);
    l.bbox[BOXBOTTOM] = std::min(l.v1->y, l.v2->y);
    l.bbox[BOXLEFT] = std::min(l.v1->x, l.v2->x);
    l.bbox[BOXRIGHT] = std::max(l.v1->x, l.v2->x);
    l.frontSector = &sectors_[static_cast<size_t>(d.front)];
    l.backSector = d.back >= 0 ? &sectors_[static_cast<size_t>(d.back)] : nullptr;
    l.flags = static_cast<int16_t>(d.back >= 0 ? ML_TWOSIDED : ML_BLOCKING);
    // Lines keep side numbers, not pointers, because sides_ still grows in this loop.
    l.sideNum[0] = static_cast<int32_t>(sides_.size());
    sides_.push_back(Side{});
    sides_.back().sector = l.frontSector;
    sides_.back().midTexture = static_cast<int16_t>(d.back >= 0 ? 0 : 1);
    l.sideNum[1] = -1;
    if (d.back >= 0) {
      l.sideNum[1] = static_cast<int32_t>(sides_.size());
      sides_.push_back(Side{});
      sides_.back().sector = l.backSector;
    }
    l.renderSector = l.renderSector2 = l.partnerLine = l.tagHead = l.tagNext = -1;
  }

  // Segs and subsectors: each room's boundary, one seg per side it owns.
  segs_.clear();
  subsectors_.assign(static_cast<size_t>(C * R), Subsector{});
  for (int room = 0; room < C * R; room++) {
    Subsector& ss = subsectors_[static_cast<size_t>(room)];
    ss.sector = &sectors_[static_cast<size_t>(room)];
    // Rooms are handled one after another, so each room's segs lie together and a first index with
    // a count describes them.
    ss.firstSeg = static_cast<uint16_t>(segs_.size());
    for (size_t i = 0; i < descs.size(); i++) {
      Line& l = lines_[i];
      int side = descs[i].front == room ? 0 : descs[i].back == room ? 1 : -1;
      if (side < 0) continue;
      Seg s{};
      // From the back room the line is walked from v2 to v1, which keeps the seg's own room on its
      // right.
      s.v1 = side ? l.v2 : l.v1;
      s.v2 = side ? l.v1 : l.v2;
      s.length = static_cast<float>(std::hypot(l.dx / 65536.0, l.dy / 65536.0));
      s.line = &l;
      s.side = &sides_[static_cast<size_t>(l.sideNum[side])];
      s.frontSector = side ? l.backSector : l.frontSector;
      s.backSector = side ? l.frontSector : l.backSector;
      segs_.push_back(s);
    }
    ss.segCount = static_cast<uint16_t>(segs_.size() - ss.firstSeg);
    int c = room % C, r = room / C;
    // Left, bottom, right, top in map units as floats, unlike the fixed-point boxes of lines and
    // nodes.
    ss.bbox[0] = static_cast<float>(c * W);
    ss.bbox[1] = static_cast<float>(r * H);
    ss.bbox[2] = static_cast<float>((c + 1) * W);
    ss.bbox[3] = static_cast<float>((r + 1) * H);
    ss.midPoint[0] = (ss.bbox[0] + ss.bbox[2]) / 2;
    ss.midPoint[1] = (ss.bbox[1] + ss.bbox[3]) / 2;
    ss.lightOverride = -1;
    ss.ceilingOverride = ss.lightSector = -1;
  }

  // The lines of each sector.
  sectorLines_.clear();
  // A shared line is listed under both its sectors: two rooms have 7 lines but 8 entries.
  std::vector<std::vector<Line*>> per(static_cast<size_t>(C * R));
  for (Line& l : lines_) {
    per[static_cast<size_t>(l.frontSector - sectors_.data())].push_back(&l);
    if (l.backSector) per[static_cast<size_t>(l.backSector - sectors_.data())].push_back(&l);
  }
  for (auto& v : per) sectorLines_.insert(sectorLines_.end(), v.begin(), v.end());
  size_t at = 0;
  for (size_t i = 0; i < per.size(); i++) {
    sectors_[i].lineCount = static_cast<int32_t>(per[i].size());
    // Set only after sectorLines_ is complete; each sector gets its own run of the one array,
    // starting at the sum of the counts before it.
    sectors_[i].lines = sectorLines_.data() + at;
    at += per[i].size();
  }

  nodes_.clear();
  // A single room needs no partition, so the map then has no nodes.
  if (C * R > 1) BuildNodes(0, 0, C, R);

  bw_map = BwMapData{};
  bw_map.numVertexes = static_cast<int32_t>(vertexes_.size());
  bw_map.vertexes = vertexes_.data();
  bw_map.numLines = static_cast<int32_t>(lines_.size());
  bw_map.lines = lines_.data();
  bw_map.numSides = static_cast<int32_t>(sides_.size());
  bw_map.sides = sides_.data();
  bw_map.numSectors = static_cast<int32_t>(sectors_.size());
  bw_map.sectors = sectors_.data();
  bw_map.numSegs = static_cast<int32_t>(segs_.size());
  bw_map.segs = segs_.data();
  bw_map.numSubsectors = static_cast<int32_t>(subsectors_.size());
  bw_map.subsectors = subsectors_.data();
  bw_map.numNodes = static_cast<int32_t>(nodes_.size());
  bw_map.nodes = nodes_.data();

  // The game reads the engine's variables through its table.
  EngineApiTable& e = engineTable;
  // These are addresses of variables, not copies, so the blockmap fields, still empty here, show
  // their later values through the same pointers.
  e.validCount = &validCount;
  e.thinkerHead = &thinkerCap;
  e.numVertexes = &bw_map.numVertexes;
  e.numSegs = &bw_map.numSegs;
  e.numSectors = &bw_map.numSectors;
  e.numSubsectors = &bw_map.numSubsectors;
  e.numNodes = &bw_map.numNodes;
  e.numLines = &bw_map.numLines;
  e.numSides = &bw_map.numSides;
  e.vertexes = &bw_map.vertexes;
  e.segs = &bw_map.segs;
  e.sectors = &bw_map.sectors;
  e.subsectors = &bw_map.subsectors;
  e.nodes = &bw_map.nodes;
  e.lines = &bw_map.lines;
  e.sides = &bw_map.sides;
  e.blockmapLump = &bw_map.blockmapLump;
  e.blockmap = &bw_map.blockmap;
  e.blockmapWidth = &bw_map.blockmapWidth;
  e.blockmapHeight = &bw_map.blockmapHeight;
  e.blockmapOriginX = &bw_map.blockmapOriginX;
  e.blockmapOriginY = &bw_map.blockmapOriginY;
  e.rejectMatrix = &bw_map.rejectMatrix;

  // Runs last, since these calls are handed no map and have to find the one published above.
  P_ResetThinkers();
  P_SetupBlockmap(0);
  P_InitLinkStructures();
}
