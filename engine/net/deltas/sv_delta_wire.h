// The wire format of the world deltas inside a psv_frame packet, shared by
// the server's writer and the client's reader.
//
// psv_frame body: byte game tic (low 8 bits), then delta sets until the end
// of the message. A delta set:
//   byte section mask (DSET_*), byte set id (0..255, counting up by one per
//   frame built for that client, wrapping);
//   then the present sections in the order of DSET_ORDER, each a list of
//   entries closed by its terminator (DSET_END_*).
// A set with no deltas is just the two header bytes with mask 0.
//
// Encodings (little-endian, as the message buffer writes them): "fixed" is a
// short integer part (v >> 16) then a byte fraction (v >> 8); "packed" is a
// packed short (0..32767, one byte below 128).
//
// Map-object entry: short id (0 closes the section); short flags
//   (0 = the object is gone, nothing follows); then, in this order, each
//   field whose flag is set:
//     MDF_POS_X fixed x, MDF_POS_Y fixed y, MDF_POS_Z fixed z,
//     MDF_MOM_X / MDF_MOM_Y / MDF_MOM_Z short (momentum >> 8) each,
//     MDF_ANGLE short (angle >> 16),
//     MDF_SELECTOR packed (the selector's low 16 bits, kept within 0..32767),
//     MDF_SELSPEC byte (selector >> 24),
//     MDF_STATE packed state index,
//     MDF_FLAGS long (engine flags & DELTA_MOBJ_FLAG_MASK),
//     MDF_RADIUS byte (radius >> 16), MDF_HEIGHT byte (height >> 16),
//     MDF_FLOORCLIP byte (floor clip >> 14).
//
// Player entry: byte (player number | (flags >> 8) & 0xF0) - a first byte of
//   DSET_END_PLAYERS closes the section; byte (flags & 0xFF); then:
//     PDF_MOBJ short object id, PDF_FORWARDMOVE byte, PDF_SIDEMOVE byte,
//     PDF_ANGLE byte (angle >> 24), PDF_TURN byte (turn >> 20),
//     PDF_FRICTION byte (friction >> 8),
//     PDF_EXTRALIGHT byte ((extra light & 0xF8) | fixed colormap 0..7),
//     PDF_FILTER long, PDF_CLYAW short (client angle >> 16),
//     PDF_CLPITCH short (look degrees * DELTA_LOOK_TO_SHORT, truncated),
//     PDF_PSPRITES two weapon-sprite records, each: byte PSDF_* flags, then
//       PSDF_STATE packed (state index + 1, 0 = none),
//       PSDF_LIGHT byte (light * 255, 0..255), PSDF_ALPHA byte (alpha * 255),
//       PSDF_STATEPOS byte, PSDF_OFFSET byte x / 2, byte y / 2 (-128..127).
//
// Lump-translation entry: packed lump number (0 closes the section), then
//   8 bytes of the lump's name.
//
// Sector entry: packed (index + 1) (0 closes), packed flags; then
//   SDF_FLOORPIC packed, SDF_CEILPIC packed, SDF_LIGHT byte,
//   SDF_FLOOR_TARGET short (>> 16), SDF_FLOOR_SPEED byte,
//   SDF_FLOOR_TEXMOVE short x >> 8, short y >> 8,
//   SDF_CEIL_TARGET short, SDF_CEIL_SPEED byte,
//   SDF_CEIL_TEXMOVE short x >> 8, short y >> 8,
//   SDF_COLOR_RED byte, SDF_COLOR_GREEN byte, SDF_COLOR_BLUE byte.
//   A speed byte is (|speed| >> DELTA_SPEED_SHIFT) & 0xFF; when that is 0 the
//   byte is (|speed| >> DELTA_SPEED_FINE_SHIFT) & 0xFF and SDF_FLOOR_SPEED_FINE
//   or SDF_CEIL_SPEED_FINE is set in the flags.
//
// Side entry: packed (index + 1) (0 closes), byte flags; SIDF_TOPTEX packed,
//   SIDF_MIDTEX packed, SIDF_BOTTOMTEX packed.
//
// Polyobject entry: packed (index + 1) (0 closes), byte flags;
//   PODF_DEST_X fixed, PODF_DEST_Y fixed, PODF_SPEED short (>> 8),
//   PODF_DEST_ANGLE short (>> 16), PODF_ANGSPEED short (>> 16).
//   PODF_PERPETUAL_ROTATE stands instead of PODF_DEST_ANGLE when the
//   destination angle is -1 (no angle follows).
//
// The client answers each frame with pcl_acks: one byte per set id it read
// (at most DELTA_MAX_ACKS per frame).
#pragma once

#include <cstdint>

// Kinds of delta.
enum DeltaKind : int32_t {
  DT_MOBJ = 0,
  DT_PLAYER = 1,
  DT_SECTOR = 2,
  DT_SIDE = 3,
  DT_POLY = 4,
  DT_LUMP = 5,
  DT_KIND_COUNT = 6,
};

// Section mask of a delta set.
enum : uint8_t {
  DSET_MOBJS = 0x01,
  DSET_PLAYERS = 0x02,
  DSET_SECTORS = 0x04,
  DSET_SIDES = 0x08,
  DSET_POLYS = 0x10,
  DSET_LUMPS = 0x20,
};

