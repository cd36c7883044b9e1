// Fuzz target: the savegame reader. The input is the shape of a map (sector,
// line and side counts and which sides each line has) followed by the
// unpacked bytes of a game save. Whatever the bytes, the save is decoded
// whole or refused with a message; a decoded save fits the map: one record
// per sector and line, and every number the loader turns into a pointer or
// an array index lies inside what it names, and every player present has
// its map object.
// fuzz-sources: game/rules/save/sv_read.cpp game/rules/save/sv_stream.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/rules/save/sv_layout.h"
#include "game/rules/save/sv_local.h"

namespace {

constexpr int kStates = 1000, kTypes = 200, kLumps = 4000;

// Names made of letters, digits and a few signs are flats and textures; a
// type ID below 1000 exists.
bool Plain(const char* name) {
  if (!*name) return false;
  for (const char* c = name; *c; c++)
    if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-'))
      return false;
  return true;
}
int FlatNum(const char* name) { return Plain(name) ? static_cast<int>(strlen(name)) * 100 : -1; }
int TextureNum(const char* name) { return Plain(name) ? static_cast<int>(strlen(name)) : -1; }
bool TextureExists(int n) { return n >= 0 && n < 500; }
bool TypeExists(int id) { return id > 0 && id < 1000; }

uint32_t U32(const uint8_t* b, int at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

void Require(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  SaveShape shape;
  shape.numSectors = data[0] | data[1] << 8;
  shape.numLines = data[2] | data[3] << 8;
  shape.numSides = data[4] | data[5] << 8;
  if (size < 6 + static_cast<size_t>(shape.numLines)) return 0;
  shape.lineSides.assign(data + 6, data + 6 + shape.numLines);
  for (uint8_t& s : shape.lineSides) s &= 3;
  shape.numStates = kStates;
  shape.numMobjTypes = kTypes;
  shape.maxSprite = 150;
  shape.numLumps = kLumps;
  shape.firstFlat = 100;
  shape.flatNum = FlatNum;
  shape.textureNum = TextureNum;
  shape.textureExists = TextureExists;
  shape.lineTypeExists = TypeExists;
  shape.sectorTypeExists = TypeExists;
  size_t start = 6 + shape.numLines;

  SaveReader r{data + start, size - start};
  SaveImage image;
  bool ok = SV_DecodeGameStart(r, image.header) && SV_DecodeGameBody(r, shape, image);
  if (!ok) {
    Require(!r.error.empty());
    return 0;
  }
  Require(r.error.empty() && r.pos <= r.size);
  Require(image.sectors.size() == static_cast<size_t>(shape.numSectors));
  Require(image.lines.size() == static_cast<size_t>(shape.numLines));
  for (int j = 0; j < 16; j++) {
    if (!image.header.present[j]) continue;
    const PlayerRec& p = image.players[j];
    Require(p.readyWeapon >= 0 && p.readyWeapon < 9);
    for (const PlayerSpriteRec& ps : p.psprites) Require(ps.state >= 0 && ps.state < kStates);
    bool body = false;  // every player of the save comes with its map object
    for (const ThinkerRec& t : image.thinkers) body |= t.cls == TC_MOBJ && t.mobj.player == j + 1;
    Require(body);
  }
  for (const SectorRec& s : image.sectors) {
    Require(s.floorPic >= 0 && s.floorPic < kLumps && s.ceilingPic >= 0 && s.ceilingPic < kLumps);
    Require(s.kind <= 2 && s.light >= 0 && s.light <= 255);
    if (s.kind == 2) Require(TypeExists(s.xg.id));
  }
  for (const LineRec& l : image.lines) {
    for (const SideRec& side : l.sides) Require(side.top >= 0 && side.bottom >= 0 && side.mid >= 0);
    if (l.hasXg) Require(TypeExists(l.xg.id) && l.xg.chIdx >= 0 && l.xg.chIdx <= 20);
  }
  for (const ThinkerRec& t : image.thinkers) {
    if (t.cls == TC_MOBJ) {
      Require(t.mobj.type >= 0 && t.mobj.type < kTypes && t.mobj.state >= 0 && t.mobj.state < kStates);
      Require(t.mobj.player >= 0 && t.mobj.player <= 16);
      Require(t.mobj.fakeFloorSector >= -1 && t.mobj.fakeFloorSector < shape.numSectors);
    } else {
      Require(t.cls == TC_XGMOVER && t.mover.sector >= 0 && t.mover.sector < shape.numSectors);
      Require(t.mover.origin >= 0 && t.mover.origin <= shape.numLines && t.mover.plane <= 1);
    }
  }
  // The sector slot of every class that has one.
  static const int kSectorAt[SC_COUNT] = {20, 20, 24, 16, 16, 16, 16, 16, 20, -1, 48};
  for (const SpecialRec& s : image.specials) {
    Require(s.cls < SC_COUNT);
    if (kSectorAt[s.cls] >= 0) Require(U32(s.bytes, kSectorAt[s.cls]) < static_cast<uint32_t>(shape.numSectors));
    if (s.cls == SC_DOOR) Require(U32(s.bytes, 44) <= static_cast<uint32_t>(shape.numLines));
  }
  return 0;
}
