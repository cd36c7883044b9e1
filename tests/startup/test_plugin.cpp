// A plug-in for the start-up tests: registers one hook of each type from
// its library entry; each logs its type.
#include "kv/hooks.h"
#include "kv/imports.h"

namespace {
int Hook(int type, int, void* parameter) {
  Con_Log("testplugin: hook %d%s\n", type, parameter ? " with data" : "");
  return 1;
}
}  // namespace

extern "C" int KV_LibraryInit() {
  for (int type : {HOOK_STARTUP, HOOK_DEFS, HOOK_INIT}) BW_RegisterHook(type, Hook);
  return 1;
}
