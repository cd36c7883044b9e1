// The plane movers started by line specials, one fixture map per family:
// heights, sounds and movers after the stated tics.
#include <functional>

#include "specials_fixture.h"

namespace {

using Specials = SpecialsTest;

// One row of the family table. Checkpoint tics count from the trigger and must rise, because
// RunCheckpoints can only run forward.
struct FamilyCase {
  const char* name;
  std::function<wad::MapDesc()> map;
  std::function<void(Mobj* player)> trigger;
  std::vector<Checkpoint> checkpoints;
};

fixed_t FloorOf(int s) { return SpecialsTest::Sec(s)->floorHeight; }
fixed_t CeilOf(int s) { return SpecialsTest::Sec(s)->ceilingHeight; }
void* Mover(int s, int kind) { return SpecialsTest::Sec(s)->specialData[kind]; }

// A, then steps of the same flat in a row; the line from A to the first
// step carries the special, the first step the tag.
wad::MapDesc Stairs(int special, int steps) {
  wad::MapDesc map;
  wad::Room a = wad::Room::rect(0, 0, 256, 256);
  a.edges.resize(4);
  a.edges[2].special = static_cast<int16_t>(special);
  a.edges[2].tag = 1;
  a.floorFlat = "GRASS";
  map.rooms.push_back(a);
  for (int i = 0; i < steps; i++) {
    // Step i covers x from 256 + 64i to 320 + 64i, so step 2 is 384 to 448 and borders step 1.
    // Only step 0 is tagged; the later ones can rise only if the stair builder goes from neighbour
    // to neighbour.
    wad::Room s = wad::Room::rect(256 + 64 * i, 0, 320 + 64 * i, 256);
    s.floorFlat = "STEPFLAT";
    if (i == 0) s.tag = 1;
    map.rooms.push_back(s);
  }
  map.things.push_back({64, 128, 0, 1});
  return map;
}

// Finds the line by its two sectors and not by its special, so it still works once a walk-once
// line has cleared its special to 0.
Line* Trigger() { return SpecialsTest::LineBetween(0, 1); }

TEST_F(Specials, EachMoverFamilyReachesItsHeightsInItsTics) {
  auto cross = [](Mobj* p) { P_CrossLineSpecial(Trigger(), 0, p); };
  // A return of 1 means that the use was taken, not that something moves: KeyDoorsAskForTheirKey
  // gets 1 from a locked door too.
  auto use = [](Mobj* p) { EXPECT_EQ(P_UseLineSpecial(p, Trigger(), 0), 1); };
  // Door row, traced: the neighbours' ceilings are at 128, so the top is 124, 62 tics away at 2 a
  // tic. The wait of 150 ends at tic 212, tic 214 shows the first 2 units down, the ceiling meets
  // the floor at 275 and the mover is gone at 276. Lift row: 64 units at 4 a tic take 16 tics, the
  // wait of 105 ends at 121, the first 4 units up show at 123, and the floor is back at 64 by 138.
  const FamilyCase cases[] = {
      {"manual door opens 2 a tic to 4 below the lowest ceiling, waits 150 tics, closes",
       [] { return ThreeRooms(1, 0, 0, 0); }, use,
       {{61, [] { EXPECT_EQ(CeilOf(1), U(122)); }},
        {62, [] { EXPECT_EQ(CeilOf(1), U(124)); EXPECT_EQ(sounds, std::vector<int>{SFX_DOROPN}); }},
        {213, [] { EXPECT_EQ(CeilOf(1), U(124)); }},
        {214, [] { EXPECT_EQ(CeilOf(1), U(122)); EXPECT_EQ(sounds.back(), SFX_DORCLS); }},
        {276, [] { EXPECT_EQ(CeilOf(1), 0); EXPECT_EQ(Mover(1, MOVER_CEILING), nullptr); }}}},
      {"walk-once door (4) opens the tagged sector and uses the line up", [] { return ThreeRooms(4, 5, 0, 0); },
       cross,
       {{0, [] { EXPECT_EQ(Trigger()->special, 0); }}, {62, [] { EXPECT_EQ(CeilOf(1), U(124)); }}}},
      {"fast door (117) opens 8 a tic", [] { return ThreeRooms(117, 0, 0, 0); }, use,
       {{16, [] { EXPECT_EQ(CeilOf(1), U(124)); EXPECT_EQ(sounds.front(), SFX_BDOPN); }}}},
      {"lift (10) goes down 4 a tic, waits 105 tics, comes back", [] { return ThreeRooms(10, 1, 64, 128); }, cross,
       {{16, [] { EXPECT_EQ(FloorOf(1), 0); }},
        {121, [] { EXPECT_EQ(FloorOf(1), 0); }},
        {123, [] { EXPECT_EQ(FloorOf(1), U(4)); }},
        {140, [] { EXPECT_EQ(FloorOf(1), U(64)); EXPECT_EQ(Mover(1, MOVER_FLOOR), nullptr); }}}},
      {"floor to the lowest floor (38), own and neighbours", [] {
         wad::MapDesc m = ThreeRooms(38, 1, 64, 128);
         // C at 32 makes the choice visible: A's 0 is the lowest floor, so B sinks 64 units at 1 a
         // tic, while a wrong pick of C would stop it at 32.
         m.rooms[2].floor = 32;
         return m;
       }, cross,
       {{64, [] { EXPECT_EQ(FloorOf(1), 0); }}, {65, [] { EXPECT_EQ(Mover(1, MOVER_FLOOR), nullptr); }}}},
      {"floor to the highest neighbour floor (19)", [] {
         wad::MapDesc m = ThreeRooms(19, 1, 64, 128);
         m.rooms[2].floor = 32;
         return m;
       }, cross,
       {{31, [] { EXPECT_EQ(FloorOf(1), U(33)); }}, {32, [] { EXPECT_EQ(FloorOf(1), U(32)); }}}},
      {"floor up to the lowest neighbour ceiling (5) stops at its own ceiling", [] {
         // B's own ceiling of 64 is lower than the neighbours' 128. The check at tic 200 would
         // catch a floor that went on, as 128 units at 1 a tic need only 128 tics.
         wad::MapDesc m = ThreeRooms(5, 1, 0, 64);
         return m;
       }, cross,
       {{64, [] { EXPECT_EQ(FloorOf(1), U(64)); }}, {200, [] { EXPECT_EQ(FloorOf(1), U(64)); }}}},
      {"ceiling to the floor (145)", [] { return ThreeRooms(145, 1, 0, 128); }, cross,
       {{128, [] { EXPECT_EQ(CeilOf(1), 0); }}, {129, [] { EXPECT_EQ(Mover(1, MOVER_CEILING), nullptr); }}}},
      {"stairs (8): 8-unit steps at a quarter unit a tic", [] { return Stairs(8, 3); }, cross,
       {{300, [] {
          // The third step needs 24 / 0.25 = 96 tics, so tic 300 checks the resting heights and
          // not the speed. The turbo row below does check it: the second step makes 32 units in 8
          // tics at 4 a tic, which works only if both steps start together.
          EXPECT_EQ(FloorOf(1), U(8));
          EXPECT_EQ(FloorOf(2), U(16));
          EXPECT_EQ(FloorOf(3), U(24));
        }}}},
      {"turbo stairs (100): 16-unit steps at 4 a tic", [] { return Stairs(100, 2); }, cross,
       {{8, [] { EXPECT_EQ(FloorOf(1), U(16)); EXPECT_EQ(FloorOf(2), U(32)); }}}},
      {"raise 24 units and take the front sector's texture (59)", [] {
         wad::MapDesc m = ThreeRooms(59, 1, 0, 128);
         m.rooms[0].floorFlat = "SLIME";
         m.rooms[0].special = 5;
         return m;
       }, cross,
       {{0, [] { EXPECT_EQ(Sec(1)->floorPic, Sec(0)->floorPic); EXPECT_EQ(Sec(1)->special, 5); }},
        {24, [] { EXPECT_EQ(FloorOf(1), U(24)); }}}},
      {"donut (146): the pillar sinks and the ring rises to the outer floor, taking its flat", [] {
         // Ring R, outer O west of it, pillar P (tagged) east of it, then T.
         wad::MapDesc m;
         wad::Room r = wad::Room::rect(256, 0, 320, 256);
         r.floorFlat = "RING";
         // The outer floor of 16 lies halfway between the ring's 0 and the pillar's 32, so both
         // have 16 units to go and arrive together after 32 tics at half a unit a tic. At tic 31
         // the ring is at 15.5 and still has its own flat.
         wad::Room o = wad::Room::rect(0, 0, 256, 256, 16, 128);
         o.floorFlat = "NUKAGE";
         wad::Room p = wad::Room::rect(320, 0, 384, 256, 32, 128);
         p.tag = 1;
         p.edges.resize(4);
         p.edges[2].special = 146;
         p.edges[2].tag = 1;
         wad::Room t = wad::Room::rect(384, 0, 640, 256);
         // This order fixes the sector numbers in the checks: ring 0, outer 1, pillar 2, T 3.
         m.rooms = {r, o, p, t};
         m.things.push_back({500, 128, 0, 1});
         return m;
       }, [](Mobj* p) { P_CrossLineSpecial(SpecialsTest::LineWith(146), 0, p); },
       {{31, [] { EXPECT_EQ(FloorOf(0), U(15) + FRACUNIT / 2); EXPECT_NE(Sec(0)->floorPic, Sec(1)->floorPic); }},
        {32, [] {
          EXPECT_EQ(FloorOf(0), U(16));
          EXPECT_EQ(FloorOf(2), U(16));
        }},
        {33, [] { EXPECT_EQ(Sec(0)->floorPic, Sec(1)->floorPic); }}}},
      {"elevator up (227) moves floor and ceiling together to the next higher floor", [] {
         wad::MapDesc m = ThreeRooms(227, 1, 0, 64);
         m.rooms[2].floor = 32;
         return m;
       }, cross,
       {{8, [] { EXPECT_EQ(FloorOf(1), U(32)); EXPECT_EQ(CeilOf(1), U(96)); }}}},
  };
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.map());
    Mobj* player = SpawnPlayer(64, 128);
    sounds.clear();
    c.trigger(player);
    RunCheckpoints(c.checkpoints);
  }
}

