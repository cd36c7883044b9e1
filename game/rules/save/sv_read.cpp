// Decoding a save into the staging records. Nothing of the running game is
// read or changed here but the shape the save must fit: every count and
// index is checked against it, and the first fault ends the decoding with a
// message that says what is wrong.
#include <cstring>

#include "game/rules/save/sv_layout.h"
#include "game/rules/save/sv_local.h"

// Turns the bytes of a save into a SaveImage. SV_DecodeGameStart takes the version word and
// header; SV_DecodeGameBody, which needs that header already in the image, then runs the section
// decoders in file order. Sections carry no byte length, so one field read at the wrong width
// shifts everything behind it. The fault state lives in the SaveReader: Check and Fail record a
// message, and decoding may run on until the next test of r.ok(), so values read in between mean
// nothing. After a false result the image may be partly filled and must not be applied.
const int kSpecialSize[SC_COUNT] = {70, 52, 50, 64, 40, 40, 32, 32, 40, 52, 52};

// Reads exactly SV_HEADER_SIZE bytes: 12 for the first three words, 24 of description, 8 single
// bytes, 4 of level time, 16 presence bytes and 4 of game id, 68 in all. The values are not judged
// here; SV_DecodeGameStart checks magic and version.
bool SV_DecodeHeader(SaveReader& r, SaveHeader& h) {
  h.magic = r.U32();
  h.version = r.I32();
  h.gameMode = r.I32();
  r.Block(h.description, sizeof h.description);
  // A description that fills all 24 bytes has no terminator of its own, so the last byte is given
  // up for one.
  h.description[SV_DESCRIPTION_SIZE - 1] = 0;
  h.skill = static_cast<uint8_t>(r.U8());
  h.episode = static_cast<uint8_t>(r.U8());
  h.map = static_cast<uint8_t>(r.U8());
  h.deathmatch = static_cast<uint8_t>(r.U8());
  h.noMonsters = static_cast<uint8_t>(r.U8());
  h.respawn = static_cast<uint8_t>(r.U8());
  h.randomCursor = static_cast<uint8_t>(r.U8());
  h.menuRandomCursor = static_cast<uint8_t>(r.U8());
  h.levelTime = r.I32();
  r.Block(h.present, sizeof h.present);
  h.gameId = r.U32();
  return r.ok();
}

bool SV_DecodeGameStart(SaveReader& r, SaveHeader& h) {
  uint32_t version = r.U32();
  if (!r.ok()) return r.Fail("the file is too short for a savegame");
  // This word is separate from h.version: it must match exactly, while h.version picks among the
  // record layouts 1 to 4 that SV_DecodeWorld and SV_DecodeGameBody tell apart.
  if (version != SV_VERSION_WORD)
    return r.Fail("Game save version AE000001 required\nAttempted load of version %X", version);
  if (!SV_DecodeHeader(r, h)) return false;
  // A client save carries SV_CLIENT_MAGIC and is refused here.
  if (h.magic != SV_GAME_MAGIC) return r.Fail("SV_LoadGame: Bad magic.");
  if (h.version < 1 || h.version > SV_SAVE_VERSION)
    return r.Fail("SV_LoadGame: save version %d is not one of 1..%d.", h.version, SV_SAVE_VERSION);
  return true;
}

