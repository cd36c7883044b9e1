// The library entry of every loadable library: keeps the engine's table.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "kv/imports.h"

const EngineExports* kv_engine_exports = nullptr;

// A library that has work to do as soon as it can call the engine (a
// plug-in registering its hooks) defines this; its result becomes the
// entry's. Weak, since the other libraries do not define it and link
// without it.
extern "C" int KV_LibraryInit() __attribute__((weak));

extern "C" __attribute__((visibility("default"))) int KV_ReceiveExports(const EngineExports* table) {
  if (!table || table->size != sizeof(EngineExports) || table->version != KV_EXPORT_TABLE_VERSION ||
      table->count != KV_EXPORT_MAX + 1)
    return 0;
  kv_engine_exports = table;
  if (KV_LibraryInit) return KV_LibraryInit();
  return 1;
}