TEST_F(Specials, KeyDoorsAskForTheirKey) {
  Load(ThreeRooms(26, 0, 0, 0));
  Mobj* player = SpawnPlayer(64, 128);
  EXPECT_EQ(P_UseLineSpecial(player, Trigger(), 0), 1);
  EXPECT_EQ(Mover(1, MOVER_CEILING), nullptr);
  EXPECT_EQ(sounds, std::vector<int>{SFX_OOF});
  // A monster cannot use it at all.
  Mobj* monster = SpawnThing(1, 128, 128);
  EXPECT_EQ(P_UseLineSpecial(monster, Trigger(), 0), 0);
  players[0].keys[KEY_BLUESKULL] = 1;
  EXPECT_EQ(P_UseLineSpecial(player, Trigger(), 0), 1);
  Tick(62);
  EXPECT_EQ(CeilOf(1), U(124));
}

TEST_F(Specials, ManualDoorSecondUseClosesAMonsterOnlyReopens) {
  Load(ThreeRooms(1, 0, 0, 0));
  Mobj* player = SpawnPlayer(64, 128);
  P_UseLineSpecial(player, Trigger(), 0);
  Tick(10);
  P_UseLineSpecial(player, Trigger(), 0);  // closes again
  Tick(1);
  EXPECT_EQ(CeilOf(1), U(18));
  Mobj* monster = SpawnThing(1, 128, 200);
  P_UseLineSpecial(monster, Trigger(), 0);  // a closing door reopens
  Tick(1);
  EXPECT_EQ(CeilOf(1), U(20));
  P_UseLineSpecial(monster, Trigger(), 0);  // but a monster never closes one
  Tick(1);
  EXPECT_EQ(CeilOf(1), U(22));
}

