// Bounding boxes in map units: four signed coordinates, top, bottom, left, right.
#pragma once

#include "kv/engine_exports.h"

enum { BOXTOP, BOXBOTTOM, BOXLEFT, BOXRIGHT };

// M_BoxClear (export 208) makes the box empty so that the first point added
// is the whole box; M_BoxAddPoint (export 209) widens it to hold (x, y).
// Both return the box.
