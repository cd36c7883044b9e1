// The road of the tic commands in single play and on a dedicated server,
// over an injected clock and a small game whose commands count themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/modules/bw_game.h"
#include "engine/core/main/bw_loop.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/base/m_args.h"
#include "engine/core/console/con_main.h"
#include "engine/core/system/sys_timer.h"
#include "engine/net/core/net_cmds.h"
#include "engine/net/core/net_chat.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/render/view/r_view.h"
#include "kv_test.h"

namespace {

constexpr int CMD = 4;  // stamp, then the number of the command built
uint64_t fakeNow = 0;
uint64_t FakeClock() { return fakeNow; }

int built = 0;
void Build(TicCmd* cmd) { reinterpret_cast<uint8_t*>(cmd)[1] = static_cast<uint8_t>(++built); }

std::vector<std::pair<int, int>> merged;  // (dropped, kept) command numbers
void Discard(TicCmd* dropped, TicCmd* current) {
  merged.emplace_back(reinterpret_cast<uint8_t*>(dropped)[1], reinterpret_cast<uint8_t*>(current)[1]);
}

class NetCore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ArgInit("Kelvarne");
    fakeNow = 5000;
    Sys_SetClockSource(FakeClock);
    Sys_ElapsedMs();
    BW_ResetTics();
    BW_ResetValues();
    gx = GameApiTable{};
    gx.ticcmdSize = CMD;
    gx.G_BuildTiccmd = Build;
    gx.G_DiscardTiccmd = Discard;
    built = 0;
    merged.clear();
    Net_AllocBuffers();
    Net_InitGame();
    Net_ExchangeTics();  // the tic clock starts
  }
  void TearDown() override {
    Net_Teardown();
    Sys_SetClockSource(nullptr);
    gx = GameApiTable{};
    ArgShutdown();
    ASSERT_EQ(chdir(oldDir), 0);
  }
  // Moves the clock on by whole tics (35 a second).
  static void Tics(int n) { fakeNow += static_cast<uint64_t>(n) * 1000 / 35 + 1; }
  // The game's ticker taking player 0's command, as the tic runner advances.
  static std::vector<uint8_t> Take(int* result = nullptr) {
    std::vector<uint8_t> out(CMD);
    int r = Net_FetchTicCmd(reinterpret_cast<TicCmd*>(out.data()), 0);
    if (result) *result = r;
    return out;
  }
  TempDir dir;
  char oldDir[PATH_MAX];
};

TEST_F(NetCore, SinglePlayCommandsAreStampedAndReachTheGameInTheSamePass) {
  Net_ExchangeTics();  // the clock has not moved: nothing
  EXPECT_EQ(built, 0);
  Tics(3);
  Net_ExchangeTics();
  EXPECT_EQ(built, 3);
  EXPECT_EQ(bw_tics.readyCmds, 3);
  EXPECT_EQ(bw_tics.newTics, 3);
  for (int tic = 0; tic < 3; tic++) {
    int r = 0;
    std::vector<uint8_t> cmd = Take(&r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(cmd[0], tic) << "stamped with the tic it is for";
    EXPECT_EQ(cmd[1], tic + 1);
    bw_values.gameTic++;
    bw_tics.readyCmds--;
  }
  EXPECT_EQ(netClients[0].queued, 0);
  EXPECT_EQ(netClients[0].lag, 0);
}

TEST_F(NetCore, ATicBuildsNothingOnceTenCommandsWait) {
  Tics(15);
  Net_ExchangeTics();
  EXPECT_EQ(bw_tics.newTics, 15) << "every elapsed tic counts";
  EXPECT_EQ(built, 10);
  EXPECT_EQ(bw_tics.readyCmds, 10);
}

TEST_F(NetCore, DedicatedServerCountsTicsAndBuildsNoCommand) {
  bw_values.dedicated = 1;
  Tics(4);
  Net_ExchangeTics();
  EXPECT_EQ(bw_tics.newTics, 4);
  EXPECT_EQ(built, 0);
  EXPECT_EQ(netClients[0].queued, 0);
}

TEST_F(NetCore, DryQueueRepeatsTheLastCommandAndStressPastTheMarginRepeatsWithoutTaking) {
  Tics(1);
  Net_ExchangeTics();
  EXPECT_EQ(Take()[1], 1);
  bw_values.gameTic++;
  // The queue runs dry: the last command again, stress one per call.
  for (int i = 1; i <= 11; i++) {
    int r = 1;
    EXPECT_EQ(Take(&r)[1], 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(netClients[0].stress, i);
    bw_values.gameTic++;
  }
  // Stress 11 is past the margin of 10: repeated, stress lowered by the
  // margin, the newly queued command stays queued.
  Tics(1);
  Net_ExchangeTics();
  int r = 0;
  EXPECT_EQ(Take(&r)[1], 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(netClients[0].stress, 1);
  EXPECT_EQ(netClients[0].queued, 1);
}

TEST_F(NetCore, StressSettingsForcedBelowZeroWorkAsZero) {
  Cvar* margin = Con_FindVariable("net-stress-margin");
  Cvar* dampen = Con_FindVariable("net-stress-dampen");
  ASSERT_TRUE(margin && dampen);
  *static_cast<int*>(margin->ptr) = INT_MIN;
  *static_cast<int*>(dampen->ptr) = INT_MIN;
  Tics(1);
  Net_ExchangeTics();
  EXPECT_EQ(Take()[1], 1);
  bw_values.gameTic++;
  int r = 1;
  Take(&r);  // dry: stress 1, past a margin of none
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Take(&r)[1], 1);
  EXPECT_EQ(r, 1) << "repeated without taking";
  for (int i = 0; i < 3; i++) Net_TicUpdate();
  EXPECT_EQ(netClients[0].stress, 0) << "dampened every tic";
  *static_cast<int*>(margin->ptr) = 10;
  *static_cast<int*>(dampen->ptr) = 7;
}

TEST_F(NetCore, ACommandThatIsNotNewerIsMergedIntoTheNext) {
  uint8_t cmds[3][CMD] = {{0, 21}, {0, 22}, {1, 23}};
  Net_QueueCommands(0, cmds[0], 3);
  EXPECT_EQ(Take()[1], 21);
  EXPECT_TRUE(merged.empty());
  bw_values.gameTic++;
  std::vector<uint8_t> cmd = Take();
  EXPECT_EQ(cmd[0], 1);
  EXPECT_EQ(cmd[1], 23);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0], std::make_pair(22, 23));
}

