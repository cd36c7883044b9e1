// The settings of the world deltas: how long a set waits for its
// acknowledgement, the sector ranges (in 128-unit blockmap cells) and the
// writer's trace.
#pragma once

#include <cstdint>

extern int deltaResendTics;  // server-frame-resend
extern int sectorMinCells;   // server-sector-min
extern int sectorFullCells;  // server-sector-full
extern int sectorMaxCells;   // server-sector-max
extern uint8_t deltaShow;    // server-delta-show

void Sv_RegisterDeltas();
