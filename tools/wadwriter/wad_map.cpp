// Map lumps from rooms: vertices, lines, sides, sectors, things, and the
// segs, subsectors and BSP nodes of a map whose rooms are convex.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "tools/wadwriter/wad_bytes.h"
#include "tools/wadwriter/wad_writer.h"

namespace wad {

using detail::put16;
using detail::putName;

// With x1 < x2 and y1 < y2 the outline is clockwise, and edges 0 to 3 are the left, top, right and
// bottom walls. Swapping one pair of coordinates reverses the winding, which shapeRoom() handles;
// equal coordinates make it throw for a repeated point.
Room Room::rect(int x1, int y1, int x2, int y2, std::int16_t floor, std::int16_t ceiling) {
  Room r;
  r.outline = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
  r.floor = floor;
  r.ceiling = ceiling;
  return r;
}

namespace {

using I64 = std::int64_t;

[[noreturn]] void fail(const std::string& what) { throw std::invalid_argument(what); }

std::string roomName(std::size_t r) { return "room " + std::to_string(r); }

// Negative when b lies right of the line from o to a, positive when left, zero when on it. For o
// (0,0), a (0,10), b (5,0) it is -50. Differences reach 65535, so the products need 64 bits.
I64 cross(Point o, Point a, Point b) {
  return static_cast<I64>(a.x - o.x) * (b.y - o.y) - static_cast<I64>(a.y - o.y) * (b.x - o.x);
}

// Grows with b's position along the direction from o to a, which lets splitEdges() order points on
// an edge without dividing.
I64 dot(Point o, Point a, Point b) {
  return static_cast<I64>(a.x - o.x) * (b.x - o.x) + static_cast<I64>(a.y - o.y) * (b.y - o.y);
}

// A stretch of a room's edge, running with the room on its right.
struct Fragment {
  int a, b;   // vertex numbers
  int style;  // edge number in the room's description, -1 for none
  // Stays -1 until makeLines() finds or creates the line for this stretch.
  int line = -1;
};

struct RoomGeo {
  std::vector<Point> cw;           // outline, room on the right of each edge
  std::vector<Fragment> fragments; // clockwise, split where other rooms' vertices touch
  bool reversed = false;           // the description winds counter-clockwise
};

// The front side belongs to the room that reached the line first, and v1 to v2 runs with that room
// on the right. A back of -1 marks a one-sided line.
struct LineRec {
  int v1, v2;
  int front = -1, back = -1;  // side numbers
};

struct SideRec {
  int room;
  int style;
  int line;
};

// Starts inside out, so the first point added sets all four limits.
struct Box {
  int top = std::numeric_limits<int>::min(), bottom = std::numeric_limits<int>::max();
  int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
  void add(Point p) {
    top = std::max(top, p.y);
    bottom = std::min(bottom, p.y);
    left = std::min(left, p.x);
    right = std::max(right, p.x);
  }
};

// Right and left are as seen looking from at along (dx, dy). A child word with bit 0x8000 set
// names a subsector, otherwise a node.
struct NodeRec {
  Point at;
  int dx, dy;
  Box rightBox, leftBox;
  int right, left;  // child words as written
};

// The limits are those of a signed 16-bit field; put16() would silently cut off anything larger.
void checkCoord(int v, const std::string& where) {
  if (v < -32768 || v > 32767) fail(where + ": coordinate " + std::to_string(v) + " out of range");
}

// Accepts either winding and returns the outline clockwise, remembering whether it was turned
// round so that edge styles and line order can still follow the description.
RoomGeo shapeRoom(const Room& room, std::size_t r) {
  const std::vector<Point>& p = room.outline;
  const std::size_t n = p.size();
  if (n < 3) fail(roomName(r) + " has fewer than 3 points");
  if (!room.edges.empty() && room.edges.size() != n)
    fail(roomName(r) + " has " + std::to_string(room.edges.size()) + " edge styles for " +
         std::to_string(n) + " edges");
  for (const Point& q : p) {
    checkCoord(q.x, roomName(r));
    checkCoord(q.y, roomName(r));
  }
  // The shoelace sum is twice the signed area, positive for counter-clockwise. Room::rect(0, 0,
  // 10, 20) gives -400.
  I64 area2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = p[i], b = p[(i + 1) % n];
    if (a == b) fail(roomName(r) + " repeats a point");
    area2 += static_cast<I64>(a.x) * b.y - static_cast<I64>(b.x) * a.y;
  }
  if (area2 == 0) fail(roomName(r) + " has no area");
  const int sign = area2 > 0 ? 1 : -1;
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
    // Collinear neighbours must go on in the same direction.
    if (cross(a, b, c) == 0 && dot(b, a, c) >= 0) fail(roomName(r) + " is not convex");
    // Multiplying by sign lets one test serve both windings. Points on the edge's line give 0 and
    // pass, so a straight wall may carry extra points.
    for (std::size_t j = 0; j < n; ++j)
      if (cross(a, b, p[j]) * sign < 0) fail(roomName(r) + " is not convex");
  }
  RoomGeo g;
  g.reversed = sign > 0;
  // Four points become p0, p3, p2, p1, so clockwise edge 0 is the description's edge 3 run
  // backwards.
  if (g.reversed) {
    // Clockwise edge i is the description's edge n - 1 - i, reversed.
    for (std::size_t i = 0; i < n; ++i) g.cw.push_back(p[(n - i) % n]);
  } else {
    g.cw = p;
  }
  return g;
}

