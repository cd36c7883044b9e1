// The readers of the map lumps, field by field, little-endian. Every index a
// lump holds is checked against the array it names before it is used; a
// lump that names what is not there refuses the map.
#include "game/rules/level/p_mapread.h"

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kv/fixed.h"

namespace {

// Turns raw map lumps into the arrays of a MapData, then checks and links them. A reader takes its
// record count from the lump size, gets level memory through env and stores the array in map; on
// bad data it returns false with the lump and the reason in err. Later steps rely on earlier ones:
// lines are checked against vertexes and sides, segs against lines. MR_CheckLines fills the line
// sectors that MR_GroupLines counts, and MR_CheckTree proves the seg ranges that MR_GroupLines
// walks.
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are joined as unsigned values, because shifting a high byte into the sign bit of an
// int would overflow.
int32_t S32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
// Goes through unsigned because shifting a negative number left is not defined in older C++: -1
// becomes 0xFFFF0000, which is -65536.
fixed_t ToFixed(int16_t v) { return static_cast<fixed_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) << 16); }
// Differences of fixed coordinates wrap as the 32-bit fields do.
fixed_t Sub(fixed_t a, fixed_t b) { return static_cast<fixed_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// An 8-character name field as a string.
void Name8(const uint8_t* p, char out[9]) {
  // A name that uses all 8 characters has no terminator in the lump.
  memcpy(out, p, 8);
  out[8] = 0;
}

bool Fail(MapError& err, const char* lump, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Returns false in every case, so a reader can refuse in one return statement. Only the pointer to
// the lump name is kept, so the name must outlive err.
bool Fail(MapError& err, const char* lump, const char* fmt, ...) {
  err.lump = lump;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(err.text, sizeof(err.text), fmt, ap);
  va_end(ap);
  return false;
}

void Log(const MapReadEnv& env, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Text beyond 255 characters is cut off.
void Log(const MapReadEnv& env, const char* fmt, ...) {
  if (!env.log) return;
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  env.log(text);
}

// An array of `count` records in level memory, or NULL with the refusal in
// err when memory cannot hold it.
template <typename T>
T* AllocArray(const MapReadEnv& env, size_t count, bool clear, const char* lump, const char* what, MapError& err) {
  // A count of zero still asks for one byte, so NULL can only mean that memory ran out, and a map
  // without nodes gets a valid array.
  size_t bytes = count ? count * sizeof(T) : 1;
  void* p = env.alloc(bytes);
  if (!p) {
    Fail(err, lump, "%zu %s need %zu bytes, which does not fit in memory", count, what, bytes);
    return nullptr;
  }
  if (clear) memset(p, 0, count * sizeof(T));
  return static_cast<T*>(p);
}

// The box starts inside out, so the first point added sets all four sides. A box that gets no
// point stays inside out.
void BoxClear(int32_t* box) {
  box[BOXTOP] = INT_MIN;
  box[BOXBOTTOM] = INT_MAX;
  box[BOXLEFT] = INT_MAX;
  box[BOXRIGHT] = INT_MIN;
}

// Left and right are tested separately, without an else: the first point has to set both, and the
// same goes for bottom and top.
void BoxAddPoint(int32_t* box, fixed_t x, fixed_t y) {
  if (x < box[BOXLEFT]) box[BOXLEFT] = x;
  if (x > box[BOXRIGHT]) box[BOXRIGHT] = x;
  if (y < box[BOXBOTTOM]) box[BOXBOTTOM] = y;
  if (y > box[BOXTOP]) box[BOXTOP] = y;
}

// Length in map units between two vertices, without wrapping.
double Distance(const Vertex* a, const Vertex* b) {
  // The difference is taken in 64 bits: vertices at -20000 and 20000 units are farther apart than
  // a 32-bit fixed value can hold.
  long double dx = (static_cast<int64_t>(b->x) - a->x) / 65536.0L;
  long double dy = (static_cast<int64_t>(b->y) - a->y) / 65536.0L;
  return static_cast<double>(std::sqrt(dx * dx + dy * dy));
}

// Whether a vertex lies on a line (within one map unit of it and of its
// box), in map units.
bool OnLine(const Vertex* v, const Line* l) {
  double x1 = l->v1->x / 65536.0, y1 = l->v1->y / 65536.0;
  double x2 = l->v2->x / 65536.0, y2 = l->v2->y / 65536.0;
  double x = v->x / 65536.0, y = v->y / 65536.0;
  const double slack = 1.0;
  // The cross product below measures the distance to the endless line, so points past either end
  // must be ruled out here.
  if (x < std::fmin(x1, x2) - slack || x > std::fmax(x1, x2) + slack) return false;
  if (y < std::fmin(y1, y2) - slack || y > std::fmax(y1, y2) + slack) return false;
  double len = std::hypot(x2 - x1, y2 - y1);
  // A line without length would divide by zero below; the distance to its one point is used
  // instead.
  if (len == 0) return std::hypot(x - x1, y - y1) <= slack;
  // Divided by the length this is the distance from the line. For a line from (0,0) to (100,0) and
  // the point (50,0.5) the product is -50, and 50 / 100 = 0.5 passes.
  double cross = (x - x1) * (y2 - y1) - (y - y1) * (x2 - x1);
  return std::fabs(cross) / len <= slack;
}

int CheckNode(int32_t child, const MapData& map) {
  // 0 fine, 1 a subsector past the array, 2 a node past the array, 3 none
  if (child == -1) return 3;
  // The test for -1 has to come first, since -1 has every bit set and would pass for a subsector
  // here.
  if (child & static_cast<int32_t>(NF_SUBSECTOR)) return (child & 0x7FFFFFFF) < map.numSubsectors ? 0 : 1;
  return child < map.numNodes ? 0 : 2;
}

}  // namespace

// Works on map units in floating point, where the squares cannot overflow: a fixed-point 3 and 4
// give 5.0.
float P_VectorLength(fixed_t dx, fixed_t dy) {
  long double x = dx / 65536.0L, y = dy / 65536.0L;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

// Read as a float the bits are about 1/255, so the light rises by lightRange x (255 - light) /
// 255: a light of 155 with a range of 51 gains 20 and becomes 175. A light of 0 stays dark, and
// 255 gains nothing.
int MR_RaisedLight(int light, int lightRange) {
  if (lightRange == 0 || light == 0) return light;
  uint32_t bits = 0x3B808081u;
  float c;
  memcpy(&c, &bits, sizeof(c));
  double product = static_cast<double>(lightRange) * (255 - light) * static_cast<double>(c);
  return light + static_cast<int>(product);
}

bool MR_IsGLVertexV2(LumpBytes glVert) {
  // The size is tested first, so an empty or short lump is never compared.
  return glVert.size >= GLVERT_MAGIC_SIZE && !memcmp(glVert.data, "gNd2", 4);
}

bool MR_ReadVertexes(MapData& map, LumpBytes vertexes, LumpBytes glVert, const MapReadEnv& env,
                     MapError& err) {
  size_t mapCount = vertexes.size / MAPVERTEX_SIZE;
  // The magic is not a vertex: a lump that ends in a part record adds none.
  size_t glCount = glVert.data && glVert.size >= GLVERT_MAGIC_SIZE ? (glVert.size - GLVERT_MAGIC_SIZE) / GLVERT_SIZE : 0;
  // Keeps the count within int32_t and the byte size from overflowing.
  if (mapCount + glCount > INT32_MAX / sizeof(Vertex))
    return Fail(err, "VERTEXES", "%zu vertices are more than a map can hold", mapCount + glCount);
  Vertex* v = AllocArray<Vertex>(env, mapCount + glCount, false, "VERTEXES", "vertices", err);
  if (!v) return false;
  for (size_t i = 0; i < mapCount; i++) {
    const uint8_t* p = vertexes.data + i * MAPVERTEX_SIZE;
    v[i].x = ToFixed(S16(p));
    v[i].y = ToFixed(S16(p + 2));
  }
  // GL vertices already are fixed-point values with a fraction, so they are not shifted. They go
  // behind the map's own, and firstGLVertex marks where they begin.
  for (size_t i = 0; i < glCount; i++) {
    const uint8_t* p = glVert.data + GLVERT_MAGIC_SIZE + i * GLVERT_SIZE;
    v[mapCount + i].x = S32(p);
    v[mapCount + i].y = S32(p + 4);
  }
  map.vertexes = v;
  map.numVertexes = static_cast<int32_t>(mapCount + glCount);
  map.firstGLVertex = static_cast<int32_t>(mapCount);
  return true;
}

bool MR_ReadSectors(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err) {
  size_t count = lump.size / MAPSECTOR_SIZE;
  Sector* sectors = AllocArray<Sector>(env, count, true, "SECTORS", "sectors", err);
  if (!sectors) return false;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = lump.data + i * MAPSECTOR_SIZE;
    Sector& s = sectors[i];
    char name[9];
    s.floorHeight = ToFixed(S16(p));
    s.ceilingHeight = ToFixed(S16(p + 2));
    Name8(p + 4, name);
    s.floorPic = static_cast<int16_t>(env.flatNum(name));
    Name8(p + 12, name);
    s.ceilingPic = static_cast<int16_t>(env.flatNum(name));
    s.lightLevel = static_cast<int16_t>(MR_RaisedLight(S16(p + 20), env.lightRange));
    s.special = S16(p + 22);
    s.tag = S16(p + 24);
    s.thingList = nullptr;
    s.rgb[0] = s.rgb[1] = s.rgb[2] = 255;
    // Worked out from the heights just read, before anything has moved.
    s.flags = s.floorHeight == s.ceilingHeight ? SECF_FLOOR_IS_CEILING : 0;
    s.spare1 = -1;
    // Sector 0 is a real index, so -1 stands for no sector in the link fields.
    s.heightSector = -1;
    s.floorLightSector = s.ceilingLightSector = -1;
    s.floorLinkSector = s.ceilingLinkSector = -1;
    s.floorSource = INT_MAX;
    s.ceilingSource = INT_MIN;
    s.skyLine = 0;
    s.stairPrev = s.stairNext = -1;
  }
  map.sectors = sectors;
  map.numSectors = static_cast<int32_t>(count);
  return true;
}

// Runs before the lines are read, because MR_ReadLines checks side numbers against the count and
// writes specials into the sides. The cleared memory also leaves each sector NULL until
// MR_ReadSides fills it.
bool MR_AllocSides(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err) {
  size_t count = lump.size / MAPSIDE_SIZE;
  map.sides = AllocArray<Side>(env, count, true, "SIDEDEFS", "sides", err);
  if (!map.sides) return false;
  map.numSides = static_cast<int32_t>(count);
  return true;
}

bool MR_ReadLines(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err) {
  size_t count = lump.size / MAPLINE_SIZE;
  Line* lines = AllocArray<Line>(env, count, true, "LINEDEFS", "lines", err);
  if (!lines) return false;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = lump.data + i * MAPLINE_SIZE;
    Line& l = lines[i];
    uint16_t v1 = U16(p), v2 = U16(p + 2);
    // Compared with firstGLVertex and not with numVertexes: a line may name only the map's own
    // vertices, never one from the GL lump.
    if (v1 >= map.firstGLVertex || v2 >= map.firstGLVertex)
      return Fail(err, "LINEDEFS", "line %zu names vertex %u, and the map has %d", i, v1 >= map.firstGLVertex ? v1 : v2,
                  map.firstGLVertex);
    l.flags = S16(p + 4);
    l.special = S16(p + 6);
    l.tag = S16(p + 8);
    l.v1 = &map.vertexes[v1];
    l.v2 = &map.vertexes[v2];
    l.dx = Sub(l.v2->x, l.v1->x);
    l.dy = Sub(l.v2->y, l.v1->y);
    l.lineClass = 0;
    l.glowClass = 1;
    l.missingParts = 0;
    l.lineFlagsEx = 0;
    l.renderSector = l.renderSector2 = l.partnerLine = -1;
    l.spare1 = l.spare2 = -1;
    // The two zero cases come first, which also keeps FixedDiv from dividing by zero. A line of no
    // length counts as vertical. Otherwise equal signs of dx and dy give a positive slope: dx 10,
    // dy 20 divides to 2.
    if (l.dx == 0) l.slopeType = ST_VERTICAL;
    else if (l.dy == 0) l.slopeType = ST_HORIZONTAL;
    else l.slopeType = FixedDiv(l.dy, l.dx) > 0 ? ST_POSITIVE : ST_NEGATIVE;
    l.bbox[BOXTOP] = l.v1->y > l.v2->y ? l.v1->y : l.v2->y;
    l.bbox[BOXBOTTOM] = l.v1->y < l.v2->y ? l.v1->y : l.v2->y;
    l.bbox[BOXLEFT] = l.v1->x < l.v2->x ? l.v1->x : l.v2->x;
    l.bbox[BOXRIGHT] = l.v1->x > l.v2->x ? l.v1->x : l.v2->x;
    for (int s = 0; s < 2; s++) {
      uint16_t side = U16(p + 10 + 2 * s);
      // 0xFFFF marks a side the line does not have; it must be caught before the range check,
      // which would refuse it.
      if (side == 0xFFFF) {
        l.sideNum[s] = -1;
        continue;
      }
      if (side >= map.numSides)
        return Fail(err, "LINEDEFS", "line %zu names side %u, and the map has %d", i, side, map.numSides);
      l.sideNum[s] = side;
    }
    // Passes the special to MR_ReadSides, which decides by it how the side's names are read. When
    // lines share a front side, the last one with a special wins.
    if (l.sideNum[0] != -1 && l.special != 0) map.sides[l.sideNum[0]].special = l.special;
  }
  map.lines = lines;
  map.numLines = static_cast<int32_t>(count);
  return true;
}

bool MR_ReadSides(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err) {
  // The count is the one MR_AllocSides took, so both must be given the same lump.
  for (int32_t i = 0; i < map.numSides; i++) {
    const uint8_t* p = lump.data + static_cast<size_t>(i) * MAPSIDE_SIZE;
    Side& s = map.sides[i];
    uint16_t sector = U16(p + 28);
    // A side without a valid sector would leave lines and segs pointing outside the array.
    if (sector >= map.numSectors)
      return Fail(err, "SIDEDEFS", "side %d names sector %u, and the map has %d", i, sector, map.numSectors);
    s.textureOffset = ToFixed(S16(p));
    s.rowOffset = ToFixed(S16(p + 2));
    s.sector = &map.sectors[sector];
    char top[9], bottom[9], middle[9];
    Name8(p + 4, top);
    Name8(p + 12, bottom);
    Name8(p + 20, middle);
    if (s.special == 242) {
      // Height-sector tints: a colour map name tints, any other is a texture.
      struct Part {
        const char* name;
        int16_t* texture;
        uint32_t* tint;
      } parts[3] = {{bottom, &s.bottomTexture, &s.sector->tintBelow},
                    {middle, &s.midTexture, &s.sector->tintBetween},
                    {top, &s.topTexture, &s.sector->tintAbove}};
      for (Part& part : parts) {
        // A colour map name leaves the texture at the 0 of the cleared array; a texture name sets
        // the tint back to 0. A tint of 0 is valid too, hence the test for zero and above.
        int tint = env.tintForName(part.name);
        if (tint >= 0) {
          *part.tint = static_cast<uint32_t>(tint);
        } else {
          *part.tint = 0;
          *part.texture = static_cast<int16_t>(env.textureNum(part.name));
        }
      }
    } else if (s.special == 260) {
      // A translucent line: its middle name may be a translucency table.
      if (!strncasecmp(middle, "TRANMAP", 8)) {
        // From here on the side's special no longer means a line type but a table, so the 260 has
        // to go; 0 stands for no lump of its own.
        s.special = 0;
        s.midTexture = 0;
      } else {
        int table = env.translucencyLump(middle);
        if (table >= 0) {
          // Stored plus one, so that lump 0 differs from no table: lump 500 is kept as 501.
          s.special = table + 1;
          s.midTexture = 0;
        } else {
          s.special = 0;
          s.midTexture = static_cast<int16_t>(env.textureNum(middle));
        }
      }
      s.topTexture = static_cast<int16_t>(env.textureNum(top));
      s.bottomTexture = static_cast<int16_t>(env.textureNum(bottom));
    } else {
      s.topTexture = static_cast<int16_t>(env.textureNum(top));
      s.bottomTexture = static_cast<int16_t>(env.textureNum(bottom));
      s.midTexture = static_cast<int16_t>(env.textureNum(middle));
    }
    // Records which parts the map named, whatever the lookups returned. Only the first character
    // counts: a top of "-" with a named middle sets TG_MIDDLE but not TG_TOP.
    s.texturesGiven = (top[0] != '-' ? TG_TOP : 0) | (middle[0] != '-' ? TG_MIDDLE : 0) |
                      (bottom[0] != '-' ? TG_BOTTOM : 0);
  }
  return true;
}

// Needs the side contents, since it takes the line sectors from them. Two faults are repaired with
// a message, a missing front side and a false two-sided flag; a side without a sector refuses the
// map.
bool MR_CheckLines(MapData& map, const MapReadEnv& env, MapError& err) {
  Log(env, "\nWAD CHECKS\n  1) Line check..\n");
  int resets = 0;
  for (int32_t i = 0; i < map.numLines; i++) {
    Line& l = map.lines[i];
    if (l.sideNum[0] == -1) {
      Log(env, "     WARNING: Linedef %d sidenum[0] undefined.\n", i + 1);
      if (map.numSides == 0) return Fail(err, "LINEDEFS", "line %d has no front side, and the map has no sides", i);
      // The line borrows side 0 so that it has a front sector; with no sides at all there is
      // nothing to borrow.
      l.sideNum[0] = 0;
    }
    l.frontSector = map.sides[l.sideNum[0]].sector;
    l.backSector = l.sideNum[1] != -1 ? map.sides[l.sideNum[1]].sector : nullptr;
    if (!l.frontSector) return Fail(err, "LINEDEFS", "Linedef %d sidenum[0].sector undefined.", i + 1);
    if (l.sideNum[1] != -1 && !l.backSector)
      return Fail(err, "LINEDEFS", "Linedef %d sidenum[1].sector undefined.", i + 1);
    // SegOnLine refuses a seg on a two-sided line without a second side, so the flag has to be
    // cleared before the segs are read.
    if (l.sideNum[1] == -1 && (l.flags & ML_TWOSIDED)) {
      l.flags = static_cast<int16_t>(l.flags & ~ML_TWOSIDED);
      resets++;
      if (env.verbose) Log(env, "     ML_TWOSIDED flag on single sided line %i reset.\n", i + 1);
    }
    // The line still has its own 260 here, because MR_ReadSides changed only the side's copy.
    // Without a tag it marks itself; with one it marks all lines that share the tag, itself
    // included.
    if (l.special == 260) {
      if (l.tag == 0) {
        l.lineFlagsEx |= LFX_TRANSLUCENT;
      } else {
        for (int32_t j = 0; j < map.numLines; j++)
          if (map.lines[j].tag == l.tag) map.lines[j].lineFlagsEx |= LFX_TRANSLUCENT;
      }
    }
  }
  // In verbose mode each reset has had its own message already.
  if (!env.verbose && resets) Log(env, "     ML_TWOSIDED flag on %i single sided ldef(s) reset.\n", resets);
  return true;
}

bool MR_ReadSubsectors(MapData& map, LumpBytes lump, const char* lumpName, const MapReadEnv& env,
                       MapError& err) {
  size_t count = lump.size / MAPSUBSECTOR_SIZE;
  Subsector* ss = AllocArray<Subsector>(env, count, true, lumpName, "subsectors", err);
  if (!ss) return false;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = lump.data + i * MAPSUBSECTOR_SIZE;
    // The seg range is not checked here, as this reader does not use the segs; MR_CheckTree does
    // it once they are loaded.
    ss[i].segCount = U16(p);
    ss[i].firstSeg = U16(p + 2);
    ss[i].lightOverride = -1;
    ss[i].ceilingOverride = -1;
    ss[i].lightSector = -1;
  }
  map.subsectors = ss;
  map.numSubsectors = static_cast<int32_t>(count);
  return true;
}

