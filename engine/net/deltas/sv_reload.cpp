// The pools across a reload of the definitions: the state pointers that the
// registers and the pending deltas hold become indexes before the old state
// table goes and pointers into the new one after (none for an index the new
// table does not hold, which the next build sends again).
#include "engine/net/deltas/sv_reload.h"

#include <cstdint>

#include "engine/core/defs/def_main.h"
#include "engine/net/deltas/sv_pool.h"

namespace {

template <typename F>
void ForEachStatePointer(F f) {
  for (DeltaPool& pool : deltaPools) {
    for (auto& [id, entry] : pool.mobjs) f(entry.mo.state);
    for (PlayerDeltaBody& p : pool.players)
      for (EnginePlayerSprite& psp : p.psprites) f(psp.state);
    for (Delta* d = pool.head; d; d = d->next) {
      if (d->kind == DT_MOBJ) f(d->mobj.state);
      if (d->kind == DT_PLAYER)
        for (EnginePlayerSprite& psp : d->player.psprites) f(psp.state);
    }
  }
}

}  // namespace

void Sv_DeltaStatesToIndexes() {
  // The register's images run the tics they missed while the old table is there.
  for (DeltaPool& pool : deltaPools)
    for (auto& [id, entry] : pool.mobjs) Sv_RegisterImage(pool, entry);
  ForEachStatePointer([](State*& st) {
    intptr_t index = st && states && st >= states && st < states + countStates.num ? st - states : -1;
    st = reinterpret_cast<State*>(index);
  });
}

void Sv_DeltaStatesFromIndexes() {
  ForEachStatePointer([](State*& st) {
    intptr_t index = reinterpret_cast<intptr_t>(st);
    st = states && index >= 0 && index < countStates.num ? states + index : nullptr;
  });
}
