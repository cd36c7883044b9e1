// The sectors and sides that a frame needs to look at. A sector or side
// whose live image never left its level-start image, and for which no delta
// was ever built, is the same in every register and has nothing pending: no
// build needs to visit it. The watch keeps the list of the others, found by
// one look over every sector and side at the first build of each pass of
// frames (the world stands still during a pass), and for each side the
// blockmap cells of the lines that hold it, so that a build walks the lines
// around its view only when one of them may give a delta.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/deltas/sv_delta.h"

// At a level's start images (Sv_ResetDeltaPools): nothing changed yet.
void Sv_WatchReset();
// A delta of a sector or side was built: it is one of the changed ones.
void Sv_WatchNote(int kind, int index);
// Inside a pass, with the world looked over for it: the lists below hold.
// Outside one (or when the map is not the one the watch knows), false: the
// builds look at everything.
bool Sv_WatchReady();
// The number of the open pass of frames (a new one at each pass), or 0
// outside one.
uint32_t Sv_FramePass();
// The sectors and sides that may differ somewhere, in ascending order.
const std::vector<int>& Sv_WatchSectors();
const std::vector<int>& Sv_WatchSides();
// The live image of a watched side as the pass found it.
const SideDeltaBody& Sv_WatchSide(int index);
// Whether a line holding the side is in a blockmap cell of the columns x0..x1
// and rows y0..y1.
bool Sv_WatchSideIn(int index, int x0, int y0, int x1, int y1);