bool MR_ReadNodes(MapData& map, LumpBytes lump, const char* lumpName, const MapReadEnv& env, MapError& err) {
  size_t count = lump.size / MAPNODE_SIZE;
  BspNode* nodes = AllocArray<BspNode>(env, count, false, lumpName, "nodes", err);
  if (!nodes) return false;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = lump.data + i * MAPNODE_SIZE;
    BspNode& n = nodes[i];
    n.x = ToFixed(S16(p));
    n.y = ToFixed(S16(p + 2));
    n.dx = ToFixed(S16(p + 4));
    n.dy = ToFixed(S16(p + 6));
    for (int b = 0; b < 2; b++)
      for (int k = 0; k < 4; k++) n.bbox[b][k] = ToFixed(S16(p + 8 + 8 * b + 2 * k));
    for (int c = 0; c < 2; c++) {
      // 0xFFFF is tested before the 0x8000 bit, which it also has. Otherwise that bit moves up to
      // NF_SUBSECTOR: 0x8005 becomes subsector 5 with the flag, 0x0005 stays node 5. Whether the
      // index exists is left to MR_CheckTree.
      uint16_t child = U16(p + 24 + 2 * c);
      if (child == 0xFFFF) n.children[c] = -1;
      else if (child & 0x8000) n.children[c] = static_cast<int32_t>((child & 0x7FFFu) | NF_SUBSECTOR);
      else n.children[c] = child;
    }
  }
  map.nodes = nodes;
  map.numNodes = static_cast<int32_t>(count);
  return true;
}

