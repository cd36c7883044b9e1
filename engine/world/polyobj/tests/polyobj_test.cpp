// Polyobjects: moves and turns, blocked by solid map objects, and their
// blockmap chains.
#include <gtest/gtest.h>

#include <vector>

#include "engine/world/map/p_mapdata.h"
#include "engine/world/polyobj/po_man.h"
#include "kv_test.h"
#include "world_fixture.h"

namespace {

struct Push {
  MobjBase* mo;
  Seg* seg;
  Polyobj* po;
};
std::vector<Push> pushes;
fixed_t pushAway = 0;
void RecordPush(MobjBase* mo, Seg* seg, Polyobj* po) {
  pushes.push_back({mo, seg, po});
  if (pushAway) {  // the game thrusts the object out of the way
    mo->x += pushAway;
    P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
  }
}

// A 32 x 32 square polyobject (tag 7) in the middle room of a 3 x 3 grid,
// turning about its centre (176, 176).
class Polyobjects : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    pushes.clear();
    pushAway = 0;
    PO_SetPushCallback(RecordPush);
  }
  WorldMap* Build(std::vector<int> moreSegs = {}) {
    map = std::make_unique<WorldMap>(GridLayout{.columns = 3, .rows = 3});
    first = map->AddLoop({{160, 160}, {192, 160}, {192, 192}, {160, 192}}, map->Room(1, 1));
    for (int& s : moreSegs) s += first;
    map->AddPolyobj({first, 4, 7, 176, 176, moreSegs});
    map->Publish();
    po = map->PolyRec(0);
    return map.get();
  }
  std::vector<Vertex> Points() {
    std::vector<Vertex> out;
    for (int i = 0; i < 4; ++i) out.push_back(*map->SegRec(first + i)->v1);
    return out;
  }
  std::vector<std::array<fixed_t, 4>> Boxes() {
    std::vector<std::array<fixed_t, 4>> out;
    for (int i = 0; i < 4; ++i) {
      const Line* l = map->SegRec(first + i)->line;
      out.push_back({l->bbox[0], l->bbox[1], l->bbox[2], l->bbox[3]});
    }
    return out;
  }
  // The polyobjects the blockmap offers in a cell.
  std::vector<Polyobj*> InCell(int column, int row) {
    std::vector<Polyobj*> out;
    P_NewValidCount();
    P_ForEachPolyobjInBlock(
        column, row, [](Polyobj* p, void* d) { return static_cast<std::vector<Polyobj*>*>(d)->push_back(p), 1; }, &out);
    return out;
  }
  int ChainRecords() {
    int n = 0;
    for (int c = 0; c < bw_map.blockmapWidth * bw_map.blockmapHeight; ++c)
      for (PolyLink* l = bw_map.polyBlockmap[c]; l; l = l->next) ++n;
    return n;
  }
  std::unique_ptr<WorldMap> map;
  int first = 0;
  Polyobj* po = nullptr;
};

bool Same(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }

TEST_F(Polyobjects, MovesEveryPointLineAndItsSpot) {
  Build();
  std::vector<Vertex> before = Points();
  auto boxes = Boxes();
  EXPECT_EQ(InCell(1, 1), (std::vector<Polyobj*>{po}));
  // 100 units to the right: into column 2.
  EXPECT_EQ(PO_MovePolyobj(7, U(100), U(-8)), 1);
  std::vector<Vertex> after = Points();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(after[static_cast<size_t>(i)].x, before[static_cast<size_t>(i)].x + U(100));
    EXPECT_EQ(after[static_cast<size_t>(i)].y, before[static_cast<size_t>(i)].y - U(8));
    EXPECT_EQ(Boxes()[static_cast<size_t>(i)][BOXLEFT], boxes[static_cast<size_t>(i)][BOXLEFT] + U(100));
    EXPECT_EQ(Boxes()[static_cast<size_t>(i)][BOXTOP], boxes[static_cast<size_t>(i)][BOXTOP] - U(8));
  }
  EXPECT_EQ(po->startSpot.x, U(276));
  EXPECT_EQ(po->startSpot.y, U(168));
  EXPECT_TRUE(InCell(1, 1).empty());
  EXPECT_EQ(InCell(2, 1), (std::vector<Polyobj*>{po}));
  // By array index (high bit set) instead of tag.
  EXPECT_EQ(PO_MovePolyobj(static_cast<int>(0x80000000u), U(-100), U(8)), 1);
  EXPECT_EQ(Points()[0].x, before[0].x);
}

TEST_F(Polyobjects, SolidObjectBlocksTheMoveAndEverythingGoesBack) {
  Build();
  TestMobj* solid = Spawn(210, 176, 0, 16, 56, DDMF_SOLID);
  TestMobj* ghost = Spawn(210, 176, 0, 16, 56);  // not solid, not a player
  (void)ghost;
  std::vector<Vertex> before = Points();
  auto boxes = Boxes();
  Vertex prev0 = po->prevPts[0];
  EXPECT_EQ(PO_MovePolyobj(7, U(8), 0), 0);
  ASSERT_FALSE(pushes.empty());
  for (const Push& p : pushes) {
    EXPECT_EQ(p.mo, &solid->base);
    EXPECT_EQ(p.po, po);
  }
  std::vector<Vertex> after = Points();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)]));
  EXPECT_EQ(Boxes(), boxes);
  EXPECT_TRUE(Same(po->prevPts[0], prev0));
  EXPECT_EQ(po->startSpot.x, U(176));
  EXPECT_EQ(InCell(1, 1), (std::vector<Polyobj*>{po}));
  // A player's object blocks as well.
  P_DetachMobj(&solid->base);
  EnginePlayer player{};
  TestMobj* p = Spawn(210, 176);
  p->base.dplayer = &player;
  EXPECT_EQ(PO_MovePolyobj(7, U(8), 0), 0);
}

