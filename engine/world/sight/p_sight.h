// Line of sight between two map objects: the reject matrix, deep-water
// height sectors, and a walk of the BSP along the line between them that
// narrows a vertical window at every opening it passes.
#pragma once

#include "kv/engine_exports.h"
#include "kv/world.h"

// 1 unless the reject bit of (a, b) says that a cannot see b.
int P_RejectAllows(const Sector* a, const Sector* b);
// 0 front, 1 back, 2 on the line (whole-unit products).
int P_SightDivlineSide(fixed_t x, fixed_t y, const Divline* d);