namespace {

// The line, side and sectors of a seg on side `side` of line `lineNum`.
bool SegOnLine(MapData& map, Seg& seg, size_t i, unsigned lineNum, unsigned side, const char* lumpName,
               MapError& err) {
  // Both numbers come straight from the lump, and each is checked before it is used as an index.
  if (lineNum >= static_cast<unsigned>(map.numLines))
    return Fail(err, lumpName, "seg %zu names line %u, and the map has %d", i, lineNum, map.numLines);
  if (side > 1) return Fail(err, lumpName, "seg %zu names side %u of its line", i, side);
  Line* line = &map.lines[lineNum];
  if (line->sideNum[side] == -1)
    return Fail(err, lumpName, "seg %zu lies on side %u of line %u, which has none", i, side, lineNum);
  seg.line = line;
  seg.side = &map.sides[line->sideNum[side]];
  seg.frontSector = seg.side->sector;
  // The line's flag decides, not its side numbers: a line with two sides but without ML_TWOSIDED
  // gives the seg no back sector.
  seg.backSector = nullptr;
  if (line->flags & ML_TWOSIDED) {
    // side ^ 1 is the opposite side, 0 for 1 and 1 for 0.
    int other = line->sideNum[side ^ 1];
    if (other == -1)
      return Fail(err, lumpName, "seg %zu lies on line %u, which has no side %u", i, lineNum, side ^ 1);
    seg.backSector = map.sides[other].sector;
  }
  return true;
}

}  // namespace

