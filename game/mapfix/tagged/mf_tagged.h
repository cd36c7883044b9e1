// Sectors of floor movers and other line specials: the special lists.
#pragma once

namespace mapfix {

// Light specials.
bool IsLightSpecial(int special);
// Specials that move no sector: doors, exits, teleports, scrollers, lights.
bool IsStaticSpecial(int special);

}  // namespace mapfix
