// The smaller network commands and the ping exchange.
#include <cstring>

#include "engine/core/system/sys_timer.h"
#include "engine/net/cmds/n_cmds.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/server/sv_main.h"
#include "net_fixture.h"

namespace {

class NetCommands : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    // The base set-up runs first, then its argument list is replaced as a whole.
    ArgShutdown();
    ArgInit("Kelvarne -novideo");  // connect shows no start-up screen
  }
};

// The rows cover a missing port, a port behind the colon, one as its own word, and both at once,
// where the separate word wins. 0x6666 is read as hex, 26214, and 010 as octal, 8.
TEST_F(NetCommands, ConnectSplitsAddressAndPort) {
  struct {
    std::vector<std::string> words;
    const char* address;
    int port;
  } rows[] = {
      {{"connect", "10.0.0.1"}, "10.0.0.1", 0},
      {{"connect", "10.0.0.1:2000"}, "10.0.0.1", 2000},
      {{"connect", "host:", "0x6666"}, "host", 26214},
      {{"connect", "host:12", "13"}, "host", 13},
      {{"connect", "a:b:010"}, "a:b", 8},
      {{"connect", std::string(150, 'x')}, "", 0},
  };
  for (auto& r : rows) {
    std::vector<char*> argv;
    // The pointers lead into the strings of the row, which outlive argv.
    for (auto& w : r.words) argv.push_back(w.data());
    char address[100];
    // Starting from -1 shows that a port of 0 was really written.
    int port = -1;
    ASSERT_TRUE(Net_SplitAddress(static_cast<int>(argv.size()), argv.data(), address, sizeof address, &port));
    if (*r.address) EXPECT_STREQ(address, r.address) << r.words[1];
    else EXPECT_EQ(strlen(address), 99u) << "the address is cut to 99 characters";
    EXPECT_EQ(port, r.port) << r.words[1];
  }
}

TEST_F(NetCommands, ConnectFindsTheServerAtTheAddressOrGivesUp) {
  int port = FreePort();
  Child server({KV_PEER_PROGRAM, "server", std::to_string(port), "host"});
  std::string line;
  // The child's first line is awaited before connecting, for at most ten seconds.
  ASSERT_TRUE(server.ReadLine(&line, 10000));
  ASSERT_EQ(Run("connect 127.0.0.1:" + std::to_string(port)), 1) << Printed();
  EXPECT_TRUE(Saw("Attempting to connect to 127.0.0.1 (port " + std::to_string(port) + ")..."));
  EXPECT_TRUE(Saw("Server: Peer Server"));
  EXPECT_TRUE(Saw("Players: 0/16"));
  EXPECT_TRUE(Saw("Connected."));
  EXPECT_EQ(bw_values.isClient, 1);
  ASSERT_EQ(Run("net disconnect"), 1);

  Forget();
  // With pauses of 250 ms the search ends after about half a second instead of the default ten.
  ASSERT_EQ(Run("client-connect-timeout 0.3"), 1);
  int nobody = FreePort();
  // Address and port are two words here, while the first connect joined them with a colon.
  EXPECT_EQ(Run("connect 127.0.0.1 " + std::to_string(nobody)), 0);
  EXPECT_TRUE(Saw("No server found at 127.0.0.1.")) << Printed();
}

TEST_F(NetCommands, KickAndPingRefuseWhatCannotBe) {
  struct Row {
    const char* line;
    int result;
    const char* text;
  } single[] = {
      {"kick 1", 0, "This is not a netgame."},
      {"ping", 1, "Ping is only for netgames."},
      {"kick", 1, "Server can use this command to kick clients out of the game."},
  };
  for (const Row& r : single) {
    Forget();
    EXPECT_EQ(Run(r.line), r.result) << r.line;
    EXPECT_TRUE(Saw(r.text)) << r.line << ":\n" << Printed();
  }
  // From here on the commands get past the netgame check and reach their checks of numbers and
  // players.
  Sv_StartNetGame();
  netClients[3].connected = 1;
  BW_GetPlayerRecord(3)->inGame = 1;
  Row server[] = {
      {"kick 0", 0, "Invalid client number."},
      {"kick 16", 0, "Invalid client number."},
      {"ping", 1, "(count) is optional. 4 pings are sent by default."},
      {"ping 3 11", 0, ""},
      {"ping 3 0", 0, ""},
      {"ping 0", 0, ""},  // the console player itself
      {"ping 5", 0, ""},  // not in the game
      {"ping 3 2", 1, ""},
  };
  for (const Row& r : server) {
    Forget();
    EXPECT_EQ(Run(r.line), r.result) << r.line;
    EXPECT_TRUE(Saw(r.text)) << r.line << ":\n" << Printed();
  }
  // The last row started a series, and no answer has ended it.
  EXPECT_TRUE(Net_PingRunning(3));
  // With the role switched, kick must stop at the server check although player 3 is a valid
  // number.
  bw_values.isServer = 0;
  bw_values.isClient = 1;
  EXPECT_EQ(Run("kick 3"), 0);
  EXPECT_TRUE(Saw("This command is for the server only."));
}