bool MR_ReadSegs(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err) {
  size_t count = lump.size / MAPSEG_SIZE;
  Seg* segs = AllocArray<Seg>(env, count, true, "SEGS", "segs", err);
  if (!segs) return false;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = lump.data + i * MAPSEG_SIZE;
    Seg& seg = segs[i];
    uint16_t v1 = U16(p), v2 = U16(p + 2);
    if (v1 >= map.numVertexes || v2 >= map.numVertexes)
      return Fail(err, "SEGS", "seg %zu names vertex %u, and the map has %d", i, v1 >= map.numVertexes ? v1 : v2,
                  map.numVertexes);
    seg.v1 = &map.vertexes[v1];
    seg.v2 = &map.vertexes[v2];
    // The lump holds the upper 16 bits of the angle: 0x4000, a quarter turn, becomes 0x40000000.
    seg.angle = static_cast<angle_t>(U16(p + 4)) << 16;
    if (!SegOnLine(map, seg, i, U16(p + 6), U16(p + 8), "SEGS", err)) return false;
    seg.offset = ToFixed(S16(p + 10));
    seg.length = static_cast<float>(Distance(seg.v1, seg.v2));
    // A seg between two equal points gets a small length, so this reader never stores zero.
    if (seg.length == 0) seg.length = 0.01f;
  }
  map.segs = segs;
  map.numSegs = static_cast<int32_t>(count);
  return true;
}

