// The blockmap built from the lines, the cell rings, the reject cache and the
// side texture check.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/base/z_zone.h"
#include "engine/core/files/w_wad.h"
#include "engine/render/data/r_data.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/sight/p_sight.h"
#include "kv_test.h"
#include "tools/wadwriter/wad_writer.h"
#include "world_fixture.h"

namespace {

// Vertices and lines only: what the blockmap builder reads.
class LineSet {
 public:
  // Gives an index, not a pointer: verts may move as it grows, so addresses are taken only in
  // Publish().
  int Vertex_(int x, int y) {
    verts.push_back({U(x), U(y)});
    return static_cast<int>(verts.size()) - 1;
  }
  // A line's number is its place in the order of the Add calls, and each line gets two vertices of
  // its own, even where ends coincide.
  void Add(int x1, int y1, int x2, int y2) { pairs.push_back({Vertex_(x1, y1), Vertex_(x2, y2)}); }
  // Call it once everything is added: bw_map and the lines then point into these vectors, so the
  // set must stay alive and unchanged while the map is read. The deltas are plain subtractions, so
  // the two ends of a line must lie less than 32768 units apart.
  void Publish() {
    lines.assign(pairs.size(), Line{});
    for (size_t i = 0; i < pairs.size(); ++i) {
      Line& l = lines[i];
      l.v1 = &verts[static_cast<size_t>(pairs[i].first)];
      l.v2 = &verts[static_cast<size_t>(pairs[i].second)];
      l.dx = l.v2->x - l.v1->x;
      l.dy = l.v2->y - l.v1->y;
    }
    bw_map.numVertexes = static_cast<int32_t>(verts.size());
    bw_map.vertexes = verts.data();
    bw_map.numLines = static_cast<int32_t>(lines.size());
    bw_map.lines = lines.data();
    P_SetupBlockmap(-5);  // the lump number is not used
  }
  std::vector<Vertex> verts;
  std::vector<std::pair<int, int>> pairs;
  std::vector<Line> lines;
};

// The list of a cell, leading 0 and terminator included.
std::vector<int> List(int column, int row) {
  std::vector<int> out;
  // The offset of a cell counts from the start of the lump, header included, not from
  // bw_map.blockmap.
  const int32_t* p = bw_map.blockmapLump + bw_map.blockmap[row * bw_map.blockmapWidth + column];
  do out.push_back(*p); while (*p++ != -1);
  return out;
}

// The cells whose list holds the line.
std::set<int> CellsOf(int line) {
  std::set<int> out;
  for (int c = 0; c < bw_map.blockmapWidth * bw_map.blockmapHeight; ++c)
    for (const int32_t* p = bw_map.blockmapLump + bw_map.blockmap[c] + 1; *p != -1; ++p)
      if (*p == line) out.insert(c);
  return out;
}

class Blockmap : public WorldTest {};

// The x span is 264 units: (264 >> 7) + 1 = 3 columns. The y span of 127 still fits one row; 128
// would open a second.
TEST_F(Blockmap, OriginAndSizeInCellsOf128Units) {
  LineSet s;
  s.Add(-64, 0, 200, 127);
  s.Publish();
  EXPECT_EQ(bw_map.blockmapOriginX, U(-64));
  EXPECT_EQ(bw_map.blockmapOriginY, 0);
  EXPECT_EQ(bw_map.blockmapWidth, 3);
  EXPECT_EQ(bw_map.blockmapHeight, 1);
  EXPECT_EQ(bw_map.blockmap, bw_map.blockmapLump + 4);
}

TEST_F(Blockmap, StraightLinesWalkTheirRowOrColumn) {
  LineSet s;
  s.Add(0, 0, 511, 511);    // line 0: sets the extent, 4 x 4 cells
  s.Add(10, 200, 500, 200); // line 1: row 1
  s.Add(300, 10, 300, 500); // line 2: column 2
  s.Publish();
  EXPECT_EQ(CellsOf(1), (std::set<int>{4, 5, 6, 7}));
  EXPECT_EQ(CellsOf(2), (std::set<int>{2, 6, 10, 14}));
}

TEST_F(Blockmap, DiagonalLineGetsTheCellsItCrosses) {
  LineSet s;
  s.Add(0, 0, 1023, 1023);
  // Deltas 690 and 230 give a first diff of 117 * 230 - 107 * 690 = -46920. Two steps in x add
  // 29440 each and make it 11960, so the third step goes up a row: cells 0, 1, 2, 10, then 11, 12
  // and 13, the end cell.
  s.Add(10, 20, 700, 250);   // rising, x faster than y
  s.Add(900, 40, 100, 980);  // falling to the left
  s.Publish();
  for (int line : {1, 2}) {
    // The cells that points along the line fall in.
    const Line& l = s.lines[static_cast<size_t>(line)];
    std::set<int> expected;
    for (int i = 0; i <= 100000; ++i) {
      double x = l.v1->x / 65536.0 + (l.dx / 65536.0) * i / 100000;
      double y = l.v1->y / 65536.0 + (l.dy / 65536.0) * i / 100000;
      // Truncation and division find the cell only because the origin is (0, 0) and no coordinate
      // is negative.
      expected.insert(static_cast<int>(y) / 128 * bw_map.blockmapWidth + static_cast<int>(x) / 128);
    }
    EXPECT_EQ(CellsOf(line), expected) << "line " << line;
  }
}

TEST_F(Blockmap, ListRunsFromTheHighestLineDownAndEmptyCellsShareOneList) {
  LineSet s;
  s.Add(0, 0, 0, 0);  // lines 0..12 far away, except 3, 7 and 12 in cell (1, 0)
  for (int i = 1; i <= 12; ++i) {
    if (i == 3 || i == 7 || i == 12) s.Add(130 + i, 10, 130 + i, 100);
    else s.Add(1000, 1000 + i, 1010, 1000 + i);
  }
  s.Publish();
  EXPECT_EQ(List(1, 0), (std::vector<int>{0, 12, 7, 3, -1}));
  const int cells = bw_map.blockmapWidth * bw_map.blockmapHeight;
  EXPECT_EQ(bw_map.blockmap[bw_map.blockmapWidth + 2], cells + 4);  // an empty cell
  EXPECT_EQ(bw_map.blockmapLump[cells + 4], 0);
  EXPECT_EQ(bw_map.blockmapLump[cells + 5], -1);
}

// The extent comes from the vertices alone: 400 >> 7 and 300 >> 7 give 4 columns and 3 rows
// without any line.
TEST_F(Blockmap, MapWithoutLinesHasOnlyTheEmptyList) {
  LineSet s;
  s.Vertex_(0, 0);
  s.Vertex_(400, 300);
  s.Publish();
  const int cells = bw_map.blockmapWidth * bw_map.blockmapHeight;
  ASSERT_EQ(cells, 12);
  for (int c = 0; c < cells; ++c) EXPECT_EQ(bw_map.blockmap[c], cells + 4);
  // Every ring is empty: it points at itself.
  for (int c = 0; c < cells; ++c) {
    BlockRing* r = P_BlockRingHead(c);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->next, RingAsMobj(r));
    EXPECT_EQ(r->prev, RingAsMobj(r));
  }
  EXPECT_EQ(P_BlockRingHead(cells), nullptr);
  EXPECT_EQ(P_BlockRingHead(-1), nullptr);
  // Column 4 is refused although row 0, column 4 would work out to index 4, a real cell of the
  // next row: the column is checked by itself.
  EXPECT_EQ(P_BlockRingAt(4, 0), nullptr);
}

