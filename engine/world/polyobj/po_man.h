// Polyobjects: groups of segs that move and turn as one body, their own
// blockmap chains, and the test against the map objects in their way.
#pragma once

#include "kv/engine_exports.h"
#include "kv/world.h"

// The polyobject with that tag, or NULL (also when there are none).
Polyobj* PO_FindByTag(int tag);
// Turns (x, y) by the fine angle index about (sx, sy).
void PO_RotatePoint(int fineAngle, fixed_t* x, fixed_t* y, fixed_t sx, fixed_t sy);
// The seg's line from its moved vertices: box, deltas and slope type.
void PO_UpdateSegLine(Seg* seg);
// 1 when a solid object or a player's object stands in the seg's way (each
// one is handed to the push callback).
int PO_CheckMobjBlocking(Seg* seg, Polyobj* po);
