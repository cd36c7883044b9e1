// The client's movement rules on two rooms side by side: the step up into
// the second room, friction at the stop speed, walls that stop objects and
// slide players, standing on another object.
#include "engine/core/modules/bw_values.h"
#include "engine/world/clmove/p_clmove.h"
#include "world_fixture.h"

namespace {

// Fixture that owns the map, so the published level outlives Build and stays in place while a test
// moves its objects. Build has to run before Walker, since spawning links the object into that
// level.
class ClientMove : public WorldTest {
 protected:
  void Build(fixed_t secondFloor) {
    GridLayout layout{.columns = 2, .rows = 1};
    map_ = std::make_unique<WorldMap>(layout);
    map_->Publish();
    map_->SectorRec(1)->floorHeight = secondFloor;
    bw_values.gravity = FRACUNIT;
  }
  MobjBase* Walker(int x, int y, bool player) {
    MobjBase* mo = &Spawn(x, y)->base;
    mo->ceilingz = U(128);
    // The player record alone tells a player from an object here: the wall test passes a null move
    // for both.
    if (player) mo->dplayer = BW_GetPlayerRecord(0);
    return mo;
  }
  std::unique_ptr<WorldMap> map_;
};

TEST_F(ClientMove, AStepOf24UnitsIsClimbedAndNoMore) {
  struct Row {
    fixed_t step;
    // One fixed-point unit, 1/65536 of a map unit, separates the two rows. The move from x 120 to
    // 140 takes the centre over the shared line at x 128.
    bool climbs;
  } rows[] = {{U(24), true}, {U(24) + 1, false}};
  for (const Row& r : rows) {
    Build(r.step);
    MobjBase* mo = Walker(120, 64, false);
    EXPECT_EQ(P_ClientTryMove(mo, U(140), U(64)), r.climbs) << r.step;
    EXPECT_EQ(mo->x, r.climbs ? U(140) : U(120));
    if (r.climbs) EXPECT_EQ(mo->floorz, r.step);
    // Each row builds its own map, so the world is emptied and set up again before the next one.
    WorldClearForTest();
    WorldResetForTest();
  }
}

TEST_F(ClientMove, FrictionStopsSlowObjectsUnlessTheirPlayerMoves) {
  Build(0);
  const ClientMoveInput walking{0xE800, 25 << 11, 0};
  struct Row {
    fixed_t mom;
    const ClientMoveInput* move;
    // At friction 0xE800 a speed of 0x1000 becomes 0xE80. One less, 0x0FFF, is cut to 0 without
    // inputs but becomes 0xE7F while the player walks.
    fixed_t after;
  } rows[] = {
      {0x0FFF, nullptr, 0},
      {0x1000, nullptr, FixedMul(0x1000, 0xE800)},
      {0x0FFF, &walking, FixedMul(0x0FFF, 0xE800)},
  };
  for (const Row& r : rows) {
    MobjBase* mo = Walker(64, 64, false);
    mo->momx = r.mom;
    P_ClientXYMovement(mo, r.move);
    EXPECT_EQ(mo->momx, r.after) << std::hex << r.mom;
  }
}

// Into the outer wall at a slant: an object stops dead, a player slides.
TEST_F(ClientMove, AWallStopsAnObjectAndSlidesAPlayer) {
  Build(0);
  MobjBase* object = Walker(100, 64, false);
  object->momx = -U(20), object->momy = U(6);
  for (int tic = 0; tic < 20; tic++) P_ClientXYMovement(object, nullptr);
  EXPECT_GE(object->x - object->radius, 0);
  EXPECT_LT(object->x - object->radius, U(10)) << "it reached the wall";
  EXPECT_EQ(object->momx, 0);
  EXPECT_EQ(object->momy, 0);

  MobjBase* player = Walker(100, 40, true);
  for (int tic = 0; tic < 20; tic++) {
    // Renewed every tic, unlike the object's single push, so the player keeps pressing into the
    // wall.
    player->momx = -U(20), player->momy = U(6);
    P_ClientXYMovement(player, nullptr);
  }
  EXPECT_GE(player->x - player->radius, 0);
  // The player starts 24 units south of the object, so it must gain more than 44 on it.
  EXPECT_GT(player->y, object->y + U(20)) << "slid north along the wall";
}

TEST_F(ClientMove, APlayerOnASolidObjectKeepsItsTop) {
  Build(0);
  MobjBase* box = &Spawn(64, 64, 0, 20, 32, DDMF_SOLID)->base;
  MobjBase* mo = Walker(64, 64, true);
  mo->z = U(32);
  ASSERT_TRUE(P_ClientCheckPosition(mo, mo->x, mo->y, mo->z));
  EXPECT_EQ(mo->onMobj, box);
  EXPECT_EQ(P_ClientCheckResult().floorZ, U(32));
  // With the floor at 0, only the object found by the check can hold the player at 32 against
  // gravity.
  mo->floorz = 0;
  for (int tic = 0; tic < 10; tic++) P_ClientZMovement(mo);
  EXPECT_EQ(mo->z, U(32));
}

}  // namespace
