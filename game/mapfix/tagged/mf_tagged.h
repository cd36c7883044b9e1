// Sectors of floor movers and other line specials: the special lists.
#pragma once

#include "kv/types.h"

namespace mapfix {

// Light specials.
bool IsLightSpecial(int special);
// Specials that move no sector: doors, exits, teleports, scrollers, lights.
bool IsStaticSpecial(int special);

// The pass over the sectors of floor movers and other line specials.
void AnalyzeTaggedSectors();

// Floors and ceilings of the sectors beside a sector (the sector itself
// for the lowest floor); -32000 and 32000 units, or the height, when none.
fixed_t LowestNeighbourFloor(int sector);
fixed_t HighestNeighbourFloor(int sector);
fixed_t NextHigherNeighbourFloor(int sector, fixed_t height);
fixed_t LowestNeighbourCeiling(int sector);

}  // namespace mapfix
