// The WAD writer, read back with a small reader of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kv_test.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

using wad::Bytes;

// Low byte first. at() throws past the end, so a lump that is too short fails the test.
int u16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
// The cast brings back the sign: 0xFFFB reads as -5.
int s16(const Bytes& b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }
std::int32_t s32(const Bytes& b, std::size_t at) {
  // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24 would
  // overflow an int.
  return static_cast<std::int32_t>(b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
                                   (static_cast<std::uint32_t>(b.at(at + 3)) << 24));
}
std::string name8(const Bytes& b, std::size_t at) {
  // Takes the whole field and cuts at the first NUL; with no NUL, find gives npos and all 8
  // characters stay.
  std::string s(reinterpret_cast<const char*>(&b.at(at)), 8);
  return s.substr(0, s.find('\0'));
}

struct Entry {
  std::string name;
  std::int32_t pos, size;
  Bytes data;
};

// Parses a WAD image: 12 bytes of magic, lump count and directory offset, then at that offset 16
// bytes a lump with position, size and name. Each entry gets a copy of its data, so it outlives
// the image.
struct WadFile {
  std::string magic;
  std::int32_t count = 0, dirOffset = 0;
  std::vector<Entry> entries;

  explicit WadFile(const Bytes& f) {
    magic.assign(reinterpret_cast<const char*>(f.data()), 4);
    count = s32(f, 4);
    dirOffset = s32(f, 8);
    for (int i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(dirOffset) + 16 * i;
      Entry e{name8(f, at + 8), s32(f, at), s32(f, at + 4), {}};
      e.data.assign(f.begin() + e.pos, f.begin() + e.pos + e.size);
      entries.push_back(e);
    }
  }
  int find(const std::string& name) const {
    // The first match wins. Every GL map repeats the same lump names, so the tests look up the
    // marker and count on from there.
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return static_cast<int>(i);
    return -1;
  }
};

Bytes readFile(const std::string& path) {
  Bytes out;
  // A file that cannot be opened gives empty bytes, which then differ from the expected ones.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  return out;
}

