// Every export of the world model is in the engine's table: no ordinal of
// it falls back to the trap.
#include <gtest/gtest.h>

#include "engine/core/modules/exports.h"

TEST(WorldExports, EveryOrdinalHasItsFunction) {
  for (int ordinal = 57; ordinal <= 87; ++ordinal) EXPECT_FALSE(BW_ExportIsTrap(ordinal)) << "export " << ordinal;
  EXPECT_FALSE(BW_ExportIsTrap(207));
}
