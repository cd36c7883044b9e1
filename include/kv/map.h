// The map records of the running level. The game module allocates every
// array at level setup (zone tag 50) and publishes the counts and pointers
// through the EngineApiTable; the engine indexes them with the record sizes
// of the GameApiTable, which are the sizeof of these records. The records
// live only in memory: they keep the fields and order of the level's
// layout, with native pointers. The one pointer-free record, MapThing, is
// also a format on disk and keeps its exact 10 bytes.
//
// Sector and line references in the map analysis's fields are array
// indexes, -1 none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/types.h"

struct MobjBase;
struct Line;
struct Side;
struct Sector;

// x, y, dx, dy: a partition or trace line.
struct Divline {
  fixed_t x, y, dx, dy;
};

struct Vertex {
  fixed_t x, y;
};

// A point that the sound and world code treat as a map object: the room of
// a Thinker header, then x, y, z where MobjBase has them.
struct DegenMobj {
  struct {
    void* previous;
    void* next;
    void* function;
    uint16_t identity;
    uint16_t unused;
  } thinker;
  fixed_t x, y, z;
};

struct Seg {
  Vertex* v1;
  Vertex* v2;
  float length;          // map units
  fixed_t offset;        // along the line from the start vertex of this side
  Side* side;            // NULL for a miniseg
  Line* line;            // NULL for a miniseg
  Sector* frontSector;   // NULL for a miniseg
  Sector* backSector;    // NULL unless the line is two-sided
  uint8_t renderFlags;   // 0x1 lit by a dynamic light this frame, 0x2 cleared with it
  uint8_t unused[3];
  angle_t angle;
};

// A plane's target height and speed, for the engine's smoothing and the
// world deltas, and its texture movement.
struct SectorPlane {
  fixed_t target;
  fixed_t speed;
  float texMove[2];
};

enum {
  SECF_FLOOR_IS_CEILING = 0x0001,  // floor height equals ceiling height at load
};

// The engine's part of a sector: the engine copies it as one block.
struct SectorBase {
  fixed_t floorHeight;
  fixed_t ceilingHeight;
  int16_t floorPic;        // flat lump numbers
  int16_t ceilingPic;
  int16_t lightLevel;      // 0..255
  uint8_t rgb[3];
  uint8_t unused1[3];
  int32_t validCount;
  MobjBase* thingList;     // the sector's map objects
  int32_t lineCount;
  Line** lines;            // a slice of one shared array
  float flatOffset[4];     // floor x, y, ceiling x, y
  fixed_t skyMaskHeight;   // map analysis; 0 none
  float reverb[4];         // sound environment: volume, space, decay, damping
  int32_t blockBox[4];     // top, bottom, left, right: blockmap cells after grouping
  SectorPlane planes[2];   // floor, ceiling
  DegenMobj soundOrg;
  int32_t flags;           // SECF_*, and the map analysis's bits
  int32_t spare1;          // -1 at load
  int32_t heightSector;    // deep water: the sector whose planes this one shows
  int32_t floorLightSector;
  int32_t ceilingLightSector;
  int32_t floorLinkSector;
  int32_t ceilingLinkSector;
  fixed_t floorSource;     // INT_MAX none
  fixed_t ceilingSource;   // INT_MIN none
  int32_t skyLine;
  uint32_t tintBelow;      // RGBA, 0 none
  uint32_t tintBetween;
  uint32_t tintAbove;
  uint8_t unused2[10];
  int16_t tag;
  int16_t special;
  int16_t unused3;
};

struct Sector : SectorBase {
  int32_t tagNext;         // sector tag hash chains
  int32_t tagHead;
  fixed_t friction;
  fixed_t moveFactor;
  int32_t soundTraversed;
  MobjBase* soundTarget;
  void* specialData[3];    // floor, ceiling and light effect thinkers
  int32_t stairLock;       // generalized stairs
  int32_t stairPrev;       // -1 at load
  int32_t stairNext;       // -1 at load
  fixed_t origFloor;       // as loaded, which XG restores
  fixed_t origCeiling;
  int32_t origLight;
  uint8_t origRgb[3];
  uint8_t unused4;
  void* xg;                // XG sector state, NULL none
};