// Four lumps cover the directory's cases: ordinary data, an empty marker, a name that fills its
// field and a lower-case name that must stay as it is.
TEST(WadWriter, HeaderAndDirectoryAreByteExact) {
  Bytes big(1000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  wad::Writer w;
  w.add("PLAYPAL", Bytes(768, 3)).add("F_START").add("ABCDEFGH", big).add("lower", {1, 2, 3});

  TempDir dir;
  // The same writer is saved twice to one path, so saving must leave its lumps alone and replace
  // the old file.
  for (bool iwad : {true, false}) {
    SCOPED_TRACE(iwad ? "IWAD" : "PWAD");
    const std::string path = dir.file("t.wad");
    w.save(path, iwad);
    const Bytes f = readFile(path);
    // An ASSERT, so that a missing or short file stops the test before it is parsed.
    ASSERT_EQ(f, w.image(iwad));
    const WadFile r(f);
    EXPECT_EQ(r.magic, iwad ? "IWAD" : "PWAD");
    ASSERT_EQ(r.count, 4);
    // The data follows the 12-byte header without padding, and the marker adds nothing: the
    // directory starts at 1783 and the file ends at 1783 + 64 = 1847.
    EXPECT_EQ(r.dirOffset, 12 + 768 + 1000 + 3);
    EXPECT_EQ(f.size(), static_cast<std::size_t>(r.dirOffset) + 4 * 16);
    const char* names[] = {"PLAYPAL", "F_START", "ABCDEFGH", "lower"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.entries[i].name, names[i]);
    EXPECT_EQ(r.entries[0].data, Bytes(768, 3));
    EXPECT_EQ(r.entries[1].size, 0);
    EXPECT_EQ(r.entries[2].data, big);
    EXPECT_EQ(r.entries[3].data, Bytes({1, 2, 3}));
    // Short names are NUL-padded; an 8-character name fills its field.
    const std::size_t dirAt = static_cast<std::size_t>(r.dirOffset);
    // Compared as raw bytes, because name8 would hide anything left behind the first NUL.
    EXPECT_EQ(0, std::memcmp(&f[dirAt + 3 * 16 + 8], "lower\0\0\0", 8));
    EXPECT_EQ(0, std::memcmp(&f[dirAt + 2 * 16 + 8], "ABCDEFGH", 8));
  }

  const Bytes raw = {9, 8, 7, 0, 255};
  wad::saveLump(dir.file("demo.lmp"), raw);
  EXPECT_EQ(readFile(dir.file("demo.lmp")), raw);
  // A writer without lumps still gives a header that can be parsed.
  EXPECT_EQ(WadFile(wad::Writer().image(false)).count, 0);
}

// ---------------------------------------------------------------- maps

struct Vtx { int x, y; };
// front and back are indexes into the sides; back is 0xFFFF on a line with one side.
struct Line { int v1, v2, flags, special, tag, front, back; };
struct Side { int xoff, yoff; std::string top, bottom, middle; int sector; };
struct Seg { int v1, v2, angle, line, side, offset; };
// A run of count segs in the seg list, starting at first.
struct SubSec { int count, first; };
// box[c] bounds child c in the order top, bottom, left, right. A child with bit 0x8000 set is a
// subsector, its index in the other bits; without it, the child is another node.
struct Node { int x, y, dx, dy, box[2][4], child[2]; };
struct Sector { int floor, ceiling; std::string floorFlat, ceilingFlat; int light, special, tag; };

struct MapData {
  std::vector<Vtx> v;
  std::vector<Line> lines;
  std::vector<Side> sides;
  std::vector<Seg> segs;
  std::vector<SubSec> ssecs;
  std::vector<Node> nodes;
  std::vector<Sector> sectors;
  Bytes reject, blockmap;

  // The sector a seg faces: side 0 looks from the front of its line, side 1 from the back.
  int frontSector(const Seg& s) const {
    const Line& l = lines.at(s.line);
    return sides.at(s.side == 0 ? l.front : l.back).sector;
  }
};

// Decodes the lumps behind a map marker. They are found by their place after it, so the order is
// checked first; each loop then takes whole records only.
MapData readMap(const WadFile& w, const std::string& marker) {
  const int m = w.find(marker);
  EXPECT_GE(m, 0);
  const char* order[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                         "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(w.entries.at(m + 1 + i).name, order[i]);
  auto lump = [&](int k) { return w.entries.at(m + k).data; };
  MapData d;
  Bytes b = lump(2);
  // The side numbers are read unsigned, so that a missing back side is 0xFFFF and not -1.
  for (std::size_t i = 0; i + 14 <= b.size(); i += 14)
    d.lines.push_back({u16(b, i), u16(b, i + 2), s16(b, i + 4), s16(b, i + 6), s16(b, i + 8), u16(b, i + 10), u16(b, i + 12)});
  b = lump(3);
  for (std::size_t i = 0; i + 30 <= b.size(); i += 30)
    d.sides.push_back({s16(b, i), s16(b, i + 2), name8(b, i + 4), name8(b, i + 12), name8(b, i + 20), u16(b, i + 28)});
  b = lump(4);
  for (std::size_t i = 0; i + 4 <= b.size(); i += 4) d.v.push_back({s16(b, i), s16(b, i + 2)});
  b = lump(5);
  for (std::size_t i = 0; i + 12 <= b.size(); i += 12)
    d.segs.push_back({s16(b, i), s16(b, i + 2), u16(b, i + 4), s16(b, i + 6), s16(b, i + 8), s16(b, i + 10)});
  b = lump(6);
  for (std::size_t i = 0; i + 4 <= b.size(); i += 4) d.ssecs.push_back({u16(b, i), u16(b, i + 2)});
  b = lump(7);
  for (std::size_t i = 0; i + 28 <= b.size(); i += 28) {
    // The children are unsigned as well, which keeps the subsector bit apart from a minus sign.
    Node n{s16(b, i), s16(b, i + 2), s16(b, i + 4), s16(b, i + 6), {}, {u16(b, i + 24), u16(b, i + 26)}};
    // The boxes start at byte 8 and take four numbers of 2 bytes each: child 1 begins at byte 16.
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 4; ++k) n.box[c][k] = s16(b, i + 8 + 8 * c + 2 * k);
    d.nodes.push_back(n);
  }
  b = lump(8);
  for (std::size_t i = 0; i + 26 <= b.size(); i += 26)
    d.sectors.push_back({s16(b, i), s16(b, i + 2), name8(b, i + 4), name8(b, i + 12), s16(b, i + 20), s16(b, i + 22), s16(b, i + 24)});
  d.reject = lump(9);
  d.blockmap = lump(10);
  return d;
}

// Walks the nodes from the root; checks on the way that the point lies in
// the box of each child taken.
int subsectorAt(const MapData& d, double x, double y) {
  // A map of one room has no nodes, and its only subsector is number 0.
  if (d.nodes.empty()) return 0;
  // The root is the last node of the lump.
  int n = static_cast<int>(d.nodes.size()) - 1;
  for (;;) {
    const Node& node = d.nodes.at(n);
    // Positive when the point lies left of the partition's direction, which is child 1. For a
    // partition through x = 256 running north by 256, the point (128, 128) gives -256 * (128 -
    // 256) = 32768.
    const double c = node.dx * (y - node.y) - node.dy * (x - node.x);
    EXPECT_NE(c, 0.0) << "sample point on a partition line";
    const int side = c > 0 ? 1 : 0;
    const int* box = node.box[side];
    EXPECT_TRUE(y <= box[0] && y >= box[1] && x >= box[2] && x <= box[3]) << "point outside child box";
    const int child = node.child[side];
    if (child & 0x8000) return child & 0x7FFF;
    n = child;
  }
}

struct Layout {
  const char* name;
  // A function, so that each test builds its rooms when it runs.
  std::function<wad::MapDesc()> make;
  int twoSided;  // lines expected between rooms
};

wad::MapDesc rooms(std::vector<wad::Room> r) {
  wad::MapDesc m;
  m.rooms = std::move(r);
  return m;
}

// Each layout tests one difficulty. In the T-junction the rooms share only y 64 to 192 of the wall
// x = 256, so just that stretch may be two-sided.
const Layout kLayouts[] = {
    {"two rooms", [] { return rooms({wad::Room::rect(0, 0, 256, 256), wad::Room::rect(256, 0, 512, 256, 24, 96)}); }, 1},
    {"T-junction", [] { return rooms({wad::Room::rect(0, 0, 256, 256), wad::Room::rect(256, 64, 384, 192)}); }, 1},
    {"row with a counter-clockwise triangle",
     [] {
       // Room::rect runs clockwise and this outline the other way round, yet the checks below
       // expect clockwise segs for it too.
       wad::Room tri;
       tri.outline = {{256, 0}, {384, 64}, {256, 128}};
       return rooms({wad::Room::rect(0, 0, 128, 128), wad::Room::rect(128, 0, 256, 128), tri});
     },
     2},
    {"2x2 grid",
     [] {
       // The shared walls are two upright and two level pieces that meet at (128, 128), hence 4
       // two-sided lines.
       return rooms({wad::Room::rect(0, 0, 128, 128), wad::Room::rect(128, 0, 256, 128),
                     wad::Room::rect(0, 128, 128, 256), wad::Room::rect(128, 128, 256, 256)});
     },
     4},
    {"one room", [] { return rooms({wad::Room::rect(-64, -64, 64, 64)}); }, 0},
};

// GoogleTest prints a parameter through this function when a test fails, here by its name.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class MapLayout : public ::testing::TestWithParam<Layout> {};

// The box of a subtree from the seg vertices of its subsectors.
void subtreeBox(const MapData& d, int child, int box[4]) {
  // A leaf widens the box by both ends of its segs; a node passes the same box down to both
  // children. The caller must start with a box turned inside out.
  if (child & 0x8000) {
    const SubSec& s = d.ssecs.at(child & 0x7FFF);
    for (int i = 0; i < s.count; ++i)
      for (int vi : {d.segs.at(s.first + i).v1, d.segs.at(s.first + i).v2}) {
        const Vtx& v = d.v.at(vi);
        box[0] = std::max(box[0], v.y), box[1] = std::min(box[1], v.y);
        box[2] = std::min(box[2], v.x), box[3] = std::max(box[3], v.x);
      }
    return;
  }
  for (int c : d.nodes.at(child).child) subtreeBox(d, c, box);
}

// Checks each layout from the written bytes alone: first the counts, then points looked up through
// the nodes, then the boxes, segs and lines. The room descriptions serve only as the expected
// result.
TEST_P(MapLayout, NodesSegsAndLinesDescribeTheRooms) {
  const wad::MapDesc desc = GetParam().make();
  wad::Writer w;
  // The lump in front puts the map's marker at index 1, so the reader has to find it.
  w.add("PLAYPAL", Bytes(768)).addMap("MAP01", desc);
  const MapData d = readMap(WadFile(w.image(true)), "MAP01");
  const std::size_t n = desc.rooms.size();
  // These counts stop the test on failure, since the loops below index by room. One convex room is
  // one sector and one subsector, and a binary tree with n leaves has n - 1 nodes.
  ASSERT_EQ(d.sectors.size(), n);
  ASSERT_EQ(d.ssecs.size(), n);
  EXPECT_EQ(d.nodes.size(), n - 1);
  // One bit for each pair of sectors, rounded up to bytes: four rooms need 16 bits, so 2 bytes.
  EXPECT_EQ(d.reject.size(), (n * n + 7) / 8);

  // Every point of a room lies in that room's subsector, whose segs all face it.
  for (std::size_t r = 0; r < n; ++r) {
    const auto& out = desc.rooms[r].outline;
    double cx = 0, cy = 0;
    for (const auto& p : out) cx += p.x, cy += p.y;
    cx /= out.size(), cy /= out.size();
    std::vector<std::pair<double, double>> samples = {{cx, cy}};
    // The points lie three quarters of the way from each corner to the centre, so inside a convex
    // room and off its walls. With the centre at (128, 128), corner (0, 0) gives (96, 96).
    for (const auto& p : out) samples.push_back({(p.x + 3 * cx) / 4, (p.y + 3 * cy) / 4});
    for (const auto& p : samples) {
      const int s = subsectorAt(d, p.first, p.second);
      ASSERT_LT(s, static_cast<int>(n));
      const SubSec& ss = d.ssecs[s];
      ASSERT_GT(ss.count, 0);
      for (int i = 0; i < ss.count; ++i)
        EXPECT_EQ(d.frontSector(d.segs.at(ss.first + i)), static_cast<int>(r)) << "room " << r;
    }
    EXPECT_EQ(d.sectors[r].floor, desc.rooms[r].floor);
    EXPECT_EQ(d.sectors[r].ceiling, desc.rooms[r].ceiling);
    EXPECT_EQ(d.sectors[r].floorFlat, "FLOOR");
  }

  // Node boxes are the exact bounds of their children.
  for (const Node& node : d.nodes)
    for (int c = 0; c < 2; ++c) {
      // Top, bottom, left and right start beyond the 16-bit range on the wrong side, so the first
      // vertex replaces them all.
      int box[4] = {-40000, 40000, 40000, -40000};
      subtreeBox(d, node.child[c], box);
      // Equality also catches a box that is too large, which the point lookup above would let
      // pass.
      for (int k = 0; k < 4; ++k) EXPECT_EQ(node.box[c][k], box[k]);
    }

  // Each subsector's segs close a clockwise loop; each seg lies on its line,
  // runs with it on side 0 and against it on side 1.
  for (const SubSec& ss : d.ssecs) {
    // Sums twice the signed area; with y pointing up, a clockwise loop comes out negative.
    double area2 = 0;
    for (int i = 0; i < ss.count; ++i) {
      const Seg& s = d.segs.at(ss.first + i);
      // The remainder leads from the last seg back to the first, so the loop has to close.
      const Seg& next = d.segs.at(ss.first + (i + 1) % ss.count);
      EXPECT_EQ(s.v2, next.v1);
      const Line& l = d.lines.at(s.line);
      const Vtx a = d.v.at(s.v1), b = d.v.at(s.v2), la = d.v.at(l.v1), lb = d.v.at(l.v2);
      area2 += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
      for (const Vtx& p : {a, b}) {
        // A cross product of 0 puts the point on the endless line, and the two range tests then
        // keep it between the line's ends.
        EXPECT_EQ(static_cast<long>(lb.x - la.x) * (p.y - la.y) - static_cast<long>(lb.y - la.y) * (p.x - la.x), 0);
        EXPECT_TRUE(std::min(la.x, lb.x) <= p.x && p.x <= std::max(la.x, lb.x));
        EXPECT_TRUE(std::min(la.y, lb.y) <= p.y && p.y <= std::max(la.y, lb.y));
      }
      // The dot product is positive when seg and line run the same way.
      const long along = static_cast<long>(b.x - a.x) * (lb.x - la.x) + static_cast<long>(b.y - a.y) * (lb.y - la.y);
      EXPECT_EQ(along > 0, s.side == 0);
      // The offset counts from the end where the seg's own direction starts: the line's first
      // vertex on side 0, its second on side 1.
      const Vtx from = s.side == 0 ? la : lb;
      EXPECT_EQ(s.offset, std::lround(std::hypot(a.x - from.x, a.y - from.y)));
      // A full turn is 65536, and the mask makes negative angles positive: south is -16384, which
      // becomes 49152.
      const long angle = std::lround(std::atan2(b.y - a.y, b.x - a.x) * 32768.0 / M_PI) & 0xFFFF;
      EXPECT_EQ(s.angle, angle);
    }
    EXPECT_LT(area2, 0);
  }

  int twoSided = 0;
  for (const Line& l : d.lines) {
    // A line without a back side must carry flag 1 and the wall texture; one between two rooms
    // carries flag 4 and leaves its middle empty with "-".
    if (l.back == 0xFFFF) {
      EXPECT_EQ(l.flags, 1);
      EXPECT_EQ(d.sides.at(l.front).middle, "WALL");
    } else {
      ++twoSided;
      EXPECT_EQ(l.flags, 4);
      EXPECT_NE(d.sides.at(l.front).sector, d.sides.at(l.back).sector);
      EXPECT_EQ(d.sides.at(l.front).middle, "-");
    }
  }
  EXPECT_EQ(twoSided, GetParam().twoSided);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MapLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) {
                           std::string s = info.param.name;
                           // Test names may hold only letters, digits and underscores, so "2x2
                           // grid" becomes "2x2_grid".
                           for (char& c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

// Sets values on a room and on two of its edges, then checks that each reaches the right lump,
// line and side. The second room keeps its defaults to show that nothing spills over.
TEST(WadWriter, EdgeStylesThingsAndSectorFields) {
  wad::MapDesc m;
  wad::Room a = wad::Room::rect(0, 0, 128, 128);
  a.floorFlat = "NUKAGE1";
  a.light = 200;
  a.special = 7;
  a.tag = 3;
  a.upper = "UPPER";
  // Edge 2 runs from (128, 128) to (128, 0): the shared one.
  a.edges.resize(4);
  a.edges[2].special = 1;
  a.edges[2].tag = 9;
  // An extra flag is added to the 4 of a two-sided line, giving 0x14 below.
  a.edges[2].flags = 0x10;
  a.edges[2].lower = "STEP";
  // Edge 0 runs from (0, 0) to (0, 128), the west wall, which has one side only.
  a.edges[0].middle = "DOOR";
  a.edges[0].xOffset = -16;
  m.rooms = {a, wad::Room::rect(128, 0, 256, 128, 16, 112)};
  // The second thing lies outside both rooms and has a negative x, which tests the sign of the
  // stored number.
  m.things = {{64, 32, 90, 1, 7}, {-5, 200, 270, 3004, 12}};
  wad::Writer w;
  w.addMap("E1M1", m);
  const WadFile f(w.image(false));
  const MapData d = readMap(f, "E1M1");

  // Entry 0 is the marker and entry 1 is THINGS, with 10 bytes a thing.
  const Bytes& things = f.entries.at(1).data;
  ASSERT_EQ(things.size(), 20u);
  const int expect[] = {64, 32, 90, 1, 7, -5, 200, 270, 3004, 12};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s16(things, 2 * i), expect[i]);

  EXPECT_EQ(d.sectors[0].floorFlat, "NUKAGE1");
  EXPECT_EQ(d.sectors[0].light, 200);
  EXPECT_EQ(d.sectors[0].special, 7);
  EXPECT_EQ(d.sectors[0].tag, 3);
  EXPECT_EQ(d.sectors[1].ceiling, 112);

  // The lines are found by their coordinates, so the test does not depend on the order in which
  // they are written.
  int shared = -1, west = -1;
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const Vtx p = d.v[d.lines[i].v1], q = d.v[d.lines[i].v2];
    if (p.x == 128 && q.x == 128) shared = static_cast<int>(i);
    if (p.x == 0 && q.x == 0) west = static_cast<int>(i);
  }
  ASSERT_GE(shared, 0);
  ASSERT_GE(west, 0);
  const Line& l = d.lines[shared];
  EXPECT_EQ(l.flags, 4 | 0x10);
  EXPECT_EQ(l.special, 1);
  EXPECT_EQ(l.tag, 9);
  // The styled room is in front of the shared line, so its upper and lower textures belong to that
  // side.
  EXPECT_EQ(d.sides[l.front].sector, 0);
  EXPECT_EQ(d.sides[l.front].top, "UPPER");
  EXPECT_EQ(d.sides[l.front].bottom, "STEP");
  EXPECT_EQ(d.sides[l.back].sector, 1);
  // The room behind was given no upper texture, and its side must not take over the other's.
  EXPECT_EQ(d.sides[l.back].top, "-");
  EXPECT_EQ(d.sides[d.lines[west].front].middle, "DOOR");
  EXPECT_EQ(d.sides[d.lines[west].front].xoff, -16);
}

TEST(WadWriter, GlNodesFollowTheirMarker) {
  // The T-junction has both one-sided and two-sided segs, so both kinds of partner occur.
  const wad::MapDesc desc = kLayouts[1].make();
  wad::Writer w, gwa;
  w.addMap("MAP01", desc);
  // Both GL maps come from one description, so each is compared with the same ordinary map.
  gwa.addGLMap("MAP01", desc).addGLMap("E2M3", desc);
  const WadFile mapFile(w.image(true));
  const MapData d = readMap(mapFile, "MAP01");
  const WadFile g(gwa.image(false));
  EXPECT_EQ(g.magic, "PWAD");
  for (const char* marker : {"GL_MAP01", "GL_E2M3"}) {
    SCOPED_TRACE(marker);
    const int m = g.find(marker);
    ASSERT_GE(m, 0);
    EXPECT_EQ(g.entries[m].size, 0);
    const char* order[] = {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(g.entries.at(m + 1 + i).name, order[i]);
    const Bytes& vert = g.entries[m + 1].data;
    ASSERT_GE(vert.size(), 4u);
    EXPECT_EQ(std::string(vert.begin(), vert.begin() + 4), "gNd2");
    // After the 4 bytes of magic, each vertex takes 8.
    EXPECT_EQ((vert.size() - 4) % 8, 0u);
    const Bytes& segs = g.entries[m + 2].data;
    // A GL seg has 10 bytes against 12: angle and offset are gone, and the partner's number is
    // added.
    ASSERT_EQ(segs.size(), 10 * d.segs.size());
    for (std::size_t i = 0; i < d.segs.size(); ++i) {
      const std::size_t at = 10 * i;
      EXPECT_EQ(u16(segs, at), d.segs[i].v1);
      EXPECT_EQ(u16(segs, at + 2), d.segs[i].v2);
      EXPECT_EQ(u16(segs, at + 4), d.segs[i].line);
      EXPECT_EQ(u16(segs, at + 6), d.segs[i].side);
      const int partner = u16(segs, at + 8);
      if (d.lines[d.segs[i].line].back == 0xFFFF) {
        EXPECT_EQ(partner, 0xFFFF);
      } else {
        // Checked with ASSERT because the partner serves as an index next. Partners lie on the
        // same line and must name each other.
        ASSERT_LT(partner, static_cast<int>(d.segs.size()));
        EXPECT_EQ(d.segs[partner].line, d.segs[i].line);
        EXPECT_EQ(u16(segs, 10 * partner + 8), static_cast<int>(i));
      }
    }
    // Subsectors and nodes must equal those of the ordinary map byte for byte, which works only if
    // the segs have the same order.
    EXPECT_EQ(g.entries[m + 3].data, mapFile.entries.at(mapFile.find("SSECTORS")).data);
    EXPECT_EQ(g.entries[m + 4].data, mapFile.entries.at(mapFile.find("NODES")).data);
  }
}

TEST(WadWriter, BlockmapListsTheLinesOfEachCell) {
  // 300 x 100: three columns, one row; the shared line x = 200 lies in column 1.
  wad::Writer w;
  w.addMap("MAP01", rooms({wad::Room::rect(0, 0, 200, 100), wad::Room::rect(200, 0, 300, 100)}));
  const MapData d = readMap(WadFile(w.image(true)), "MAP01");
  const Bytes& b = d.blockmap;
  // The header is the origin's x and y, then the numbers of columns and rows.
  ASSERT_EQ(s16(b, 0), 0);
  ASSERT_EQ(s16(b, 2), 0);
  ASSERT_EQ(s16(b, 4), 3);
  ASSERT_EQ(s16(b, 6), 1);
  auto cell = [&](int c) {
    std::vector<int> lines;
    // The cell table starts at byte 8 and counts in 16-bit words, so the entry is doubled to get a
    // byte position.
    std::size_t at = 2 * static_cast<std::size_t>(u16(b, 8 + 2 * c));
    EXPECT_EQ(s16(b, at), 0);
    for (at += 2; s16(b, at) != -1; at += 2) lines.push_back(s16(b, at));
    return lines;
  };
  // Picks the expected lines by geometry, in rising order, so the cell's list has to be in that
  // order too.
  auto linesWhere = [&](const std::function<bool(Vtx, Vtx)>& pick) {
    std::vector<int> out;
    for (std::size_t i = 0; i < d.lines.size(); ++i)
      if (pick(d.v[d.lines[i].v1], d.v[d.lines[i].v2])) out.push_back(static_cast<int>(i));
    return out;
  };
  // Column 0 (x 0..127): west wall and the two long walls.
  EXPECT_EQ(cell(0), linesWhere([](Vtx p, Vtx q) { return std::min(p.x, q.x) < 128; }));
  // Column 2 (x 256..383): the east wall and the short walls reaching it.
  EXPECT_EQ(cell(2), linesWhere([](Vtx p, Vtx q) { return std::max(p.x, q.x) >= 256; }));
  // Column 1 covers x 128 to 255: the shared wall and the level walls of both rooms, but neither
  // the west nor the east wall.
  EXPECT_EQ(cell(1), linesWhere([](Vtx p, Vtx q) { return std::max(p.x, q.x) >= 128 && std::min(p.x, q.x) < 256; }));
}

// Each case breaks one rule and must throw with a message that names it, so a room refused for
// another reason still fails the test.
TEST(WadWriter, RefusesWhatCannotBeWritten) {
  auto room = [](std::vector<wad::Point> pts) {
    wad::Room r;
    r.outline = std::move(pts);
    return r;
  };
  wad::Room longFlat = wad::Room::rect(0, 0, 64, 64);
  longFlat.floorFlat = "NINECHARS";
  wad::Room badEdges = wad::Room::rect(0, 0, 64, 64);
  // Three styles for an outline of four edges.
  badEdges.edges.resize(3);
  // The pentagram turns the same way at every corner but goes round twice, so a check of turns
  // alone would pass it. The pinwheel's rooms are convex and do not overlap, but each wall line
  // that could divide them cuts through another room. 40000 does not fit a signed 16-bit
  // coordinate.
  struct Case {
    const char* what;
    std::vector<wad::Room> rooms;
    const char* message;
  } cases[] = {
      {"no rooms", {}, "at least one room"},
      {"two points", {room({{0, 0}, {64, 0}})}, "fewer than 3"},
      {"concave", {room({{0, 0}, {0, 64}, {32, 16}, {64, 64}, {64, 0}})}, "not convex"},
      {"backtracking", {room({{0, 0}, {0, 64}, {0, 32}, {64, 0}})}, "not convex"},
      {"pentagram", {room({{0, 100}, {59, -81}, {-95, 31}, {95, 31}, {-59, -81}})}, "not convex"},
      {"overlap", {wad::Room::rect(0, 0, 64, 64), wad::Room::rect(32, 32, 96, 96)}, "overlap"},
      {"pinwheel",
       {wad::Room::rect(0, 0, 200, 100), wad::Room::rect(200, 0, 300, 200), wad::Room::rect(100, 200, 300, 300),
        wad::Room::rect(0, 100, 100, 300)},
       "no wall line separates"},
      {"flat name", {longFlat}, "longer than 8"},
      {"edge styles", {badEdges}, "edge styles"},
      {"coordinates", {wad::Room::rect(0, 0, 40000, 64)}, "out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wad::MapDesc m;
    m.rooms = c.rooms;
    try {
      wad::buildMap(m);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  wad::Writer w;
  EXPECT_THROW(w.add("NINECHARS"), std::invalid_argument);
  // A failure to write is a runtime_error, unlike the invalid_argument for bad input.
  EXPECT_THROW(w.save("/nonexistent-dir/x.wad", true), std::runtime_error);
}

// ---------------------------------------------------------------- graphics

// Decodes a patch into indexes, -1 where nothing is drawn.
std::vector<int> decodePatch(const Bytes& p, int& w, int& h, int& left, int& top) {
  w = s16(p, 0), h = s16(p, 2), left = s16(p, 4), top = s16(p, 6);
  // -1 cannot be a palette index, so it keeps undrawn pixels apart from index 0.
  std::vector<int> img(static_cast<std::size_t>(w) * h, -1);
  for (int x = 0; x < w; ++x) {
    // A table of 32-bit offsets, one a column, follows the 8-byte header.
    std::size_t at = static_cast<std::size_t>(s32(p, 8 + 4 * x));
    // A column is a chain of runs, each with start row, length, a spare byte, the pixels and
    // another spare byte. A start row of 255 ends the chain.
    while (p.at(at) != 255) {
      const int delta = p.at(at), len = p.at(at + 1);
      for (int k = 0; k < len; ++k) {
        EXPECT_LT(delta + k, h);
        // EXPECT goes on after a failure, so the bounds are tested again before the write.
        if (delta + k < h) img[static_cast<std::size_t>(delta + k) * w + x] = p.at(at + 3 + k);
      }
      // A run of 3 pixels takes 7 bytes.
      at += 4 + len;
    }
  }
  return img;
}

// Writes pictures, decodes them and compares pixel by pixel, with the transparent index expected
// as -1.
TEST(WadWriter, PatchesRoundTrip) {
  wad::Picture holes;
  holes.width = 3, holes.height = 4, holes.leftOffset = -5, holes.topOffset = 12, holes.transparent = 0;
  // Column 0 has a gap, column 1 is empty, column 2 is full.
  holes.pixels = {7, 0, 9, 0, 0, 9, 8, 0, 9, 7, 0, 9};
  wad::Picture tall = wad::Picture::solid(2, 255, 4);
  tall.transparent = 0;
  // The pixel left in row 254 needs the largest start row there is, since 255 marks the end of a
  // column.
  for (int y = 0; y < 254; ++y) tall.pixels[2 * y + 1] = 0;  // column 1: only its last row
  wad::Picture empty;
  for (const wad::Picture& pic : {holes, tall, wad::Picture::solid(5, 1, 0), empty}) {
    int w, h, l, t;
    const std::vector<int> img = decodePatch(wad::patch(pic), w, h, l, t);
    EXPECT_EQ(w, pic.width);
    EXPECT_EQ(h, pic.height);
    EXPECT_EQ(l, pic.leftOffset);
    EXPECT_EQ(t, pic.topOffset);
    for (std::size_t i = 0; i < img.size(); ++i)
      EXPECT_EQ(img[i], pic.pixels[i] == pic.transparent ? -1 : pic.pixels[i]) << "pixel " << i;
  }
  // One row more than the tall picture above must be refused.
  EXPECT_THROW(wad::patch(wad::Picture::solid(1, 256, 1)), std::invalid_argument);
}

TEST(WadWriter, FlatsPalettesAndColormaps) {
  // The function treats x and y differently, so swapped axes would show: x = 2, y = 10 gives 32,
  // the reverse 16. The largest value, 63 + 189 = 252, still fits a byte.
  const Bytes f = wad::flat([](int x, int y) { return static_cast<std::uint8_t>(x + 3 * y); });
  ASSERT_EQ(f.size(), 4096u);
  EXPECT_EQ(f[10 * 64 + 2], 32);
  EXPECT_EQ(wad::flat(5), Bytes(4096, 5));

  wad::Palette pal = wad::greyPalette();
  // One entry that is not grey, to be found again in the last of the 14 palettes.
  pal[17] = {200, 10, 30};
  const Bytes pp = wad::playpal(pal, 14);
  ASSERT_EQ(pp.size(), 14u * 768);
  // Palette 13 starts at 13 * 768, and entry 17 lies 51 bytes further on, red first.
  EXPECT_EQ(pp[13 * 768 + 17 * 3 + 0], 200);
  EXPECT_EQ(pp[13 * 768 + 17 * 3 + 2], 30);
  EXPECT_EQ(pp[255 * 3 + 1], 255);

  // In a grey ramp the index equals the brightness, so the expected tables are plain arithmetic.
  // Index 200 stays 200 in table 0, becomes 100 in table 16 and 55 in the inverted table 32, and
  // table 33 is all black.
  const Bytes cm = wad::colormap(wad::greyPalette());
  ASSERT_EQ(cm.size(), 34u * 256);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(cm[i], i);
    EXPECT_EQ(cm[16 * 256 + i], i / 2);
    EXPECT_EQ(cm[32 * 256 + i], 255 - i);
    EXPECT_EQ(cm[33 * 256 + i], 0);
  }
}

}  // namespace
