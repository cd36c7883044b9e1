// Engine values, player records and plug-in hooks.
#include <gtest/gtest.h>

#include "engine/core/modules/bw_hooks.h"
#include "engine/core/modules/bw_values.h"
#include "kv_test.h"

namespace {

// Both hooks reset the values because the tests write shared engine state, and a write from one
// test would otherwise be read by the next.
class Values : public ::testing::Test {
 protected:
  void SetUp() override { BW_ResetValues(); }
  void TearDown() override { BW_ResetValues(); }
};

TEST_F(Values, ReadsAndWritesThroughTheTable) {
  struct {
    int id;
    intptr_t set;
    intptr_t expect;  // read back after the set
  } cases[] = {
      {EV_UNUSED24, 5, 0},          // no variable
      {58, 5, 0},                   // past the table
      {-1, 5, 0},
      {0x7777, 5, 0},               // unknown special id
      {EV_GAMETIC, 9, 0},           // read-only
      {EV_DEDICATED, 1, 0},
      {EV_SCREEN_WIDTH, 1, 640},
      {EV_GAME_READY, 1, 1},        // writable
      {EV_LIGHT_RANGE, 150, 150},   // no clamp outside start-up
      {EV_VIEWANGLE, static_cast<intptr_t>(0x80000000u), static_cast<int32_t>(0x80000000u)},
      {EV_PSPRITE_SPEED, 3 << 16, 3 << 16},
  };
  // A refused write shows up as an unchanged reading: the screen width is set to 1 and still reads
  // 640. The view angle row goes in as 2147483648 and comes back as -2147483648, so the stored
  // value is 32 bits wide and its sign is extended on reading.
  for (auto c : cases) {
    BW_SetValue(c.id, c.set);
    EXPECT_EQ(BW_GetValue(c.id), c.expect) << "id " << c.id;
  }
  // No row above writes this id, so 65536 is its value after a reset.
  EXPECT_EQ(BW_GetValue(EV_CPLAYER_THRUST_MUL), 1 << 16);
}

TEST_F(Values, MapQueriesBeforeAnyMap) {
  EXPECT_EQ(BW_GetValue(EV_MAP_NAME), 0);
  EXPECT_EQ(BW_GetValue(EV_MAP_AUTHOR), 0);
  EXPECT_EQ(BW_GetValue(EV_MAP_MUSIC), -1);
}

TEST_F(Values, EngineSettings) {
  // Text travels as a pointer cast to an integer. The 13 characters given here are cut to the
  // first eight.
  BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("F_SKY1_LONGER"));
  EXPECT_STREQ(bw_skyFlatName, "F_SKY1_L");
  BW_SetValue(EV_SKYFLAT_NAME, 0);  // no text: unchanged
  EXPECT_STREQ(bw_skyFlatName, "F_SKY1_L");
  // A directory without a closing backslash gains one, while the second directory, which already
  // has it, must not end up with two.
  BW_SetValue(EV_TEXTURES_DIR, reinterpret_cast<intptr_t>("Data\\Corva\\Textures"));
  EXPECT_EQ(bw_texturesDir.back(), '\\');
  BW_SetValue(EV_TEXTURES_DIR, reinterpret_cast<intptr_t>("Data\\Textures\\"));
  EXPECT_EQ(bw_texturesDir.find("\\\\"), std::string::npos);
}

TEST_F(Values, SixteenPlayerRecords) {
  EXPECT_EQ(BW_GetPlayerRecord(-1), nullptr);
  EXPECT_EQ(BW_GetPlayerRecord(MAXPLAYERS), nullptr);
  EnginePlayer* first = BW_GetPlayerRecord(0);
  ASSERT_NE(first, nullptr);
  // The records lie next to each other in one array, so index 15 is 15 records past the first.
  EXPECT_EQ(BW_GetPlayerRecord(15), first + 15);
  // Writing through the returned pointer and asking again shows that callers get the live record
  // and not a copy.
  first->inGame = 1;
  EXPECT_EQ(BW_GetPlayerRecord(0)->inGame, 1);
}

// ---- hooks

int calls[4];
int OkHook(int type, int, void*) { return ++calls[0], 1; }
int OkHook2(int type, int, void*) { return ++calls[1], 1; }
int FailHook(int type, int, void*) { return ++calls[2], 0; }
void* seenParameter = nullptr;
// Succeeds only when the middle argument is 0, so the result of the call checks that argument as
// well.
int ParamHook(int, int zero, void* p) {
  seenParameter = p;
  return zero == 0;
}