TEST_F(Specials, ClosingDoorReopensOnAThingAndCrushersPushOn) {
  // A normal door reopens on a thing under it.
  Load(ThreeRooms(1, 0, 0, 0, 128));
  Mobj* player = SpawnPlayer(64, 128);
  P_UseLineSpecial(player, Trigger(), 0);
  Tick(62);
  Mobj* monster = SpawnThing(1, 320, 128);  // 56 high
  fixed_t lowest = CeilOf(1);
  bool reopened = false;
  // 300 tics cover one round and no more: 150 of waiting, 34 down from 124 to 56 and 34 up again,
  // and then a new wait. The flag is set only at full height after the low point was seen.
  for (int i = 0; i < 300; i++) {
    Tick();
    if (CeilOf(1) < lowest) lowest = CeilOf(1);
    if (lowest == U(56) && CeilOf(1) == U(124)) reopened = true;
  }
  EXPECT_EQ(lowest, U(56));
  EXPECT_TRUE(reopened);

  // A crusher (25) keeps going down through a thing, slowed to 1/8.
  Load(ThreeRooms(25, 1, 0, 128, 128));
  player = SpawnPlayer(64, 128);
  monster = SpawnThing(1, 320, 128);
  monster->health = 1000;
  P_CrossLineSpecial(Trigger(), 0, player);
  // 72 tics at 1 a tic bring the ceiling from 128 to the monster's height of 56. Eight more at
  // full speed would give 48; at an eighth they give about 55, hence the bounds of 54 and 56
  // below.
  Tick(72);
  EXPECT_EQ(CeilOf(1), U(56));
  Tick(8);
  Ceiling* c = static_cast<Ceiling*>(Mover(1, MOVER_CEILING));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->speed, FRACUNIT / 8);
  EXPECT_LT(CeilOf(1), U(56));
  EXPECT_GT(CeilOf(1), U(54));
  EXPECT_LT(monster->health, 1000);  // hurt while it does not fit

  // Stopped (57) it keeps its direction in stasis; started again (25) it goes on.
  Line stop = *Trigger();
  stop.special = 57;
  P_CrossLineSpecial(&stop, 0, player);
  fixed_t h = CeilOf(1);
  Tick(10);
  EXPECT_EQ(CeilOf(1), h);
  EXPECT_EQ(c->direction, 0);
  Line again = *Trigger();
  // The copy carries 73 this time. The mover in stasis is woken and not replaced: c is the same
  // object and gets its old direction back, -1 for down.
  again.special = 73;
  P_CrossLineSpecial(&again, 0, player);
  EXPECT_EQ(c->direction, -1);
}

