// Generalized line types: each family by its bits on a fixture map.
#include <functional>

#include "specials_fixture.h"

namespace {

using Specials = SpecialsTest;

// Drives generalized line types, scrollers, friction and pushers through real maps and compares
// heights, offsets and momentum after a fixed number of tics. The usual map is three rooms in a
// row, where the line between sectors 0 and 1 is the trigger and sector 1 shows the effect. The
// helpers go through static members of the fixture, so checkpoint lambdas can call them without
// capturing anything. A map must be loaded before they are used.
Line* Trigger() { return SpecialsTest::LineBetween(0, 1); }
fixed_t FloorOf(int s) { return SpecialsTest::Sec(s)->floorHeight; }
fixed_t CeilOf(int s) { return SpecialsTest::Sec(s)->ceilingHeight; }
// Null once nothing moves in that slot, which the tests take as the sign that a mover has finished
// and removed itself.
void* Mover(int s, int kind) { return SpecialsTest::Sec(s)->specialData[kind]; }

struct GenCase {
  const char* name;
  unsigned special;
  // Starting heights of the middle room in whole units.
  int bFloor, bCeiling;
  bool use;  // used (switch or manual), else crossed
  // Tics are counted from the trigger, not from the checkpoint before.
  std::vector<Checkpoint> checkpoints;
};

TEST_F(Specials, GeneralizedFamiliesByTheirBits) {
  // The tics are distance over speed: 24 units at 2 a tic arrive at tic 12. The door reaches 124
  // at tic 31, rests through tic 67 and shows its first step down, 120, at tic 68. A mover that
  // arrives may need one more tic to go away, as the ceiling does at 129.
  const GenCase cases[] = {
      {"floor: walk once, 2 a tic, up, by 24 units", GEN_FLOOR | 0x08 | 0x40 | (6 << 7), 0, 128, false,
       {{0, [] { EXPECT_EQ(Trigger()->special, 0); }}, {12, [] { EXPECT_EQ(FloorOf(1), U(24)); }}}},
      {"floor: down to the lowest neighbour ceiling? no: target 1, lowest floor", GEN_FLOOR | 0x18 | (1 << 7), 64,
       128, false, {{8, [] { EXPECT_EQ(FloorOf(1), 0); }}}},
      {"ceiling: switch once, 1 a tic, down to its own floor", GEN_CEILING | 2 | (4 << 7), 0, 128, true,
       {{128, [] { EXPECT_EQ(CeilOf(1), 0); }}, {129, [] { EXPECT_EQ(Mover(1, MOVER_CEILING), nullptr); }}}},
      {"door: manual repeatable, 4 a tic, open 35 tics, close", GEN_DOOR | 7 | 0x08, 0, 0, true,
       {{31, [] { EXPECT_EQ(CeilOf(1), U(124)); }},
        {67, [] { EXPECT_EQ(CeilOf(1), U(124)); }},
        {68, [] { EXPECT_EQ(CeilOf(1), U(120)); }},
        {99, [] { EXPECT_EQ(CeilOf(1), 0); EXPECT_EQ(Mover(1, MOVER_CEILING), nullptr); }}}},
      {"door: walk, close and stay", GEN_DOOR | 1 | (3 << 5), 0, 128, false,
       {{64, [] { EXPECT_EQ(CeilOf(1), 0); }}, {200, [] { EXPECT_EQ(CeilOf(1), 0); }}}},
      {"lift: walk repeatable, 2 a tic, 35 tics at the bottom", GEN_LIFT | 1, 64, 128, false,
       {{32, [] { EXPECT_EQ(FloorOf(1), 0); }},
        {68, [] { EXPECT_EQ(FloorOf(1), 0); }},
        {69, [] { EXPECT_EQ(FloorOf(1), U(2)); }},
        {101, [] { EXPECT_EQ(FloorOf(1), U(64)); EXPECT_EQ(Mover(1, MOVER_FLOOR), nullptr); }}}},
      {"crusher: walk once, 4 a tic, down to 8 above the floor and back", GEN_CRUSHER | 0x10, 0, 128, false,
       {{30, [] { EXPECT_EQ(CeilOf(1), U(8)); }}, {61, [] { EXPECT_EQ(CeilOf(1), U(128)); }},
        {63, [] { EXPECT_EQ(CeilOf(1), U(124)); }}}},
  };
  for (const GenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh map for each case, since the one before has moved the sector and may have used up
    // the line.
    Load(ThreeRooms(static_cast<int16_t>(c.special), 1, c.bFloor, c.bCeiling));
    Mobj* player = SpawnPlayer(64, 128);
    if (c.use)
      EXPECT_EQ(P_UseLineSpecial(player, Trigger(), 0), 1);
    else
      P_CrossLineSpecial(Trigger(), 0, player);
    RunCheckpoints(c.checkpoints);
  }
}

TEST_F(Specials, GeneralizedLockedDoorKeys) {
  struct Case {
    // The low three of these bits choose the key; 0x200 lets card and skull of one colour stand
    // for each other.
    unsigned keyBits;  // bits 6-9
    std::vector<int> keys;
    bool opens;
  };
  // Choice 0 takes any one key. Choice 7 wants all six, so three cards fail, but with 0x200 one
  // key of each colour is enough.
  const Case cases[] = {
      {0 << 6, {}, false},
      {0 << 6, {KEY_YELLOWSKULL}, true},
      {2 << 6, {KEY_BLUESKULL}, false},                   // blue card only
      {(2 << 6) | 0x200, {KEY_BLUESKULL}, true},          // either blue key
      {7 << 6, {KEY_BLUECARD, KEY_YELLOWCARD, KEY_REDCARD}, false},  // all six
      {(7 << 6) | 0x200, {KEY_BLUECARD, KEY_YELLOWSKULL, KEY_REDCARD}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyBits);
    // Trigger 7 is manual and works on the sector behind the line, so the tag can stay 0.
    Load(ThreeRooms(static_cast<int16_t>(GEN_LOCKED | 7 | c.keyBits), 0, 0, 0));
    Mobj* player = SpawnPlayer(64, 128);
    for (int k : c.keys) players[0].keys[k] = 1;
    EXPECT_EQ(P_UseLineSpecial(player, Trigger(), 0), c.opens ? 1 : 0);
    EXPECT_EQ(Mover(1, MOVER_CEILING) != nullptr, c.opens);
    if (!c.opens) {
      // The whole list is compared, so a refusal must make this one sound and no other.
      EXPECT_EQ(sounds, std::vector<int>{SFX_OOF});
      EXPECT_NE(players[0].message, nullptr);
    }
  }
  // Monsters never open one.
  Load(ThreeRooms(static_cast<int16_t>(GEN_LOCKED | 7), 0, 0, 0));
  EXPECT_EQ(P_UseLineSpecial(SpawnThing(1, 128, 128), Trigger(), 0), 0);
}

TEST_F(Specials, GeneralizedManualLineWithoutBackSectorIsNotUsedUp) {
  wad::MapDesc m = ThreeRooms(0, 0, 0, 128);
  m.rooms[0].edges[0].special = static_cast<int16_t>(GEN_DOOR | 6);  // A's west wall: one-sided
  Load(m);
  // There is no room on the other side to find the wall by, so it is looked up by its special.
  Line* wall = LineWith(GEN_DOOR | 6);
  ASSERT_NE(wall, nullptr);
  // The use counts as done although there is no sector to move. Trigger 6 works once, so the
  // special still being there shows that the line was not spent.
  EXPECT_EQ(P_UseLineSpecial(SpawnPlayer(64, 128), wall, 0), 1);
  EXPECT_EQ(P_LineSpecial(wall), GEN_DOOR | 6u);
}

TEST_F(Specials, GeneralizedRepeatableStairsBuildUpThenDown) {
  // A, then three steps of one flat; steps of 16 at 4 a tic, up, walk repeatable.
  wad::MapDesc m;
  wad::Room a = wad::Room::rect(0, 0, 256, 256);
  a.edges.resize(4);
  // Walk repeatable is 1, the speed 0x18, the step size 2 << 6 and the upward direction 0x100.
  unsigned special = GEN_STAIRS | 1 | 0x18 | (2 << 6) | 0x100;
  a.edges[2].special = static_cast<int16_t>(special);
  a.edges[2].tag = 1;
  // Differs from the flat of the steps, which is what ties a staircase together.
  a.floorFlat = "GRASS";
  m.rooms.push_back(a);
  for (int i = 0; i < 3; i++) {
    wad::Room s = wad::Room::rect(256 + 64 * i, 0, 320 + 64 * i, 256);
    s.floorFlat = "STEPFLAT";
    // Only the first step is tagged; the other two have to be found from it.
    if (i == 0) s.tag = 1;
    m.rooms.push_back(s);
  }
  m.things.push_back({64, 128, 0, 1});
  Load(m);
  Mobj* player = SpawnPlayer(64, 128);
  P_CrossLineSpecial(Trigger(), 0, player);
  EXPECT_EQ(P_LineSpecial(Trigger()), special ^ 0x100);  // the next use goes down
  // The third step rises 48 units at 4 a tic, which takes 12 tics, and one more lets the movers
  // finish and unlock.
  Tick(13);
  EXPECT_EQ(FloorOf(1), U(16));
  EXPECT_EQ(FloorOf(2), U(32));
  EXPECT_EQ(FloorOf(3), U(48));
  for (int i = 1; i <= 3; i++) EXPECT_EQ(Sec(i)->stairLock, 0) << i;  // all arrived: unlocked
  P_CrossLineSpecial(Trigger(), 0, player);
  EXPECT_EQ(P_LineSpecial(Trigger()), special);
  Tick(30);
  // One step of 16 down from 16.
  EXPECT_EQ(FloorOf(1), 0);
}

TEST_F(Specials, ScrollersMoveTheirSurfaces) {
  // 48 scrolls its own wall a unit a tic; 251 the tagged floor by the line's
  // length / 32 (A's east wall runs 256 south: 8 a tic).
  Load(ThreeRooms(48, 0, 0, 128));
  Tick(10);
  EXPECT_EQ(Sides()[Trigger()->sideNum[0]].textureOffset, U(10));
  Load(ThreeRooms(251, 1, 0, 128));
  Tick(3);
  EXPECT_FLOAT_EQ(Sec(1)->flatOffset[1], 24.0f);
  EXPECT_FLOAT_EQ(Sec(1)->flatOffset[0], 0.0f);
  // 246 (floor, displaced by A): nothing while A stands still, 8 x d when it moves.
  Load(ThreeRooms(246, 1, 0, 128));
  Tick(5);
  EXPECT_FLOAT_EQ(Sec(1)->flatOffset[1], 0.0f);
  // Moving the floor by hand stands in for a mover: the scroller only sees that the height changed
  // by 1.
  Sec(0)->floorHeight += U(1);
  Tick(1);
  EXPECT_FLOAT_EQ(Sec(1)->flatOffset[1], 8.0f);
  Tick(3);
  EXPECT_FLOAT_EQ(Sec(1)->flatOffset[1], 8.0f);
  // 215 (floor, accelerated by A): the speed stays after A stops.
  Load(ThreeRooms(215, 1, 0, 128));
  Sec(0)->floorHeight += U(1);
  Tick(3);
  // The single change of 1 leaves a speed of 8 a tic, so three tics add up to 24.
  EXPECT_FLOAT_EQ(Sec(1)->flatOffset[1], 24.0f);
}

TEST_F(Specials, WallScrollOffsetsWrapAroundTheirRange) {
  // A wall that scrolls for ever passes the largest offset and goes on from
  // the smallest, as a repeating texture shows it.
  Load(ThreeRooms(48, 0, 0, 128));
  Side& side = Sides()[Trigger()->sideNum[0]];
  // Half a unit below the largest value, so one step of a whole unit must cross the end of the
  // range.
  side.textureOffset = INT32_MAX - U(1) / 2;
  side.rowOffset = INT32_MIN + 5;
  // A second scroller on the same side moves the rows down past the smallest value, while the
  // line's own special moves the columns.
  P_AddScroller(SCROLL_WALL, 0, -U(8), -1, Trigger()->sideNum[0], 0);
  Tick(1);
  EXPECT_EQ(side.textureOffset, INT32_MIN + U(1) / 2 - 1);
  // Compared as unsigned because the same subtraction on signed values would overflow.
  EXPECT_EQ(static_cast<uint32_t>(side.rowOffset), 0x80000005u - static_cast<uint32_t>(U(8)));
}

TEST_F(Specials, ZeroLengthLineScrollsNothing) {
  Load(ThreeRooms(0, 0, 0, 128));
  // Only the copy loses its length; its sideNum still names the real wall, whose offsets are
  // checked below.
  Line line = *Trigger();
  line.dx = line.dy = 0;
  P_AddWallScroller(U(8), U(8), &line, -1, 0);
  Tick(5);
  EXPECT_EQ(Sides()[line.sideNum[0]].textureOffset, 0);
  EXPECT_EQ(Sides()[line.sideNum[0]].rowOffset, 0);
}

TEST_F(Specials, FrictionFromTheLineLength) {
  struct Case {
    int length;
    fixed_t friction;
    int moveFactor;
  };
  // Length 128 adds 0x1EB8 to the base of 0xD000. Twice that would give 0x10D70, which is held at
  // 0x10000.
  const Case cases[] = {{0, 0xD000, 32}, {128, 0xEEB8, 1487}, {256, 0x10000, 32}};
  wad::MapDesc m = ThreeRooms(223, 1, 0, 128);
  m.rooms[1].special = 0x100;
  Load(m);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The line is resized in place and friction started again, so one map serves all lengths.
    Trigger()->dx = 0;
    Trigger()->dy = U(c.length);
    P_StartFriction();
    EXPECT_EQ(Sec(1)->friction, c.friction);
    EXPECT_EQ(Sec(1)->moveFactor, c.moveFactor);
    EXPECT_EQ(Sec(0)->friction, FRICTION_NORMAL);
  }
}