TEST_F(Polyobjects, SharedStartVertexMovesOnce) {
  Build({0});  // seg 0 listed twice: the same start vertex, the same line
  Vertex before = Points()[0];
  auto box = Boxes()[0];
  EXPECT_EQ(PO_MovePolyobj(7, U(5), U(3)), 1);
  EXPECT_EQ(Points()[0].x, before.x + U(5));
  EXPECT_EQ(Points()[0].y, before.y + U(3));
  EXPECT_EQ(Boxes()[0][BOXRIGHT], box[BOXRIGHT] + U(5));
}

TEST_F(Polyobjects, TurnsComeFromTheBasePointsSoNoRoundingAccumulates) {
  Build();
  EXPECT_EQ(PO_RotatePolyobj(7, 0x40000000), 1);
  // A quarter turn about (176, 176): (160, 160) goes to about (192, 160).
  Vertex q = Points()[0];
  EXPECT_NEAR(q.x / 65536.0, 192, 0.01);
  EXPECT_NEAR(q.y / 65536.0, 160, 0.01);
  // Its line now runs from about (192, 160) to about (192, 192).
  const Line* l = map->SegRec(first)->line;
  EXPECT_NEAR(l->bbox[BOXLEFT] / 65536.0, 192, 0.01);
  EXPECT_NEAR(l->bbox[BOXTOP] / 65536.0, 192, 0.01);
  EXPECT_NEAR(l->dy / 65536.0, 32, 0.01);
  EXPECT_EQ(map->SegRec(first)->angle, 0x40000000u);
  for (int t = 1; t < 4; ++t) EXPECT_EQ(PO_RotatePolyobj(7, 0x40000000), 1);
  std::vector<Vertex> four = Points();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(PO_RotatePolyobj(7, 0x40000000), 1);
  std::vector<Vertex> eight = Points();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(four[static_cast<size_t>(i)], eight[static_cast<size_t>(i)])) << i;
  EXPECT_EQ(po->angle, 0u);
}

TEST_F(Polyobjects, TurnPushesTheObjectInItsWay) {
  Build();
  // Against the square's right side, where an eighth of a turn swings a
  // corner out to 176 + 22.6 units. The game pushes it 16 units away.
  TestMobj* mo = Spawn(198, 176, 0, 8, 56, DDMF_SOLID);
  pushAway = U(16);
  std::vector<Vertex> before = Points();
  auto boxes = Boxes();
  EXPECT_EQ(PO_RotatePolyobj(7, 0x20000000), 0);
  ASSERT_FALSE(pushes.empty());
  EXPECT_EQ(pushes[0].mo, &mo->base);
  EXPECT_EQ(pushes[0].po, po);
  EXPECT_EQ(mo->base.x, U(198 + 16));
  // Blocked: every point, line and angle as before.
  std::vector<Vertex> after = Points();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)]));
  EXPECT_EQ(Boxes(), boxes);
  EXPECT_EQ(po->angle, 0u);
  EXPECT_EQ(map->SegRec(first)->angle, 0u);
  // Pushed out of the way, the next turn goes through.
  pushes.clear();
  EXPECT_EQ(PO_RotatePolyobj(7, 0x20000000), 1);
  EXPECT_TRUE(pushes.empty());
  EXPECT_EQ(po->angle, 0x20000000u);
}

TEST_F(Polyobjects, RelinkingReusesTheFreedChainRecords) {
  Build();
  const int records = ChainRecords();
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(PO_MovePolyobj(7, U(100), 0), 1);
    ASSERT_EQ(PO_MovePolyobj(7, U(-100), 0), 1);
  }
  // Columns 1 and 2 of row 1 each got one record; nothing more.
  EXPECT_EQ(ChainRecords(), records + 1);
  PO_UnlinkFromBlockmap(po);
  PO_LinkToBlockmap(po);
  EXPECT_EQ(ChainRecords(), records + 1);
  EXPECT_EQ(InCell(1, 1), (std::vector<Polyobj*>{po}));
}

TEST_F(Polyobjects, UnknownNumbersAreFatalAndNoPolyobjectsFindsNone) {
  Build();
  EXPECT_FATAL(PO_MovePolyobj(99, U(1), 0), "PO_MovePolyobj:  Invalid polyobj number: 99");
  EXPECT_FATAL(PO_RotatePolyobj(static_cast<int>(0x80000005u), 1), "PO_RotatePolyobj: Invalid polyobj number:");
  EXPECT_EQ(PO_FindByTag(7), po);
  gx.polyobjSize = 0;  // this game's size: no polyobjects
  EXPECT_EQ(PO_FindByTag(7), nullptr);
}

}  // namespace