TEST_F(Blockmap, LargestPossibleMapKeepsEveryListInside) {
  LineSet s;
  // The far corners, and lines as long as 16.16 deltas allow.
  s.Add(-32768, -32768, -1, -1);
  s.Add(32767, 32767, 0, 0);
  s.Add(32767, -32768, 1, -1);
  for (int i = 0; i < 500; ++i) s.Add(-32768 + i * 131, -16000, -32768 + i * 131, 16000);
  s.Publish();
  ASSERT_EQ(bw_map.blockmapWidth, 512);
  ASSERT_EQ(bw_map.blockmapHeight, 512);
  const int cells = 512 * 512;
  // Counts list entries without the leading 0 and the terminator. Unlike CellsOf, this total would
  // show a line entered twice in one cell.
  int64_t words = 0;
  for (int c = 0; c < cells; ++c) {
    const int32_t* p = bw_map.blockmapLump + bw_map.blockmap[c];
    ASSERT_EQ(*p, 0);
    while (*++p != -1) {
      ASSERT_GE(*p, 0);
      ASSERT_LT(*p, bw_map.numLines);
      ++words;
    }
  }
  // A step changes either column or row, never both, so a diagonal over 256 columns and 256 rows
  // takes 255 + 255 steps and touches 511 cells, not 256.
  EXPECT_EQ(CellsOf(0).size(), 511u);  // corner to centre along the diagonal
  EXPECT_EQ(CellsOf(1).size(), 511u);
  EXPECT_EQ(words, 3 * 511 + 500 * 251);  // each vertical line crosses 251 rows
}

