// The client's world copy across a reload of the definitions (load,
// unload, reset).
#pragma once

// Before the reload: the copies' states and the weapon sprites' states
// become indexes (-1 for none).
void Cl_StatesToIndexes();
// After it: pointers into the new table. A copy whose state is gone is not
// drawn until the server sends its state again; on a client the weapon
// sprites get their states back.
void Cl_StatesFromIndexes();
