/*
 * Decodes the little-endian records of the map lumps into the engine's structures and points
 * bw_map at them. BuildFromLumps fills each vector completely before a later step takes pointers
 * into it: vertexes, sectors, sides, lines, then segs, with subsectors and nodes after them. The
 * vectors are appended to and not cleared, so an object is built once. Publish hands over only
 * pointers and counts, so the FixtureMap must stay alive and unchanged while the engine uses the
 * map.
 */
#include "map_fixture.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/render/data/r_data.h"

namespace {

// The cast brings back the sign: bytes FF FF give -1 here but 65535 from U16, which is why record
// indices are read with U16.
int16_t S16(const wad::Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }
uint16_t U16(const wad::Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
int32_t S32(const wad::Bytes& b, size_t at) {
  // The top byte is shifted as unsigned, because a value of 128 or more would run into the sign
  // bit of an int.
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
std::string Name(const wad::Bytes& b, size_t at) {
  // A name of eight characters has no terminating zero; find then returns npos and substr keeps
  // all eight.
  std::string s(reinterpret_cast<const char*>(&b[at]), 8);
  return s.substr(0, s.find('\0'));
}

int16_t FlatLump(const std::string& name) {
  int lump = W_FindNumForName(name.c_str());
  return static_cast<int16_t>(lump < 0 ? 0 : lump);
}
int16_t Texture(const std::string& name) {
  // A leading '-' marks a side part without a texture. With no textures loaded the lookup is
  // skipped and the number is 0.
  if (name.empty() || name[0] == '-' || !numtextures) return 0;
  int t = R_LookupTextureNum(name.c_str());
  return static_cast<int16_t>(t < 0 ? 0 : t);
}

}  // namespace

void FixtureMap::Build(const wad::MapDesc& desc, bool glNodes) { BuildFromLumps(wad::buildMap(desc), glNodes); }

void FixtureMap::BuildFromLumps(const wad::MapLumps& m, bool glNodes) {
  vertexes.reserve(m.vertexes.size() / 4 + m.glVert.size() / 8);
  for (size_t i = 0; i + 4 <= m.vertexes.size(); i += 4)
    vertexes.push_back({S16(m.vertexes, i) << 16, S16(m.vertexes, i + 2) << 16});
  // The GL vertexes go behind the map's own in the same vector; firstGL is the index where they
  // begin.
  size_t firstGL = vertexes.size();
  // The lump starts with a 4-byte header. Its coordinates are already 16.16 fixed point, so unlike
  // the map's own they are not shifted.
  if (glNodes)
    for (size_t i = 4; i + 8 <= m.glVert.size(); i += 8) vertexes.push_back({S32(m.glVert, i), S32(m.glVert, i + 4)});

  for (size_t i = 0; i + 26 <= m.sectors.size(); i += 26) {
    Sector s{};
    s.floorHeight = S16(m.sectors, i) << 16;
    s.ceilingHeight = S16(m.sectors, i + 2) << 16;
    s.floorPic = FlatLump(Name(m.sectors, i + 4));
    s.ceilingPic = FlatLump(Name(m.sectors, i + 12));
    s.lightLevel = S16(m.sectors, i + 20);
    s.rgb[0] = s.rgb[1] = s.rgb[2] = 255;
    s.special = S16(m.sectors, i + 22);
    s.tag = S16(m.sectors, i + 24);
    // These are sector numbers, and 0 is a real sector, so -1 stands for none.
    s.heightSector = s.floorLightSector = s.ceilingLightSector = s.floorLinkSector = s.ceilingLinkSector = -1;
    s.floorSource = INT_MAX;
    s.ceilingSource = INT_MIN;
    sectors.push_back(s);
  }
  for (size_t i = 0; i + 30 <= m.sidedefs.size(); i += 30) {
    Side s{};
    s.textureOffset = S16(m.sidedefs, i) << 16;
    s.rowOffset = S16(m.sidedefs, i + 2) << 16;
    std::string top = Name(m.sidedefs, i + 4), bottom = Name(m.sidedefs, i + 12), mid = Name(m.sidedefs, i + 20);
    s.topTexture = Texture(top);
    s.bottomTexture = Texture(bottom);
    s.midTexture = Texture(mid);
    s.sector = &sectors[U16(m.sidedefs, i + 28)];
    // Taken from the names and not from the texture numbers, so a name that could not be looked up
    // still counts as given although its number is 0.
    s.texturesGiven = (top[0] != '-' ? TG_TOP : 0) | (mid[0] != '-' ? TG_MIDDLE : 0) | (bottom[0] != '-' ? TG_BOTTOM : 0);
    sides.push_back(s);
  }
  for (size_t i = 0; i + 14 <= m.linedefs.size(); i += 14) {
    Line l{};
    l.v1 = &vertexes[U16(m.linedefs, i)];
    l.v2 = &vertexes[U16(m.linedefs, i + 2)];
    l.flags = S16(m.linedefs, i + 4);
    l.special = S16(m.linedefs, i + 6);
    l.tag = S16(m.linedefs, i + 8);
    uint16_t front = U16(m.linedefs, i + 10), back = U16(m.linedefs, i + 12);
    l.sideNum[0] = front == 0xFFFF ? -1 : front;
    // 0xFFFF in the record means no back side. It is tested as unsigned, so side numbers above
    // 32767 stay valid.
    l.sideNum[1] = back == 0xFFFF ? -1 : back;
    l.frontSector = sides[front].sector;
    l.backSector = back == 0xFFFF ? nullptr : sides[back].sector;
    l.dx = l.v2->x - l.v1->x;
    l.dy = l.v2->y - l.v1->y;
    l.renderSector = l.renderSector2 = l.partnerLine = -1;
    l.glowClass = 1;
    lines.push_back(l);
  }
  // Adds one seg. A line of -1 is a seg that only closes a subsector: it gets its ends and length,
  // while line, side and sectors stay null.
  auto addSeg = [&](Vertex* v1, Vertex* v2, int line, int side) {
    Seg s{};
    s.v1 = v1;
    s.v2 = v2;
    float dx = (v2->x - v1->x) / 65536.0f, dy = (v2->y - v1->y) / 65536.0f;
    s.length = std::sqrt(dx * dx + dy * dy);
    if (line >= 0) {
      Line& l = lines[line];
      s.line = &l;
      s.side = &sides[l.sideNum[side]];
      s.frontSector = s.side->sector;
      // side ^ 1 is the opposite side. Both the two-sided flag and an existing side are needed for
      // a back sector.
      s.backSector = (l.flags & ML_TWOSIDED) && l.sideNum[side ^ 1] >= 0 ? sides[l.sideNum[side ^ 1]].sector : nullptr;
      // The offset runs from the line's start as seen from the seg's own side, which is v2 for the
      // back. On a line from (0,0) to (128,0), a back seg starting at (96,0) has offset 32, stored
      // as 32 * 65536.
      const Vertex* from = side ? l.v2 : l.v1;
      float ox = (v1->x - from->x) / 65536.0f, oy = (v1->y - from->y) / 65536.0f;
      s.offset = static_cast<fixed_t>(std::sqrt(ox * ox + oy * oy) * 65536.0);
    }
    segs.push_back(s);
  };
  if (glNodes) {
    // The high bit selects a GL vertex: with 8 map vertexes, 0x8003 is entry 8 + 3 = 11, while 3
    // is the map's own vertex 3.
    auto vertex = [&](uint16_t v) { return &vertexes[(v & 0x8000) ? firstGL + (v & 0x7FFF) : v]; };
    for (size_t i = 0; i + 10 <= m.glSegs.size(); i += 10) {
      uint16_t line = U16(m.glSegs, i + 4);
      addSeg(vertex(U16(m.glSegs, i)), vertex(U16(m.glSegs, i + 2)), line == 0xFFFF ? -1 : line, U16(m.glSegs, i + 6));
    }
  } else {
    // Bytes 4 and 10 of the record, the stored angle and offset, are not read; addSeg works the
    // offset out from the vertexes.
    for (size_t i = 0; i + 12 <= m.segs.size(); i += 12)
      addSeg(&vertexes[U16(m.segs, i)], &vertexes[U16(m.segs, i + 2)], U16(m.segs, i + 6), S16(m.segs, i + 8));
  }
  const wad::Bytes& ss = glNodes ? m.glSsect : m.ssectors;
  for (size_t i = 0; i + 4 <= ss.size(); i += 4) {
    Subsector s{};
    s.segCount = U16(ss, i);
    s.firstSeg = U16(ss, i + 2);
    s.lightOverride = -1;
    s.ceilingOverride = -1;
    s.lightSector = -1;
    // The first seg with a side decides the sector. Segs without a line are passed over, and if
    // there are no others the sector stays null.
    for (int k = 0; k < s.segCount && !s.sector; k++)
      if (segs[s.firstSeg + k].side) s.sector = segs[s.firstSeg + k].side->sector;
    subsectors.push_back(s);
  }
  const wad::Bytes& nd = glNodes ? m.glNodes : m.nodes;
  for (size_t i = 0; i + 28 <= nd.size(); i += 28) {
    BspNode n{};
    n.x = S16(nd, i) << 16;
    n.y = S16(nd, i + 2) << 16;
    n.dx = S16(nd, i + 4) << 16;
    n.dy = S16(nd, i + 6) << 16;
    for (int b = 0; b < 2; b++)
      for (int k = 0; k < 4; k++) n.bbox[b][k] = S16(nd, i + 8 + 8 * b + 2 * k) << 16;
    for (int c = 0; c < 2; c++) {
      uint16_t child = U16(nd, i + 24 + 2 * c);
      // 0xFFFF has the high bit too, so it must be tested first. Otherwise the bit marks a
      // subsector and is replaced by the engine's flag: 0x8005 becomes 5 | NF_SUBSECTOR.
      n.children[c] = child == 0xFFFF ? -1 : (child & 0x8000) ? int32_t((child & 0x7FFF) | NF_SUBSECTOR) : child;
    }
    nodes.push_back(n);
  }
  for (size_t i = 0; i + 10 <= m.things.size(); i += 10)
    things.push_back({S16(m.things, i), S16(m.things, i + 2), S16(m.things, i + 4), S16(m.things, i + 6), S16(m.things, i + 8)});
  // Group the lines into their sectors.
  std::vector<std::vector<Line*>> bySector(sectors.size());
  for (Line& l : lines) {
    bySector[l.frontSector - sectors.data()].push_back(&l);
    // A line with the same sector on both sides is listed once, so lineCount does not count it
    // twice.
    if (l.backSector && l.backSector != l.frontSector) bySector[l.backSector - sectors.data()].push_back(&l);
  }
  for (auto& list : bySector) sectorLines.insert(sectorLines.end(), list.begin(), list.end());
  // Taken only when sectorLines is complete, as growing it could move the storage. With 4 and 3
  // lines in the first two sectors, sector 1 starts at entry 4 and sector 2 at entry 7.
  Line** at = sectorLines.data();
  for (size_t i = 0; i < sectors.size(); i++) {
    sectors[i].lineCount = static_cast<int32_t>(bySector[i].size());
    sectors[i].lines = at;
    at += bySector[i].size();
  }
}

void FixtureMap::Publish() {
  bw_map.numVertexes = static_cast<int32_t>(vertexes.size());
  bw_map.vertexes = vertexes.data();
  bw_map.numSectors = static_cast<int32_t>(sectors.size());
  bw_map.sectors = sectors.data();
  bw_map.numSides = static_cast<int32_t>(sides.size());
  bw_map.sides = sides.data();
  bw_map.numLines = static_cast<int32_t>(lines.size());
  bw_map.lines = lines.data();
  bw_map.numSegs = static_cast<int32_t>(segs.size());
  bw_map.segs = segs.data();
  bw_map.numSubsectors = static_cast<int32_t>(subsectors.size());
  bw_map.subsectors = subsectors.data();
  bw_map.numNodes = static_cast<int32_t>(nodes.size());
  bw_map.nodes = nodes.data();
}

FixtureMap::~FixtureMap() {
  // Clears the engine's map only if it still points here, so a fixture published later is left in
  // place.
  if (bw_map.sectors == sectors.data()) bw_map = BwMapData{};
}