bool MR_ReadGLSegs(MapData& map, LumpBytes lump, const MapReadEnv& env, MapError& err) {
  size_t count = lump.size / GLSEG_SIZE;
  Seg* segs = AllocArray<Seg>(env, count, true, "GL_SEGS", "segs", err);
  if (!segs) return false;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = lump.data + i * GLSEG_SIZE;
    Seg& seg = segs[i];
    Vertex* ends[2];
    for (int e = 0; e < 2; e++) {
      uint16_t raw = U16(p + 2 * e);
      // The top bit picks the GL vertices: with firstGLVertex 400, 0x8003 is vertex 403. Each kind
      // has its own limit, so a plain 403 is refused although the array holds it.
      int32_t index = raw & 0x8000 ? map.firstGLVertex + (raw & 0x7FFF) : raw;
      int32_t limit = raw & 0x8000 ? map.numVertexes : map.firstGLVertex;
      if (index >= limit)
        return Fail(err, "GL_SEGS", "seg %zu names %s vertex %d, and the map has %d", i, raw & 0x8000 ? "GL" : "map",
                    raw & 0x7FFF, raw & 0x8000 ? map.numVertexes - map.firstGLVertex : map.firstGLVertex);
      ends[e] = &map.vertexes[index];
    }
    seg.v1 = ends[0];
    seg.v2 = ends[1];
    uint16_t line = U16(p + 4);
    // A seg with 0xFFFF lies on no line. It gets its ends and length, while its line, side and
    // sectors stay NULL; MR_GroupLines passes over such segs.
    if (line != 0xFFFF) {
      uint16_t side = U16(p + 6);
      if (!SegOnLine(map, seg, i, line, side, "GL_SEGS", err)) return false;
      // Indices from GL nodes of another map can still be in range, so the positions are compared
      // too.
      if (!OnLine(seg.v1, seg.line) || !OnLine(seg.v2, seg.line))
        return Fail(err, "GL_SEGS", "seg %zu does not lie on its line %u: the GL nodes are not of this map", i, line);
      // Offsets are measured from where the line starts as seen from the seg's side, which is v2
      // on the back.
      const Vertex* from = side == 0 ? seg.line->v1 : seg.line->v2;
      // An offset along a line longer than the fixed range holds wraps, as
      // the 32-bit field does: only the offset modulo a texture's width shows.
      seg.offset = static_cast<fixed_t>(static_cast<uint32_t>(static_cast<int64_t>(Distance(from, seg.v1) * 65536.0)));
      int angle = env.vectorAngle16(Sub(seg.v2->y, seg.v1->y) >> 16, Sub(seg.v2->x, seg.v1->x) >> 16);
      seg.angle = static_cast<angle_t>(angle & 0xFFFF) << 16;
    }
    seg.length = static_cast<float>(Distance(seg.v1, seg.v2));
  }
  map.segs = segs;
  map.numSegs = static_cast<int32_t>(count);
  return true;
}