// Reads one player after its client id, which SV_DecodeGameBody takes first. The reads follow the
// stored order and must not be rearranged. Failed checks do not return at once; the final r.ok()
// reports them.
bool SV_DecodePlayer(SaveReader& r, const SaveShape& shape, PlayerRec& p) {
  // r.ok() is tested after the read so that a file ending here keeps the reader's own message. The
  // byte is already consumed, hence pos - 1.
  if (r.U8() != 1 && r.ok()) return r.Fail("a player record does not start with 1 at byte %zu", r.pos - 1);
  p.playerState = r.I32();
  if (p.playerState != 0 && p.playerState != 1 && p.playerState != 2)
    r.Fail("a player's state %d is none of 0, 1 and 2", p.playerState);
  p.viewZ = r.I32();
  p.viewHeight = r.I32();
  p.deltaViewHeight = r.I32();
  p.lookDir = r.Float();
  p.bob = r.I32();
  p.health = r.I32();
  p.armorPoints = r.I32();
  p.armorType = r.I32();
  for (int& v : p.powers) v = r.I32();
  for (int& v : p.keys) v = r.I32();
  p.backpack = r.I32();
  for (int& v : p.frags) v = r.I32();
  p.readyWeapon = r.I32();
  p.pendingWeapon = r.I32();
  r.Check(p.readyWeapon, 0, 8, "a player's ready weapon");
  // 10 is the one value accepted outside the weapon numbers 0..8, and only for the pending weapon.
  if (p.pendingWeapon != 10) r.Check(p.pendingWeapon, 0, 8, "a player's pending weapon");
  for (int& v : p.weaponOwned) v = r.I32();
  for (int& v : p.ammo) v = r.I32();
  for (int& v : p.maxAmmo) v = r.I32();
  for (int32_t* v : {&p.attackDown, &p.useDown, &p.cheats, &p.refire, &p.killCount, &p.itemCount, &p.secretCount,
                     &p.damageCount, &p.bonusCount})
    *v = r.I32();
  p.extraLight = r.I32();
  p.fixedColormap = r.I32();
  p.gameByte = static_cast<uint8_t>(r.U8());
  p.spare = r.I32();
  for (PlayerSpriteRec& ps : p.psprites) {
    ps.state = r.I32();
    ps.tics = r.I32();
    ps.sx = r.I32();
    ps.sy = r.I32();
    r.Check(ps.state, 0, shape.numStates - 1, "a weapon sprite's state");
  }
  p.didSecret = r.I32();
  return r.ok();
}

namespace {
// Reads a 16-bit count and that many 8-byte names, keeping their order because version 4 records
// refer to names by position.
bool DecodeNames(SaveReader& r, std::vector<std::string>& names, const char* what) {
  int count = r.I16();
  // The range check comes before the cast to size_t, where a negative count would turn into a huge
  // one.
  if (!r.Check(count, 0, SV_MAX_ARCHIVED_THINGS, what)) return false;
  // Asks for the whole table up front: 100 names need 800 bytes, and a shorter file fails before
  // any name is stored.
  if (!r.Need(static_cast<size_t>(count) * 8)) return false;
  for (int i = 0; i < count; i++) {
    // The ninth byte stays zero and ends a name that uses all 8 characters.
    char name[9] = {0};
    r.Block(name, 8);
    names.emplace_back(name);
  }
  return r.ok();
}

bool DecodeXGSector(SaveReader& r, const SaveShape& shape, XgSectorRec& x) {
  // The leading byte is read only to step over it, as is the one before each function below.
  r.U8();
  x.id = r.I32();
  for (int& v : x.count) v = r.I32();
  for (int& v : x.chainTimer) v = r.I32();
  x.timer = r.I32();
  x.disabled = static_cast<uint8_t>(r.U8());
  for (XgFuncRec& f : x.funcs) {
    r.U8();
    f.reserved = r.I32();
    f.pos = static_cast<int16_t>(r.I16());
    f.repeat = static_cast<int16_t>(r.I16());
    f.timer = static_cast<int16_t>(r.I16());
    f.maxTimer = static_cast<int16_t>(r.I16());
    f.value = r.Float();
    f.oldValue = r.Float();
    if (r.ok() && f.pos < 0) r.Fail("an XG sector function's position %d is negative", f.pos);
  }
  // r.ok() comes first so the lookup is not asked about an id from a failed read. With no lookup
  // set, every id counts as unknown.
  if (r.ok() && !(shape.sectorTypeExists && shape.sectorTypeExists(x.id)))
    r.Fail("SV_ReadXGSector: Bad XG sector type %d!", x.id);
  return r.ok();
}

bool DecodeXGLine(SaveReader& r, const SaveShape& shape, XgLineRec& x) {
  r.U8();
  x.id = r.I32();
  x.count = r.I32();
  x.active = static_cast<uint8_t>(r.U8());
  x.disabled = static_cast<uint8_t>(r.U8());
  x.timer = r.I32();
  x.tickerTimer = r.I32();
  x.activator = static_cast<int16_t>(r.I16());
  x.idata = r.I32();
  x.fdata = r.Float();
  x.chIdx = r.I32();
  x.chTimer = r.Float();
  // Both ends are allowed, so the chain index has 21 legal values.
  r.Check(x.chIdx, 0, 20, "an XG line's chain index");
  if (r.ok() && !(shape.lineTypeExists && shape.lineTypeExists(x.id))) r.Fail("SV_ReadXGLine: Bad XG line!");
  return r.ok();
}

// A flat or texture of the world section: an archive index (version 4), a
// number (versions 2 and 3) or an offset from the first flat (version 1).
int FlatOf(SaveReader& r, const SaveShape& shape, int version, const std::vector<int>& archive) {
  int v = r.I16();
  if (!r.ok()) return 0;
  if (version >= 4) {
    // The size is cast to long before 1 is taken off, so an empty archive gives the range 0..-1
    // and refuses every index instead of wrapping round.
    if (!r.Check(v, 0, static_cast<long>(archive.size()) - 1, "a sector's flat archive index")) return 0;
    return archive[v];
  }
  // With firstFlat 500, a stored 3 means lump 503 in version 1 and lump 3 in versions 2 and 3. The
  // check is on the resulting lump.
  int lump = version == 1 ? shape.firstFlat + v : v;
  r.Check(lump, 0, shape.numLumps - 1, "a sector's flat");
  return lump;
}

int TextureOf(SaveReader& r, const SaveShape& shape, int version, const std::vector<int>& archive) {
  int v = r.I16();
  if (!r.ok()) return 0;
  if (version >= 4) {
    if (!r.Check(v, 0, static_cast<long>(archive.size()) - 1, "a side's texture archive index")) return 0;
    return archive[v];
  }
  // Versions 1 to 3 all store the texture number itself; unlike flats, version 1 has no offset to
  // add.
  if (!(shape.textureExists && shape.textureExists(v))) r.Fail("a side's texture %d is not loaded", v);
  return v;
}
}  // namespace

