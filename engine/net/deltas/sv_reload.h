// The world deltas' hold on the state table across a reload of the
// definitions (load, unload, reset).
#pragma once

// Before the reload: every state pointer of the registers and of the pending
// deltas becomes an index (-1 for none).
void Sv_DeltaStatesToIndexes();
// After it: pointers into the new table; none where the table has no such state.
void Sv_DeltaStatesFromIndexes();