// Run this once the segs are loaded and before MR_GroupLines, which uses the seg ranges without
// checking them again. It tests ranges first and the shape of the tree after, so the walk can
// index nodes freely.
bool MR_CheckTree(MapData& map, const char* subsectorLump, const char* nodeLump, MapError& err) {
  if (map.numSubsectors == 0) return Fail(err, subsectorLump, "the map has no subsectors");
  for (int32_t i = 0; i < map.numSubsectors; i++) {
    const Subsector& ss = map.subsectors[i];
    // First seg 10 with a count of 5 needs 15 segs, so a map of 14 is refused. An empty subsector
    // passes here, but MR_GroupLines finds no sector for it.
    if (static_cast<uint32_t>(ss.firstSeg) + ss.segCount > static_cast<uint32_t>(map.numSegs))
      return Fail(err, subsectorLump, "subsector %d has segs %u to %u, and the map has %d", i, ss.firstSeg,
                  ss.firstSeg + ss.segCount - 1, map.numSegs);
  }
  for (int32_t i = 0; i < map.numNodes; i++)
    for (int c = 0; c < 2; c++) {
      int32_t child = map.nodes[i].children[c];
      switch (CheckNode(child, map)) {
        case 1:
          return Fail(err, nodeLump, "node %d names subsector %d, and the map has %d", i, child & 0x7FFFFFFF,
                      map.numSubsectors);
        case 2: return Fail(err, nodeLump, "node %d names node %d, and the map has %d", i, child, map.numNodes);
        case 3: return Fail(err, nodeLump, "node %d has no %s child", i, c ? "left" : "right");
        default: break;
      }
    }
  // Without nodes every point of the map lies in the first subsector: only a
  // map of one subsector can be played so.
  if (map.numNodes == 0 && map.numSubsectors > 1)
    return Fail(err, nodeLump, "the lump holds no nodes, and the map has %d subsectors", map.numSubsectors);
  // There is no tree to walk, and the root index below would be -1.
  if (map.numNodes == 0) return true;
  // A walk down from the root must never come back to a node on its way,
  // nor reach a node a second time: a node with two parents makes every
  // walk below it twice as long, level by level.
  std::vector<uint8_t> state(static_cast<size_t>(map.numNodes), 0);  // 1 on the way, 2 done
  // Pairs a node with the next child to visit. An own stack is used because a degenerate tree can
  // be as deep as it has nodes, which recursion might not survive.
  std::vector<std::pair<int32_t, int>> stack;
  // The root is the last node of the array.
  stack.push_back({map.numNodes - 1, 0});
  state[map.numNodes - 1] = 1;
  while (!stack.empty()) {
    // These are references into the stack, so they must not be used after the push at the end of
    // the loop, which may move its storage.
    auto& [node, next] = stack.back();
    if (next == 2) {
      // Both children are done, so the node leaves the current path; meeting it again would mean a
      // second parent, not a cycle.
      state[node] = 2;
      stack.pop_back();
      continue;
    }
    int32_t child = map.nodes[node].children[next++];
    // Subsectors are leaves, and their numbers were checked above.
    if (child & static_cast<int32_t>(NF_SUBSECTOR)) continue;
    // State 1 means the child is still on the path from the root, as when node 5 leads to 3 and 3
    // back to 5.
    if (state[child] == 1)
      return Fail(err, nodeLump, "node %d leads back to node %d: the tree has a cycle", node, child);
    if (state[child] == 2)
      return Fail(err, nodeLump, "node %d names node %d, which the tree already reaches another way", node, child);
    state[child] = 1;
    stack.push_back({child, 0});
  }
  return true;
}

