// Links of map objects into sectors, cells and lines, and the iterators over
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/base/z_zone.h"
#include "engine/render/level/r_prepare.h"
#include "engine/world/links/p_links.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/thinkers/p_think.h"
#include "engine/world/trace/p_geometry.h"
#include "kv/zone_tags.h"
#include "world_fixture.h"

namespace {

class Links : public WorldTest {};

template <typename T>
int Collect(T* item, void* data) {
  static_cast<std::vector<T*>*>(data)->push_back(item);
  return 1;
}

std::vector<MobjBase*> ThingList(Sector* s) {
  std::vector<MobjBase*> out;
  for (MobjBase* m = s->thingList; m; m = m->snext) out.push_back(m);
  return out;
}

std::vector<MobjBase*> InCell(int column, int row) {
  std::vector<MobjBase*> out;
  P_ForEachMobjInBlock(column, row, Collect<MobjBase>, &out);
  return out;
}

std::vector<Line*> LinesOf(MobjBase* mo) {
  std::vector<Line*> out;
  P_ForEachLineOfMobj(mo, Collect<Line>, &out);
  return out;
}

TEST_F(Links, AttachingTwiceLinksOnce) {
  WorldMap map({.columns = 2, .rows = 1});
  map.Publish();
  TestMobj* a = Spawn(40, 40);
  TestMobj* b = Spawn(50, 50);
  P_AttachMobj(&a->base, DDLINK_SECTOR | DDLINK_BLOCKMAP);
  EXPECT_EQ(ThingList(map.SectorRec(0)), (std::vector<MobjBase*>{&a->base, &b->base}));
  EXPECT_EQ(InCell(0, 0), (std::vector<MobjBase*>{&a->base, &b->base}));
  // Moved into the other room and linked again: out of the old places.
  a->base.x = U(200);
  P_AttachMobj(&a->base, DDLINK_SECTOR | DDLINK_BLOCKMAP);
  EXPECT_EQ(ThingList(map.SectorRec(0)), (std::vector<MobjBase*>{&b->base}));
  EXPECT_EQ(ThingList(map.SectorRec(1)), (std::vector<MobjBase*>{&a->base}));
  EXPECT_EQ(InCell(0, 0), (std::vector<MobjBase*>{&b->base}));
  EXPECT_EQ(InCell(1, 0), (std::vector<MobjBase*>{&a->base}));
  P_DetachMobj(&a->base);
  EXPECT_TRUE(ThingList(map.SectorRec(1)).empty());
  EXPECT_TRUE(InCell(1, 0).empty());
  EXPECT_EQ(a->base.sprev, nullptr);
  EXPECT_EQ(a->base.bnext, nullptr);
}

TEST_F(Links, ObjectOutsideTheBlockmapIsInItsSectorButInNoRing) {
  WorldMap map({.columns = 2, .rows = 1});
  map.Publish();
  TestMobj* mo = Spawn(-20, 64);
  EXPECT_EQ(ThingList(map.SectorRec(0)), (std::vector<MobjBase*>{&mo->base}));
  EXPECT_EQ(mo->base.bnext, nullptr);
  for (int c = -1; c <= bw_map.blockmapWidth; ++c)
    for (int r = -1; r <= bw_map.blockmapHeight; ++r) EXPECT_TRUE(InCell(c, r).empty());
}

TEST_F(Links, LineLinksOnlyForTwoSidedLinesTheBoxCrosses) {
  WorldMap map({.columns = 2, .rows = 1});
  map.Publish();
  Line* middle = map.LineRec(map.GridLine(1, 0, 1, 1));
  struct Case {
    int x, y;
    bool linked;
  } cases[] = {
      {112, 64, false},  // right edge exactly on the line's x: only touches its box
      {113, 64, true},
      {144, 64, false},  // left edge on the line
      {143, 64, true},
      {10, 64, false},   // crosses the one-sided outer wall
      {64, 120, false},  // crosses the one-sided top wall
  };
  for (const Case& c : cases) {
    TestMobj* mo = Spawn(c.x, c.y);
    std::vector<Line*> lines = LinesOf(&mo->base);
    EXPECT_EQ(lines == std::vector<Line*>{middle}, c.linked) << c.x << "," << c.y;
    if (!c.linked) EXPECT_TRUE(lines.empty()) << c.x << "," << c.y;
    P_DetachMobj(&mo->base);
  }
  std::vector<MobjBase*> left;
  P_ForEachMobjOfLine(middle, Collect<MobjBase>, &left);
  EXPECT_TRUE(left.empty());  // detaching freed every line node
}

// An object at the edge of the fixed range, or one as wide as the whole
// space (values a save or the definitions can give): its box stops at the
// edge, and only the cells of the blockmap are looked at.
TEST_F(Links, BoxesAtTheEdgeOfTheFixedRangeLinkWhatTheyCross) {
  WorldMap map({.columns = 2, .rows = 1});
  map.Publish();
  Line* middle = map.LineRec(map.GridLine(1, 0, 1, 1));
  const struct {
    fixed_t x, y, radius;
    bool linked;
  } cases[] = {
      {INT32_MAX - U(1), U(64), U(20), false},
      {INT32_MIN + U(1), INT32_MIN + U(1), U(20), false},
      {U(64), U(64), INT32_MAX, true},
  };
  for (const auto& c : cases) {
    TestMobj* mo = Spawn(64, 64);
    P_DetachMobj(&mo->base);
    mo->base.x = c.x, mo->base.y = c.y, mo->base.radius = c.radius;
    P_AttachMobj(&mo->base, DDLINK_SECTOR | DDLINK_BLOCKMAP);
    EXPECT_EQ(LinesOf(&mo->base) == std::vector<Line*>{middle}, c.linked) << c.x << "," << c.y << " " << c.radius;
    P_DetachMobj(&mo->base);
  }
}

// The piles and the lines' ring roots live in the level's memory: freeing it
// (a level change) leaves them empty, so that nothing links into freed nodes
// before the next level makes its own; a pile that grew is emptied too.
TEST_F(Links, FreeingTheLevelsMemoryEmptiesTheLinkPiles) {
  WorldMap map({.columns = 2, .rows = 1});
  map.Publish();
  for (int i = 0; i < 300; i++) Spawn(113, 64);  // each on the middle line
  ASSERT_GT(mobjLinkPile.count, 256) << "the object pile grew";
  ASSERT_NE(lineLinkRoots, nullptr);
  Z_FreeTagRange(ZONE_LEVEL, 99);
  P_ResetThinkers();
  EXPECT_EQ(mobjLinkPile.nodes, nullptr);
  EXPECT_EQ(lineLinkPile.nodes, nullptr);
  EXPECT_EQ(lineLinkRoots, nullptr);
}

TEST_F(Links, SectorAndLineIteratorsOfferEachMemberOnce) {
  WorldMap map({.columns = 2, .rows = 2});
  map.Publish();
  // Near the corner of the four rooms: its box crosses the four lines that
  // meet there, two of them room 0's.
  TestMobj* corner = Spawn(120, 120);
  TestMobj* inside = Spawn(40, 40);
  TestMobj* reaching = Spawn(136, 100);  // in room 1, across room 0's right line
  Spawn(200, 40);                        // in room 1, touching no line of room 0
  EXPECT_EQ(LinesOf(&corner->base).size(), 4u);

  P_NewValidCount();
  std::vector<MobjBase*> objects;
  P_ForEachMobjOfSector(map.SectorRec(0), Collect<MobjBase>, &objects);
  EXPECT_EQ(objects, (std::vector<MobjBase*>{&inside->base, &corner->base, &reaching->base}));

  P_NewValidCount();
  std::vector<Sector*> sectors;
  P_ForEachSectorOfMobj(&corner->base, Collect<Sector>, &sectors);
  ASSERT_EQ(sectors.size(), 4u);
  EXPECT_EQ(sectors[0], map.SectorRec(0));  // its own first
  for (int s = 1; s < 4; ++s) EXPECT_EQ(std::count(sectors.begin(), sectors.end(), map.SectorRec(s)), 1);
}

int CountLine0(Line* line, void* data) {
  if (P_LineIndex(line) == 0) ++*static_cast<int*>(data);
  return 1;
}

TEST_F(Links, LineZeroIsOfferedInEveryCellOncePerCounter) {
  WorldMap map({.columns = 3, .rows = 1});
  map.Publish();
  int seen = 0;
  P_NewValidCount();
  for (int c = 0; c < bw_map.blockmapWidth; ++c) P_ForEachLineInBlock(c, 0, CountLine0, &seen);
  EXPECT_EQ(seen, 1);
  for (int c = 0; c < bw_map.blockmapWidth; ++c) {
    P_NewValidCount();
    P_ForEachLineInBlock(c, 0, CountLine0, &seen);
  }
  EXPECT_EQ(seen, 1 + bw_map.blockmapWidth);
}

int StopAtFirst(void*, void* data) {
  ++*static_cast<int*>(data);
  return 0;
}

TEST_F(Links, CallbackReturningZeroStopsEveryIterator) {
  WorldMap map({.columns = 2, .rows = 1});
  map.Publish();
  TestMobj* a = Spawn(120, 64);
  Spawn(124, 64);
  Line* middle = map.LineRec(map.GridLine(1, 0, 1, 1));
  using Call = int (*)(TestMobj*, Line*, Sector*, int*);
  const Call calls[] = {
      [](TestMobj*, Line*, Sector*, int* n) { return P_ForEachLineInBlock(0, 0, (LineIterFunc)StopAtFirst, n); },
      [](TestMobj*, Line*, Sector*, int* n) { return P_ForEachMobjInBlock(0, 0, (MobjIterFunc)StopAtFirst, n); },
      [](TestMobj* a, Line*, Sector*, int* n) { return P_ForEachLineOfMobj(&a->base, (LineIterFunc)StopAtFirst, n); },
      [](TestMobj* a, Line*, Sector*, int* n) { return P_ForEachSectorOfMobj(&a->base, (SectorIterFunc)StopAtFirst, n); },
      [](TestMobj*, Line* l, Sector*, int* n) { return P_ForEachMobjOfLine(l, (MobjIterFunc)StopAtFirst, n); },
      [](TestMobj*, Line*, Sector* s, int* n) { return P_ForEachMobjOfSector(s, (MobjIterFunc)StopAtFirst, n); },
  };
  for (Call call : calls) {
    int n = 0;
    P_NewValidCount();
    EXPECT_EQ(call(a, middle, map.SectorRec(0), &n), 0);
    EXPECT_EQ(n, 1);
  }
}

// Removes the objects of a list from the world when the first is offered.
struct Remover {
  std::vector<MobjBase*> victims;
  std::vector<MobjBase*> offered;
};
int RemoveOthers(MobjBase* mo, void* data) {
  auto* r = static_cast<Remover*>(data);
  r->offered.push_back(mo);
  if (r->offered.size() == 1)
    for (MobjBase* v : r->victims) {
      P_DetachMobj(v);
      P_DiscardThinker(&v->thinker);
    }
  return 1;
}

TEST_F(Links, ObjectRemovedByACallbackIsNotOfferedLater) {
  WorldMap map({.columns = 2, .rows = 1});
  map.Publish();
  TestMobj* c = Spawn(60, 64);
  TestMobj* b = Spawn(50, 64);
  TestMobj* a = Spawn(40, 64);  // newest first in the ring: a, b, c
  Remover r{{&c->base}, {}};
  EXPECT_EQ(P_ForEachMobjInBlock(0, 0, RemoveOthers, &r), 1);
  EXPECT_EQ(r.offered, (std::vector<MobjBase*>{&a->base, &b->base}));
  P_TickThinkers();  // frees c
  EXPECT_EQ(InCell(0, 0), (std::vector<MobjBase*>{&a->base, &b->base}));
}

TEST_F(Links, MoreThan2048MembersAreAllOffered) {
  WorldMap map({.columns = 1, .rows = 1});
  map.Publish();
  for (int i = 0; i < 3000; ++i) Spawn(20 + i % 80, 20 + i / 80, 0, 2);
  EXPECT_EQ(InCell(0, 0).size(), 3000u);
  std::vector<MobjBase*> all;
  P_NewValidCount();
  P_ForEachMobjOfSector(map.SectorRec(0), Collect<MobjBase>, &all);
  EXPECT_EQ(all.size(), 3000u);
}

// The line links as the walk of the cells makes them one line after the
// other: P_ForEachLineInBlock with the check of each line.
struct PlainLinks {
  const fixed_t* box;
  std::vector<Line*> lines;
};
int PlainCheck(Line* line, void* data) {
  auto& p = *static_cast<PlainLinks*>(data);
  const fixed_t* box = p.box;
  const Vertex *a = line->v1, *b = line->v2;
  if (std::min(a->x, b->x) >= box[BOXRIGHT] || box[BOXLEFT] >= std::max(a->x, b->x) ||
      std::min(a->y, b->y) >= box[BOXTOP] || box[BOXBOTTOM] >= std::max(a->y, b->y))
    return 1;
  if (P_LineBoxSide(box, line) != -1 || !line->backSector) return 1;
  p.lines.push_back(line);
  return 1;
}

std::vector<int32_t> Marks() {
  std::vector<int32_t> out;
  for (int i = 0; i < bw_map.numLines; ++i) out.push_back(P_LineAt(i)->validCount);
  return out;
}

// Links the object at (x, y) with the radius both ways from the same
// counter and marks: the links (in the order made) and every line's mark
// must come out alike.
void ExpectLinksOfThePlainWalk(MobjBase* mo, int x, int y, int radius) {
  SCOPED_TRACE(testing::Message() << "at " << x << "," << y << " radius " << radius);
  P_DetachMobj(mo);
  mo->x = U(x), mo->y = U(y), mo->radius = U(radius);
  const std::vector<int32_t> before = Marks();
  const int32_t counter = validCount;
  const fixed_t box[4] = {mo->y + mo->radius, mo->y - mo->radius, mo->x - mo->radius, mo->x + mo->radius};
  PlainLinks plain{box, {}};
  P_NewValidCount();
  for (int c = P_BlockColumn(box[BOXLEFT]); c <= P_BlockColumn(box[BOXRIGHT]); ++c)
    for (int r = P_BlockRow(box[BOXBOTTOM]); r <= P_BlockRow(box[BOXTOP]); ++r)
      P_ForEachLineInBlock(c, r, PlainCheck, &plain);
  const std::vector<int32_t> plainMarks = Marks();
  for (int i = 0; i < bw_map.numLines; ++i) P_LineAt(i)->validCount = before[static_cast<size_t>(i)];
  validCount = counter;

  P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
  EXPECT_EQ(validCount, counter + 1);
  EXPECT_EQ(Marks(), plainMarks);
  std::vector<Line*> made = LinesOf(mo);  // newest first
  std::reverse(made.begin(), made.end());
  EXPECT_EQ(made, plain.lines);
  for (Line* line : made) {
    std::vector<MobjBase*> on;
    P_ForEachMobjOfLine(line, Collect<MobjBase>, &on);
    EXPECT_EQ(std::count(on.begin(), on.end(), mo), 1);
  }
}

// The links are made from the cells' lists in runs of lines asked for
// ahead: they must be those of the walk one line after the other, on
// cells of many lines (more than a run), diagonal two-sided lines, boxes
// over several cells and outside the blockmap, and a list with repeated
// lines, lines out of range and a repeat across a run's end.
TEST_F(Links, LinksAndMarksAreThoseOfTheWalkOneLineAfterTheOther) {
  WorldMap map({.columns = 14, .rows = 14, .roomWidth = 24, .roomHeight = 24});
  for (int r = 0; r < 14; r += 3)
    for (int c = 0; c < 14; c += 3)
      map.AddLoop({{c * 24 + 12, r * 24 + 3}, {c * 24 + 21, r * 24 + 12}, {c * 24 + 12, r * 24 + 21},
                   {c * 24 + 3, r * 24 + 12}},
                  map.Room(c, r));
  map.Publish();
  for (int i = 0; i < bw_map.numLines; ++i) {
    Line* line = P_LineAt(i);
    if (line->dx && line->dy) line->backSector = line->frontSector;  // the diamonds two-sided
  }
  int longest = 0;
  for (int cell = 0; cell < bw_map.blockmapWidth * bw_map.blockmapHeight; ++cell) {
    int n = 0;
    for (const int32_t* p = bw_map.blockmapLump + bw_map.blockmap[cell]; *p != -1; ++p) n++;
    longest = std::max(longest, n);
  }
  ASSERT_GT(longest, 64) << "cells of several runs";
  TestMobj* mo = Spawn(40, 40);
  uint32_t seed = 77;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int i = 0; i < 300; ++i)
    ExpectLinksOfThePlainWalk(&mo->base, next(400) - 40, next(400) - 40, 1 + next(i % 10 ? 40 : 200));
  // On the lines' own corners and edges.
  for (int v = 0; v < 14 * 24; v += 12) ExpectLinksOfThePlainWalk(&mo->base, v, v, 12);