TEST_F(Specials, BusyOnceLineStaysForAnotherTryAndProjectilesTriggerNothing) {
  Load(ThreeRooms(4, 5, 0, 0));
  Mobj* player = SpawnPlayer(64, 128);
  Mobj* missile = SpawnThing(16, 128, 128);
  P_CrossLineSpecial(Trigger(), 0, missile);
  EXPECT_EQ(Mover(1, MOVER_CEILING), nullptr);
  EXPECT_EQ(Trigger()->special, 4);
  // The sector is busy (a lift's ceiling mover stand-in): the W1 line stays.
  int dummy;
  // Any pointer that is not null marks the slot as taken. This one points at a local, so it is
  // removed again before the real start, and no tic runs in between.
  Sec(1)->specialData[MOVER_CEILING] = &dummy;
  P_CrossLineSpecial(Trigger(), 0, player);
  EXPECT_EQ(Trigger()->special, 4);
  Sec(1)->specialData[MOVER_CEILING] = nullptr;
  P_CrossLineSpecial(Trigger(), 0, player);
  EXPECT_EQ(Trigger()->special, 0);
  EXPECT_NE(Mover(1, MOVER_CEILING), nullptr);
}

TEST_F(Specials, WalkingAcrossTheLineTriggersIt) {
  // B is open; its far wall to C lowers C's floor (38, tagged C) when crossed.
  wad::MapDesc m = ThreeRooms(38, 0, 0, 128);
  m.rooms[0].edges[2].tag = 2;
  m.rooms[2].tag = 2;
  m.rooms[2].floor = 24;
  m.rooms[1].tag = 0;
  Load(m);
  // The centre goes from x = 236 to 262, past the line at 256. The test does not call the special
  // itself, so this covers the way from the move to the line.
  Mobj* player = SpawnPlayer(236, 128);
  ASSERT_TRUE(P_AttemptMove(player, U(262), U(128), 0));
  EXPECT_EQ(Trigger()->special, 0);
  Tick(24);
  EXPECT_EQ(FloorOf(2), 0);
}

