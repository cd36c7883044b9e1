// The map objects' and weapon sprites' hold on the definitions' tables
// across a reload of the engine's data (the update-state steps 11 and 12).
#pragma once

// Before the reload: every map object's state and type, and every player's
// two weapon-sprite states, become indexes (-1 for none).
void P_DefsToIndexes();
// After it: pointers into the new tables again. A map object whose state or
// type the new tables no longer hold is removed with a log line; a player's
// object takes the player's type and state instead.
void P_DefsFromIndexes();
