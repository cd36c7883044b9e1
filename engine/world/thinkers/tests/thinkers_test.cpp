// The thinker list: identities, deferred removal, the pass over the list and
// the halo fades of the engine's tic step.
#include <gtest/gtest.h>

#include <vector>

#include "engine/world/map/p_mapdata.h"
#include "engine/world/thinkers/p_think.h"
#include "world_fixture.h"

namespace {

class Thinkers : public WorldTest {};

std::vector<Thinker*> ran;
void Record(void* t) { ran.push_back(static_cast<Thinker*>(t)); }
void DiscardSelf(void* t) {
  ran.push_back(static_cast<Thinker*>(t));
  P_DiscardThinker(static_cast<Thinker*>(t));
}

Thinker* NewThinker(ThinkFunc f) {
  auto* t = static_cast<Thinker*>(Z_Malloc(sizeof(TestMobj), ZONE_LEVEL, nullptr));
  memset(t, 0, sizeof(TestMobj));
  t->function = f;
  return t;
}

TEST_F(Thinkers, MapObjectsGetIdentitiesThatContinueAcrossLevels) {
  P_SetThinkerIdCursor(0);
  Thinker* effect = NewThinker(Record);
  EXPECT_EQ(P_AppendThinker(effect), 0);  // not a map object
  EXPECT_EQ(P_AppendThinker(NewThinker(TestMobjThinker)), 1);
  EXPECT_EQ(P_AppendThinker(NewThinker(TestMobjThinker)), 2);
  P_ResetThinkers();  // a new level: the cursor stays
  EXPECT_EQ(P_AppendThinker(NewThinker(TestMobjThinker)), 3);
  // At 65535 the next looked at is 0, which is never handed out.
  P_SetThinkerIdCursor(65534);
  EXPECT_EQ(P_AppendThinker(NewThinker(TestMobjThinker)), 65535);
  EXPECT_EQ(P_AppendThinker(NewThinker(TestMobjThinker)), 1);
}

TEST_F(Thinkers, AllIdentitiesInUseGivesZeroInsteadOfLooping) {
  std::vector<Thinker> many(65535);
  for (Thinker& t : many) {
    t.function = TestMobjThinker;
    ASSERT_NE(P_AppendThinker(&t), 0);
  }
  Thinker extra{};
  extra.function = TestMobjThinker;
  EXPECT_EQ(P_AppendThinker(&extra), 0);
  P_ResetThinkers();  // the records are not the zone's: never freed
}

TEST_F(Thinkers, PassRunsInOrderAndFreesDiscardedOnesWhenReached) {
  Thinker* a = NewThinker(Record);
  Thinker* self = NewThinker(DiscardSelf);
  Thinker* idle = NewThinker(nullptr);
  Thinker* mo = NewThinker(TestMobjThinker);
  for (Thinker* t : {a, self, idle, mo}) P_AppendThinker(t);
  const uint16_t id = mo->id;
  ran.clear();
  P_TickThinkers();
  EXPECT_EQ(ran, (std::vector<Thinker*>{a, self}));
  // Discarded in its own think: still in the list and in memory.
  EXPECT_EQ(a->next, self);
  EXPECT_EQ(self->function, ThinkerRemoved());
  EXPECT_EQ(testThinkCalls, 1);

  // A discarded map object gives its identity back at once.
  P_DiscardThinker(mo);
  EXPECT_FALSE(P_ThinkerIdInUse(id));
  ran.clear();
  P_TickThinkers();
  EXPECT_EQ(ran, (std::vector<Thinker*>{a}));
  // Both were freed and unlinked; the idle one stays.
  EXPECT_EQ(a->next, idle);
  EXPECT_EQ(idle->next, &thinkerCap);
  EXPECT_EQ(thinkerCap.prev, idle);
}

// A think function that appends a thinker: the new one runs in the same pass.
Thinker* spawned = nullptr;
void Spawner(void* t) {
  ran.push_back(static_cast<Thinker*>(t));
  if (!spawned) {
    spawned = NewThinker(Record);
    P_AppendThinker(spawned);
  }
}

TEST_F(Thinkers, ThinkersAppendedDuringThePassRunInIt) {
  spawned = nullptr;
  Thinker* s = NewThinker(Spawner);
  P_AppendThinker(s);
  ran.clear();
  P_TickThinkers();
  EXPECT_EQ(ran, (std::vector<Thinker*>{s, spawned}));
}

TEST_F(Thinkers, DiscardedMapObjectStillLinkedLeavesTheWorldBeforeItIsFreed) {
  WorldMap map({.columns = 2, .rows = 1});
  map.Publish();
  TestMobj* mo = Spawn(64, 64);
  Sector* sec = map.SectorRec(0);
  ASSERT_EQ(sec->thingList, &mo->base);
  // Discarded without being taken out of its sector and cell first.
  P_DiscardThinker(&mo->base.thinker);
  P_TickThinkers();
  EXPECT_EQ(sec->thingList, nullptr);
  BlockRing* ring = P_BlockRingAtPoint(U(64), U(64));
  EXPECT_EQ(ring->next, RingAsMobj(ring));
  int offered = 0;
  P_ForEachMobjInBlock(0, 0, [](MobjBase*, void* n) { return ++*static_cast<int*>(n), 1; }, &offered);
  EXPECT_EQ(offered, 0);
}

TEST_F(Thinkers, HaloFadesTowardsSeenOrHidden) {
  struct Case {
    uint8_t halo;
    int step;
    uint8_t expected;
  } cases[] = {
      {0x80 | 100, 48, 0x80 | 127},  // seen: up, held at 127
      {30, 48, 0},                   // hidden: down, held at 0
      {0x80 | 10, 48, 0x80 | 58},
      {90, 48, 42},
      {0x80 | 120, 2147483647, 0x80 | 127},  // no maximum: no overflow
      {0x80 | 10, INT32_MIN, 0x80 | 10},     // forced below 0: no change
      {30, INT32_MIN, 30},
  };
  for (const Case& c : cases) {
    P_ResetThinkers();
    Thinker* t = NewThinker(TestMobjThinker);
    P_AppendThinker(t);
    reinterpret_cast<MobjBase*>(t)->halo = c.halo;
    Thinker* other = NewThinker(Record);  // not a map object: untouched
    P_AppendThinker(other);
    reinterpret_cast<MobjBase*>(other)->halo = c.halo;
    haloOccludeSpeed = c.step;
    P_TicUpdate();
    EXPECT_EQ(reinterpret_cast<MobjBase*>(t)->halo, c.expected) << int(c.halo) << " step " << c.step;
    EXPECT_EQ(reinterpret_cast<MobjBase*>(other)->halo, c.halo);
  }
  haloOccludeSpeed = 48;
}

}  // namespace
