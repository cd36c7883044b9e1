// XG sectors: sectors whose special is an XG sector type get a state whose
// thinker animates light, colour and planes with function strings, fires
// chains for the things in the sector, plays an ambient sound, scrolls the
// flats and blows wind; the type also gives gravity and friction.
#pragma once

#include <cstdint>

#include "kv/defs.h"
#include "kv/fixed.h"

struct Line;
struct Sector;
struct Mobj;
struct XgLine;

enum { XGSP_RED, XGSP_GREEN, XGSP_BLUE, XGSP_FLOOR, XGSP_CEILING, XGSP_LIGHT, XGSP_COUNT };

// One function string and where it stands.
struct XgFunc {
  XgFunc* link;        // takes the value of another function of the sector
  const char* func;    // past any "+" preset; NULL no function
  int32_t reserved;
  int32_t pos;         // index of the current character
  int32_t repeat;      // steps to stay at the position
  int32_t timer;       // tics since the last step (-1 at the start)
  int32_t maxTimer;    // tics per step
  int32_t minInterval, maxInterval;
  float scale, offset;
  float value, oldValue;
};

// The state of an XG sector (Sector::xg).
struct XgSector {
  int32_t disabled;
  XgFunc funcs[XGSP_COUNT];   // red, green, blue, floor, ceiling, light
  XgSectorType info;          // chain counts are the remaining counts
  int32_t timer;              // tics to the next ambient sound
  int32_t chainTimer[5];
};

void XG_InitSectors();
void XG_SetSectorType(Sector* sector, int id);
void XG_SectorThinker(Sector* sector);
// Every XG sector's thinker, in index order.
void XG_SectorTickers();
void XG_SectorChain(Sector* sector, int chain, int activating, Mobj* activator);
// The height and texture of a plane reference; 1 when found.
int XG_GetPlane(Line* line, Sector* sector, int reference, fixed_t* height, int* texture);
// The sector's Act tag when it has an XG state.
int XG_SectorActTag(const Sector* sector, int32_t* tag);
// Line classes 8 (light and colour) and 17 (plane texture) on one sector.
void XG_ChangeSectorLight(Line* line, Sector* sector, const XgLineType* type);
void XG_ChangePlaneTexture(Line* line, Sector* sector, int ceiling, const XgLineType* type);

fixed_t XG_SectorGravity(Sector* sector);
fixed_t XG_SectorFriction(Sector* sector);
fixed_t XG_SectorMoveFactor(Sector* sector);

// Plane movers and stairs (line classes 2 and 3).
void XG_StartPlaneMover(Line* line, XgLine* state, Sector* sector, int ceiling, Mobj* activator);
void XG_ClearStairMarks();
void XG_StartStairs(Line* line, XgLine* state, Sector* sector, int ceiling);
// The stair marks of the level's sectors (one byte each), NULL before the
// level's XG set-up.
uint8_t* XG_StairMarks();
