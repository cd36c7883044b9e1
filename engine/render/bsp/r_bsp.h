// Fixed-point map geometry shared by the engine and the game module: the
// side of a partition a point lies on, the angle from one point to another
// and the subsector under a point. Exports: R_AngleBetweenPoints (101),
// R_SubsectorAtPoint (102).
#pragma once

#include <cstdint>

#include "kv/engine_exports.h"
#include "kv/map.h"
#include "kv/tables.h"

// Entry i: the binary angle of atan(i / 2048), 0 .. 0x20000000.
constexpr int SLOPERANGE = 2048;
extern const angle_t* tantoangle;

// Index into tantoangle for num / den (both non-negative): 2048 for a
// denominator below 512 or a slope above 1.
int R_SlopeDiv(uint32_t num, uint32_t den);
// The angle of (x, y) seen from the view origin (engine values 14 and 15).
angle_t R_PointToAngle(fixed_t x, fixed_t y);
// 0 when the point is on the front (right) of the node's partition, 1 on the back.
int R_PointOnNodeSide(fixed_t x, fixed_t y, const BspNode* node);