  // A list of its own in cell 0.
  const int n = bw_map.numLines;
  std::vector<int32_t> list = {0};
  for (int i = 1; i < 31; ++i) list.push_back(i * 7 % n);
  list.push_back(5 * 7 % n);  // the 32nd: a repeat, at the end of a run
  list.push_back(5 * 7 % n);  // and at the start of the next
  list.insert(list.end(), {-2, n, n + 40, 3});
  for (int i = 0; i < 70; ++i) list.push_back(n - 1 - i * 3 % n);
  list.push_back(-1);
  // A lump of its own: the header, the cells' offsets, cell 0's list, then
  // the other cells' lists as they were.
  const int32_t* oldLump = bw_map.blockmapLump;
  const ptrdiff_t header = bw_map.blockmap - oldLump;
  const int cells = bw_map.blockmapWidth * bw_map.blockmapHeight;
  std::vector<int32_t> lump(oldLump, oldLump + header + cells);
  lump[static_cast<size_t>(header)] = static_cast<int32_t>(lump.size());
  lump.insert(lump.end(), list.begin(), list.end());
  for (int c = 1; c < cells; ++c) {
    lump[static_cast<size_t>(header + c)] = static_cast<int32_t>(lump.size());
    for (const int32_t* p = oldLump + bw_map.blockmap[c];; ++p) {
      lump.push_back(*p);
      if (*p == -1) break;
    }
  }
  bw_map.blockmapLump = lump.data();
  bw_map.blockmap = lump.data() + header;
  for (int r : {1, 30, 60, 90}) ExpectLinksOfThePlainWalk(&mo->base, 64, 64, r);
}

}  // namespace