// Convex interiors are apart when a line through an edge of either has both
// on its two sides (touching allowed).
bool overlap(const std::vector<Point>& a, const std::vector<Point>& b) {
  for (const std::vector<Point>* poly : {&a, &b}) {
    const std::vector<Point>& e = *poly;
    for (std::size_t i = 0; i < e.size(); ++i) {
      const Point p = e[i], q = e[(i + 1) % e.size()];
      I64 aMin = std::numeric_limits<I64>::max(), aMax = std::numeric_limits<I64>::min();
      I64 bMin = aMin, bMax = aMax;
      for (const Point& v : a) aMin = std::min(aMin, cross(p, q, v)), aMax = std::max(aMax, cross(p, q, v));
      for (const Point& v : b) bMin = std::min(bMin, cross(p, q, v)), bMax = std::max(bMax, cross(p, q, v));
      // Equality counts as apart. For two rooms sharing a wall, one has 0 as its maximum and the
      // other 0 as its minimum, and they pass.
      if (aMax <= bMin || bMax <= aMin) return false;
    }
  }
  return true;
}

// A full turn is 65536: east is 0, north 16384, west 32768. South comes out as -16384, which the
// mask turns into 49152.
int angle16(Point a, Point b) {
  const double t = std::atan2(static_cast<double>(b.y - a.y), static_cast<double>(b.x - a.x));
  return static_cast<int>(std::lround(t * 32768.0 / M_PI)) & 0xFFFF;
}

int distance(Point a, Point b) {
  return static_cast<int>(std::lround(std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y))));
}

// Each step of build() uses what the earlier ones stored: outlines and vertices, then fragments,
// then lines and sides, then nodes, and write() turns it all into lumps. The vectors are only
// appended to, so a Builder serves for one build().
class Builder {
 public:
  explicit Builder(const MapDesc& map) : map_(map) {}