uint64_t fakeNow = 0;
uint64_t FakeClock() { return fakeNow; }

// The server pings player 1 twice: the first answer comes after 40 ms, the
// second never; the summary averages what came back.
TEST_F(NetCommands, PingMeasuresAnswersAndCountsTheLost) {
  fakeNow = 50000;
  Sys_SetClockSource(FakeClock);
  Sys_ElapsedMs();
  Sv_StartNetGame();
  netClients[1].connected = 1;
  BW_GetPlayerRecord(1)->inGame = 1;
  strcpy(netClients[1].name, "Far");
  // The step keeps the reading away from 0, for which SendPing would store 1 and the value in sent
  // would not match.
  fakeNow += 10;
  Net_Ping(1, 2);
  ASSERT_TRUE(Net_PingRunning(1));
  // The fake clock has not moved since Net_Ping, so this equals the clock value inside the ping.
  int32_t sent = static_cast<int32_t>(Sys_ElapsedMs());
  auto answer = [](int32_t clock) {
    Net_BeginMessage(pkt_ping);
    Net_WriteLong(clock);
    // What was just written is turned into a received packet: the length is what was written, and
    // reading begins again at the start. It then takes the server's normal path as a message from
    // client 1.
    netBuffer.length = Net_MessageOffset();
    netBuffer.cursor = netBuffer.data;
    netBuffer.readShort = 0;
    Sv_HandleMessage(1);
  };
  fakeNow += 40;
  answer(sent - 5);  // a ping of the client's own: sent back, not counted
  EXPECT_LT(Net_PingSample(1, 0), 0.001f);
  // This answer also sends the second ping at the same fake instant, so the 999 ms below leave it
  // running and 2 more, 1001 in all, make it lost.
  answer(sent);
  EXPECT_NEAR(Net_PingSample(1, 0), 0.040f, 0.002f);
  ASSERT_TRUE(Net_PingRunning(1)) << "the second ping is on its way";
  fakeNow += 999;
  Net_CheckPings();
  EXPECT_TRUE(Net_PingRunning(1));
  fakeNow += 2;
  Net_CheckPings();
  EXPECT_FALSE(Net_PingRunning(1));
  EXPECT_EQ(Net_PingSample(1, 1), -1);
  EXPECT_TRUE(Saw("Plr 1 (Far): average ping 40 ms, loss 50%.")) << Printed();
  // The fake clock must not stay in place for the tests that follow.
  Sys_SetClockSource(nullptr);
}

TEST_F(NetCommands, SetNameAndTheConsolePlayer) {
  EXPECT_EQ(Run("setname \"Red Baron\""), 1);
  EXPECT_STREQ(N_NetName(), "Red Baron");
  Sv_StartNetGame();
  EXPECT_EQ(Run("setname Blue"), 1);
  EXPECT_STREQ(netClients[0].name, "Blue") << "on a server the name is also client 0's";
  EXPECT_EQ(Run("setcon"), 0);
  EXPECT_EQ(Run("setcon 4"), 1);
  // Only the inGame flag, set on the next line, makes the same command take effect.
  EXPECT_EQ(bw_values.consolePlayer, 0) << "player 4 is not in the game";
  BW_GetPlayerRecord(4)->inGame = 1;
  EXPECT_EQ(Run("setcon 4"), 1);
  EXPECT_EQ(bw_values.consolePlayer, 4);
  EXPECT_EQ(bw_values.displayPlayer, 4);
  EXPECT_EQ(Run("conlocp 2"), 1);
  EXPECT_TRUE(BW_GetPlayerRecord(2)->flags & EPF_LOCAL);
  EXPECT_TRUE(netClients[2].ready);
  // A number outside the players is ignored, and the result is still 1.
  EXPECT_EQ(Run("conlocp 99"), 1);
}

}  // namespace
