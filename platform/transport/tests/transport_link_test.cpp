// Network play between processes on 127.0.0.1.
#include <string.h>

#include <set>
#include <sstream>

#include "transport_fixture.h"

namespace {

std::string Peer() { return KV_PEER_PROGRAM; }

// The server is another process; this one is the client.
TEST_F(TransportTest, ClientAndServerInTwoProcesses) {
  int port = FreePort();
  Child server({Peer(), "server", std::to_string(port), "peer"});
  std::string line;
  ASSERT_TRUE(server.ReadLine(&line, 10000));
  unsigned serverId = 0;
  ASSERT_EQ(sscanf(line.c_str(), "ready %u", &serverId), 1) << line;

  StartTcp(port, "tester");
  ASSERT_TRUE(Until(5000, [] { return Tp_FoundServers(nullptr, 0) >= 1; }));
  TpServerRecord rec;
  ASSERT_EQ(Tp_FoundServers(&rec, 1), 1);
  EXPECT_STREQ(rec.name, "Peer Server");
  EXPECT_STREQ(rec.description, "a test server");
  EXPECT_STREQ(rec.gameId, "peer-game");
  EXPECT_EQ(rec.gameDataId, 1234);
  EXPECT_EQ(rec.open, 1);
  ASSERT_EQ(Tp_ConnectFound(0), 0);

  // Both sides see the other's id and name when the arrival is reported.
  ASSERT_TRUE(Until(5000, [&] { return Receive() > 0; }));
  ASSERT_EQ(Arrived().size(), 1u);
  EXPECT_EQ(Arrived()[0].node, TP_NODE_SERVER);
  EXPECT_EQ(Arrived()[0].id, serverId);
  EXPECT_EQ(Arrived()[0].name, "peer");
  EXPECT_EQ(from_, TP_NODE_SERVER);
  std::ostringstream want;
  want << "A " << (unsigned)Tp_GetInt(TP_OWN_NODE_ID) << " tester";
  EXPECT_STREQ((const char*)last_.data(), want.str().c_str());

  // 1,000 reliable messages of changing sizes come back complete and in order.
  const int kCount = 1000;
  auto message = [](int i) {
    std::vector<unsigned char> m(2 + (size_t)(i * 37) % 3000);
    m[0] = 'R';
    for (size_t k = 1; k < m.size(); k++) m[k] = (unsigned char)(i + k);
    return m;
  };
  int next = 0;
  for (int i = 0; i < kCount; i++) {
    std::vector<unsigned char> m = message(i);
    ASSERT_EQ(Tp_Send(TP_NODE_SERVER, m.data(), (int)m.size(), 1, 0, 0, nullptr), 0);
    while (Receive() > 0) {
      ASSERT_EQ(last_, message(next)) << "message " << next;
      next++;
    }
  }
  Until(20000, [&] {
    while (Receive() > 0) {
      EXPECT_EQ(last_, message(next)) << "message " << next;
      next++;
    }
    return next >= kCount;
  });
  EXPECT_EQ(next, kCount);

  // Unreliable messages of the largest size come back whole or not at all.
  std::vector<unsigned char> big(TP_MAX_MESSAGE);
  big[0] = 'U';
  for (size_t k = 1; k < big.size(); k++) big[k] = (unsigned char)(k * 7);
  for (int i = 0; i < 20; i++) ASSERT_EQ(Tp_Send(TP_NODE_SERVER, big.data(), (int)big.size(), 0, 0, 0, nullptr), 0);
  int whole = 0;
  Until(3000, [&] {
    while (Receive() > 0) {
      EXPECT_EQ(last_, big);
      whole++;
    }
    return whole == 20;
  });
  EXPECT_GT(whole, 0);

  // A disconnect is a leave on the other side.
  ASSERT_EQ(Tp_Disconnect(), 0);
  ASSERT_TRUE(server.ReadLine(&line, 10000));
  EXPECT_EQ(line, "left " + std::to_string((unsigned)Tp_GetInt(TP_OWN_NODE_ID)) + " tester");
  EXPECT_EQ(server.Wait(5000), 0);
}

// Sixteen client processes on one server, each with its own exchange.
TEST_F(TransportTest, SixteenClientsOnOneServer) {
  int port = FreePort();
  StartTcp(port, "host");
  ASSERT_EQ(Tp_StartServer("big"), 0);
  std::vector<std::unique_ptr<Child>> clients;
  for (int i = 0; i < TP_MAX_NODES; i++)
    clients.push_back(std::make_unique<Child>(
        std::vector<std::string>{Peer(), "client", std::to_string(port), "c" + std::to_string(i), "50"}));
  std::vector<int> codes(TP_MAX_NODES, -1);
  Until(60000, [&] {
    ServeEcho();
    bool all = true;
    for (int i = 0; i < TP_MAX_NODES; i++) {
      if (codes[i] == -1) codes[i] = clients[i]->Wait(0);
      all = all && codes[i] != -1;
    }
    return all;
  });
  for (int i = 0; i < 200; i++) ServeEcho();  // the last leaves
  for (int i = 0; i < TP_MAX_NODES; i++) EXPECT_EQ(codes[i], 0) << "client " << i;
  std::set<int> nodes;
  std::set<std::string> names;
  for (const Seen& s : Arrived()) {
    nodes.insert(s.node);
    names.insert(s.name);
  }
  EXPECT_EQ(nodes.size(), (size_t)TP_MAX_NODES);
  EXPECT_EQ(names.size(), (size_t)TP_MAX_NODES);
  EXPECT_TRUE(Until(3000, [&] {
    ServeEcho();
    return Left().size() == (size_t)TP_MAX_NODES;
  }));
}

// A client that dies in the middle of large sends is dropped; the others go on.
TEST_F(TransportTest, VanishedPeerIsDroppedOthersGoOn) {
  int port = FreePort();
  StartTcp(port, "host");
  ASSERT_EQ(Tp_StartServer("s"), 0);
  LogCapture log;
  Child flood({Peer(), "flood", std::to_string(port), "flooder"});
  int floodMessages = 0;
  ASSERT_TRUE(Until(10000, [&] {
    if (Receive() > 0 && last_.size() == TP_MAX_MESSAGE) floodMessages++;
    return floodMessages >= 3;
  }));
  flood.Kill();
  Child steady({Peer(), "client", std::to_string(port), "steady", "200"});
  int steadyCode = -1;
  // A peer that answers nothing is dropped after 10 to 20 seconds; the
  // bound leaves room for a busy machine.
  bool left = Until(60000, [&] {
    ServeEcho();
    if (steadyCode == -1) steadyCode = steady.Wait(0);
    for (const Seen& s : Left())
      if (s.name == "flooder") return steadyCode != -1;
    return false;
  });
  EXPECT_TRUE(left);
  EXPECT_EQ(steadyCode, 0);
  EXPECT_TRUE(log.Contains("(flooder) left")) << log.All();
}

}  // namespace
