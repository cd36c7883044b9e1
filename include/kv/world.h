// The engine's world-model records that the engine and the game module
// share: the thinker header, the engine's part of every map object, the
// blockmap ring heads, intercepts and the polyobject blockmap links. They
// live only in memory: fields and order as the world model gives them, with
// native pointers. The map records (Vertex, Line, Sector, ..., Polyobj), the
// Divline and the box indexes are in kv/map.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/map.h"
#include "kv/types.h"

struct State;
struct EnginePlayer;

// ---------------------------------------------------------------- thinkers

// Called once per tic with the thinker record itself.
typedef void (*ThinkFunc)(void* thinker);

// The header at the start of every thinker record (map objects, moving
// sector effects, light effects, scrollers, particle generators).
struct Thinker {
  Thinker* prev;
  Thinker* next;
  ThinkFunc function;  // NULL: does nothing; THINKER_REMOVED: freed at the next run
  uint16_t id;         // map objects only; 0 for every other thinker
  uint8_t unused[2];
};

// The think function of a thinker discarded with P_DiscardThinker.
inline ThinkFunc ThinkerRemoved() { return reinterpret_cast<ThinkFunc>(static_cast<intptr_t>(-1)); }

// ---------------------------------------------------------------- map objects

// Engine flags (MobjBase::ddflags) that the world model reads.
enum {
  DDMF_DONTDRAW = 0x1,
  DDMF_SOLID = 0x20000000,   // blocks a moving polyobject
  DDMF_LOCAL = 0x40000000,
  DDMF_REMOTE = 0x80000000u, // a copy received from a server
};

// The engine's part at the start of every map object (the game's Mobj
// continues after it; its first game field is the game flags word).
struct MobjBase {
  Thinker thinker;
  fixed_t x, y, z;
  MobjBase* bnext;       // block ring next (the ring head is a BlockRing)
  MobjBase* bprev;       // block ring previous
  uint16_t lineRoot;     // root node in the object link pile; 0 = none
  uint8_t unused1[2];
  MobjBase* snext;       // next in the sector's thing list
  MobjBase** sprev;      // the pointer that points at this object (sector head or previous snext)
  Subsector* subsector;  // the subsector the object stands in
  fixed_t momx, momy, momz;
  angle_t angle;
  int32_t sprite;
  int32_t frame;         // 0x8000 full bright
  fixed_t radius, height;
  int32_t ddflags;       // engine flags, derived from the game flags
  fixed_t floorclip;
  int32_t gameValue;     // the game's own mark; the engine never reads it
  int32_t type;          // index into MobjInfo
  State* state;
  int32_t tics;          // -1 = forever
  fixed_t floorz, ceilingz;
  MobjBase* onMobj;      // the map object this one stands on, or NULL
  int32_t wallHit;       // 1 while the last position check touched a blocking line
  EnginePlayer* dplayer; // the player's engine record, else NULL
  int16_t visOffset[3];  // drawn displacement x, y, z (8.8 units)
  int16_t visAngle;      // high 16 bits of a binary angle
  int32_t selector;      // bits 0-23 model and skin, 24-26 health eighth, 29-31 translucency
  int32_t validCount;    // the engine's valid mark
  void* lumObj;          // luminous object of the frame (renderer)
  uint8_t halo;          // bit 7 seen this frame; 0..127 fade level
  uint8_t unused2[3];
  int32_t flags;         // the game flags: first field of the game's part
};

// Ring head of the map objects of one blockmap cell: shaped like the start
// of a MobjBase, of which only next and prev are used. In an empty ring both
// point at the head itself.
struct BlockRing {
  Thinker thinker;
  fixed_t x, y, z;
  MobjBase* next;
  MobjBase* prev;
};

// The ring head seen as a ring member, for walking a ring.
inline MobjBase* RingAsMobj(BlockRing* ring) { return reinterpret_cast<MobjBase*>(ring); }

// Flags of P_AttachMobj.
enum {
  DDLINK_SECTOR = 1,    // the sector's thing list
  DDLINK_BLOCKMAP = 2,  // the blockmap ring of its cell
  DDLINK_NOLINE = 4,    // no links to the lines its box touches
};

// ---------------------------------------------------------------- geometry

// The float divline of the polygon helpers.
struct FloatDivline {
  float x, y, dx, dy;
};

// One line or map object crossed by a traced path.
struct Intercept {
  fixed_t frac;     // along the trace: 0 start, 0x10000 end
  int32_t isaline;  // 1 line, 0 map object
  union {
    Line* line;
    MobjBase* mobj;
  } d;
};

// Flags of P_TraversePath.
enum {
  PT_ADDLINES = 1,
  PT_ADDMOBJS = 2,
};

// Blockmap cells are 128 units wide: a fixed coordinate minus the origin,
// shifted right by this, is the cell column or row.
constexpr int MAPBLOCKSHIFT = 16 + 7;

// ---------------------------------------------------------------- polyobjects

// A link of a polyobject blockmap chain (one chain pointer per cell).
struct PolyLink {
  Polyobj* polyobj;  // NULL: a free record that may be reused
  PolyLink* prev;
  PolyLink* next;
};

static_assert(offsetof(BlockRing, next) == offsetof(MobjBase, bnext) &&
                  offsetof(BlockRing, prev) == offsetof(MobjBase, bprev),
              "a ring head is walked like a ring member");