TEST_F(Specials, IceSlowsAThingMoreGently) {
  wad::MapDesc m = ThreeRooms(223, 1, 0, 128, 256);
  m.rooms[1].special = 0x100;
  Load(m);
  Trigger()->dy = U(128);
  // Loading already set friction from the real length of the wall; this run replaces it with the
  // slippery 0xEEB8 of length 128.
  P_StartFriction();
  Mobj* onIce = SpawnThing(1, 300, 128);
  Mobj* onRock = SpawnThing(1, 60, 128);
  onIce->momx = onRock->momx = U(4);
  Tick(20);
  // Each distance is taken from the thing's own start, as the two stand in different rooms.
  EXPECT_GT(onIce->x - U(300), onRock->x - U(60));
  EXPECT_GT(onIce->momx, onRock->momx);
}

TEST_F(Specials, PushPointMovesThingsAwayWhileTheSectorPushes) {
  wad::MapDesc m = ThreeRooms(226, 1, 0, 128, 256);
  m.rooms[1].special = 0x200;
  Load(m);
  SpawnThing(139, 384, 128);
  P_StartPushers();  // the source is in the sector now
  // Stands 64 units east of the source, so being pushed away means a growing x.
  Mobj* thing = SpawnThing(1, 448, 128);
  Tick(1);
  EXPECT_GT(thing->momx, 0);
  EXPECT_GT(thing->x, U(448));
  // Without the push bit the pusher rests.
  Sec(1)->special = 0;
  // Speed left from the first push would carry the thing on and hide whether the pusher rests.
  thing->momx = 0;
  fixed_t x = thing->x;
  Tick(1);
  EXPECT_EQ(thing->x, x);
}

}  // namespace
