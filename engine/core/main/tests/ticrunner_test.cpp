// The tic runner and the frame rate over an injected clock and an injected
// tic exchange that counts the clock as the network does in single play.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/modules/bw_game.h"
#include "engine/core/main/bw_loop.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/console/con_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_timer.h"
#include "kv_test.h"

namespace {

uint64_t fakeNow = 0;
uint64_t FakeClock() { return fakeNow; }

int lastTic = 0;
// One command built per elapsed tic, as single play does.
void CountingExchange() {
  int now = Sys_ElapsedTics();
  int n = now - lastTic;
  if (n > 0) {
    lastTic = now;
    bw_tics.newTics += n;
    bw_tics.readyCmds += n;
  }
}

int sleeps = 0;
void FakeSleep(int ms) {
  sleeps++;
  fakeNow += static_cast<uint64_t>(ms);
}

int ticks = 0;
void CountTicker() { ticks++; }

class TicRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    ArgInit("Kelvarne");
    fakeNow = 1000;
    Sys_SetClockSource(FakeClock);
    Sys_SetSleepFunction(FakeSleep);
    Sys_ElapsedMs();  // the clock starts
    BW_ResetTics();
    BW_ResetValues();
    BW_SetTicExchange(CountingExchange);
    gx = GameApiTable{};
    gx.G_Ticker = CountTicker;
    lastTic = ticks = sleeps = 0;
    conPanel = ConPanel{};  // no console left open by an earlier test to draw
  }
  void TearDown() override {
    BW_SetTicExchange(nullptr);
    Sys_SetClockSource(nullptr);
    Sys_SetSleepFunction(nullptr);
    gx = GameApiTable{};
    ArgShutdown();
  }
};

TEST_F(TicRunner, ThirtyFiveTicsASecondWhateverTheFrameRate) {
  for (int stepMs : {0, 7, 40, 250}) {
    SetUp();
    while (Sys_ElapsedMs() < 10000) {
      fakeNow += stepMs;
      BW_RunTics();
    }
    // Every tic of the clock is run or ready to run, never more.
    int clockTics = Sys_ElapsedTics();
    EXPECT_GE(clockTics, 350);
    EXPECT_LE(clockTics, 350 + 250 / 28 + 1);
    EXPECT_EQ(bw_values.gameTic + bw_tics.readyCmds, clockTics) << stepMs << " ms a pass";
    EXPECT_LE(bw_tics.readyCmds, 1);
    EXPECT_EQ(ticks, bw_values.gameTic);
    EXPECT_EQ(bw_tics.systemTics, static_cast<uint32_t>(bw_values.gameTic));
  }
}

TEST_F(TicRunner, NewRateCountsTheWholeElapsedTime) {
  fakeNow += 1000;
  BW_RunTics();
  ASSERT_EQ(bw_values.gameTic, 35);
  Sys_SetTicRate(70);
  BW_RunTics();  // the count jumps to 70 at once
  EXPECT_EQ(bw_values.gameTic, 70);
  fakeNow += 1000;
  BW_RunTics();
  EXPECT_EQ(bw_values.gameTic, 140);
}

TEST_F(TicRunner, NothingDueSleepsThreeMillisecondsAtATime) {
  BW_RunTics();
  EXPECT_EQ(bw_values.gameTic, 1);
  EXPECT_EQ(sleeps, 10);  // 29 ms until the first tic is due
  EXPECT_EQ(Sys_ElapsedMs(), 30u);
}

// A dedicated server builds no commands of its own; its tics are the
// elapsed ones, so that the game and the console's delayed commands run.
int elapsedOnly = 0;
void ElapsedOnlyExchange() {
  int now = Sys_ElapsedTics();
  if (now > elapsedOnly) {
    bw_tics.newTics += now - elapsedOnly;
    elapsedOnly = now;
  }
}

TEST_F(TicRunner, DedicatedServerRunsTheElapsedTics) {
  bw_values.dedicated = 1;
  elapsedOnly = 0;
  BW_SetTicExchange(ElapsedOnlyExchange);
  fakeNow += 1000;
  BW_RunTics();
  EXPECT_EQ(ticks, 35);
  EXPECT_EQ(bw_tics.systemTics, 35u);
}

TEST_F(TicRunner, TimedemoRunsExactlyOneTicPerPass) {
  bw_tics.realTime = 0;
  BW_RunTics();  // nothing due: one tic all the same
  EXPECT_EQ(bw_values.gameTic, 1);
  EXPECT_EQ(sleeps, 0);
  fakeNow += 1000;  // 35 due
  BW_RunTics();
  EXPECT_EQ(bw_values.gameTic, 2);
  EXPECT_EQ(bw_tics.readyCmds, 34);
}

TEST_F(TicRunner, FrameRateIsLatchedEveryThirtyFiveClockTics) {
  EXPECT_EQ(BW_FrameRate(), 0);
  for (int i = 0; i < 60; i++) {  // 60 frames in the first second
    BW_EndFrame();
    fakeNow += 1000 / 60;
    EXPECT_EQ(BW_FrameRate(), 0) << "frame " << i;
  }
  fakeNow = 1000 + 1000;
  BW_EndFrame();
  EXPECT_EQ(BW_FrameRate(), 61);
  for (int i = 0; i < 20; i++) BW_EndFrame();
  fakeNow += 1000;
  BW_EndFrame();
  EXPECT_EQ(BW_FrameRate(), 21);
}

std::string calls;
void Begin() { calls += "begin "; }
void Tick() { calls += "tick "; }
void End() { calls += "end "; }
void Draw() { calls += "draw "; }
void Menu() { calls += "menu "; }

TEST_F(TicRunner, OnePassRunsTheGameSlotsInOrder) {
  gx.BeginFrame = Begin;
  gx.G_Ticker = Tick;
  gx.EndFrame = End;
  gx.G_Drawer = Draw;
  gx.MenuDrawer = Menu;
  struct {
    int noVideo;
    const char* expect;
  } cases[] = {{0, "begin tick end draw menu "}, {1, "begin tick end "}};
  for (auto c : cases) {
    calls.clear();
    bw_values.noVideo = c.noVideo;
    fakeNow += 29;  // one tic due
    BW_LoopPass();
    EXPECT_EQ(calls, c.expect);
  }
}

TEST_F(TicRunner, MissingRequiredSlotEndsWithAMessage) {
  gx.G_Ticker = nullptr;
  fakeNow += 29;
  EXPECT_FATAL(BW_RunTics(), "The game module offers no G_Ticker callback.");
}

}  // namespace
