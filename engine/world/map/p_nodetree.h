// The subsector under a point for the world's links: what
// R_SubsectorAtPoint gives, found by a descent of a compact copy of the
// map's node tree (each node's partition and children, 24 bytes where the
// map's records hold 56), made at the first look of a level.
#pragma once

#include "kv/map.h"
#include "kv/types.h"

Subsector* P_SubsectorUnder(fixed_t x, fixed_t y);

// A new level's map data: the copy is made again at its first look.
void P_ForgetNodeCopy();