bool SV_DecodeWorld(SaveReader& r, const SaveShape& shape, int version, SaveImage& image) {
  std::vector<int> flats, textures;
  if (version >= 4) {
    std::vector<std::string> flatNames, textureNames;
    if (!DecodeNames(r, flatNames, "the flat archive's count") ||
        !DecodeNames(r, textureNames, "the texture archive's count"))
      return false;
    // Each name is resolved once, and the result lands at the name's own position, so a stored
    // index works directly on flats. One missing name refuses the save, even if no sector uses it.
    for (const std::string& n : flatNames) {
      int flat = shape.flatNum ? shape.flatNum(n.c_str()) : -1;
      if (flat < 0) return r.Fail("the flat %s of the save is not in the loaded files", n.c_str());
      flats.push_back(flat);
    }
    for (const std::string& n : textureNames) {
      int texture = shape.textureNum ? shape.textureNum(n.c_str()) : -1;
      if (texture < 0) return r.Fail("the texture %s of the save is not in the loaded files", n.c_str());
      textures.push_back(texture);
    }
  }
  // The file stores no sector or line count. The shape supplies both, so a shape of another map
  // would misread the stream.
  image.sectors.assign(shape.numSectors, SectorRec{});
  for (SectorRec& s : image.sectors) {
    // The version 1 record is shorter: no kind byte, no colour, no offsets or XG state, and the
    // light takes 16 bits, which is why only this branch checks it against 0..255.
    if (version == 1) {
      s.floorHeight = r.I16() * 65536;
      s.ceilingHeight = r.I16() * 65536;
      s.floorPic = FlatOf(r, shape, version, flats);
      s.ceilingPic = FlatOf(r, shape, version, flats);
      s.light = r.I16();
      s.special = static_cast<int16_t>(r.I16());
      s.tag = static_cast<int16_t>(r.I16());
      r.Check(s.light, 0, 255, "a sector's light");
      if (!r.ok()) return false;
      continue;
    }
    s.kind = static_cast<uint8_t>(r.U8());
    if (!r.Check(s.kind, 0, 2, "a sector record's kind")) return false;
    // Heights are stored in whole map units; multiplying by 65536 makes them fixed point, so 128
    // becomes 8388608.
    s.floorHeight = r.I16() * 65536;
    s.ceilingHeight = r.I16() * 65536;
    s.floorPic = FlatOf(r, shape, version, flats);
    s.ceilingPic = FlatOf(r, shape, version, flats);
    s.light = r.U8();
    r.Block(s.rgb, 3);
    s.special = static_cast<int16_t>(r.I16());
    s.tag = static_cast<int16_t>(r.I16());
    // The kinds build on each other: kind 2 has the four offsets too, followed by its XG state.
    if (s.kind >= 1)
      for (float& f : s.flatOffset) f = r.Float();
    if (s.kind == 2) DecodeXGSector(r, shape, s.xg);
    if (!r.ok()) return false;
  }
  image.lines.assign(shape.numLines, LineRec{});
  for (int i = 0; i < shape.numLines; i++) {
    LineRec& l = image.lines[i];
    // Version 1 has no XG mark, so hasXg keeps its default of false and no XG state is read.
    if (version > 1) {
      int xg = r.U8();
      if (!r.Check(xg, 0, 1, "a line record's XG mark")) return false;
      l.hasXg = xg == 1;
    }
    l.flags = static_cast<int16_t>(r.I16());
    l.special = static_cast<int16_t>(r.I16());
    l.tag = static_cast<int16_t>(r.I16());
    for (int side = 0; side < 2; side++) {
      // A missing side takes no bytes in the file, and its record stays zero. A side takes 10
      // bytes, so a two-sided line without XG state takes 1 + 6 + 20 = 27 from version 2 on.
      if (!(shape.lineSides[i] & (1 << side))) continue;
      SideRec& s = l.sides[side];
      s.textureOffset = r.I16() * 65536;
      s.rowOffset = r.I16() * 65536;
      s.top = TextureOf(r, shape, version, textures);
      s.bottom = TextureOf(r, shape, version, textures);
      s.mid = TextureOf(r, shape, version, textures);
    }
    // The XG state follows both sides, so it cannot be read along with its mark.
    if (l.hasXg) DecodeXGLine(r, shape, l.xg);
    if (!r.ok()) return false;
  }
  return true;
}