class RejectCache : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    char cwd[4096];
    oldCwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    // The working directory is put back while dir still exists: as a member it is destroyed only
    // after TearDown.
    W_Shutdown();
    (void)chdir(oldCwd.c_str());
    WorldTest::TearDown();
  }
  // The file name is fixed, so call this once in a test: a second call would write over the file
  // already added.
  int Lump(const wad::Bytes& data) {
    wad::Writer w;
    w.add("REJECT", data);
    w.save(dir.file("r.wad"), false);
    EXPECT_EQ(W_AddFile(dir.file("r.wad").c_str()), 1);
    return W_GetNumForName("REJECT");
  }
  TempDir dir;
  std::string oldCwd;
};

TEST_F(RejectCache, ShortOrMissingMatrixMeansAllVisible) {
  WorldMap map({.columns = 5, .rows = 1});  // 5 sectors: 25 bits, 4 bytes
  map.Publish();
  struct Case {
    const char* what;
    int lump;
  } cases[] = {{"missing", -1}, {"short", Lump(wad::Bytes{0xFF, 0xFF, 0xFF})}};
  // The short lump has all its bits set, so a pair that took its answer from those bytes would
  // show up as blocked.
  for (const Case& c : cases) {
    uint8_t* m = P_CacheRejectMatrix(c.lump);
    EXPECT_EQ(m, nullptr) << c.what << ": no matrix is kept";
    EXPECT_EQ(m, bw_map.rejectMatrix);
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) EXPECT_TRUE(P_RejectAllows(map.SectorRec(a), map.SectorRec(b))) << c.what;
  }
}

// A lump far longer than the map's sector pairs: only their bits are kept.
TEST_F(RejectCache, ALongLumpGivesOnlyTheBitsOfTheMapsSectorPairs) {
  WorldMap map({.columns = 5, .rows = 1});
  map.Publish();
  wad::Bytes lump(8 << 20, 0xFF);
  // Only these four bytes belong to the 25 pairs. Pair (4, 4) is bit 24, the lowest of byte 3,
  // right before the 0xFF filling.
  lump[0] = 0x00, lump[1] = 0x01, lump[2] = 0x00, lump[3] = 0x00;
  const int number = Lump(lump);
  auto zoneFree = [] {
    size_t free = 0;
    MemZone* z = Z_Zone();
    // Blocks without an owner count as free; the list is a ring that ends at its own head,
    // blocklist.
    for (ZoneBlock* b = z->blocklist.next; b != &z->blocklist; b = b->next)
      if (!b->owner) free += b->size;
    return free;
  };
  // Measured after Lump(), so that whatever adding the file allocates is not charged to the
  // matrix.
  const size_t before = zoneFree();
  uint8_t* m = P_CacheRejectMatrix(number);
  ASSERT_NE(m, nullptr);
  EXPECT_LT(before - zoneFree(), size_t(4096)) << "the whole lump was kept";
  EXPECT_FALSE(P_RejectAllows(map.SectorRec(1), map.SectorRec(3)));
  EXPECT_TRUE(P_RejectAllows(map.SectorRec(4), map.SectorRec(4)));
}

TEST_F(RejectCache, FullMatrixIsCachedAsItStands) {
  WorldMap map({.columns = 5, .rows = 1});
  map.Publish();
  // Bit 1 x 5 + 3 = 8: sector 1 cannot see sector 3 (and nothing else).
  uint8_t* m = P_CacheRejectMatrix(Lump(wad::Bytes{0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(m[1], 0x01);
  EXPECT_FALSE(P_RejectAllows(map.SectorRec(1), map.SectorRec(3)));
  // The matrix has a direction: the reverse pair is bit 3 x 5 + 1 = 16, in byte 2, which is clear.
  EXPECT_TRUE(P_RejectAllows(map.SectorRec(3), map.SectorRec(1)));
}

TEST_F(Blockmap, SideTexturesBeyondTheTextureCountBecomeNone) {
  std::vector<Side> sides(2);
  sides[0] = Side{};
  sides[0].topTexture = 4;
  sides[0].midTexture = 5;  // the last texture of the old set
  sides[0].bottomTexture = 6;
  sides[1].midTexture = 3;
  bw_map.sides = sides.data();
  bw_map.numSides = 2;
  const int saved = numtextures;
  // Five textures make 4 the highest valid number, so 4 stays while 5 and 6 become 0. The count is
  // global and is put back before the checks.
  numtextures = 5;
  P_ValidateSideTextures();
  numtextures = saved;
  EXPECT_EQ(sides[0].topTexture, 4);
  EXPECT_EQ(sides[0].midTexture, 0);
  EXPECT_EQ(sides[0].bottomTexture, 0);
  EXPECT_EQ(sides[1].midTexture, 3);
}

}  // namespace
