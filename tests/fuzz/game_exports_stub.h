// An export table for the fuzz targets over the game module's code: only the
// exports a target fills are there; any other one called ends the run (its
// slot is empty). Include it with KV_ENGINE undefined, as the game module
// is built.
#pragma once

#include <cstdlib>

#include "kv/export_table.h"

namespace fuzz_exports {
#define KV_ORD(ord, ret, name, params, args) constexpr int ORD_##name = ord;
KV_EXPORTS(KV_ORD, KV_ORD)
#undef KV_ORD

inline EngineExports& Table() {
  static EngineExports table = [] {
    EngineExports t{};
    t.size = sizeof t;
    t.version = KV_EXPORT_TABLE_VERSION;
    t.count = KV_EXPORT_MAX + 1;
    return t;
  }();
  return table;
}
template <typename Fn>
void Set(int ordinal, Fn* fn) {
  Table().fn[ordinal] = reinterpret_cast<void*>(fn);
}
}  // namespace fuzz_exports

const EngineExports* kv_engine_exports = &fuzz_exports::Table();
