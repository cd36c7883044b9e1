/*
 * Steps through the bytes of a frame's delta sets, working out each entry's length from its flag
 * bits and keeping only the set ids. One cursor is passed by reference through the loops over
 * sets, sections and entries, so each read starts where the last one stopped. A read past the end
 * marks the cursor bad for good, and the loops turn that into -1.
 */
#include "engine/net/deltas/tests/delta_walk_support.h"

#include <initializer_list>

#include "engine/net/deltas/sv_delta_wire.h"

namespace {
struct Cursor {
  const uint8_t* p;
  int left;
  bool bad = false;
  int Byte() {
    if (left <= 0) {
      bad = true;
      return 0;
    }
    left--;
    return *p++;
  }
  int Short() {
    // The low byte needs its own statement, since the operands of | have no fixed order of
    // evaluation. 0x2C 0x01 gives 300.
    int lo = Byte();
    return lo | Byte() << 8;
  }
  int Packed() {
    int b = Byte();
    // The top bit of the first byte announces a second and last one: 0x85 0x02 gives 2 << 7 | 5 =
    // 0x105.
    return (b & 0x80) ? (Byte() << 7) | (b & 0x7F) : b;
  }
  void Skip(int n) {
    for (int i = 0; i < n; i++) Byte();
  }
};

int Bits(uint32_t flags, uint32_t bit, int bytes) { return (flags & bit) ? bytes : 0; }

// One entry of a section; false at the section's end.
bool Entry(Cursor& c, uint8_t section) {
  switch (section) {
    case DSET_MOBJS: {
      if (c.Short() == DSET_END_MOBJS) return false;
      uint32_t f = static_cast<uint32_t>(c.Short());
      c.Skip(Bits(f, MDF_POS_X, 3) + Bits(f, MDF_POS_Y, 3) + Bits(f, MDF_POS_Z, 3) + Bits(f, MDF_MOM_X, 2) +
             Bits(f, MDF_MOM_Y, 2) + Bits(f, MDF_MOM_Z, 2) + Bits(f, MDF_ANGLE, 2));
      // Packed fields vary in length, so they split the fixed sizes into runs that must keep the
      // wire order.
      if (f & MDF_SELECTOR) c.Packed();
      c.Skip(Bits(f, MDF_SELSPEC, 1));
      if (f & MDF_STATE) c.Packed();
      c.Skip(Bits(f, MDF_FLAGS, 4) + Bits(f, MDF_RADIUS, 1) + Bits(f, MDF_HEIGHT, 1) + Bits(f, MDF_FLOORCLIP, 1));
      return true;
    }
    case DSET_PLAYERS: {
      int first = c.Byte();
      if (first == DSET_END_PLAYERS) return false;
      // The first byte's high nibble becomes flag bits 12 to 15: 0x41 0x00 gives 0x4000.
      uint32_t f = static_cast<uint32_t>(c.Byte()) | static_cast<uint32_t>(first & 0xF0) << 8;
      c.Skip(Bits(f, PDF_MOBJ, 2) + Bits(f, PDF_FORWARDMOVE, 1) + Bits(f, PDF_SIDEMOVE, 1) + Bits(f, PDF_ANGLE, 1) +
             Bits(f, PDF_TURN, 1) + Bits(f, PDF_FRICTION, 1) + Bits(f, PDF_EXTRALIGHT, 1) + Bits(f, PDF_FILTER, 4) +
             Bits(f, PDF_CLYAW, 2) + Bits(f, PDF_CLPITCH, 2));
      if (f & PDF_PSPRITES)
        for (int s = 0; s < 2; s++) {
          // Each sprite has its flag byte, even if 0.
          uint32_t sf = static_cast<uint32_t>(c.Byte());
          if (sf & PSDF_STATE) c.Packed();
          c.Skip(Bits(sf, PSDF_LIGHT, 1) + Bits(sf, PSDF_ALPHA, 1) + Bits(sf, PSDF_STATEPOS, 1) + Bits(sf, PSDF_OFFSET, 2));
        }
      return true;
    }
    default: break;
  }
  if (c.Packed() == DSET_END_OTHERS) return false;
  switch (section) {
    case DSET_LUMPS: c.Skip(DELTA_LUMP_NAME_SIZE); break;
    case DSET_SECTORS: {
      uint32_t f = static_cast<uint32_t>(c.Packed());
      if (f & SDF_FLOORPIC) c.Packed();
      if (f & SDF_CEILPIC) c.Packed();
      c.Skip(Bits(f, SDF_LIGHT, 1) + Bits(f, SDF_FLOOR_TARGET, 2) + Bits(f, SDF_FLOOR_SPEED, 1) +
             Bits(f, SDF_FLOOR_TEXMOVE, 4) + Bits(f, SDF_CEIL_TARGET, 2) + Bits(f, SDF_CEIL_SPEED, 1) +
             Bits(f, SDF_CEIL_TEXMOVE, 4) + Bits(f, SDF_COLOR_RED, 1) + Bits(f, SDF_COLOR_GREEN, 1) +
             Bits(f, SDF_COLOR_BLUE, 1));
      break;
    }
    case DSET_SIDES: {
      uint32_t f = static_cast<uint32_t>(c.Byte());
      for (uint32_t bit : {SIDF_TOPTEX, SIDF_MIDTEX, SIDF_BOTTOMTEX})
        if (f & bit) c.Packed();
      break;
    }
    default: {
      uint32_t f = static_cast<uint32_t>(c.Byte());
      // An entry carries a destination angle or the perpetual flag, not both.
      if ((f & PODF_DEST_ANGLE) && (f & PODF_PERPETUAL_ROTATE)) c.bad = true;
      c.Skip(Bits(f, PODF_DEST_X, 3) + Bits(f, PODF_DEST_Y, 3) + Bits(f, PODF_SPEED, 2) + Bits(f, PODF_DEST_ANGLE, 2) +
             Bits(f, PODF_ANGSPEED, 2));
      break;
    }
  }
  return true;
}
}  // namespace

int WalkDeltaSets(const uint8_t* data, int length, uint8_t* ids, int maxIds) {
  Cursor c{data, length};
  int sets = 0;
  while (c.left > 0) {
    int mask = c.Byte();
    int id = c.Byte();
    if (c.bad || (mask & ~0x3F)) return -1;
    // Ids past maxIds are counted but not stored, so the result can exceed maxIds.
    if (sets < maxIds) ids[sets] = static_cast<uint8_t>(id);
    sets++;
    for (uint8_t section : DSET_ORDER) {
      if (!(mask & section)) continue;
      while (Entry(c, section))
        if (c.bad) return -1;
      // A cut section can read as ended, because missing bytes come back as 0.
      if (c.bad) return -1;
    }
  }
  return sets;
}
