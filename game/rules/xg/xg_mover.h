// XG plane movers: one thinker per moving sector plane, started by line
// classes 2 (move plane) and 3 (build stairs).
#pragma once

#include <cstdint>

#include "kv/fixed.h"
#include "kv/world.h"

struct Line;
struct Sector;
struct XgLineType;

enum {
  XGMF_CRUSH = 0x1,
  XGMF_BLOCK_ACTIVATE = 0x2,
  XGMF_BLOCK_DEACTIVATE = 0x4,
  XGMF_END_ACTIVATE = 0x8,
  XGMF_END_DEACTIVATE = 0x10,
  XGMF_FOLLOW = 0x20,
  XGMF_DELAYED = 0x40,
  XGMF_SET_ORIGINAL = 0x80,
};

struct XgPlaneMover {
  Thinker thinker;
  Sector* sector;
  int32_t ceiling;     // 0 floor, 1 ceiling
  int32_t flags;       // XGMF_*
  Line* origin;        // may be NULL
  fixed_t destination;
  fixed_t speed;
  fixed_t crushSpeed;
  int32_t setTexture;  // on arrival when above 0
  int32_t setSectorType;  // on arrival when 0 or above
  int32_t startSound, endSound, moveSound;
  int32_t minInterval, maxInterval;
  int32_t timer;
};

XgPlaneMover* XG_NewPlaneMover(Sector* sector, int ceiling);
void XG_PlaneMoverThinker(XgPlaneMover* mover);
void XG_MoverStopped(XgPlaneMover* mover, int arrived);
int XG_StairStep(Sector* sector, int ceiling, Line* line, const XgLineType* type, int step);
void XG_SpreadStairs(Sector* sector, int ceiling, Line* line, const XgLineType* type);
