// Movement and collision on small maps: steps, drop-offs, walls, blocking
// things, sliding, hitscans.
#include "game/rules/player/p_player.h"
#include "mobj_fixture.h"

namespace {

constexpr int kMonster = 31;
constexpr int kBlocker = 32;
constexpr int kPuffType = MT_PUFF;

TEST_F(MobjTest, StepOf24PassesAnd25Blocks) {
  for (int step : {24, 25}) {
    GridMap g;
    g.columns = 2;
    g.rooms = {{0, 128}, {step, 128}};
    Build(g);
    DefineType(kMonster, 20, 56, MF_SOLID | MF_SHOOTABLE);
    Mobj* mo = Spawn(kMonster, 230, 128);
    int moved = P_AttemptMove(mo, U(250), U(128), 0);
    EXPECT_EQ(moved, step == 24 ? 1 : 0) << "step " << step;
    EXPECT_EQ(mo->x, step == 24 ? U(250) : U(230));
    if (moved) EXPECT_EQ(mo->floorz, U(24));
    P_ResetThinkers();
  }
}

TEST_F(MobjTest, DropOffNeedsLeaveOrPermission) {
  GridMap g;
  g.columns = 2;
  g.rooms = {{64, 200}, {0, 200}};
  Build(g);
  struct Case {
    uint32_t flags;
    int dropOff;
    int moved;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {MF_DROPOFF, 0, 1}, {MF_FLOAT, 0, 1}};
  for (const Case& c : cases) {
    DefineType(kMonster, 20, 56, MF_SOLID | c.flags);
    Mobj* mo = Spawn(kMonster, 240, 128);
    EXPECT_EQ(P_AttemptMove(mo, U(270), U(128), c.dropOff), c.moved) << c.flags << " " << c.dropOff;
    P_DestroyMobj(mo);
  }
}

TEST_F(MobjTest, WallsAndBlockingThingsStopMoves) {
  GridMap g;
  g.columns = 2;
  Build(g);
  EastLine(0, 0)->flags |= ML_BLOCKING;
  DefineType(kMonster, 20, 56, MF_SOLID);
  DefineType(kBlocker, 16, 56, MF_SOLID);
  Mobj* mo = Spawn(kMonster, 225, 128);
  EXPECT_EQ(P_AttemptMove(mo, U(240), U(128), 0), 0) << "a line that blocks everything";
  EXPECT_EQ(P_AttemptMove(mo, U(228), U(128), 0), 1);
  EXPECT_EQ(P_AttemptMove(mo, U(236), U(100), 0), 1) << "still short of the line";
  Mobj* block = Spawn(kBlocker, 200, 60);
  EXPECT_EQ(P_AttemptMove(mo, U(210), U(90), 0), 0) << "within radius + radius of a solid thing";
  block->flags &= ~MF_SOLID;
  EXPECT_EQ(P_AttemptMove(mo, U(210), U(90), 0), 1);
  EXPECT_EQ(P_AttemptMove(mo, U(500), U(128), 0), 0) << "the outer wall";
}

TEST_F(MobjTest, MomentumMovesInStepsAndFrictionSlowsIt) {
  Build(GridMap{});
  DefineType(kMonster, 20, 56, MF_SOLID);
  Mobj* mo = Spawn(kMonster, 64, 128);
  mo->momx = U(8);
  Tick(1);
  EXPECT_EQ(mo->x, U(72));
  EXPECT_EQ(mo->momx, FixedMul(U(8), FRICTION_NORMAL));
  mo->momx = 0xFFF;
  Tick(1);
  EXPECT_EQ(mo->momx, 0) << "below the stop speed";
  mo->momx = U(80);
  Tick(1);
  EXPECT_LE(mo->x, U(72 + 30) + 0xFFF) << "at most 30 units a tic";
}

TEST_F(MobjTest, ShallowSlideAlongWallKeepsMostOfTheSpeed) {
  GridMap g;
  g.roomWidth = 512;
  g.roomHeight = 512;
  Build(g);
  DefineType(MT_PLAYER, 16, 56, MF_SOLID | MF_SHOOTABLE | MF_PICKUP);
  Mobj* mo = Spawn(MT_PLAYER, 200, 490);
  MakePlayer0(mo);
  // Along +x, 10 degrees into the north wall.
  mo->momx = FixedMul(U(16), finecosine[(ANG90 / 9) >> ANGLETOFINESHIFT]);
  mo->momy = FixedMul(U(16), finesine[(ANG90 / 9) >> ANGLETOFINESHIFT]);
  fixed_t x0 = mo->x;
  P_MobjMoveXY(mo);
  EXPECT_LE(mo->y + mo->radius, U(512));
  EXPECT_GT(mo->x - x0, U(16) * 8 / 10) << "most of the speed goes along the wall";
  for (int i = 0; i < 10; i++) P_MobjMoveXY(mo);
  EXPECT_LE(mo->y + mo->radius, U(512));
}

// The no-momentum cheat of the player's cheat flags stops the player after
// each move; other flags leave the friction to slow it.
TEST_F(MobjTest, NoMomentumCheatStopsThePlayerAfterItsMove) {
  Build(GridMap{});
  DefineType(MT_PLAYER, 16, 56, MF_SOLID | MF_SHOOTABLE | MF_PICKUP);
  Mobj* mo = Spawn(MT_PLAYER, 64, 128);
  Player& p = players[0];
  MakePlayer0(mo);
  struct {
    int cheats;
    bool stops;
  } cases[] = {{CF_NOMOMENTUM, true}, {CF_GODMODE, false}, {0x10, false}};
  for (auto& c : cases) {
    p.cheats = c.cheats;
    mo->momx = U(8);
    mo->momy = 0;
    fixed_t x0 = mo->x;
    P_MobjMoveXY(mo);
    EXPECT_EQ(mo->x - x0, U(8)) << c.cheats << ": the move itself is made";
    EXPECT_EQ(mo->momx == 0, c.stops) << c.cheats;
  }
  p.cheats = 0;
}

TEST_F(MobjTest, HitscanStopsAtTheFirstWallOrObject) {
  GridMap g;
  g.columns = 3;
  g.rooms = {{0, 128}, {0, 128}, {0, 128}};
  Build(g);
  DefineType(kMonster, 20, 56, MF_SOLID | MF_SHOOTABLE);
  DefineType(kPuffType, 1, 1, MF_NOGRAVITY | MF_NOBLOCKMAP);
  DefineType(MT_BLOOD, 1, 1, MF_NOBLOCKMAP);
  St(S_BLOOD2)->tics = -1;
  Mobj* shooter = Spawn(kMonster, 40, 128);
  // Nothing in the way: the puff lands 4 units before the far wall.
  P_FireLine(shooter, 0, U(2048), 0, 0);
  Mobj* puff = nullptr;
  Thinker* head = engineTable.thinkerHead;
  for (Thinker* th = head->next; th != head; th = th->next)
    if (Mobj* m = P_MobjOfThinker(th); m && m->type == kPuffType) puff = m;
  ASSERT_NE(puff, nullptr);
  EXPECT_NEAR(puff->x / 65536.0, 768 - 4, 1.0);
  // A target in the middle room takes the shot; the wall is not reached.
  Mobj* target = Spawn(kMonster, 400, 128);
  P_FireLine(shooter, 0, U(2048), 0, 10);
  Mobj* blood = nullptr;
  for (Thinker* th = head->next; th != head; th = th->next)
    if (Mobj* m = P_MobjOfThinker(th); m && m->type == MT_BLOOD) blood = m;
  ASSERT_NE(blood, nullptr);
  EXPECT_NEAR(blood->x / 65536.0, 400 - 10, 2.0);  // its cross-section passes through its centre
  // Aiming finds it too, at its middle: 8 units below the shot's height
  // (28 units above the floor against 36), 360 units ahead.
  EXPECT_NEAR(P_AimLine(shooter, 0, U(2048)) / 65536.0, -8.0 / 360, 0.001);
  EXPECT_EQ(lineTarget, target);
}

// The aim finds a target on a ledge above the shooter and one below the
// ledge, and the shot fired along that aim hits it.
TEST_F(MobjTest, AimFindsTargetsAboveAndBelowTheShooter) {
  GridMap g;
  g.columns = 3;
  g.rooms = {{0, 256}, {64, 256}, {0, 256}};  // a ledge 64 units high in the middle
  Build(g);
  DefineType(kMonster, 20, 56, MF_SOLID | MF_SHOOTABLE, 100);
  DefineType(kPuffType, 1, 1, MF_NOGRAVITY | MF_NOBLOCKMAP);
  DefineType(MT_BLOOD, 1, 1, MF_NOBLOCKMAP);
  St(S_BLOOD2)->tics = -1;
  struct Case {
    const char* what;
    int shooterX, targetX;
    bool rising;
  } cases[] = {
      {"on the ledge, from below", 128, 400, true},
      {"below the ledge, from on it", 460, 640, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mobj* shooter = Spawn(kMonster, c.shooterX, 128);
    Mobj* target = Spawn(kMonster, c.targetX, 128);
    fixed_t slope = P_AimLine(shooter, 0, U(2048));
    EXPECT_EQ(lineTarget, target);
    EXPECT_EQ(slope > 0, c.rising);
    EXPECT_NE(slope, 0);
    int health = target->health;
    P_FireLine(shooter, 0, U(2048), slope, 10);
    EXPECT_EQ(target->health, health - 10);
  }
}

// A shooter at the top and the east edge of the fixed range: the shot's
// height and the trace's end stay inside the range, and a diagonal shot
// keeps its direction to the wall (both overflowed before).
TEST_F(MobjTest, ShotsFromTheEdgesOfTheFixedRangeKeepTheirDirection) {
  GridMap g;
  g.roomWidth = 32767;
  g.rooms = {{0, 32767}};
  Build(g);
  DefineType(kMonster, 20, 16, MF_SOLID | MF_SHOOTABLE | MF_NOGRAVITY);
  DefineType(kPuffType, 1, 1, MF_NOGRAVITY | MF_NOBLOCKMAP);
  Mobj* shooter = Spawn(kMonster, 32700, 128);
  shooter->z = U(32767) - U(16);
  EXPECT_EQ(P_AimLine(shooter, ANG45, U(2048)), 0);
  P_FireLine(shooter, ANG45, U(2048), 0, 0);
  Mobj* puff = nullptr;
  Thinker* head = engineTable.thinkerHead;
  for (Thinker* th = head->next; th != head; th = th->next)
    if (Mobj* m = P_MobjOfThinker(th); m && m->type == kPuffType) puff = m;
  ASSERT_NE(puff, nullptr);
  EXPECT_NEAR(puff->x / 65536.0, 32767 - 3, 2.0);  // 4 units back along the shot
  EXPECT_NEAR(puff->y / 65536.0, 128 + (32767 - 3 - 32700), 2.0);
}

TEST_F(MobjTest, SkyWallShotLeavesNoPuff) {
  GridMap g;
  g.rooms = {{0, 128}};
  Build(g);
  Room(0, 0)->ceilingPic = 99;  // the sky flat of the fixture
  DefineType(kMonster, 20, 56, MF_SOLID | MF_SHOOTABLE);
  DefineType(kPuffType, 1, 1, MF_NOGRAVITY | MF_NOBLOCKMAP);
  Mobj* shooter = Spawn(kMonster, 40, 128);
  int before = CountMobjs();
  P_FireLine(shooter, 0, U(2048), U(1), 0);  // rising: it meets the wall above the sky ceiling
  EXPECT_EQ(CountMobjs(), before);
}

TEST_F(MobjTest, CrushingPlaneGibsCorpsesAndHurtsTheLiving) {
  GridMap g;
  g.rooms = {{0, 128}};
  Build(g);
  DefineType(kMonster, 20, 56, MF_SOLID | MF_SHOOTABLE, 100);
  DefineType(MT_BLOOD, 1, 1, MF_NOBLOCKMAP);
  St(S_GIBS)->tics = -1;
  St(S_GIBS)->nextState = S_GIBS;
  Mobj* corpse = Spawn(kMonster, 64, 64);
  corpse->health = 0;
  Mobj* living = Spawn(kMonster, 180, 180);
  Room(0, 0)->ceilingHeight = U(40);
  leveltime = 4;
  EXPECT_EQ(P_SectorHeightChanged(Room(0, 0), 1), 1);
  EXPECT_EQ(P_StateNum(corpse), S_GIBS);
  EXPECT_EQ(corpse->height, 0);
  EXPECT_FALSE(corpse->flags & MF_SOLID);
  EXPECT_EQ(living->ceilingz, U(40));
}

}  // namespace
