/*
 * Brackets each test with a fresh 32 MiB zone, shut down after the world is cleared.
 */
#include "world_fixture.h"

#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_game.h"

void WorldTest::SetUp() {
  Z_InitWithSize(32 << 20);
  WorldResetForTest();
}

void WorldTest::TearDown() {
  WorldClearForTest();
  gx = GameApiTable{};
  Z_Shutdown();
}
