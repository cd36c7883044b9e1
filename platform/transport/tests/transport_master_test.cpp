// The master server: announce, list and connect through the list.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "transport_fixture.h"

namespace {


void MasterAt(int port) {
  Tp_SetText(TP_MASTER_ADDRESS, "127.0.0.1");
  Tp_SetInt(TP_MASTER_PORT, port);
}

// State 1 is a connection being made, 0 a standing one, 2 a failed one and 3 none at all. Call
// this after Tp_MasterConnect or an announcement; in state 3 it gives false at once, without
// waiting.
bool Connected() {
  Until(5000, [] { return Tp_GetInt(TP_MASTER_STATE) != 1; });
  return Tp_GetInt(TP_MASTER_STATE) == 0;
}

bool ListArrives() {
  // The list is taken in by Tp_MasterPoll, so the wait has to call it. A list must have been
  // requested before with Tp_MasterEntry and a null record.
  return Until(5000, [] {
    Tp_MasterPoll();
    return Tp_GetInt(TP_MASTER_LIST_ARRIVED) != 0;
  });
}

TEST_F(TransportTest, AnnounceListAndConnectThroughTheMaster) {
  Master master;
  // The port stays 0 when the program did not start or did not print its listening line.
  ASSERT_NE(master.Port(), 0);
  int port = FreePort();
  StartTcp(port, "host");
  Tp_SetText(TP_SERVER_INFO, "tab\there");
  Tp_SetText(TP_GAME_ID, "vorn");
  Tp_SetInt(TP_GAME_DATA_ID, -77);
  ASSERT_EQ(Tp_StartServer("Master Host"), 0);
  MasterAt(master.Port());
  ASSERT_EQ(Tp_MasterConnect(), 0);
  EXPECT_EQ(Tp_MasterConnect(), 1);  // already under way
  ASSERT_TRUE(Connected());
  EXPECT_EQ(Tp_MasterAnnounce(), 0);

  // With a null record the call asks the master for the list; with a record it reads one entry of
  // the list that came. So each look takes three steps: ask, wait, read.
  ASSERT_EQ(Tp_MasterEntry(0, nullptr), 0);
  ASSERT_TRUE(ListArrives());
  TpServerRecord rec;
  ASSERT_EQ(Tp_MasterEntry(0, &rec), 0);
  EXPECT_STREQ(rec.name, "Master Host");
  EXPECT_STREQ(rec.description, "tab here");  // no tab can break the line
  EXPECT_STREQ(rec.gameId, "vorn");
  EXPECT_EQ(rec.gameDataId, -77);
  EXPECT_EQ(rec.players, 0);
  EXPECT_EQ(rec.maxPlayers, TP_MAX_NODES);
  EXPECT_NE(Tp_MasterEntry(1, &rec), 0);

  // Another process finds this server through the master and talks to it.
  Child client({KV_PEER_PROGRAM, "mclient", std::to_string(master.Port()), "far"});
  int code = -1;
  Until(20000, [&] {
    // The client needs its messages echoed to finish, so this process has to serve while it waits.
    // Wait(0) gives -1 as long as the client runs; a client killed by a signal gives -2, which
    // ends the loop and fails the check below.
    ServeEcho();
    code = client.Wait(0);
    return code != -1;
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(Arrived().size(), 1u);
  EXPECT_EQ(Arrived()[0].name, "far");

  // Leaving the master takes the server off the list.
  Tp_MasterLeave();
  EXPECT_EQ(Tp_GetInt(TP_MASTER_STATE), 3);
  // The server is still running, but it is not announced again after this connect, so entry 0,
  // which was filled before, must now be missing.
  ASSERT_EQ(Tp_MasterConnect(), 0);
  ASSERT_TRUE(Connected());
  ASSERT_EQ(Tp_MasterEntry(0, nullptr), 0);
  ASSERT_TRUE(ListArrives());
  EXPECT_NE(Tp_MasterEntry(0, &rec), 0);

  // Without a master connection the next announcement makes one.
  Tp_MasterLeave();
  ASSERT_EQ(Tp_MasterAnnounce(), 0);
  // The announcement returns 0 before the connection stands. It has to reach the master ahead of
  // the list request, or entry 0 would not be there.
  ASSERT_TRUE(Connected());
  ASSERT_EQ(Tp_MasterEntry(0, nullptr), 0);
  ASSERT_TRUE(ListArrives());
  EXPECT_EQ(Tp_MasterEntry(0, &rec), 0);
}

TEST_F(TransportTest, MasterFailuresAreReported) {
  StartTcp(FreePort(), "c");
  EXPECT_EQ(Tp_GetInt(TP_MASTER_STATE), 3);
  Tp_SetText(TP_MASTER_ADDRESS, "");
  // 0 means that connecting has begun and 1 that it is already under way, so failures start at 2.
  EXPECT_GE(Tp_MasterConnect(), 2);
  EXPECT_EQ(Tp_GetInt(TP_MASTER_STATE), 2);
  EXPECT_NE(Tp_MasterEntry(0, nullptr), 0);  // no connection to ask
  EXPECT_NE(Tp_MasterAnnounce(), 0);         // not serving
  MasterAt(FreePort());                      // nobody listens there
  // The refusal may show in the return value or only later in the state, so the state alone is
  // checked.
  Tp_MasterConnect();
  EXPECT_FALSE(Connected());
  EXPECT_EQ(Tp_GetInt(TP_MASTER_STATE), 2);
}

// A hostile master: lines too long, fields out of range, strings too long.
TEST_F(TransportTest, BadMasterLinesAreDroppedAndBounded) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(ls, (sockaddr*)&a, sizeof a), 0);
  listen(ls, 1);
  socklen_t len = sizeof a;
  getsockname(ls, (sockaddr*)&a, &len);
  StartTcp(FreePort(), "c");
  MasterAt(ntohs(a.sin_port));
  LogCapture log;
  ASSERT_EQ(Tp_MasterConnect(), 0);
  // The kernel completes the handshake for a listening socket, so one thread can connect first and
  // accept afterwards.
  int fd = accept(ls, nullptr, nullptr);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(Connected());
  ASSERT_EQ(Tp_MasterEntry(0, nullptr), 0);
  // The first line is over the 1024 byte limit, the second has a port above 65535 and the third no
  // valid address. The fourth is usable but its name is too long: 300 characters are cut to 63. So
  // entry 0 exists and entry 1 does not.
  std::string reply = std::string(5000, 'x') + "\n" +
                      "SERVER\t127.0.0.1\t99999\t1\t2\t1\t0\tbad port\td\tg\n" +
                      "SERVER\tnot-an-ip\t5\t1\t2\t1\t0\tbad ip\td\tg\n" +
                      "SERVER\t127.0.0.1\t5\t1\t2\t1\t0\t" + std::string(300, 'n') + "\td\tg\n" +
                      "END\t1\n";
  ASSERT_EQ(send(fd, reply.data(), reply.size(), 0), (ssize_t)reply.size());
  ASSERT_TRUE(ListArrives());
  TpServerRecord rec;
  ASSERT_EQ(Tp_MasterEntry(0, &rec), 0);
  EXPECT_EQ(strlen(rec.name), 63u);
  EXPECT_NE(Tp_MasterEntry(1, &rec), 0);
  EXPECT_TRUE(log.Contains("more than 1024 bytes")) << log.All();
  EXPECT_TRUE(log.Contains("bad server line")) << log.All();
  close(fd);
  close(ls);
}

// The master program refuses what it cannot use and says why.
TEST(MasterProgram, BadOptionsAndPortsAreReported) {
  // This socket keeps its port in use for the one case that must fail at the bind. That case ends
  // with code 1, while options the program cannot use end with 2.
  int busy = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(busy, (sockaddr*)&a, sizeof a), 0);
  ASSERT_EQ(listen(busy, 1), 0);
  socklen_t len = sizeof a;
  getsockname(busy, (sockaddr*)&a, &len);
  struct Case {
    std::string args;
    int code;
    std::string says;
  } cases[] = {
      {"--port 99999", 2, "the port \"99999\" is not a number from 0 to 65535"},
      {"--port -1", 2, "the port \"-1\" is not"},
      {"--port 12ab", 2, "the port \"12ab\" is not"},
      {"--bind nowhere --port 0", 2, "\"nowhere\" is not an IPv4 address"},
      {"--lifetime soon", 2, "the lifetime \"soon\" is not"},
      {"--bind 127.0.0.1 --port " + std::to_string(ntohs(a.sin_port)), 1, "Address already in use"},
      {"--verbose", 2, "Usage:"},
  };
  for (const Case& c : cases) {
    // The added lifetime makes the program end even if it accepts the options, so that pclose does
    // not wait on it for long. Errors go to stderr, which popen does not read unless it is joined
    // to stdout.
    std::string command = std::string(KV_MASTER_PROGRAM) + " " + c.args + " --lifetime 1 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << c.args << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
    // "Success" is the system's text for error number 0; in a message it would mean that the
    // reason of the failure was lost before it was printed.
    EXPECT_EQ(out.find("Success"), std::string::npos) << c.args << ": " << out;
  }
  close(busy);
}

}  // namespace