// The order in which present sections follow the set header.
inline constexpr uint8_t DSET_ORDER[6] = {DSET_MOBJS, DSET_PLAYERS, DSET_LUMPS,
                                          DSET_SECTORS, DSET_SIDES, DSET_POLYS};

// Terminators of the sections.
constexpr int DSET_END_MOBJS = 0;      // a short
constexpr int DSET_END_PLAYERS = 255;  // a byte
constexpr int DSET_END_OTHERS = 0;     // a byte (lumps) or packed short (sectors, sides, polyobjects)

constexpr int DSET_HEADER_SIZE = 2;  // section mask, set id
constexpr int DELTA_MAX_ACKS = 32;   // set ids a client remembers from one frame

// Map-object change flags (a short on the wire).
enum : uint32_t {
  MDF_POS_X = 0x0001,
  MDF_POS_Y = 0x0002,
  MDF_POS_Z = 0x0004,
  MDF_POS = 0x0007,
  MDF_MOM_X = 0x0008,
  MDF_MOM_Y = 0x0010,
  MDF_MOM_Z = 0x0020,
  MDF_MOM = 0x0038,
  MDF_ANGLE = 0x0040,
  MDF_SELSPEC = 0x0200,   // the selector's top byte follows
  MDF_SELECTOR = 0x0400,  // the selector's low 16 bits follow
  MDF_STATE = 0x0800,
  MDF_RADIUS = 0x1000,
  MDF_HEIGHT = 0x2000,
  MDF_FLAGS = 0x4000,
  MDF_FLOORCLIP = 0x8000,
  MDF_GONE = 0x10000,  // only in the server's pool: sent as flags 0
};

// Engine flags of a map object that travel (MDF_FLAGS) and that take part in
// the comparison.
constexpr uint32_t DELTA_MOBJ_FLAG_MASK = 0x3CEFF1FF;

// Player change flags (two bytes on the wire: flags & 0xFF, and the high
// nibble of (flags >> 8) in bits 4..7 of the player-number byte).
enum : uint32_t {
  PDF_MOBJ = 0x0001,
  PDF_FORWARDMOVE = 0x0002,
  PDF_SIDEMOVE = 0x0004,
  PDF_ANGLE = 0x0008,
  PDF_TURN = 0x0010,
  PDF_FRICTION = 0x0020,
  PDF_EXTRALIGHT = 0x0040,  // extra light and fixed colormap
  PDF_FILTER = 0x0080,
  PDF_CLYAW = 0x1000,
  PDF_CLPITCH = 0x2000,
  PDF_PSPRITES = 0x4000,
  // In the server's pool only: what changed in each weapon sprite; sprite 0
  // in bits 16..23, sprite 1 in bits 24..31, as PSDF_* << 16 and << 24.
  PDF_PSPRITE0_SHIFT = 16,
  PDF_PSPRITE1_SHIFT = 24,
};

// Weapon-sprite change flags (one byte per sprite record).
enum : uint8_t {
  PSDF_STATE = 0x01,
  PSDF_OFFSET = 0x08,  // x and y offsets (sprite 0 only)
  PSDF_LIGHT = 0x20,
  PSDF_ALPHA = 0x40,
  PSDF_STATEPOS = 0x80,
};

// Sector change flags (a packed short on the wire).
enum : uint32_t {
  SDF_FLOORPIC = 0x0001,
  SDF_CEILPIC = 0x0002,
  SDF_LIGHT = 0x0004,
  SDF_FLOOR_TARGET = 0x0008,
  SDF_FLOOR_SPEED = 0x0010,
  SDF_CEIL_TARGET = 0x0020,
  SDF_CEIL_SPEED = 0x0040,
  SDF_FLOOR_TEXMOVE = 0x0080,
  SDF_CEIL_TEXMOVE = 0x0100,
  SDF_COLOR_RED = 0x0200,
  SDF_COLOR_GREEN = 0x0400,
  SDF_COLOR_BLUE = 0x0800,
  SDF_FLOOR_SPEED_FINE = 0x1000,  // floor speed byte is |speed| >> 12
  SDF_CEIL_SPEED_FINE = 0x2000,   // ceiling speed byte is |speed| >> 12
};

// Side change flags (a byte).
enum : uint8_t {
  SIDF_TOPTEX = 0x01,
  SIDF_MIDTEX = 0x02,
  SIDF_BOTTOMTEX = 0x04,
};

// Polyobject change flags (a byte).
enum : uint8_t {
  PODF_DEST_X = 0x01,
  PODF_DEST_Y = 0x02,
  PODF_SPEED = 0x04,
  PODF_DEST_ANGLE = 0x08,
  PODF_ANGSPEED = 0x10,
  PODF_PERPETUAL_ROTATE = 0x20,  // destination angle -1: nothing follows for it
};

// Scales of the encodings.
constexpr int DELTA_SPEED_SHIFT = 15;       // sector plane speed byte
constexpr int DELTA_SPEED_FINE_SHIFT = 12;  // ... when the coarse byte is 0
constexpr double DELTA_LOOK_TO_SHORT = 297.8818;   // look degrees -> short
constexpr double DELTA_SHORT_TO_LOOK = 0.003357036;  // short -> look degrees
constexpr int DELTA_LUMP_NAME_SIZE = 8;