namespace {
bool DecodeMobj(SaveReader& r, const SaveShape& shape, MobjRec& m) {
  m.archiveNum = static_cast<int16_t>(r.I16());
  m.targetNum = static_cast<int16_t>(r.I16());
  // The list order is the file order; moving an entry would put values into the wrong fields.
  for (int32_t* v : {&m.x, &m.y, &m.z, &m.angle, &m.sprite, &m.frame, &m.floorz, &m.ceilingz, &m.dropOffZ})
    *v = r.I32();
  m.gear = static_cast<int16_t>(r.I16());
  for (int32_t* v : {&m.radius, &m.height, &m.momx, &m.momy, &m.momz, &m.gameValue, &m.type, &m.tics, &m.state,
                     &m.flags, &m.health, &m.fakeFloorSector, &m.moveDir, &m.moveCount, &m.reactionTime,
                     &m.threshold})
    *v = r.I32();
  m.player = r.I32();
  m.lastLook = r.I32();
  r.Block(m.spawnPoint, sizeof m.spawnPoint);
  m.intFlags = static_cast<uint8_t>(r.U8());
  // The checks wait until the whole record is read. -1 is legal for the sprite and the fake-floor
  // sector, and player is the number plus one, so 16 is legal.
  r.Check(m.type, 0, shape.numMobjTypes - 1, "a map object's type");
  r.Check(m.state, 0, shape.numStates - 1, "a map object's state");
  r.Check(m.sprite, -1, shape.maxSprite, "a map object's sprite");
  r.Check(m.player, 0, 16, "a map object's player");
  r.Check(m.fakeFloorSector, -1, shape.numSectors - 1, "a map object's fake-floor sector");
  r.Check(m.radius, 0, 0x7FFFFFFF, "a map object's radius");
  r.Check(m.height, 0, 0x7FFFFFFF, "a map object's height");
  // Type 137 alone is exempt from the 0..8 limit on moveDir.
  if (m.type != 137) r.Check(m.moveDir, 0, 8, "a map object's move direction");
  return r.ok();
}

bool DecodeXGMover(SaveReader& r, const SaveShape& shape, XgMoverRec& m) {
  r.U8();
  m.sector = r.I32();
  m.plane = static_cast<uint8_t>(r.U8());
  m.flags = r.I32();
  m.origin = r.I32();
  for (int32_t* v : {&m.destination, &m.speed, &m.crushSpeed, &m.setTexture, &m.setSectorType, &m.startSound,
                     &m.endSound, &m.moveSound, &m.minInterval, &m.maxInterval, &m.timer})
    *v = r.I32();
  r.Check(m.sector, 0, shape.numSectors - 1, "an XG plane mover's sector");
  r.Check(m.plane, 0, 1, "an XG plane mover's plane");
  // origin is the line index plus one, so numLines itself names the last line and 0 means none.
  r.Check(m.origin, 0, shape.numLines, "an XG plane mover's line");
  // The lower bound lets negative numbers through; only the top end is tied to the loaded lumps.
  r.Check(m.setTexture, -0x7FFFFFFF, shape.numLumps - 1, "an XG plane mover's texture");
  return r.ok();
}
}  // namespace