TEST_F(NetCore, StampDifferenceRunsFromMinus35To220) {
  const int cases[][3] = {{5, 3, 2}, {3, 5, -2}, {0, 255, 1}, {0, 36, 220}, {220, 0, 220}, {221, 0, -35}};
  for (const auto& c : cases) EXPECT_EQ(Net_StampDiff(c[0], c[1]), c[2]) << c[0] << " - " << c[1];
}

TEST_F(NetCore, BadPlayersAndFullRingsAreRefused) {
  std::vector<uint8_t> out(CMD);
  EXPECT_EQ(Net_FetchTicCmd(reinterpret_cast<TicCmd*>(out.data()), 16), 0);
  EXPECT_EQ(Net_FetchTicCmd(reinterpret_cast<TicCmd*>(out.data()), -1), 0);
  EXPECT_EQ(Net_FetchTicCmd(nullptr, 0), 0);
  std::vector<uint8_t> many(static_cast<size_t>(CMD) * 80);
  Net_QueueCommands(0, many.data(), 80);
  EXPECT_EQ(netClients[0].queued, NET_CMD_RING) << "surplus commands are dropped";
  Net_QueueCommands(99, many.data(), 1);  // no crash
}

TEST_F(NetCore, UnusableCommandSizeEndsTheProgram) {
  gx.ticcmdSize = -8;
  EXPECT_FATAL(Net_AllocBuffers(), "tic command size -8");
}

TEST_F(NetCore, GameWithoutCommandsStillRunsItsTics) {
  gx.ticcmdSize = 0;
  Net_AllocBuffers();
  Net_InitGame();
  Net_ExchangeTics();
  Tics(2);
  Net_ExchangeTics();
  EXPECT_EQ(built, 0);
  EXPECT_EQ(bw_tics.readyCmds, 2);
  std::vector<uint8_t> out(CMD);
  EXPECT_EQ(Net_FetchTicCmd(reinterpret_cast<TicCmd*>(out.data()), 0), 0);
}

TEST_F(NetCore, ClientIdIsKeptInItsFile) {
  uint32_t first = Net_LocalClientId();
  EXPECT_EQ(Net_ClientId(0), first);
  EXPECT_EQ(Net_ClientId(1), 0u) << "not connected";
  Net_InitGame();
  EXPECT_EQ(Net_LocalClientId(), first) << "read back from Client.ID";
}

