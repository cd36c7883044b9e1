// A client in this process and a server of the same engine in a forked
// process, on 127.0.0.1: the admission seen from the client, the greeting,
// the remote console's login, and damaged packets from the server.
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "engine/net/client/cl_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/server/sv_main.h"
#include "net_fixture.h"

namespace {

class Client : public NetFixture {
 protected:
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
    NetFixture::TearDown();
  }
  // Forks the server: it serves until its client has come and gone.
  void StartServer(int port) {
    server_ = fork();
    if (server_ != 0) return;
    Con_ExecuteLine("net-name Host; server-password Sesame", 1);
    Con_ExecuteLine(("server-ip-address 127.0.0.1; net-ip-port " + std::to_string(port)).c_str(), 1);
    if (!Con_ExecuteLine("net init tcpip; net server start", 1)) _exit(3);
    bool came = false;
    Until(20000, [&] {
      Net_TicUpdate();
      Net_ExchangeTics();
      if (netClients[1].connected) came = true;
      return came && !netClients[1].connected;
    });
    _exit(0);
  }
  bool Play(int ms, const std::function<bool()>& done) { return Serve(ms, done); }
  // Starts a server and joins it as "Guest", up to its handshake.
  void Join() {
    int port = FreePort();
    StartServer(port);
    InitTcp(port);
    ASSERT_TRUE(Until(10000, [] { return Tp_FoundServers(nullptr, 0) >= 1; }));
    ASSERT_EQ(Run("net-name Guest; net connect 0"), 1);
    ASSERT_TRUE(Play(10000, [] { return Cl_HandshakeReceived(); })) << Printed();
  }
  pid_t server_ = -1;
};

TEST_F(Client, JoinsAServerOfItsOwnKindAndLogsIn) {
  ASSERT_NO_FATAL_FAILURE(Join());
  EXPECT_EQ(bw_values.consolePlayer, 1);
  EXPECT_EQ(bw_values.isClient, 1);
  EXPECT_TRUE(Saw("Cl_AnswerHandshake: myConsole:1"));
  ASSERT_TRUE(Play(5000, [&] { return Saw("Cl_HandlePlayerInfo: console:1 name:Guest"); })) << Printed();
  EXPECT_TRUE(Saw("Cl_HandlePlayerInfo: console:0 name:Host"));
  EXPECT_TRUE(BW_GetPlayerRecord(0)->inGame);
  EXPECT_STREQ(netClients[0].name, "Host");

  // The game module says it is ready once it has the game state.
  Net_BeginMessage(pcl_ready);
  Net_TransmitBuffer(0, SPF_RELIABLE);
  ASSERT_TRUE(Play(5000, [&] { return Saw("Brimwold 1.7.7 Server (R5)"); })) << Printed();
  EXPECT_TRUE(Saw("psv_sync: gametic="));

  ASSERT_EQ(Run("login wrong"), 1);
  ASSERT_TRUE(Play(5000, [&] { return Saw("Sv_Login: Invalid password."); })) << Printed();
  EXPECT_FALSE(Cl_LoggedIn());
  ASSERT_EQ(Run("login Sesame"), 1);
  ASSERT_TRUE(Play(5000, [] { return Cl_LoggedIn(); })) << Printed();
  ASSERT_TRUE(Play(5000, [&] { return Saw("Sv_Login: Guest (client 1) logged in."); }))
      << "what the server prints reaches the logged-in client\n" << Printed();
  EXPECT_EQ(Printed().find("Sesame"), std::string::npos) << "the password is never printed";

  // Logged in, the console's lines run on the server: logout comes back as
  // the server's answer, and then lines run here again.
  ASSERT_EQ(Run("logout"), 1);
  ASSERT_TRUE(Play(5000, [] { return !Cl_LoggedIn(); })) << Printed();
  EXPECT_TRUE(Saw("Goodbye..."));
  ASSERT_EQ(Run("net disconnect"), 1);
  EXPECT_EQ(bw_values.isClient, 0);
  int status = -1;
  ASSERT_TRUE(Until(10000, [&] { return waitpid(server_, &status, WNOHANG) == server_; }));
  server_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A server that vanishes (its process killed: nothing says goodbye) is
// noticed once the transport gives up on it: the client says so and leaves
// the game instead of showing a world that stands still for ever.
// The game module hears of it as of any disconnection, and is told why.
TEST_F(Client, AServerThatStopsAnsweringEndsTheConnection) {
  static std::vector<std::string> told;
  told.clear();
  gx.NetDisconnect = [](int before) {
    told.push_back("disconnect " + std::to_string(before));
    return 1;
  };
  gx.NetWorldEvent = [](int event, int, void* data) {
    told.push_back("event " + std::to_string(event) + (data ? std::string(": ") + static_cast<char*>(data) : ""));
    return 1;
  };
  ASSERT_NO_FATAL_FAILURE(Join());
  told.clear();
  kill(server_, SIGKILL);
  waitpid(server_, nullptr, 0);
  server_ = -1;
  ASSERT_TRUE(Play(60000, [] { return bw_values.isClient == 0; })) << Printed();
  EXPECT_TRUE(Saw("The connection to the server was lost: it stopped answering.")) << Printed();
  EXPECT_EQ(told, (std::vector<std::string>{"disconnect 1", "disconnect 0",
                                            "event 4: The connection to the server was lost:\nit stopped answering."}));
}

// What a client does with messages from the server that do not read as
// their type, or name players that do not exist.
TEST_F(Client, DamagedServerPacketsAreDropped) {
  bw_values.netGame = 1;
  bw_values.isClient = 1;
  bw_values.isServer = 0;
  Cl_ConnectionMade();
  auto give = [](int type, const std::vector<uint8_t>& body) {
    Net_BeginMessage(type);
    if (!body.empty()) Net_WriteBlock(body.data(), static_cast<int>(body.size()));
    netBuffer.length = Net_MessageOffset();
    netBuffer.cursor = netBuffer.data;
    netBuffer.readShort = 0;
    Cl_HandleMessage();
  };
  std::vector<uint8_t> shake = {6, 0, 0xFF, 0xFF, 40, 0, 0, 0, 1, 0, 0, 0};
  std::vector<uint8_t> info(82, 'n');
  info[0] = 16;
  struct Row {
    const char* what;
    int type;
    std::vector<uint8_t> body;
  } rows[] = {
      {"handshake cut short", psv_handshake, {6, 0, 3}},
      {"handshake for player 40", psv_handshake, shake},
      {"player info of player 16", pkt_player_info, info},
      {"exit of player 99", psv_player_exit, {99}},
      {"console text without its end", psv_console_text, {0, 0, 0, 0, 'a'}},
      {"sync cut short", psv_sync, {1}},
  };
  for (const Row& r : rows) {
    Forget();
    give(r.type, r.body);
    EXPECT_TRUE(Saw("was dropped")) << r.what << ":\n" << Printed();
  }
  EXPECT_FALSE(Cl_HandshakeReceived());
  EXPECT_EQ(bw_values.consolePlayer, 0);

  shake[4] = 2;
  shake[0] = 5;  // an older protocol
  Forget();
  give(psv_handshake, shake);
  EXPECT_TRUE(Saw("Cl_AnswerHandshake: version conflict! (you:6 server:5)")) << Printed();
  EXPECT_FALSE(Cl_HandshakeReceived());
}

}  // namespace
