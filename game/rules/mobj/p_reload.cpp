// Across a reload of the engine's definitions (load, unload, reset): every
// map object's state and type pointers and every player's weapon-sprite
// states become indexes into the tables before the old tables go, and
// pointers into the new tables after. An index that the new tables no
// longer hold (a definition of a file that was unloaded) is -1: such a map
// object is removed, with a log line.
#include "game/rules/mobj/p_reload.h"

#include <cstdint>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_mobj.h"
#include "kv/defs.h"
#include "kv/imports.h"
#include "kv/values.h"

namespace {

State* States() { return engineTable.states ? *engineTable.states : nullptr; }
MobjInfo* Types() { return engineTable.mobjInfo ? *engineTable.mobjInfo : nullptr; }

template <typename T>
T* AsIndex(intptr_t index) {
  return reinterpret_cast<T*>(index);
}
template <typename T>
intptr_t IndexOf(T* kept) {
  return reinterpret_cast<intptr_t>(kept);
}

// The index of a pointer into a table of count elements; -1 for none.
template <typename T>
intptr_t ToIndex(const T* p, const T* table, int count) {
  if (!p || !table || p < table || p >= table + count) return -1;
  return p - table;
}

// The pointer of an index into the new table; nullptr when it holds no such element.
template <typename T>
T* FromIndex(intptr_t index, T* table, int count) {
  return table && index >= 0 && index < count ? table + index : nullptr;
}

template <typename F>
void ForEachMobj(F f) {
  Thinker* head = engineTable.thinkerHead;
  if (!head) return;
  for (Thinker* th = head->next; th && th != head;) {
    Thinker* next = th->next;
    if (Mobj* mo = P_MobjOfThinker(th)) f(mo);
    th = next;
  }
}

}  // namespace

void P_DefsToIndexes() {
  State* states = States();
  MobjInfo* types = Types();
  const int oldStates = static_cast<int>(BW_GetValue(EV_NUM_STATES));
  const int oldTypes = static_cast<int>(BW_GetValue(EV_NUMMOBJTYPES));
  for (Player& p : players)
    for (PlayerSprite& ps : p.psprites) ps.state = AsIndex<State>(ToIndex(ps.state, states, oldStates));
  ForEachMobj([&](Mobj* mo) {
    mo->state = AsIndex<State>(ToIndex(mo->state, states, oldStates));
    mo->info = AsIndex<MobjInfo>(ToIndex(mo->info, types, oldTypes));
  });
}

void P_DefsFromIndexes() {
  State* states = States();
  MobjInfo* types = Types();
  const int numStates = static_cast<int>(BW_GetValue(EV_NUM_STATES));
  const int numTypes = static_cast<int>(BW_GetValue(EV_NUMMOBJTYPES));
  for (Player& p : players)
    for (PlayerSprite& ps : p.psprites) ps.state = FromIndex(IndexOf(ps.state), states, numStates);
  ForEachMobj([&](Mobj* mo) {
    const intptr_t stateIndex = IndexOf(mo->state), typeIndex = IndexOf(mo->info);
    mo->state = FromIndex(stateIndex, states, numStates);
    mo->info = FromIndex(typeIndex, types, numTypes);
    if (mo->state && mo->info) return;
    if (mo->player && states && types && numStates > S_PLAY && numTypes > MT_PLAYER) {
      // A player keeps its body: the player's own type and state.
      Con_Log("P_DefsFromIndexes: the object of player %i lost its %s; it takes the player's.\n",
              static_cast<int>(mo->player - players), mo->state ? "type" : "state");
      mo->type = MT_PLAYER;
      mo->info = &types[MT_PLAYER];
      P_ApplyMobjState(mo, S_PLAY);
      return;
    }
    Con_Log("P_DefsFromIndexes: a map object of type %i at %i %i is removed: its %s is no longer defined.\n",
            mo->type, mo->x >> 16, mo->y >> 16, mo->info ? "state" : "type");
    mo->state = nullptr;
    P_DestroyMobj(mo);
  });
}
