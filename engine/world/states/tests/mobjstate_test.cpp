// The engine's state setter: fields taken from the state, the generator
// rule, and no state action.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/defs/def_main.h"
#include "engine/world/particles/pg_main.h"
#include "world_fixture.h"

namespace {
int actions = 0;
void Action() { ++actions; }

// The generators running, in slot order.
std::vector<ParticleGen*> Running() {
  // Null entries are free slots and are skipped, so an empty result means that no generator runs.
  std::vector<ParticleGen*> out;
  for (ParticleGen* g : activePtcGens)
    if (g) out.push_back(g);
  return out;
}

class MobjState : public WorldTest {
 protected:
  // Points the global state table at four test entries. The globals hold a raw pointer into the
  // vector, so the table must not be resized during a test, and TearDown must put the saved values
  // back.
  void SetUp() override {
    WorldTest::SetUp();
    plain = GeneratorDef{};
    spawnOnly = GeneratorDef{};
    spawnOnly.flagsValue = 0x4;
    table.assign(4, State{});
    // Sprite comes first, frame third, tics fourth and the generator last. Entries 0 to 2 carry
    // Action, so a setter that ran it would be counted.
    table[0] = {1, 0, 2, 3, Action, 0, {}, nullptr, nullptr, &plain};
    table[1] = {5, 0, 0x8006, -1, Action, 2, {}, nullptr, nullptr, &plain};
    table[2] = {7, 0, 1, 4, Action, 0, {}, nullptr, nullptr, &spawnOnly};
    table[3] = {8, 0, 0, 2, nullptr, 0, {}, nullptr, nullptr, nullptr};
    savedStates = states;
    savedCount = countStates;
    states = table.data();
    countStates.num = 4;
    PG_InitForLevel();
    actions = 0;
  }
  void TearDown() override {
    states = savedStates;
    countStates = savedCount;
    WorldTest::TearDown();
  }
  GeneratorDef plain, spawnOnly;
  std::vector<State> table;
  State* savedStates;
  DefCount savedCount;
};

TEST_F(MobjState, TakesTicsSpriteAndFrameAndRunsNoAction) {
  MobjBase mo{};
  P_ApplyMobjState(&mo, 1);
  EXPECT_EQ(mo.state, &table[1]);
  EXPECT_EQ(mo.tics, -1);
  EXPECT_EQ(mo.sprite, 5);
  EXPECT_EQ(mo.frame, 0x8006);
  EXPECT_EQ(actions, 0);
  ASSERT_EQ(Running().size(), 1u);
  EXPECT_EQ(Running()[0]->def, &plain);
  EXPECT_EQ(Running()[0]->source, &mo);
}

TEST_F(MobjState, GeneratorRules) {
  struct Case {
    bool hadState;
    int state;
    bool starts;
  } cases[] = {
      {false, 0, false},  // state 0 never starts one
      {true, 1, true},
      {false, 2, true},   // flag 0x4: spawned into the state
      {true, 2, false},   // flag 0x4: changed into it
      {false, 3, false},  // no generator
  };
  for (const Case& c : cases) {
    // Without this, the generator started by the second or third case would still be running and
    // fail the fourth, which expects none.
    PG_InitForLevel();
    MobjBase mo{};
    // Any non-null state will do: the setter only checks whether there was one before.
    if (c.hadState) mo.state = &table[3];
    P_ApplyMobjState(&mo, c.state);
    EXPECT_EQ(!Running().empty(), c.starts) << "state " << c.state << " had a state " << c.hadState;
    EXPECT_EQ(mo.state, &table[static_cast<size_t>(c.state)]);
  }
}

TEST_F(MobjState, StateNumberOutsideTheTableChangesNothing) {
  // With four entries, 4 is the first number past the end and -1 lies just below the start; tics 9
  // would reveal a partial write.
  MobjBase mo{};
  mo.tics = 9;
  P_ApplyMobjState(&mo, 4);
  P_ApplyMobjState(&mo, -1);
  EXPECT_EQ(mo.state, nullptr);
  EXPECT_EQ(mo.tics, 9);
}

}  // namespace
