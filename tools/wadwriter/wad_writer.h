// WAD writer: builds IWAD and PWAD files, map lumps with their nodes, GL node
// companion files and simple graphics, for test fixtures.
//
//   wad::MapDesc map;
//   map.rooms.push_back(wad::Room::rect(0, 0, 256, 256));
//   map.rooms.push_back(wad::Room::rect(256, 0, 512, 256));
//   map.things.push_back({64, 64, 90, 1});
//   wad::Writer w;
//   w.add("PLAYPAL", wad::playpal(wad::greyPalette()));
//   w.addMap("MAP01", map);
//   w.save(dir + "/test.wad", /*iwad=*/true);
//   wad::Writer gwa;
//   gwa.addGLMap("MAP01", map);
//   gwa.save(dir + "/test.gwa", /*iwad=*/false);
//
// Everything is written little-endian, field by field. A description that
// cannot be written (a name longer than 8 characters, a room that is not
// convex, overlapping rooms, rooms that no wall line separates, coordinates
// out of range) throws std::invalid_argument; a file that cannot be written
// throws std::runtime_error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wad {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- maps

struct Point {
  int x = 0, y = 0;  // map units
  bool operator==(const Point&) const = default;
};

// Overrides for one edge of a room. Empty texture names keep the room's
// defaults; flags, special and tag go to the edge's line.
struct Edge {
  std::string upper, middle, lower;
  std::int16_t xOffset = 0, yOffset = 0;
  std::int16_t flags = 0, special = 0, tag = 0;
};

// A convex room: one sector and one subsector. The outline may wind either
// way; edge i runs from outline[i] to outline[i + 1] (the last one back to
// outline[0]). Where rooms touch along an edge (the whole edge or part of
// it), that stretch becomes one two-sided line between them.
struct Room {
  std::vector<Point> outline;
  std::vector<Edge> edges;  // empty, or one per outline point
  std::int16_t floor = 0, ceiling = 128;
  std::string floorFlat = "FLOOR", ceilingFlat = "CEIL";
  std::int16_t light = 160, special = 0, tag = 0;
  std::string wall = "WALL";             // middle texture of one-sided lines
  std::string upper = "-", lower = "-";  // sides of two-sided lines

  // The axis-aligned rectangle with corners (x1, y1) and (x2, y2).
  static Room rect(int x1, int y1, int x2, int y2, std::int16_t floor = 0,
                   std::int16_t ceiling = 128);
};

struct Thing {
  std::int16_t x = 0, y = 0, angle = 0, type = 1;
  std::int16_t options = 7;  // all skill levels
};

struct MapDesc {
  std::vector<Room> rooms;
  std::vector<Thing> things;
  // False leaves the BLOCKMAP lump empty (for maps too large for its 16-bit
  // offsets, or so many lines that building it would take long).
  bool blockmap = true;
};

// The lumps of one map, in the order they follow the map marker, and the GL
// node lumps that follow the "GL_" marker in the companion file.
struct MapLumps {
  Bytes things, linedefs, sidedefs, vertexes, segs, ssectors, nodes, sectors,
      reject, blockmap;
  Bytes glVert, glSegs, glSsect, glNodes;
};

// Vertices are the distinct outline points in order of first use; lines and
// sides follow the rooms and their edges in order; room i is sector i and
// subsector i; the root node is the last node.
MapLumps buildMap(const MapDesc& map);

// ---------------------------------------------------------------- files

struct Lump {
  std::string name;  // at most 8 characters, written as given
  Bytes data;
};

class Writer {
 public:
  // Appends a lump (an empty one is a marker).
  Writer& add(std::string_view name, Bytes data = {});
  // Appends the map marker and its ten lumps THINGS .. BLOCKMAP.
  Writer& addMap(std::string_view name, const MapDesc& map);
  // Appends the marker "GL_" + name and GL_VERT, GL_SEGS, GL_SSECT, GL_NODES.
  Writer& addGLMap(std::string_view name, const MapDesc& map);

  const std::vector<Lump>& lumps() const { return lumps_; }

  // The file: 12-byte header, the lump data in order, then the directory.
  Bytes image(bool iwad) const;
  void save(const std::string& path, bool iwad) const;

 private:
  std::vector<Lump> lumps_;
};

// Writes bytes as they are: a file that is loaded as one lump.
void saveLump(const std::string& path, const Bytes& data);

// ---------------------------------------------------------------- graphics

// A picture of palette indexes, row by row. Pixels of the transparent index
// (when it is 0..255) are left out of the patch's posts.
struct Picture {
  int width = 0, height = 0;  // height at most 255
  std::int16_t leftOffset = 0, topOffset = 0;
  Bytes pixels;  // width x height
  int transparent = -1;

  static Picture solid(int width, int height, std::uint8_t index);
};

// The game's picture format: header, column offsets, columns of posts.
Bytes patch(const Picture& picture);

// A 64 x 64 flat of one index, or of index(x, y) row by row.
Bytes flat(std::uint8_t index);
Bytes flat(const std::function<std::uint8_t(int x, int y)>& index);

using Rgb = std::array<std::uint8_t, 3>;
using Palette = std::array<Rgb, 256>;

// Index i is the grey (i, i, i).
Palette greyPalette();

// PLAYPAL: the palette repeated count times (768 bytes each).
Bytes playpal(const Palette& palette, int count = 14);

// COLORMAP: 34 maps of 256 indexes. Map 0 is the identity, maps 1..31 fade
// to black (colour x (32 - map) / 32, nearest palette entry), map 32 is the
// inverted grey of each colour, map 33 is all black (nearest to 0, 0, 0).
Bytes colormap(const Palette& palette);

}  // namespace wad