TEST_F(NetCore, TimedemoClockFollowsTheGameTic) {
  Net_Teardown();
  ArgInit("Kelvarne -timedemo demo1");
  Net_AllocBuffers();
  Net_InitGame();
  Net_ExchangeTics();
  EXPECT_EQ(bw_tics.realTime, 0);
  Tics(20);
  Net_ExchangeTics();
  EXPECT_EQ(built, 0) << "clock tics do not count";
  bw_values.gameTic++;
  Net_ExchangeTics();
  EXPECT_EQ(built, 1);
}

}  // namespace

namespace {

// settics: the new rate counts from the whole elapsed time, but the tic
// clock restarts, so the change gives no burst of tics.
TEST_F(NetCore, SetTicsChangesTheRateWithoutABurstOfTics) {
  Tics(35);
  Net_ExchangeTics();
  ASSERT_EQ(bw_tics.newTics, 35);
  bw_tics.newTics = 0;

  char cmd[] = "settics", rate[] = "70";
  char* argv[] = {cmd, rate};
  EXPECT_EQ(CCmdSetTicks(2, argv), 1);
  EXPECT_FLOAT_EQ(Sys_TicRate(), 70);
  EXPECT_DOUBLE_EQ(R_TicTimeBase, Sys_ElapsedTicsF());
  Net_ExchangeTics();
  EXPECT_EQ(bw_tics.newTics, 0) << "the reset takes the jump of the tic count";
  fakeNow += 1000;
  Net_ExchangeTics();
  EXPECT_EQ(bw_tics.newTics, 70);

  char* usage[] = {cmd};
  EXPECT_EQ(CCmdSetTicks(1, usage), 1) << "the usage text still succeeds";
  EXPECT_FLOAT_EQ(Sys_TicRate(), 70);

  // A rate past what the tic count can hold (it ran past its range within
  // a second) or one that stops the clock is refused and changes nothing.
  for (const char* bad : {"2147483647", "3501", "0", "-1", "nan"}) {
    std::vector<std::string> before = Con_RecentLines(1);
    char value[16];
    snprintf(value, sizeof value, "%s", bad);
    char* set[] = {cmd, value};
    EXPECT_EQ(CCmdSetTicks(2, set), 1) << bad;
    EXPECT_FLOAT_EQ(Sys_TicRate(), 70) << bad;
    std::vector<std::string> after = Con_RecentLines(1);
    ASSERT_EQ(after.size(), 1u) << bad;
    EXPECT_EQ(after[0], std::string("settics: ") + bad + " is not a usable tic rate (above 0, at most 3500).") << bad;
  }
}

// The loop-back holds one message: a second send replaces the first; a
// pcl_commands packet that claims more commands than it holds queues none.
TEST_F(NetCore, LoopbackHoldsOneMessageAndABadCommandPacketQueuesNothing) {
  uint8_t good[1 + CMD] = {1, 0, 9, 0, 0};
  Net_BeginMessage(pcl_commands);
  Net_WriteBlock(good, sizeof good);
  Net_TransmitBuffer(0, SPF_LOOPBACK);
  Net_BeginMessage(pcl_commands);
  Net_WriteByte(3);  // three commands claimed, one there
  Net_WriteBlock(good + 1, CMD);
  Net_TransmitBuffer(0, SPF_LOOPBACK);
  EXPECT_TRUE(Net_LoopbackPending());
  Net_ServerReadMessages();
  EXPECT_FALSE(Net_LoopbackPending());
  EXPECT_EQ(netClients[0].queued, 0) << "the replaced good packet is gone and the bad one is refused";
  Net_BeginMessage(pcl_commands);
  Net_WriteBlock(good, sizeof good);
  Net_TransmitBuffer(0, SPF_LOOPBACK);
  Net_ServerReadMessages();
  EXPECT_EQ(netClients[0].queued, 1);
  EXPECT_EQ(Take()[1], 9);
}

TEST_F(NetCore, ChatNeedsANetGameAndItsRecipient) {
  char chat[] = "chat", chatnum[] = "chatnum", hello[] = "hello";
  char* usage[] = {chat};
  EXPECT_EQ(CCmdChat(1, usage), 1) << "the usage text succeeds";
  char* all[] = {chat, hello};
  EXPECT_EQ(CCmdChat(2, all), 0) << "not in a net game";
  bw_values.netGame = 1;
  char* noText[] = {chatnum, hello};
  EXPECT_EQ(CCmdChat(2, noText), 0) << "a recipient form needs a text";
  EXPECT_EQ(CCmdChat(2, all), 1);
  bw_values.netGame = 0;
}

}  // namespace
