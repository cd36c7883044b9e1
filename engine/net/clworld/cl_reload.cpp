// The world copy across a reload of the definitions: the copies' state
// pointers and, on a client, the weapon sprites' states that the server set
// become indexes before the old state table goes and pointers into the new
// one after. A copy whose state the new table does not hold is hidden until
// the server names its state again.
#include "engine/net/clworld/cl_reload.h"

#include <cstdint>

#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/clworld/cl_internal.h"

namespace {

intptr_t ToIndex(const State* st) {
  return st && states && st >= states && st < states + countStates.num ? st - states : -1;
}
State* FromIndex(intptr_t index) { return states && index >= 0 && index < countStates.num ? states + index : nullptr; }

// The weapon sprites' states of every player while the tables are rebuilt
// (the rebuild clears the engine's records; on a client only the server
// sets them again, at their next change).
intptr_t keptPsprites[MAXPLAYERS][2];

}  // namespace

void Cl_StatesToIndexes() {
  Cl_ForEachCopy([](ClientMobj* c) { c->mo.state = reinterpret_cast<State*>(ToIndex(c->mo.state)); });
  for (int i = 0; i < MAXPLAYERS; i++)
    for (int k = 0; k < 2; k++) keptPsprites[i][k] = ToIndex(BW_GetPlayerRecord(i)->psprites[k].state);
}

void Cl_StatesFromIndexes() {
  Cl_ForEachCopy([](ClientMobj* c) {
    c->mo.state = FromIndex(reinterpret_cast<intptr_t>(c->mo.state));
    if (!c->mo.state) {
      c->mo.sprite = -1;
      c->mo.tics = -1;
    }
  });
  if (!bw_values.isClient) return;
  for (int i = 0; i < MAXPLAYERS; i++)
    for (int k = 0; k < 2; k++) BW_GetPlayerRecord(i)->psprites[k].state = FromIndex(keptPsprites[i][k]);
}
