// The engine's export table: every ordinal of kv/exports.h points to the
// engine's function; the slots outside the list point to a trap.
#include "engine/core/modules/exports.h"

#include <utility>

#include "engine/core/console/con_msg.h"

namespace {

template <int N>
void ExportTrap() {
  Con_FatalError("Engine export %d is not available in this build.\n", N);
}

template <int... N>
void FillTraps(EngineExports& t, std::integer_sequence<int, N...>) {
  ((t.fn[N] = reinterpret_cast<void*>(&ExportTrap<N>)), ...);
}

EngineExports BuildTable() {
  EngineExports t{};
  t.size = sizeof(EngineExports);
  t.version = KV_EXPORT_TABLE_VERSION;
  t.count = KV_EXPORT_MAX + 1;
  FillTraps(t, std::make_integer_sequence<int, KV_EXPORT_MAX + 1>{});
#define KV_FILL(ord, ret, name, params, args) t.fn[ord] = reinterpret_cast<void*>(&name);
  KV_EXPORTS(KV_FILL, KV_FILL)
#undef KV_FILL
  return t;
}

}  // namespace

const EngineExports* BW_ExportTable() {
  static const EngineExports table = BuildTable();
  return &table;
}

bool BW_ExportIsTrap(int ordinal) {
  if (ordinal < 1 || ordinal > KV_EXPORT_MAX) return true;
  EngineExports traps{};
  FillTraps(traps, std::make_integer_sequence<int, KV_EXPORT_MAX + 1>{});
  return BW_ExportTable()->fn[ordinal] == traps.fn[ordinal];
}
