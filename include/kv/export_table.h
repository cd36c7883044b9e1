// The table through which the loadable libraries reach the engine.
#pragma once

#include <cstdint>

#include "kv/exports.h"
#include "kv/version.h"


struct EngineExports {
  uint32_t size;     // sizeof(EngineExports)
  uint32_t version;  // KV_EXPORT_TABLE_VERSION
  uint32_t count;    // KV_EXPORT_MAX + 1
  void* fn[KV_EXPORT_MAX + 1];  // indexed by ordinal; slot 0 unused
};

// The one C entry every loadable library exports. The engine calls it right
// after opening the library; it returns non-zero when it accepts the table.
#define KV_LIBRARY_ENTRY "KV_ReceiveExports"
extern "C" typedef int (*KvLibraryEntryFn)(const EngineExports* table);

#ifdef KV_ENGINE
// The engine's table (filled in engine/core/modules/exports.cpp), which the
// library loader hands to every library it opens.
const EngineExports* BW_ExportTable();
#endif