  MapLumps build() {
    if (map_.rooms.empty()) fail("a map needs at least one room");
    // Room numbers share a child word with the 0x8000 subsector mark, so they must fit in 15 bits.
    if (map_.rooms.size() > 0x7FFF) fail("too many rooms");
    shapeRooms();
    splitEdges();
    makeLines();
    std::vector<int> all(map_.rooms.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    // A single room needs no partition and leaves the node list empty. The returned root word can
    // be dropped because the root is the last node stored.
    if (all.size() > 1) partition(all);
    return write();
  }

 private:
  // Gives equal points of different rooms one vertex number, which is how makeLines() later
  // recognises shared walls. It must finish for every room before splitEdges() looks for vertices
  // on edges.
  void shapeRooms() {
    std::map<std::pair<int, int>, int> index;
    for (std::size_t r = 0; r < map_.rooms.size(); ++r) {
      rooms_.push_back(shapeRoom(map_.rooms[r], r));
      // emplace() succeeds only for a point not met before, so the index and verts_ grow together.
      for (const Point& p : map_.rooms[r].outline)
        if (index.emplace(std::make_pair(p.x, p.y), static_cast<int>(verts_.size())).second) verts_.push_back(p);
    }
    vertIndex_ = std::move(index);
    for (std::size_t a = 0; a < rooms_.size(); ++a)
      for (std::size_t b = a + 1; b < rooms_.size(); ++b)
        if (overlap(rooms_[a].cw, rooms_[b].cw)) fail(roomName(a) + " and " + roomName(b) + " overlap");
  }

  // at() throws for a point that is no room's corner; the callers pass outline points only.
  int vert(Point p) const { return vertIndex_.at({p.x, p.y}); }

  // Cuts each edge wherever some vertex lies on it, so that a long wall beside two shorter ones
  // falls into pieces that match them end to end. Without this, makeLines() would not pair them.
  void splitEdges() {
    for (std::size_t r = 0; r < rooms_.size(); ++r) {
      RoomGeo& g = rooms_[r];
      const std::size_t n = g.cw.size();
      const bool styled = !map_.rooms[r].edges.empty();
      for (std::size_t i = 0; i < n; ++i) {
        const Point a = g.cw[i], b = g.cw[(i + 1) % n];
        // The description's edge number of this clockwise edge.
        const int style = !styled ? -1 : static_cast<int>(g.reversed ? n - 1 - i : i);
        std::vector<std::pair<I64, int>> cuts;
        const I64 len2 = dot(a, b, b);
        for (std::size_t v = 0; v < verts_.size(); ++v) {
          const Point p = verts_[v];
          if (cross(a, b, p) != 0) continue;
          const I64 t = dot(a, b, p);
          // Strict limits leave out the edge's own ends. On an edge from (0,0) to (0,128), vertex
          // (0,64) has t = 8192 against len2 = 16384 and cuts it in two.
          if (t > 0 && t < len2) cuts.emplace_back(t, static_cast<int>(v));
        }
        // Vertices were found in number order; sorting by t puts them in order along the edge, so
        // the fragments chain from a to b.
        std::sort(cuts.begin(), cuts.end());
        int from = vert(a);
        for (const auto& c : cuts) {
          g.fragments.push_back({from, c.second, style});
          from = c.second;
        }
        g.fragments.push_back({from, vert(b), style});
      }
    }
  }

  // The first room to reach a pair of vertices creates the line and its front side; a second room
  // on the opposite side becomes the back.
  void makeLines() {
    std::map<std::pair<int, int>, int> byEnds;
    for (std::size_t r = 0; r < rooms_.size(); ++r) {
      std::vector<Fragment>& fr = rooms_[r].fragments;
      // Lines follow the description's winding.
      std::vector<std::size_t> order(fr.size());
      // Only the visiting order, and so the numbering of lines, is reversed. The fragments stay
      // clockwise.
      for (std::size_t i = 0; i < fr.size(); ++i) order[i] = rooms_[r].reversed ? fr.size() - 1 - i : i;
      for (std::size_t k : order) {
        Fragment& f = fr[k];
        // Ordering the ends gives both directions of a wall the same key.
        const auto key = std::minmax(f.a, f.b);
        auto it = byEnds.find({key.first, key.second});
        if (it == byEnds.end()) {
          f.line = static_cast<int>(lines_.size());
          byEnds.emplace(std::make_pair(key.first, key.second), f.line);
          // The size of sides_ is read before the push below, so it is the number the new side
          // will get.
          lines_.push_back({f.a, f.b, static_cast<int>(sides_.size()), -1});
          sides_.push_back({static_cast<int>(r), f.style, f.line});
          continue;
        }
        LineRec& l = lines_[it->second];
        // A neighbour's clockwise outline runs along the shared wall the other way, so its
        // fragment must end where the line starts.
        if (l.back != -1 || l.v1 != f.b)
          fail(roomName(r) + " shares an edge with more than one room on the same side");
        f.line = it->second;
        l.back = static_cast<int>(sides_.size());
        sides_.push_back({static_cast<int>(r), f.style, f.line});
      }
    }
    // Side numbers must stay below 0xFFFF, which a linedef uses to say it has no back side.
    if (lines_.size() > 0xFFFF || sides_.size() > 0xFFFE || verts_.size() > 0x7FFF)
      fail("too many lines, sides or vertices");
  }

  // Returns the child word of a set of rooms: a subsector or a node.
  int partition(const std::vector<int>& set) {
    // A room is convex and needs no further cut. Its number serves as the subsector number because
    // write() emits one subsector per room, in order: room 3 gives 0x8003.
    if (set.size() == 1) return 0x8000 | set[0];
    std::size_t best = std::numeric_limits<std::size_t>::max();
    Point bestA{}, bestB{};
    std::vector<int> right, left;
    for (int r : set) {
      const std::vector<Point>& cw = rooms_[r].cw;
      for (std::size_t i = 0; i < cw.size(); ++i) {
        const Point a = cw[i], b = cw[(i + 1) % cw.size()];
        std::vector<int> rs, ls;
        bool splits = false;
        // Points on the line count for neither side, so a room touching it goes to the side where
        // the rest of it lies.
        for (int q : set) {
          bool anyRight = false, anyLeft = false;
          for (const Point& p : rooms_[q].cw) {
            const I64 c = cross(a, b, p);
            anyRight |= c < 0;
            anyLeft |= c > 0;
          }
          if (anyRight && anyLeft) {
            splits = true;
            break;
          }
          (anyLeft ? ls : rs).push_back(q);
        }
        // Both sides must hold a room, so that each recursive call gets a smaller set and the
        // recursion ends.
        if (splits || ls.empty() || rs.empty()) continue;
        // The larger half is the score, which favours balanced trees: of four rooms, a 2/2 cut
        // scores 2 and a 3/1 cut scores 3. On a tie the first line found stays.
        const std::size_t score = std::max(ls.size(), rs.size());
        if (score < best) {
          best = score;
          bestA = a;
          bestB = b;
          right = std::move(rs);
          left = std::move(ls);
        }
      }
    }
    // This can happen with valid rooms, for example four rectangles set like a pinwheel around a
    // fifth, where each wall line cuts through a neighbour.
    if (best == std::numeric_limits<std::size_t>::max()) {
      std::string names;
      for (int r : set) names += (names.empty() ? "" : ", ") + std::to_string(r);
      fail("no wall line separates rooms " + names + " without splitting one");
    }
    NodeRec node{bestA, bestB.x - bestA.x, bestB.y - bestA.y, {}, {}, 0, 0};
    // Each coordinate fits 16 bits, but the difference of two can reach 65535 and would not.
    if (node.dx < -32768 || node.dx > 32767 || node.dy < -32768 || node.dy > 32767)
      fail("a partition line is longer than 32767 units along an axis");
    for (int r : right)
      for (const Point& p : rooms_[r].cw) node.rightBox.add(p);
    for (int r : left)
      for (const Point& p : rooms_[r].cw) node.leftBox.add(p);
    // Both children are stored before their parent, which makes the root the last node. The node
    // is a local until then, since the recursion grows nodes_ and may move its elements.
    node.right = partition(right);
    node.left = partition(left);
    if (nodes_.size() >= 0x7FFF) fail("too many nodes");
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size() - 1);
  }