// Gives each subsector its sector and each sector its lines, box and sound origin. The lines are
// counted first and filled in after, so all sectors share one buffer without gaps. It relies on
// lineCount starting at 0, as MR_ReadSectors leaves it, so it runs once per load.
bool MR_GroupLines(MapData& map, const char* subsectorLump, fixed_t originX, fixed_t originY, int32_t width,
                   int32_t height, const MapReadEnv& env, MapError& err) {
  for (int32_t i = 0; i < map.numSubsectors; i++) {
    Subsector& ss = map.subsectors[i];
    ss.sector = nullptr;
    for (int k = 0; k < ss.segCount && !ss.sector; k++) {
      const Seg& seg = map.segs[ss.firstSeg + k];
      // A seg on no line has no side, so the search goes on to the first seg that has one.
      if (seg.side) ss.sector = seg.side->sector;
    }
    if (!ss.sector) return Fail(err, subsectorLump, "P_GroupLines: Subsector a part of no sector! (subsector %d)", i);
  }
  size_t total = 0;
  for (int32_t i = 0; i < map.numLines; i++) {
    Line& l = map.lines[i];
    l.frontSector->lineCount++;
    total++;
    // A line with the same sector on both sides counts once for it.
    if (l.backSector && l.backSector != l.frontSector) {
      l.backSector->lineCount++;
      total++;
    }
  }
  Line** buffer = AllocArray<Line*>(env, total, true, "LINEDEFS", "sector line references", err);
  if (!buffer) return false;
  map.lineBuffer = buffer;
  Line** at = buffer;
  for (int32_t i = 0; i < map.numSectors; i++) {
    Sector& s = map.sectors[i];
    s.lines = at;
    // Each sector gets the next slice of the buffer: after sectors with 3 and 2 lines the third
    // starts at entry 5. The count then restarts at 0 to serve as the fill position, and ends at
    // its old value.
    at += s.lineCount;
    s.lineCount = 0;
    BoxClear(s.blockBox);
  }
  for (int32_t i = 0; i < map.numLines; i++) {
    Line& l = map.lines[i];
    // Must follow the same rule as the counting above, or a sector would write into the slice of
    // the next one.
    Sector* sides[2] = {l.frontSector, l.backSector != l.frontSector ? l.backSector : nullptr};
    for (Sector* s : sides) {
      if (!s) continue;
      s->lines[s->lineCount++] = &l;
      BoxAddPoint(s->blockBox, l.v1->x, l.v1->y);
      BoxAddPoint(s->blockBox, l.v2->x, l.v2->y);
    }
  }
  for (int32_t i = 0; i < map.numSectors; i++) {
    Sector& s = map.sectors[i];
    int32_t* box = s.blockBox;
    // Added in 64 bits, since two large coordinates could overflow. A sector without lines has
    // INT_MIN and INT_MAX here, and its origin comes out as 0.
    s.soundOrg.x = static_cast<fixed_t>((static_cast<int64_t>(box[BOXRIGHT]) + box[BOXLEFT]) / 2);
    s.soundOrg.y = static_cast<fixed_t>((static_cast<int64_t>(box[BOXTOP]) + box[BOXBOTTOM]) / 2);
    // The box in blockmap cells, 32 units wider on every side.
    int64_t top = (static_cast<int64_t>(box[BOXTOP]) - originY + 0x200000) >> 23;
    // A shift of 23 drops the 16 fraction bits and divides by the 128 units of a cell. With the
    // origin at 0, a right side at 300 units gives 332 / 128, cell 2; a left side at 0 gives -32,
    // cell -1, which is clamped to 0.
    int64_t bottom = (static_cast<int64_t>(box[BOXBOTTOM]) - originY - 0x200000) >> 23;
    int64_t right = (static_cast<int64_t>(box[BOXRIGHT]) - originX + 0x200000) >> 23;
    int64_t left = (static_cast<int64_t>(box[BOXLEFT]) - originX - 0x200000) >> 23;
    // Each side is clamped only towards the inside of the blockmap. The top of an empty sector is
    // not raised to 0, so it stays below the bottom.
    if (top >= height) top = height - 1;
    if (bottom < 0) bottom = 0;
    if (right >= width) right = width - 1;
    if (left < 0) left = 0;
    // An empty sector's box stays empty; a wider one cannot leave the blockmap.
    box[BOXTOP] = static_cast<int32_t>(top < INT_MIN ? INT_MIN : top);
    box[BOXBOTTOM] = static_cast<int32_t>(bottom > INT_MAX ? INT_MAX : bottom);
    box[BOXRIGHT] = static_cast<int32_t>(right < INT_MIN ? INT_MIN : right);
    box[BOXLEFT] = static_cast<int32_t>(left > INT_MAX ? INT_MAX : left);
  }
  return true;
}