// Succeeds only on reading TC_END; every other way out returns false. Records are appended in file
// order, so image.thinkers should be empty on entry.
bool SV_DecodeThinkers(SaveReader& r, const SaveShape& shape, SaveImage& image) {
  while (r.ok()) {
    int cls = r.U8();
    if (!r.ok()) break;
    if (cls == TC_END) return true;
    ThinkerRec t;
    t.cls = static_cast<uint8_t>(cls);
    if (cls == TC_MOBJ) DecodeMobj(r, shape, t.mobj);
    else if (cls == TC_XGMOVER) DecodeXGMover(r, shape, t.mover);
    else return r.Fail("P_UnArchiveThinkers: Unknown tclass %i in savegame.", cls);
    if (!r.ok()) break;
    // Caps the memory a long file can claim: the millionth record is still stored, the next one
    // fails.
    if (image.thinkers.size() >= 1000000) return r.Fail("the save holds more than a million map objects");
    image.thinkers.push_back(t);
  }
  return false;
}

namespace {
using namespace sv_layout;

// The op that Fields drives during decoding. It ignores the field references and reads the stored
// bytes by offset, passing faults to the reader. Plain numbers and zero slots go unchecked here.
struct CheckOp {
  const uint8_t* b;
  const SaveShape& shape;
  SaveReader& r;
  template <typename T>
  void I32(int, T&) {}
  template <typename T>
  void I16(int, T&) {}
  template <typename T>
  void SectorRef(int at, T&) {
    // No value for "none" is accepted: a special must name an existing sector.
    r.Check(static_cast<int32_t>(Get32(b, at)), 0, shape.numSectors - 1, "a special's sector");
  }
  template <typename T>
  void LineRef(int at, T&) {
    // The upper end is numLines, not numLines - 1, so there is one more legal value than there are
    // lines.
    r.Check(static_cast<int32_t>(Get32(b, at)), 0, shape.numLines, "a door's line");
  }
  void Zero(int) {}
};


// The class-specific checks beyond the sector and line indexes.
void CheckValues(int cls, const uint8_t* b, const SaveShape& shape, SaveReader& r) {
  switch (cls) {
    case SC_CEILING: r.Check(Get16(b, 52), 0, shape.numLumps - 1, "a ceiling's flat"); break;
    case SC_FLOOR: r.Check(Get16(b, 40), 0, shape.numLumps - 1, "a floor's flat"); break;
    case SC_SCROLLER: {
      int32_t type = static_cast<int32_t>(Get32(b, 48));
      r.Check(type, SCROLL_WALL, SCROLL_CARRY, "a scroller's type");
      int32_t affectee = static_cast<int32_t>(Get32(b, 24));
      // Types other than SCROLL_WALL act on a sector. A bad type also lands in the else branch,
      // but the message from the check above is the one kept.
      if (type == SCROLL_WALL) r.Check(affectee, 0, shape.numSides - 1, "a wall scroller's side");
      else r.Check(affectee, 0, shape.numSectors - 1, "a scroller's sector");
      r.Check(static_cast<int32_t>(Get32(b, 28)), -1, shape.numSectors - 1, "a scroller's control sector");
      break;
    }
    case SC_PUSHER: {
      int32_t type = static_cast<int32_t>(Get32(b, 16));
      if (type != PUSH_POINT && type != PUSH_WIND && type != PUSH_CURRENT)
        r.Fail("a pusher's type %d is none of 0, 2 and 3", type);
      r.Check(static_cast<int32_t>(Get32(b, 48)), 0, shape.numSectors - 1, "a pusher's sector");
      break;
    }
    default: break;
  }
}
}  // namespace

