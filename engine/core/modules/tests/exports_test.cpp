// The export list: every ordinal once, within the table, each slot holding its function.
#include <gtest/gtest.h>

#include <array>

#include "engine/core/modules/exports.h"

namespace {

// Counts at compile time how often each ordinal is listed. Slot 0 is no valid ordinal, so it
// collects the entries that are out of range.
constexpr std::array<int, KV_EXPORT_MAX + 1> OrdinalUses() {
  std::array<int, KV_EXPORT_MAX + 1> uses{};
#define KV_COUNT_USE(ord, ret, name, params, args) \
  if ((ord) >= 1 && (ord) <= KV_EXPORT_MAX) uses[ord]++; else uses[0]++;
  KV_EXPORTS(KV_COUNT_USE, KV_COUNT_USE)
#undef KV_COUNT_USE
  return uses;
}

constexpr bool EachOrdinalAtMostOnceInRange() {
  constexpr auto uses = OrdinalUses();
  if (uses[0] != 0) return false;
  for (int i = 1; i <= KV_EXPORT_MAX; i++)
    if (uses[i] > 1) return false;
  return true;
}
static_assert(EachOrdinalAtMostOnceInRange(), "an export ordinal is repeated or outside 1..KV_EXPORT_MAX");

// Expands the same list that builds the table, so a new export is checked without a change here.
TEST(Exports, EveryListedSlotHoldsItsFunctionAndTheRestAreTraps) {
  const EngineExports* t = BW_ExportTable();
#define KV_CHECK_SLOT(ord, ret, name, params, args)                          \
  {                                                                         \
    EXPECT_FALSE(BW_ExportIsTrap(ord)) << #name << " (" << ord << ")";      \
    EXPECT_EQ(t->fn[ord], reinterpret_cast<void*>(&name)) << #name;         \
  }
  KV_EXPORTS(KV_CHECK_SLOT, KV_CHECK_SLOT)
#undef KV_CHECK_SLOT
  // Ordinals outside the list and the table are traps too.
  EXPECT_TRUE(BW_ExportIsTrap(0));
  // One past the last ordinal, to catch a range test that is off by one and would read beyond the
  // table.
  EXPECT_TRUE(BW_ExportIsTrap(KV_EXPORT_MAX + 1));
}

}  // namespace
