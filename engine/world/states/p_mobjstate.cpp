// The engine's state setter for map objects: state, tics, sprite and frame,
// and the state's particle generator; it runs no state action.
#include "engine/core/defs/def_main.h"
#include "kv/engine_exports.h"
#include "kv/world.h"
#include "engine/world/particles/pg_main.h"

extern "C" void P_ApplyMobjState(MobjBase* mo, int n) {
  if (!mo || !states || n < 0 || n >= countStates.num) {
    Con_Log("P_ApplyMobjState: no state %d.\n", n);
    return;
  }
  State* st = &states[n];
  const bool hadNoState = !mo->state;
  mo->state = st;
  mo->tics = st->tics;
  mo->sprite = st->sprite;
  mo->frame = st->frame;
  if (n == 0 || !st->ptcGen) return;
  if ((st->ptcGen->flagsValue & PGF_SPAWN_ONLY) && !hadNoState) return;
  PG_SpawnStateGenerator(st->ptcGen, mo);
}