class Hooks : public ::testing::Test {
 protected:
  // The hook table and the counters are global, so both start from zero in each test.
  void SetUp() override {
    BW_ClearHooks();
    for (int& c : calls) c = 0;
  }
  void TearDown() override { BW_ClearHooks(); }
};

TEST_F(Hooks, ResultSaysWhetherSomeOrAllSucceeded) {
  EXPECT_EQ(BW_CallHooks(HOOK_INIT), 0);  // none
  ASSERT_EQ(BW_RegisterHook(HOOK_INIT, OkHook), 1);
  ASSERT_EQ(BW_RegisterHook(HOOK_INIT, FailHook), 1);
  // One success beside one failure gives 1. Once the failing hook is gone and all succeed, the
  // result is 3, and 0 means that no hook succeeded.
  EXPECT_EQ(BW_CallHooks(HOOK_INIT), 1);
  EXPECT_EQ(BW_UnregisterHook(HOOK_INIT, FailHook), 1);
  ASSERT_EQ(BW_RegisterHook(HOOK_INIT, OkHook2), 1);
  EXPECT_EQ(BW_CallHooks(HOOK_INIT), 3);
  // OkHook ran once in each of the two calls that found it registered.
  EXPECT_EQ(calls[0], 2);
  EXPECT_EQ(BW_CallHooks(HOOK_STARTUP), 0);  // other types untouched
  EXPECT_EQ(BW_CallHooks(3), 0);
  EXPECT_EQ(BW_CallHooks(-1), 0);
}

TEST_F(Hooks, RefusesBadTypesNinthHookAndUnknownRemoval) {
  EXPECT_EQ(BW_RegisterHook(3, OkHook), 0);
  EXPECT_EQ(BW_RegisterHook(3 | HOOK_EXCLUSIVE, OkHook), 0);
  EXPECT_EQ(BW_UnregisterHook(3, OkHook), 0);
  EXPECT_EQ(BW_RegisterHook(HOOK_DEFS, nullptr), 0);
  EXPECT_EQ(BW_UnregisterHook(HOOK_DEFS, nullptr), 0);  // an empty slot is not a hook
  // The same function may be registered repeatedly and takes a new slot each time, which is how
  // the table is filled here.
  for (int i = 0; i < HOOK_SLOTS; i++) EXPECT_EQ(BW_RegisterHook(HOOK_DEFS, OkHook), 1);
  EXPECT_EQ(BW_RegisterHook(HOOK_DEFS, OkHook), 0);
  EXPECT_EQ(BW_UnregisterHook(HOOK_DEFS, FailHook), 0);
}

TEST_F(Hooks, ExclusiveHookReplacesOthersUntilRemovedWithTheFlag) {
  BW_RegisterHook(HOOK_STARTUP, OkHook);
  // Taking the type exclusively drops OkHook, so its counter stays at 0 below.
  ASSERT_EQ(BW_RegisterHook(HOOK_STARTUP | HOOK_EXCLUSIVE, OkHook2), 1);
  EXPECT_EQ(BW_RegisterHook(HOOK_STARTUP, FailHook), 0);
  BW_CallHooks(HOOK_STARTUP);
  EXPECT_EQ(calls[0], 0);
  EXPECT_EQ(calls[1], 1);
  // Removed without the flag: the type stays exclusive.
  EXPECT_EQ(BW_UnregisterHook(HOOK_STARTUP, OkHook2), 1);
  EXPECT_EQ(BW_RegisterHook(HOOK_STARTUP, FailHook), 0);
  // The type is still exclusive but empty, so a new exclusive hook is accepted, and removing it
  // with the flag opens the type again.
  ASSERT_EQ(BW_RegisterHook(HOOK_STARTUP | HOOK_EXCLUSIVE, OkHook2), 1);
  EXPECT_EQ(BW_UnregisterHook(HOOK_STARTUP | HOOK_EXCLUSIVE, OkHook2), 1);
  EXPECT_EQ(BW_RegisterHook(HOOK_STARTUP, FailHook), 1);
}

TEST_F(Hooks, DefinitionHooksReceiveTheDatabase) {
  BW_RegisterHook(HOOK_DEFS, ParamHook);
  BW_RegisterHook(HOOK_INIT, ParamHook);
  int database = 0;
  // The address is only compared and never read as a database, so a local int will do.
  bw_hookDefs = reinterpret_cast<DefDatabase*>(&database);
  EXPECT_EQ(BW_CallHooks(HOOK_DEFS), 3);
  EXPECT_EQ(seenParameter, &database);
  BW_CallHooks(HOOK_INIT);
  EXPECT_EQ(seenParameter, nullptr);
  // The global would otherwise keep pointing at a local variable that is gone after this test.
  bw_hookDefs = nullptr;
}

}  // namespace
