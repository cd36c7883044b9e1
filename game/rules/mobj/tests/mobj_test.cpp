// The life of map objects: spawning, states, removal, engine flags.
#include "mobj_fixture.h"

#include <string>

#include "game/rules/mobj/p_reload.h"
#include "kv/values.h"

namespace {

constexpr int kThing = 30;

TEST_F(MobjTest, CreationPlacesOnFloorOrUnderCeiling) {
  GridMap g;
  g.rooms = {{16, 200}};
  Build(g);
  DefineType(kThing, 20, 56, MF_SOLID | MF_SHOOTABLE, 100);
  Mobj* low = Spawn(kThing, 64, 64);
  Mobj* high = Spawn(kThing, 128, 128, ONCEILINGZ);
  EXPECT_EQ(low->z, U(16));
  EXPECT_EQ(high->z, U(200 - 56));
  EXPECT_EQ(low->floorz, U(16));
  EXPECT_EQ(low->ceilingz, U(200));
  EXPECT_EQ(low->health, 100);
  EXPECT_EQ(low->fakeFloorSector, -1);
  EXPECT_EQ(P_MobjSector(low), Room(0, 0));
  EXPECT_EQ(Room(0, 0)->thingList != nullptr, true);
  EXPECT_NE(low->thinker.id, 0);
  EXPECT_EQ(low->ddflags & 0x20000000, 0x20000000) << "solid objects carry the engine's solid bit";
  EXPECT_EQ(P_MobjSectorLight(low), 160);
}

TEST_F(MobjTest, SpawnThingFollowsSkillBitsAndCountsKills) {
  Build(GridMap{});
  DefineType(kThing, 20, 56, MF_SOLID | MF_COUNTKILL);
  struct Case {
    int skill, options;
    bool spawned;
  } cases[] = {{0, 1, true}, {0, 2, false}, {1, 1, true}, {2, 2, true}, {3, 4, true},
               {3, 2, false}, {4, 4, true}, {4, 1, false}};
  for (const Case& c : cases) {
    gameSkill = c.skill;
    int before = CountMobjs(), kills = totalKills;
    MapThing t{64, 64, 90, static_cast<int16_t>(5000 + kThing), static_cast<int16_t>(c.options)};
    P_SpawnThing(&t);
    EXPECT_EQ(CountMobjs() - before, c.spawned ? 1 : 0) << "skill " << c.skill << " options " << c.options;
    EXPECT_EQ(totalKills - kills, c.spawned ? 1 : 0);
  }
  MapThing unknown{64, 64, 0, 4321, 7};
  int before = CountMobjs();
  P_SpawnThing(&unknown);
  EXPECT_EQ(CountMobjs(), before);
  noMonstersParm = 1;
  MapThing monster{64, 64, 0, static_cast<int16_t>(5000 + kThing), 7};
  P_SpawnThing(&monster);
  EXPECT_EQ(CountMobjs(), before) << "-nomonsters withholds counted kills";
  noMonstersParm = 0;
}

TEST_F(MobjTest, SpawnThingAngleSnapsToEighths) {
  Build(GridMap{});
  DefineType(kThing, 20, 56, 0);
  gameSkill = 2;
  MapThing t{64, 64, 100, static_cast<int16_t>(5000 + kThing), 7 | MTF_AMBUSH};
  P_SpawnThing(&t);
  Mobj* mo = static_cast<Mobj*>(Room(0, 0)->thingList);
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(mo->angle, 2 * ANG45);
  EXPECT_TRUE(mo->flags & MF_AMBUSH);
  EXPECT_EQ(mo->spawnPoint.angle, 100);
}

TEST_F(MobjTest, StatesRunTheirTicsAndStateZeroRemoves) {
  Build(GridMap{});
  DefineType(kThing, 20, 56, 0);
  *St(10) = State{};
  St(10)->tics = 2;
  St(10)->nextState = 11;
  St(11)->tics = 1;
  St(11)->nextState = 0;
  (*engineTable.mobjInfo)[kThing].spawnState = 10;
  Mobj* mo = Spawn(kThing, 64, 64);
  EXPECT_EQ(P_StateNum(mo), 10);
  Tick(2);
  EXPECT_EQ(P_StateNum(mo), 11);
  EXPECT_EQ(CountMobjs(), 1);
  Tick(1);
  EXPECT_EQ(CountMobjs(), 0) << "state 0 removes the object";
}

// Values a save or the definitions can give at their types' limits: heights
// stop at the edge of the fixed range, a negative count of tics never ends,
// the health bits of a body healthier than its type say full.
TEST_F(MobjTest, HeightsTicsAndHealthAtTheirTypesLimitsStayInRange) {
  Build(GridMap{});
  DefineType(kThing, 20, 56, MF_NOGRAVITY, 100);
  const struct {
    fixed_t z, momz, ceilingz, expected;
  } heights[] = {
      {INT32_MAX - U(1), U(8), INT32_MAX, INT32_MAX - U(56)},  // up past the range, then under the ceiling
      {0, 0, INT32_MIN + U(1), INT32_MIN},                     // a ceiling at the bottom of the range
      {U(4), INT32_MIN, U(128), 0},                             // down past the range, onto the floor
  };
  for (const auto& c : heights) {
    Mobj* mo = Spawn(kThing, 64, 64);
    mo->z = c.z, mo->momz = c.momz, mo->ceilingz = c.ceilingz;
    P_MobjMoveZ(mo);
    EXPECT_EQ(mo->z, c.expected) << c.z << " " << c.momz << " " << c.ceilingz;
  }

  *St(10) = State{};
  St(10)->tics = 5;
  (*engineTable.mobjInfo)[kThing].spawnState = 10;
  Mobj* mo = Spawn(kThing, 64, 64);
  mo->tics = INT32_MIN;
  Tick(2);
  EXPECT_EQ(mo->tics, INT32_MIN);
  EXPECT_EQ(P_StateNum(mo), 10);

  mo->health = INT32_MAX;
  P_PackHealthBits(mo);
  EXPECT_EQ((mo->selector >> 24) & 7, 7);
  mo->health = INT32_MIN;
  P_PackHealthBits(mo);
  EXPECT_EQ((mo->selector >> 24) & 7, 0);
}

// Gravities that definitions can give anywhere in the fixed range, and a
// flying skull's speed at the bottom of its range: the speeds they make
// stop at the edge of the range, and a player lands without a dip.
TEST_F(MobjTest, GravitiesAndSkullSpeedsAtTheirTypesLimitsStayInRange) {
  GridMap g;
  g.rooms = {{0, 1024}};
  Build(g);
  DefineType(kThing, 20, 56, 0, 100);
  const struct {
    fixed_t gravity;
    int flags;
    fixed_t z, momz, expected;
  } cases[] = {
      {INT32_MAX, 0, U(100), 0, INT32_MIN},  // the first tic's double pull
      {INT32_MIN, 0, U(100), 0, INT32_MAX},
      {INT32_MAX, 0, U(100), -U(1), INT32_MIN},  // the pull on a falling thing
      {INT32_MIN, 0, U(100), U(1), INT32_MAX},
      {FRACUNIT, MF_SKULLFLY, U(10), INT32_MIN, INT32_MAX},  // a skull flies into the floor and back up
  };
  for (const auto& c : cases) {
    fake.values[EV_GRAVITY] = c.gravity;
    Mobj* mo = Spawn(kThing, 64, 64);
    mo->flags |= c.flags;
    mo->z = c.z, mo->momz = c.momz;
    P_MobjMoveZ(mo);
    EXPECT_EQ(mo->momz, c.expected) << c.gravity << " " << c.momz;
    P_DestroyMobj(mo);
  }

  fake.values[EV_GRAVITY] = INT32_MAX;
  DefineType(MT_PLAYER, 16, 56, MF_SOLID | MF_SHOOTABLE | MF_PICKUP);
  Mobj* mo = Spawn(MT_PLAYER, 128, 128);
  EnginePlayer& ep = MakePlayer0(mo);
  mo->z = U(1), mo->momz = -U(8);
  P_MobjMoveZ(mo);
  EXPECT_EQ(mo->momz, 0);
  EXPECT_EQ(ep.deltaViewHeight, 0) << "no fall is hard under the strongest pull";
}

// A reload of the definitions: the states and types of map objects and
// weapon sprites become indexes, then pointers into the new tables (which
// lie elsewhere in memory). An object whose type or state the new tables
// no longer hold is removed with a log line; a player's object takes the
// player's type and state instead.
TEST_F(MobjTest, ReloadTakesObjectsIntoTheNewTablesAndRemovesThoseOfGoneDefinitions) {
  Build(GridMap{});
  fake.values[EV_NUM_STATES] = 1000;
  DefineType(kThing, 20, 56, 0);
  DefineType(150, 20, 56, 0);
  Mobj* kept = Spawn(kThing, 64, 64);
  Mobj* goneType = Spawn(150, 128, 64);
  Mobj* goneState = Spawn(kThing, 64, 128);
  Mobj* body = Spawn(150, 128, 128);
  body->player = &players[0];
  kept->state = St(5);
  goneState->state = St(900);
  players[0].psprites[0].state = St(7);
  players[0].psprites[1].state = nullptr;
  P_DefsToIndexes();
  EXPECT_EQ(reinterpret_cast<intptr_t>(kept->state), 5);
  EXPECT_EQ(reinterpret_cast<intptr_t>(kept->info), kThing);
  EXPECT_EQ(reinterpret_cast<intptr_t>(players[0].psprites[0].state), 7);
  EXPECT_EQ(reinterpret_cast<intptr_t>(players[0].psprites[1].state), -1);

  // The new tables: 800 states and 100 types.
  static State newStates[1000];
  static MobjInfo newTypes[200];
  State* oldStates = *engineTable.states;
  MobjInfo* oldTypes = *engineTable.mobjInfo;
  *engineTable.states = newStates;
  *engineTable.mobjInfo = newTypes;
  fake.values[EV_NUM_STATES] = 800;
  fake.values[EV_NUMMOBJTYPES] = 100;
  TakeLog();
  P_DefsFromIndexes();
  std::string log = TakeLog();
  *engineTable.states = oldStates;
  *engineTable.mobjInfo = oldTypes;

  EXPECT_EQ(kept->state, &newStates[5]);
  EXPECT_EQ(kept->info, &newTypes[kThing]);
  EXPECT_EQ(players[0].psprites[0].state, &newStates[7]);
  EXPECT_EQ(players[0].psprites[1].state, nullptr);
  EXPECT_EQ(body->info, &newTypes[MT_PLAYER]);
  EXPECT_EQ(body->type, MT_PLAYER);
  EXPECT_NE(log.find("a map object of type 150 at 128 64 is removed: its type is no longer defined"), std::string::npos)
      << log;
  EXPECT_NE(log.find("a map object of type 30 at 64 128 is removed: its state is no longer defined"), std::string::npos)
      << log;
  EXPECT_NE(log.find("the object of player 0 lost its type"), std::string::npos) << log;
  EXPECT_EQ(CountMobjs(), 2) << "the two objects of gone definitions are removed";
}

TEST_F(MobjTest, ZeroTicLoopAtRunTimeEnds) {
  Build(GridMap{});
  DefineType(kThing, 20, 56, 0);
  *St(20) = State{};
  St(20)->tics = 0;
  St(20)->nextState = 21;
  *St(21) = State{};
  St(21)->tics = 0;
  St(21)->nextState = 20;
  Mobj* mo = Spawn(kThing, 64, 64);
  EXPECT_EQ(P_ChangeMobjState(mo, 20), 1);
  EXPECT_EQ(mo->tics, 1);
  EXPECT_NE(TakeLog().find("zero-tic"), std::string::npos);
  Tick(3);
  EXPECT_EQ(CountMobjs(), 1);
}

TEST_F(MobjTest, RemovedObjectIsForgottenByThoseThatNameIt) {
  Build(GridMap{});
  DefineType(kThing, 20, 56, MF_SOLID);
  Mobj* victim = Spawn(kThing, 64, 64);
  Mobj* hunter = Spawn(kThing, 150, 150);
  hunter->target = victim;
  hunter->tracer = victim;
  P_DestroyMobj(victim);
  P_DestroyMobj(victim);  // twice is once
  EXPECT_EQ(hunter->target, nullptr);
  EXPECT_EQ(hunter->tracer, nullptr);
  Tick(1);
  EXPECT_EQ(CountMobjs(), 1);
}

TEST_F(MobjTest, RemovalQueuesSpecialItemsForRespawn) {
  Build(GridMap{});
  DefineType(kThing, 20, 16, MF_SPECIAL);
  DefineType(MT_NORESPAWN1, 20, 16, MF_SPECIAL);
  itemRespawnHead = itemRespawnTail = 0;
  for (int i = 0; i < 130; i++) P_DestroyMobj(Spawn(kThing, 64, 64));
  P_DestroyMobj(Spawn(MT_NORESPAWN1, 64, 64));
  EXPECT_EQ((itemRespawnHead - itemRespawnTail + ITEMQUEUESIZE) % ITEMQUEUESIZE, 127);
}

TEST_F(MobjTest, EngineFlagsFollowTheGameFlags) {
  Build(GridMap{});
  struct Case {
    int type;
    uint32_t flags, expected;
  } cases[] = {
      {kThing, MF_SOLID | MF_LOCAL, 0x60000000},
      {kThing, MF_MISSILE, 0x100000 | 0x10},
      {kThing, MF_EXPLODED, 0x10},
      {kThing, MF_MISSILE | MF_EXPLODED, 0x100000},
      {kThing, MF_SHADOW, 0x2},
      {kThing, MF_SHADOW | MF_BRIGHTSHADOW, 0x8},
      {kThing, MF_FLOAT | (2u << MF_TRANSSHIFT), 0x10 | 0x08000000},
      {MT_WALLSTATIC, 0, 0x800001},
      {141, 0, 0x1},
      {93, 0, 0x40},
  };
  for (const Case& c : cases) {
    DefineType(c.type, 10, 10, c.flags);
    Mobj* mo = Spawn(c.type, 64, 64);
    EXPECT_EQ(static_cast<uint32_t>(mo->ddflags), c.expected) << "type " << c.type << " flags " << c.flags;
  }
}

TEST_F(MobjTest, CorpseFadesAndVanishes) {
  Build(GridMap{});
  DefineType(kThing, 20, 16, MF_CORPSE);
  cfg.corpseTime = 2;
  Mobj* mo = Spawn(kThing, 64, 64);
  Tick(69);
  EXPECT_EQ(mo->translucency, 0);
  Tick(36);
  EXPECT_EQ(mo->translucency, 35 * 255 / 70);
  Tick(34);
  EXPECT_EQ(CountMobjs(), 1);
  Tick(1);
  EXPECT_EQ(CountMobjs(), 0);
}

}  // namespace
