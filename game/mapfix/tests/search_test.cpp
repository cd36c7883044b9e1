// The adjacent- and enclosing-sector searches.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/search/mf_search.h"
#include "mapfix_fixture.h"

using namespace mapfix;

namespace {

// A closed triangle of self-referencing lines of sector s at (x, y).
void SelfRefTriangle(TestMap& map, int s, int x, int y, int seat) {
  // All three lines name s on both sides, but their segs go into the subsector of seat. The
  // triangle thus stands inside seat while its records point to s.
  int a = map.AddVertex(x, y), b = map.AddVertex(x + 16, y), c = map.AddVertex(x, y + 16);
  for (auto [p, q] : {std::pair{a, b}, {b, c}, {c, a}}) map.PlaceIn(map.AddTwoSided(p, q, s, s, 0, 0, 0, 0, 0, 0), seat);
}

}  // namespace

TEST_F(MapFixTest, SelfRefSearchFindsTheSectorAroundTheLineAndRefusesOtherLines) {
  int room = map.AddSector(0, 128), inner = map.AddSector(0, 128);
  map.AddRoom(room, {{0, 0}, {256, 0}, {256, 256}, {0, 256}});
  int a = map.AddVertex(64, 64), b = map.AddVertex(64, 128), c = map.AddVertex(128, 96);
  int l = map.AddTwoSided(a, b, inner, inner, 0, 3, 0, 0, 3, 0);
  map.AddTwoSided(b, c, inner, inner, 0, 3, 0, 0, 3, 0);
  map.AddTwoSided(c, a, inner, inner, 0, 3, 0, 0, 3, 0);
  for (int k = 4; k < 7; k++) map.PlaceIn(k, room);
  map.Finish();
  RunSteps(4);
  EXPECT_EQ(FindSectorOfSelfRefLine(l), room);
  EXPECT_TRUE(mf.lastTestedLine >= 0 && mf.lastTestedLine < 4) << "one of the room's walls";
  // Stands for a result left by an earlier search; the -1 expected below shows that a refused line
  // resets it.
  mf.lastTestedLine = 2;
  EXPECT_EQ(FindSectorOfSelfRefLine(0), -1) << "a one-sided wall";
  EXPECT_EQ(mf.lastTestedLine, -1);
}

TEST_F(MapFixTest, AdjacentSearchSkipsCandidatesWithALooseEnd) {
  for (bool loose : {true, false}) {
    TestMap m;
    int s = m.AddSector(0, 128), other = m.AddSector(0, 64);
    m.AddRoom(s, {{0, 0}, {256, 0}, {256, 256}, {0, 256}});
    // A wall of the other sector standing in this sector's subsector.
    int p = m.AddVertex(64, 64), q = m.AddVertex(64, 128);
    // Alone, this wall has two loose ends. The two walls added in the other case meet it at p and
    // q, which is enough to make other a candidate, although their far ends at (128, 64) and (128,
    // 128) stay unjoined.
    m.PlaceIn(m.AddLine(p, q, m.AddSide(other, 0, 1, 0)), s);
    if (!loose) {
      m.PlaceIn(m.AddLine(q, m.AddVertex(128, 128), m.AddSide(other, 0, 1, 0)), s);
      m.PlaceIn(m.AddLine(m.AddVertex(128, 64), p, m.AddSide(other, 0, 1, 0)), s);
    }
    m.Finish();
    RunSteps(2);
    EXPECT_EQ(FindAdjacentSectorNear(0, 1, 0), loose ? -1 : other) << (loose ? "loose" : "joined");
    MF_FreeBuffers();
  }
}

TEST_F(MapFixTest, AdjacentCaseZeroTakesTheFirstLowerSelfRefSectorElseTheLastRemembered) {
  struct Case {
    int floors[2];
    int expected;  // index into the two candidate sectors
  } cases[] = {{{32, -32}, 1}, {{32, 48}, 1}, {{-32, -48}, 0}};
  // The searching sector has its floor at 0. With 32 and -32 the second is the first lower one;
  // with 32 and 48 none is lower, so the last remembered, again the second, is taken; with -32 and
  // -48 the first already is lower and ends the choice.
  for (const Case& c : cases) {
    TestMap m;
    int s = m.AddSector(0, 128);
    m.AddRoom(s, {{0, 0}, {256, 0}, {256, 256}, {0, 256}});
    int cand[2] = {m.AddSector(c.floors[0], 128), m.AddSector(c.floors[1], 128)};
    SelfRefTriangle(m, cand[0], 32, 32, s);
    SelfRefTriangle(m, cand[1], 128, 128, s);
    m.Finish();
    RunSteps(4);
    EXPECT_EQ(FindAdjacentSectorNear(0, 0, 0), cand[c.expected]) << c.floors[0] << " " << c.floors[1];
    MF_FreeBuffers();
  }
}

TEST_F(MapFixTest, EnclosingSearchTakesTheNearestSurroundingSector) {
  int outer = map.AddSector(0, 256), middle = map.AddSector(0, 192), inner = map.AddSector(16, 128);
  map.AddRoom(outer, {{0, 0}, {512, 0}, {512, 512}, {0, 512}});
  // Adds a square from lo to hi. The corners run clockwise, so the front, on the right of each
  // line, faces inward and front is the sector inside.
  auto ring = [&](int front, int back, int lo, int hi) {
    int v[4] = {map.AddVertex(lo, lo), map.AddVertex(lo, hi), map.AddVertex(hi, hi), map.AddVertex(hi, lo)};
    for (int k = 0; k < 4; k++) map.AddTwoSided(v[k], v[(k + 1) % 4], front, back, 0, 0, 0, 0, 0, 0);
  };
  ring(middle, outer, 64, 448);
  ring(inner, middle, 192, 320);
  map.Finish();
  RunSteps(7);
  // The squares are nested: 192 to 320 inside 64 to 448 inside 0 to 512. Outer surrounds inner as
  // well, so middle is right only because the nearest one wins.
  EXPECT_EQ(FindEnclosingSectorIndex(inner), middle);
  EXPECT_EQ(FindEnclosingSectorIndex(middle), outer);
  EXPECT_EQ(FindEnclosingSectorIndex(outer), -1) << "nothing surrounds the outermost room";
}
