// The viewer of a frame: taken from the player's map object, kept off the
// floor and ceiling, and smoothed between game tics unless it jumps.
#include <gtest/gtest.h>

#include "engine/core/base/m_args.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/view/r_view.h"
#include "fake_qgl.h"
#include "kv/tables.h"
#include "kv/world.h"

namespace {

constexpr fixed_t U = 0x10000;

class ViewSetup : public testing::Test {
 protected:
  void SetUp() override {
    InstallFakeQgl();
    BW_ResetValues();
    player = EnginePlayer{};
    mo = MobjBase{};
    mo.floorz = 0;
    mo.ceilingz = 128 * U;
    player.mo = &mo;
    player.viewZ = 41 * U;
    cameraSmooth = 0;
    R_ResetViewer();
  }
  void TearDown() override {
    cameraSmooth = 0;
    BW_ResetValues();
    qgl = QglTable{};
  }
  void Tic(fixed_t x, angle_t angle) {
    bw_values.gameTic++;
    mo.x = x;
    mo.angle = angle;
    R_SetupFrame(&player);
  }
  EnginePlayer player{};
  MobjBase mo{};
};

TEST_F(ViewSetup, TheEyeStaysOffTheFloorAndCeiling) {
  struct Case {
    fixed_t floor, ceiling, viewZ, expected;
  } cases[] = {
      {0, 128 * U, 41 * U, 41 * U},
      {0, 128 * U, 127 * U, 124 * U},  // under the ceiling
      {0, 128 * U, U, 4 * U},          // over the floor
      {0, 6 * U, 3 * U, 4 * U},        // less than 8 units of room: the floor wins
  };
  for (const Case& c : cases) {
    mo.floorz = c.floor;
    mo.ceilingz = c.ceiling;
    player.viewZ = c.viewZ;
    R_SetupFrame(&player);
    EXPECT_EQ(viewer.z, c.expected);
    EXPECT_EQ(bw_values.viewZ, c.expected);
  }
  bw_values.viewOffsetX = 5 * U;
  bw_values.viewAngleOffset = ANG90;
  mo.x = 10 * U;
  int frames = frameCount;
  R_SetupFrame(&player);
  EXPECT_EQ(viewer.x, 15 * U);
  EXPECT_EQ(viewer.angle, ANG90);
  EXPECT_EQ(frameCount, frames + 1);
}

TEST_F(ViewSetup, SmoothingJumpsOnTeleportsAndSharpTurns) {
  cameraSmooth = 1;
  Tic(0, 0);  // the reset frame takes the viewer as it is
  EXPECT_EQ(viewer.x, 0);
  Tic(10 * U, 0);  // a step: somewhere between the two tics
  EXPECT_GE(viewer.x, 0);
  EXPECT_LE(viewer.x, 10 * U);
  Tic(200 * U, 0);  // a teleport: no sliding
  EXPECT_EQ(viewer.x, 200 * U);
  Tic(200 * U, ANG90);  // a turn of 45 degrees or more
  EXPECT_EQ(viewer.angle, ANG90);
  Tic(200 * U, 0xFFFF0000u);
  Tic(200 * U, 0x00010000u);  // a small turn across angle 0: the short way
  EXPECT_TRUE(viewer.angle >= 0xFFFF0000u || viewer.angle <= 0x00010000u) << std::hex << viewer.angle;
}

}  // namespace
