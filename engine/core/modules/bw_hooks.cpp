/*
 * Keeps a fixed set of callback slots for each hook type and runs them on request. Registering
 * takes the first free slot, unregistering empties the slot that holds the function, and a call
 * runs the filled slots in order and folds their answers into result flags. An exclusive
 * registration empties its type's slots first and then shuts out ordinary ones.
 */
#include "engine/core/modules/bw_hooks.h"

namespace {
struct HookSet {
  bool exclusive[NUM_HOOK_TYPES];
  HookFunc slots[NUM_HOOK_TYPES][HOOK_SLOTS];
};
HookSet g_hooks{};
}  // namespace

DefDatabase* bw_hookDefs = nullptr;

void BW_ClearHooks() { g_hooks = HookSet{}; }

extern "C" int BW_RegisterHook(int type, HookFunc func) {
  bool exclusive = (type & HOOK_EXCLUSIVE) != 0;
  type &= ~HOOK_EXCLUSIVE;
  if (type < 0 || type >= NUM_HOOK_TYPES || !func) return 0;
  HookFunc* slots = g_hooks.slots[type];
  if (exclusive) {
    g_hooks.exclusive[type] = true;
    for (int i = 0; i < HOOK_SLOTS; i++) slots[i] = nullptr;
  } else if (g_hooks.exclusive[type]) {
    return 0;
  }
  for (int i = 0; i < HOOK_SLOTS; i++) {
    if (!slots[i]) {
      slots[i] = func;
      return 1;
    }
  }
  return 0;
}

extern "C" int BW_UnregisterHook(int type, HookFunc func) {
  bool exclusive = (type & HOOK_EXCLUSIVE) != 0;
  type &= ~HOOK_EXCLUSIVE;
  if (type < 0 || type >= NUM_HOOK_TYPES || !func) return 0;
  for (int i = 0; i < HOOK_SLOTS; i++) {
    if (g_hooks.slots[type][i] == func) {
      g_hooks.slots[type][i] = nullptr;
      // Without the exclusive flag in the type, the slot is emptied but ordinary hooks are still
      // refused.
      if (exclusive) g_hooks.exclusive[type] = false;
      return 1;
    }
  }
  return 0;
}

extern "C" int BW_CallHooks(int type) {
  if (type < 0 || type >= NUM_HOOK_TYPES) return 0;
  void* parameter = type == HOOK_DEFS ? static_cast<void*>(bw_hookDefs) : nullptr;
  bool some = false, all = true;
  for (int i = 0; i < HOOK_SLOTS; i++) {
    HookFunc f = g_hooks.slots[type][i];
    if (!f) continue;
    if (f(type, 0, parameter))
      some = true;
    else
      all = false;
  }
  // When no hook ran, all is still true, so this test must come before the ALL flag is considered.
  if (!some) return 0;
  return HOOK_RESULT_SOME | (all ? HOOK_RESULT_ALL : 0);
}