TEST_F(Specials, ToggleAndPerpetualPlatforms) {
  // 212 toggles between the floor and the ceiling height on each use.
  Load(ThreeRooms(212, 1, 0, 64));
  Mobj* player = SpawnPlayer(64, 128);
  P_CrossLineSpecial(Trigger(), 0, player);
  Tick(1);
  EXPECT_EQ(FloorOf(1), U(64));  // at the ceiling height at once
  // The plat is kept in stasis between uses and not removed, so p stays valid across the later
  // triggers.
  Plat* p = static_cast<Plat*>(Mover(1, MOVER_FLOOR));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->status, PLAT_STASIS);
  Tick(5);
  EXPECT_EQ(FloorOf(1), U(64));
  P_CrossLineSpecial(Trigger(), 0, player);
  EXPECT_EQ(p->status, PLAT_UP);
  Tick(1);
  EXPECT_EQ(FloorOf(1), 0);
  P_CrossLineSpecial(Trigger(), 0, player);
  Tick(1);
  EXPECT_EQ(FloorOf(1), U(64));
}

}  // namespace

namespace {

using Specials = SpecialsTest;

TEST_F(Specials, GunSpecialsAndWhoMayShootThem) {
  // 46 opens and stays, for anyone; 24 raises the floor, for players only.
  Load(ThreeRooms(46, 1, 0, 0));
  Mobj* monster = SpawnThing(1, 128, 128);
  P_ShootLineSpecial(monster, LineBetween(0, 1));
  Tick(62);
  EXPECT_EQ(Sec(1)->ceilingHeight, U(124));
  EXPECT_EQ(LineBetween(0, 1)->special, 46);  // flipped with return: still there
  Load(ThreeRooms(24, 1, 0, 64));
  monster = SpawnThing(1, 128, 128);
  P_ShootLineSpecial(monster, LineBetween(0, 1));
  EXPECT_EQ(Sec(1)->specialData[MOVER_FLOOR], nullptr);
  P_ShootLineSpecial(SpawnPlayer(64, 128), LineBetween(0, 1));
  EXPECT_NE(Sec(1)->specialData[MOVER_FLOOR], nullptr);
  EXPECT_EQ(LineBetween(0, 1)->special, 0);  // once
}

TEST_F(Specials, LevelTimerOfDeathmatchOptions) {
  struct Case {
    const char* args;
    int dm;
    int on, tics;
  };
  // Tics are minutes * 60 * 35: -avg gives 20 minutes, 42000 tics, and -timer 5 gives 5 * 2100 =
  // 10500 even with -avg present. The last row has no deathmatch, so its -timer has no effect.
  const Case cases[] = {{"-avg", 1, 1, 42000}, {"-avg -timer 5", 1, 1, 10500}, {"-timer 5", 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    SetArgs(c.args);
    deathmatch = c.dm;
    levelTimerTics = 0;
    Load(ThreeRooms(0, 0, 0, 128));
    EXPECT_EQ(levelTimerOn, c.on);
    if (c.on) EXPECT_EQ(levelTimerTics, c.tics);
  }
  deathmatch = 0;
  levelTimerOn = 1;
  // The first tic leaves 1 and nothing happens; the second brings the count to 0 and ends the
  // level.
  levelTimerTics = 2;
  Tick(1);
  EXPECT_EQ(gameAction, GAV_NOTHING);
  Tick(1);
  EXPECT_EQ(gameAction, GAV_COMPLETED);
}

}  // namespace
