// The network queries of BW_SetValue: the transport layer's settings,
// protocol and servers found, and its server and modem lists.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/core/modules/bw_values.h"
#include "engine/net/frontend/n_frontend.h"
#include "platform/transport/transport.h"

namespace {

// Makes the two calls a module would make. For an unknown query it returns the answer of the one
// before.
intptr_t Ask(int query) {
  BW_SetValue(EV_NET_QUERY, query);
  return BW_GetValue(EV_QUERY_RESULT);
}
// Only for queries that answer with a text, because the result is read as an address.
std::string AskText(int query) {
  const char* text = reinterpret_cast<const char*>(Ask(query));
  return text ? text : "(null)";
}

// Binding to port 0 lets the system choose an unused port, which getsockname then reads back. The
// socket is closed so that the server can bind the port itself.
int FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

class NetQueries : public ::testing::Test {
 protected:
  void SetUp() override { BW_ResetValues(); }
  void TearDown() override {
    Tp_Shutdown();
    // The test matters: server_ is -1 when no server was started, and kill with -1 would signal
    // every process the user may signal.
    if (server_ > 0) {
      kill(server_, SIGKILL);
      // Reaps the killed child so that it does not remain as a zombie.
      waitpid(server_, nullptr, 0);
    }
    BW_ResetValues();
  }
  // A TCP/IP server of the transport layer in a child process, on 127.0.0.1.
  void StartServerProcess(int port) {
    // A separate process has its own copy of the transport state, so the server's settings do not
    // mix with those of the searching test.
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      Tp_Startup(TP_PROTOCOL_TCPIP);
      Tp_SetText(TP_IP_ADDRESS, "127.0.0.1");
      Tp_SetInt(TP_IP_PORT, port);
      Tp_SetText(TP_SERVER_INFO, "for the queries");
      Tp_SetInt(TP_GAME_DATA_ID, 4321);
      // Leaves with _exit, so that the child does not run the exit handlers it inherited from the
      // test program.
      if (Tp_StartServer("Query Server") != 0) _exit(3);
      char buf[64];
      // 20000 rounds of at least 1 ms keep the server answering for 20 seconds or more, longer
      // than the 10-second search below, yet let it end by itself if it is never killed.
      for (int i = 0; i < 20000; i++) {
        int from;
        Tp_Receive(&from, buf, sizeof buf);
        usleep(1000);
      }
      _exit(0);
    }
  }
  pid_t server_ = -1;
};

TEST_F(NetQueries, AnswerTheTransportSettingsAndLeaveOtherNumbersAlone) {
  ASSERT_EQ(Tp_SetText(TP_IP_ADDRESS, "10.1.2.3"), 1);
  ASSERT_EQ(Tp_SetText(TP_MODEM_PHONE, "555-0100"), 1);
  // Each value goes in through the transport layer and must come back through the query, which
  // shows that every row pairs the right two numbers.
  struct {
    int query, setting, value;
  } numbers[] = {{NQ_IP_PORT, TP_IP_PORT, 26001},          {NQ_SERIAL_PORT, TP_SERIAL_PORT, 3},
                 {NQ_SERIAL_BAUD, TP_SERIAL_BAUD, 19200},  {NQ_SERIAL_STOPBITS, TP_SERIAL_STOPBITS, 2},
                 {NQ_SERIAL_PARITY, TP_SERIAL_PARITY, 1},  {NQ_SERIAL_FLOW, TP_SERIAL_FLOW, 3}};
  for (const auto& n : numbers) {
    ASSERT_EQ(Tp_SetInt(n.setting, n.value), 1) << n.query;
    EXPECT_EQ(Ask(n.query), n.value) << n.query;
  }
  EXPECT_EQ(Ask(NQ_MODEM_INDEX), 0);  // the first modem, as it starts
  EXPECT_EQ(AskText(NQ_IP_ADDRESS), "10.1.2.3");
  EXPECT_EQ(AskText(NQ_MODEM_PHONE), "555-0100");
  EXPECT_EQ(AskText(NQ_PROTOCOL_NAME), "None");
  for (int other : {14, 26, -1, 0x7fffffff}) {
    // Puts a known answer in place first: if the unknown number leaves it alone, 19200 is read
    // again.
    Ask(NQ_SERIAL_BAUD);
    EXPECT_EQ(Ask(other), 19200) << other;
  }
  ASSERT_EQ(Tp_Startup(TP_PROTOCOL_TCPIP), TP_START_OK);
  EXPECT_EQ(AskText(NQ_PROTOCOL_NAME), "TCP/IP");
}

TEST_F(NetQueries, ServerListGivesTheServersFoundUpToTheCountAsked) {
  int port = FreeUdpPort();
  StartServerProcess(port);
  ServerListEntry entries[3];
  // The fill pattern shows later which entries were written: an untouched int32 field still reads
  // 0x55555555.
  memset(entries, 0x55, sizeof entries);
  // The given count starts at -1, so a 0 proves that the call wrote it.
  ServerListRequest request{3, -1, entries};
  BW_SetValue(EV_SERVER_LIST, reinterpret_cast<intptr_t>(&request));
  EXPECT_EQ(request.given, 0) << "no search has run";

  ASSERT_EQ(Tp_Startup(TP_PROTOCOL_TCPIP), TP_START_OK);
  Tp_SetText(TP_IP_ADDRESS, "127.0.0.1");
  Tp_SetInt(TP_IP_PORT, port);
  EXPECT_EQ(Ask(NQ_SERVERS_FOUND), 0);  // while searching
  // The reply comes from another process at no fixed time, so the count is polled every 20 ms, and
  // the time limit turns a lost server into a failed test instead of a hang.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Ask(NQ_SERVERS_FOUND) < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(Ask(NQ_SERVERS_FOUND), 1);

  BW_SetValue(EV_SERVER_LIST, reinterpret_cast<intptr_t>(&request));
  // Three entries were asked for and one server is known, so the smaller number is given.
  ASSERT_EQ(request.given, 1);
  EXPECT_STREQ(entries[0].name, "Query Server");
  EXPECT_STREQ(entries[0].description, "for the queries");
  EXPECT_EQ(entries[0].players, 0);
  EXPECT_GT(entries[0].maxPlayers, 0);
  EXPECT_EQ(entries[0].open, 1);
  EXPECT_EQ(entries[0].gameDataId, 4321);
  EXPECT_EQ(entries[1].players, 0x55555555) << "only the entries given are written";

  // A request for no entries must still set the count, although a server is known and the array is
  // valid.
  ServerListRequest none{0, -1, entries};
  BW_SetValue(EV_SERVER_LIST, reinterpret_cast<intptr_t>(&none));
  EXPECT_EQ(none.given, 0);
  BW_SetValue(EV_SERVER_LIST, 0);  // no record: nothing happens
}

TEST_F(NetQueries, ModemListIsTheFrontEndsList) {
  int count = -1;
  const char* const* names = N_ModemList(&count);
  // Both fields start with values that the call has to replace.
  ModemListRequest request{-1, nullptr};
  BW_SetValue(EV_MODEM_LIST, reinterpret_cast<intptr_t>(&request));
  EXPECT_EQ(request.count, count);
  // Compares addresses, not texts: the request receives the front end's own array and not a copy.
  EXPECT_EQ(request.names, names);
  // A null record must be ignored without a crash.
  BW_SetValue(EV_MODEM_LIST, 0);
}

}  // namespace