bool SV_DecodeSpecials(SaveReader& r, const SaveShape& shape, SaveImage& image) {
  while (r.ok()) {
    int cls = r.U8();
    if (!r.ok()) break;
    // SC_END and SC_COUNT are both 11, so the end test has to come before the range test, which
    // would refuse it.
    if (cls == SC_END) return true;
    if (cls < 0 || cls >= SC_COUNT) return r.Fail("P_UnArchiveSpecials: Unknown tclass %i in savegame.", cls);
    SpecialRec rec;
    rec.cls = static_cast<uint8_t>(cls);
    // cls was checked just above, so it can index the size table; the largest entry, 70, fills
    // rec.bytes exactly.
    r.Block(rec.bytes, kSpecialSize[cls]);
    if (!r.ok()) break;
    // Fields needs an object to form its references from; the zeroed buffer stands in for one, and
    // CheckOp leaves it alone.
    alignas(16) uint8_t scratch[256] = {0};  // the layout is walked for the checks only
    CheckOp op{rec.bytes, shape, r};
    Fields(op, cls, scratch);
    CheckValues(cls, rec.bytes, shape, r);
    // A record that failed its checks is appended too, but the loop condition then ends the
    // decoding with false.
    image.specials.push_back(rec);
  }
  return false;
}

// Reads the count, the next index, then one 16-bit archive number per target. With 3 targets the
// next index must be 0..2; with none it is not checked.
bool SV_DecodeBrain(SaveReader& r, SaveImage& image) {
  int count = r.U8();
  image.bossNext = r.U8();
  for (int i = 0; i < count && r.ok(); i++) image.bossTargets.push_back(static_cast<int16_t>(r.I16()));
  if (r.ok() && count && image.bossNext >= count)
    r.Fail("the next boss target %d is outside the %d targets", image.bossNext, count);
  return r.ok();
}

// The order of the calls is the order of the sections in the file. Only slots marked in the
// header's present array have a player record, and the others keep their defaults.
bool SV_DecodeGameBody(SaveReader& r, const SaveShape& shape, SaveImage& image) {
  const SaveHeader& h = image.header;
  for (int j = 0; j < 16 && r.ok(); j++) {
    if (!h.present[j]) continue;
    image.players[j].clientId = r.U32();
    SV_DecodePlayer(r, shape, image.players[j]);
  }
  if (!r.ok() || !SV_DecodeWorld(r, shape, h.version, image) || !SV_DecodeThinkers(r, shape, image) ||
      !SV_DecodeSpecials(r, shape, image))
    return false;
  // Versions 1 and 2 have no boss section, so the end mark follows the specials directly.
  if (h.version >= 3 && !SV_DecodeBrain(r, image)) return false;
  // The mark also shows that the sections were read at the right widths: a stream that slipped by
  // some bytes would rarely have a comma just here.
  int end = r.U8();
  if (r.ok() && end != SV_END_MARK) return r.Fail("SV_LoadGame: Bad savegame (consistency test failed!)");
  if (!r.ok()) return r.Fail("SV_LoadGame: Bad savegame (consistency test failed!)");
  // A player of the save without a body could not be played: no view, no moves.
  for (int j = 0; j < 16; j++) {
    if (!h.present[j]) continue;
    bool body = false;
    // The map object's player field is the slot number plus one, so slot 0 looks for 1. This can
    // only run once the map objects are decoded.
    for (const ThinkerRec& t : image.thinkers) body |= t.cls == TC_MOBJ && t.mobj.player == j + 1;
    if (!body) return r.Fail("player %d of the save has no map object", j + 1);
  }
  return true;
}