struct Subsector {
  Sector* sector;
  uint16_t segCount;
  uint16_t firstSeg;
  int8_t numVerts;         // polygon vertex count, 0 none
  float* verts;            // polygon: x, y pairs in map units, clockwise
  float bbox[4];           // min x, min y, max x, max y
  float midPoint[2];
  uint8_t analysisFlags;
  uint8_t unused;
  int16_t lightOverride;   // -1 none
  int32_t ceilingOverride; // sector index, -1 none
  fixed_t lowestFloor;
  int32_t lightSector;     // -1 none
};

// Children: bit 31 set = subsector index in the low bits, -1 none, else a
// node index.
enum : uint32_t { NF_SUBSECTOR = 0x80000000u };

struct BspNode : Divline {
  fixed_t bbox[2][4];      // right child's then left child's: top, bottom, left, right
  int32_t children[2];     // right, left
};

enum {
  ML_BLOCKING = 0x0001,
  ML_TWOSIDED = 0x0004,
  ML_DONTPEGTOP = 0x0008,
  ML_DONTPEGBOTTOM = 0x0010,
  ML_SECRET = 0x0020,
  ML_DONTDRAW = 0x0080,
  ML_MAPPED = 0x0100,
  ML_PASSUSE = 0x0200,
};

enum { ST_HORIZONTAL = 0, ST_VERTICAL = 1, ST_POSITIVE = 2, ST_NEGATIVE = 3 };

enum { BOXTOP = 0, BOXBOTTOM = 1, BOXLEFT = 2, BOXRIGHT = 3 };

enum {
  LFX_TRANSLUCENT = 0x01,      // lineFlagsEx: set by the line checks
  LFX_ANALYSIS_SKIP = 0x80,    // the map analysis leaves the line alone
};

struct Line {
  Vertex* v1;
  Vertex* v2;
  int16_t flags;           // ML_*
  int16_t unused1;
  Sector* frontSector;
  Sector* backSector;      // NULL when one-sided
  fixed_t dx, dy;
  int32_t slopeType;       // ST_*
  int32_t validCount;
  int32_t sideNum[2];      // -1 none
  fixed_t bbox[4];         // top, bottom, left, right
  int32_t renderSector;    // map analysis; -1 none
  int32_t renderSector2;
  uint8_t lineClass;
  uint8_t glowClass;       // 1 at load
  uint8_t missingParts;
  uint8_t lineFlagsEx;     // LFX_*
  int16_t spare1;          // -1 at load
  int16_t spare2;          // -1 at load
  int16_t special;
  int16_t tag;
  int32_t partnerLine;     // -1 none
  int32_t tagHead;         // line tag hash chains
  int32_t tagNext;
  void* xg;                // XG line state, NULL none
};

enum { TG_BOTTOM = 1, TG_MIDDLE = 2, TG_TOP = 4 };

struct Side {
  fixed_t textureOffset;
  fixed_t rowOffset;
  int16_t topTexture;      // 0 none
  int16_t bottomTexture;
  int16_t midTexture;
  int16_t unused1;
  Sector* sector;
  uint8_t texturesGiven;   // TG_*
  uint8_t unused2[3];
  int32_t special;         // of the line that has this side in front; 260: translucency lump + 1
};

struct Polyobj {
  int32_t numSegs;
  Seg** segs;
  int32_t validCount;
  DegenMobj startSpot;     // it turns about this point
  angle_t angle;
  Vertex* originalPts;     // one per seg: its v1 at angle 0, relative to the start spot
  Vertex* prevPts;         // one per seg, to undo a move or turn
  int32_t tag;             // the polyobject number of the map
  int32_t bbox[4];         // blockmap cells: top, bottom, left, right
  fixed_t destX, destY;
  fixed_t speed;
  angle_t destAngle;
  angle_t angleSpeed;
};

// A thing of the map's THINGS lump, also kept in map objects and in the
// player and deathmatch start lists.
enum {
  MTF_EASY = 1,
  MTF_NORMAL = 2,
  MTF_HARD = 4,
  MTF_AMBUSH = 8,
  MTF_NOT_SINGLE = 16,
};

struct __attribute__((packed)) MapThing {
  int16_t x, y;
  int16_t angle;           // degrees
  int16_t type;            // editor number
  int16_t options;         // MTF_*
};
static_assert(sizeof(MapThing) == 10, "MapThing is 10 bytes");