  // Only an empty name takes the fallback; an explicit "-" is kept.
  std::string texture(const std::string& given, const std::string& fallback) const {
    return given.empty() ? fallback : given;
  }

  // Null means the room came without edge styles. Otherwise the pointer refers into the map
  // description.
  const Edge* style(const SideRec& s) const {
    return s.style < 0 ? nullptr : &map_.rooms[s.room].edges[s.style];
  }

  // Writes the origin and grid size, one offset per cell, then a list of line numbers for each
  // cell. Cells run row by row from the lowest x and y.
  Bytes blockmap() const {
    int minX = std::numeric_limits<int>::max(), minY = minX;
    int maxX = std::numeric_limits<int>::min(), maxY = maxX;
    for (const Point& p : verts_) {
      minX = std::min(minX, p.x), minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    // The shift divides by 128, and the extra cell holds lines on the far border: a width of 256
    // gives 3 columns.
    const int cols = ((maxX - minX) >> 7) + 1, rows = ((maxY - minY) >> 7) + 1;
    std::vector<std::vector<int>> cells(static_cast<std::size_t>(cols) * rows);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Point a = verts_[lines_[i].v1], b = verts_[lines_[i].v2];
      for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
          const double x0 = minX + 128.0 * col, y0 = minY + 128.0 * row;
          if (crossesCell(a, b, x0, y0)) cells[static_cast<std::size_t>(row) * cols + col].push_back(static_cast<int>(i));
        }
    }
    Bytes out;
    put16(out, minX);
    put16(out, minY);
    put16(out, cols);
    put16(out, rows);
    // Offsets count 16-bit words from the start of the lump. With two cells the first list is at
    // word 4 + 2 = 6.
    std::size_t word = 4 + cells.size();
    std::vector<std::size_t> offsets;
    for (const auto& c : cells) {
      offsets.push_back(word);
      // The two extra words are the leading 0 and the closing -1 of each list.
      word += c.size() + 2;
    }
    if (word > 0x10000) fail("the blockmap is too large for 16-bit offsets");
    for (std::size_t o : offsets) put16(out, static_cast<int>(o));
    for (const auto& c : cells) {
      put16(out, 0);
      for (int l : c) put16(out, l);
      put16(out, -1);
    }
    return out;
  }

  // Whether segment a-b meets the 128-unit cell at (x0, y0) (clipping the
  // segment to the cell, its far edges excluded).
  static bool crossesCell(Point a, Point b, double x0, double y0) {
    // Taking a little off the far edges files a vertical line at minX + 128 under column 1 only,
    // not under column 0 as well.
    const double x1 = x0 + 128.0 - 1e-6, y1 = y0 + 128.0 - 1e-6;
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // The entries stand for the left, right, bottom and top edges; a point at t is within an edge
    // when t * p <= q. Negative p means the segment is entering there, positive that it is
    // leaving.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i) {
      // The segment runs parallel to this edge, so there is no crossing to divide for: it is
      // wholly outside or not limited by this edge.
      if (p[i] == 0.0) {
        if (q[i] < 0.0) return false;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0.0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
      // The part inside is t0 to t1. From (0,0) to (256,0) against the cell at (128,0), t0 is 0.5
      // and t1 just under 1, so the cell is met.
      if (t0 > t1) return false;
    }
    return true;
  }

  MapLumps write() {
    MapLumps m;
    for (const Thing& t : map_.things) {
      put16(m.things, t.x);
      put16(m.things, t.y);
      put16(m.things, t.angle);
      put16(m.things, t.type);
      put16(m.things, t.options);
    }
    for (const LineRec& l : lines_) {
      const Edge* fs = style(sides_[l.front]);
      const Edge* bs = l.back < 0 ? nullptr : style(sides_[l.back]);
      // Styles are only ORed onto this start value, so they can add flags but not clear the 1 or
      // 4.
      int flags = l.back < 0 ? 1 : 4;
      int special = 0, tag = 0;
      for (const Edge* e : {fs, bs}) {
        if (!e) continue;
        flags |= static_cast<std::uint16_t>(e->flags);
        // The front style wins and the back one fills in a zero. Special and tag are picked
        // separately, so they may come from different sides.
        if (!special) special = e->special;
        if (!tag) tag = e->tag;
      }
      put16(m.linedefs, l.v1);
      put16(m.linedefs, l.v2);
      put16(m.linedefs, flags);
      put16(m.linedefs, special);
      put16(m.linedefs, tag);
      put16(m.linedefs, l.front);
      put16(m.linedefs, l.back < 0 ? 0xFFFF : l.back);
    }
    for (const SideRec& s : sides_) {
      const Room& room = map_.rooms[s.room];
      const bool twoSided = lines_[s.line].back >= 0;
      static const Edge none;
      const Edge& e = style(s) ? *style(s) : none;
      put16(m.sidedefs, e.xOffset);
      put16(m.sidedefs, e.yOffset);
      // By default a two-sided line shows the room's upper and lower textures and an open middle,
      // and a one-sided line only the room's wall in the middle. A name the edge gives replaces
      // any of these.
      putName(m.sidedefs, texture(e.upper, twoSided ? room.upper : "-"), "texture name");
      putName(m.sidedefs, texture(e.lower, twoSided ? room.lower : "-"), "texture name");
      putName(m.sidedefs, texture(e.middle, twoSided ? "-" : room.wall), "texture name");
      put16(m.sidedefs, s.room);
    }
    for (const Point& p : verts_) {
      put16(m.vertexes, p.x);
      put16(m.vertexes, p.y);
    }
    // Room i is subsector i; its segs go clockwise around it.
    std::map<std::pair<int, int>, int> segOfSide;  // (line, side) -> seg
    struct SegRec {
      int a, b, line, side;
    };
    std::vector<SegRec> segs;
    for (const RoomGeo& g : rooms_) {
      // Each subsector is a seg count and the first seg's number: two rooms of four walls give (4,
      // 0) and (4, 4).
      put16(m.ssectors, static_cast<int>(g.fragments.size()));
      put16(m.ssectors, static_cast<int>(segs.size()));
      for (const Fragment& f : g.fragments) {
        // A fragment keeps its own room on the right, so it lies on the front side exactly when it
        // starts at the line's v1.
        const int side = lines_[f.line].v1 == f.a ? 0 : 1;
        segOfSide[{f.line, side}] = static_cast<int>(segs.size());
        segs.push_back({f.a, f.b, f.line, side});
      }
    }
    // Seg numbers are written in 16 bits, and 0xFFFF must stay free to mean no partner.
    if (segs.size() > 0xFFFF) fail("too many segs");
    m.glSsect = m.ssectors;
    for (const SegRec& s : segs) {
      const LineRec& l = lines_[s.line];
      // The offset is measured from the end where this side starts. Lines are already cut at every
      // vertex, so each seg spans its whole line and the distance is 0.
      const Point from = verts_[s.side == 0 ? l.v1 : l.v2];
      put16(m.segs, s.a);
      put16(m.segs, s.b);
      put16(m.segs, angle16(verts_[s.a], verts_[s.b]));
      put16(m.segs, s.line);
      put16(m.segs, s.side);
      put16(m.segs, distance(from, verts_[s.a]));

      // The partner is the seg on the other side of the same line. This lookup needs the finished
      // segOfSide, hence the second loop.
      const auto partner = segOfSide.find({s.line, 1 - s.side});
      put16(m.glSegs, s.a);
      put16(m.glSegs, s.b);
      put16(m.glSegs, s.line);
      put16(m.glSegs, s.side);
      put16(m.glSegs, partner == segOfSide.end() ? 0xFFFF : partner->second);
    }
    for (const NodeRec& n : nodes_) {
      put16(m.nodes, n.at.x);
      put16(m.nodes, n.at.y);
      put16(m.nodes, n.dx);
      put16(m.nodes, n.dy);
      for (const Box* b : {&n.rightBox, &n.leftBox}) {
        put16(m.nodes, b->top);
        put16(m.nodes, b->bottom);
        put16(m.nodes, b->left);
        put16(m.nodes, b->right);
      }
      put16(m.nodes, n.right);
      put16(m.nodes, n.left);
    }
    m.glNodes = m.nodes;
    // One sector per room, in room order, so the room number written in each sidedef is also its
    // sector number.
    for (const Room& r : map_.rooms) {
      put16(m.sectors, r.floor);
      put16(m.sectors, r.ceiling);
      putName(m.sectors, r.floorFlat, "flat name");
      putName(m.sectors, r.ceilingFlat, "flat name");
      put16(m.sectors, r.light);
      put16(m.sectors, r.special);
      put16(m.sectors, r.tag);
    }
    const std::size_t n = map_.rooms.size();
    // One bit for each ordered pair of rooms, rounded up to bytes: 3 rooms need 9 bits, so 2
    // bytes. All zero means no pair is ruled out for sight.
    m.reject.assign((n * n + 7) / 8, 0);
    if (map_.blockmap) m.blockmap = blockmap();
    const char* magic = "gNd2";
    // Only the four-byte mark is written. Cutting edges adds no new points, so the GL segs use the
    // map's own vertices.
    m.glVert.assign(magic, magic + 4);
    return m;
  }

  // Held by reference, so the description must outlive the Builder, as it does within buildMap().
  const MapDesc& map_;
  std::vector<RoomGeo> rooms_;
  std::vector<Point> verts_;
  std::map<std::pair<int, int>, int> vertIndex_;
  std::vector<LineRec> lines_;
  std::vector<SideRec> sides_;
  std::vector<NodeRec> nodes_;
};

}  // namespace

// Throws std::invalid_argument when the rooms break a rule or a number outgrows its field.
MapLumps buildMap(const MapDesc& map) { return Builder(map).build(); }

}  // namespace wad
