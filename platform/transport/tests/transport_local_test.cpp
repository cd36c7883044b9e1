// The layer within one process: start results, settings, limits, and bad
// input from the network.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "transport_fixture.h"

namespace {

// A refused start leaves no protocol active, so the refused cases can run one after another
// without a shutdown between them. After a good start a second one is refused whichever protocol
// it names, until Tp_Shutdown clears the active one.
TEST_F(TransportTest, StartResults) {
  struct Case {
    int protocol, result;
  } cases[] = {
      {TP_PROTOCOL_IPX, TP_START_UNAVAILABLE},
      {0, TP_START_UNKNOWN},
      {7, TP_START_UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tp_Startup(c.protocol), c.result) << "protocol " << c.protocol;
    EXPECT_EQ(Tp_GetInt(TP_ACTIVE_PROTOCOL), 0);
  }
  ASSERT_EQ(Tp_Startup(TP_PROTOCOL_TCPIP), TP_START_OK);
  EXPECT_EQ(Tp_GetInt(TP_ACTIVE_PROTOCOL), TP_PROTOCOL_TCPIP);
  EXPECT_EQ(Tp_Startup(TP_PROTOCOL_TCPIP), TP_START_ALREADY);
  EXPECT_EQ(Tp_Startup(TP_PROTOCOL_SERIAL), TP_START_ALREADY);
  EXPECT_NE(Tp_GetInt(TP_OWN_NODE_ID), 0);
  Tp_Shutdown();
  EXPECT_EQ(Tp_GetInt(TP_ACTIVE_PROTOCOL), 0);
  EXPECT_EQ(Tp_Startup(TP_PROTOCOL_SERIAL), TP_START_OK);  // the line opens when it is used
}

TEST_F(TransportTest, UnavailableProtocolSaysWhy) {
  LogCapture log;
  Tp_Startup(TP_PROTOCOL_IPX);
  EXPECT_TRUE(log.Contains("IPX is not available: Linux has had no IPX network stack since kernel 4.18")) << log.All();
}

TEST_F(TransportTest, IntegerSettingsKeepOnlyValidValues) {
  Tp_SetText(TP_MODEM_DEVICES, "/nonexistent/modem*");  // no modem to choose
  struct Case {
    int id, value, accepted;
  } cases[] = {
      {TP_IP_PORT, 26000, 1},        {TP_IP_PORT, 65536, 0},       {TP_IP_PORT, -1, 0},
      {TP_SERIAL_PORT, 1, 1},        {TP_SERIAL_PORT, 0, 0},       {TP_SERIAL_BAUD, 57600, 1},
      {TP_SERIAL_BAUD, 14400, 1},    {TP_SERIAL_BAUD, 0, 0},       {TP_SERIAL_STOPBITS, 2, 1},
      {TP_SERIAL_STOPBITS, 3, 0},    {TP_SERIAL_PARITY, 3, 1},     {TP_SERIAL_PARITY, 4, 0},
      {TP_SERIAL_FLOW, 4, 1},        {TP_SERIAL_FLOW, 5, 0},       {TP_MASTER_PORT, 13210, 1},
      {TP_MASTER_PORT, 70000, 0},    {TP_GAME_DATA_ID, -5, 1},     {TP_MODEM_INDEX, 0, 0},
      {TP_MODEM_TIMEOUT, 5, 1},      {TP_MODEM_TIMEOUT, 0, 0},     {TP_MODEM_TIMEOUT, 601, 0},
      {TP_OWN_NODE_ID, 5, 0},        {TP_ACTIVE_PROTOCOL, 2, 0},   {TP_MASTER_STATE, 0, 0},
  };
  for (const Case& c : cases) {
    // The old value is read first, so a refused write is shown to change nothing: once 26000 is
    // stored, 65536 is refused and the port must still read 26000. The order of the port cases
    // matters for that.
    int before = Tp_GetInt(c.id);
    EXPECT_EQ(Tp_SetInt(c.id, c.value), c.accepted) << "id " << c.id << " value " << c.value;
    EXPECT_EQ(Tp_GetInt(c.id), c.accepted ? c.value : before) << "id " << c.id;
  }
}

TEST_F(TransportTest, TextSettingsAreCutToTheirFields) {
  Tp_SetText(TP_MODEM_DEVICES, "/nonexistent/modem*");
  // 200 characters is longer than both fields. Setting such a text still succeeds, and what is
  // stored is cut: 80 characters for the player name, 103 for the game id.
  std::string longName(200, 'n');
  EXPECT_EQ(Tp_SetText(TP_PLAYER_NAME, longName.c_str()), 1);
  EXPECT_EQ(strlen(Tp_GetText(TP_PLAYER_NAME)), 80u);
  EXPECT_EQ(Tp_SetText(TP_GAME_ID, longName.c_str()), 1);
  EXPECT_EQ(strlen(Tp_GetText(TP_GAME_ID)), 103u);  // fits the record's field with its zero
  EXPECT_EQ(Tp_SetText(TP_PLAYER_NAME, nullptr), 0);
  EXPECT_EQ(Tp_SetText(TP_VERSION_TEXT, "x"), 0);
  EXPECT_NE(strlen(Tp_GetText(TP_VERSION_TEXT)), 0u);
  // The count starts at -1 to show that the call writes it. An empty list is still a non-null
  // pointer, and the chosen modem then reads as an empty text, not as null.
  int count = -1;
  EXPECT_NE(Tp_GetList(TP_LIST_MODEMS, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_STREQ(Tp_GetText(TP_MODEM_INDEX), "");
}

TEST_F(TransportTest, SendRefusesBadSizesAndUnknownNodes) {
  StartTcp(FreePort(), "host");
  ASSERT_EQ(Tp_StartServer("s"), 0);
  std::vector<unsigned char> big(TP_MAX_MESSAGE + 1, 'x');
  LogCapture log;
  EXPECT_NE(Tp_Send(TP_NODE_ALL, big.data(), TP_MAX_MESSAGE + 1, 1, 0, 0, nullptr), 0);
  // The return value alone does not tell which rule refused the message; the logged size does. It
  // also gives the limit: TP_MAX_MESSAGE is 32769, one less than the 32770 tried here.
  EXPECT_TRUE(log.Contains("32770 bytes was not sent")) << log.All();
  EXPECT_NE(Tp_Send(TP_NODE_ALL, big.data(), 0, 1, 0, 0, nullptr), 0);
  EXPECT_NE(Tp_Send(3, big.data(), 10, 1, 0, 0, nullptr), 0);   // nobody on node 3
  EXPECT_NE(Tp_Send(99, big.data(), 10, 1, 0, 0, nullptr), 0);
  EXPECT_EQ(Tp_QueuedPackets(99, nullptr), 0);
}

TEST_F(TransportTest, ServerStartOnATakenPortFails) {
  int port = FreePort();
  int taken = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  ASSERT_EQ(bind(taken, (sockaddr*)&a, sizeof a), 0);
  StartTcp(port, "host");
  EXPECT_NE(Tp_StartServer("s"), 0);
  EXPECT_NE(Tp_StopServer(), 0);  // it never served
  close(taken);
  // The same settings work once the port is free, so a failed start must not leave the layer in a
  // state that blocks the next try.
  EXPECT_EQ(Tp_StartServer("s"), 0);
  EXPECT_EQ(Tp_StopServer(), 0);
}

// A fake server on a UDP port answers the search with the record given.
class FakeServer {
 public:
  // Port 0 lets the kernel pick a free port, and getsockname reads back which one it was. It is
  // kept in host byte order, the form in which TP_IP_PORT is set.
  FakeServer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, (sockaddr*)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, (sockaddr*)&a, &len);
    port_ = ntohs(a.sin_port);
  }
  ~FakeServer() { close(fd_); }
  int Port() const { return port_; }
  // Answers one query (waits up to 3 s); false when none came.
  bool Answer(const unsigned char* answer, size_t size) {
    unsigned char q[64];
    sockaddr_in from;
    socklen_t fl = sizeof from;
    // Without the time limit a missing query would hang the test. When it runs out, recvfrom
    // returns -1 and the length check below gives false.
    timeval tv = {3, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t n = recvfrom(fd_, q, sizeof q, 0, (sockaddr*)&from, &fl);
    if (n != 5 || memcmp(q, "KVTQ\1", 5) != 0) return false;
    sendto(fd_, answer, size, 0, (sockaddr*)&from, fl);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(TransportTest, SearchDropsRecordsWithUnterminatedStrings) {
  FakeServer fake;
  StartTcp(fake.Port(), "searcher");
  // The answer is a head of 5 bytes, KVTA and the byte 1, and a record of 320 bytes: 325 in all.
  // The initializer sets the rest to zero, so the name is the only bad field.
  unsigned char answer[325] = {'K', 'V', 'T', 'A', 1};
  memset(answer + 5, 'x', 64);  // the name fills its field: no terminating zero
  LogCapture log;
  // Nothing since StartTcp has asked for a search, so the layer has to send the query by itself.
  // Each Answer uses up one query, so the later ones need the layer to ask again.
  ASSERT_TRUE(fake.Answer(answer, sizeof answer));
  auto logged = [&] {
    int from;
    char b[8];
    Tp_Receive(&from, b, sizeof b);  // brings the layer's messages to the hook
    return log.Contains("bad server record");
  };
  EXPECT_TRUE(Until(2000, logged));
  // Both 0 and the -1 of an unfinished search will do here; the bad record just must not be
  // counted.
  EXPECT_LE(Tp_FoundServers(nullptr, 0), 0);

  // Clearing all 320 bytes ends every string with a zero, so this record is valid. The player
  // count sits at offset 192 of the record, which is byte 197 of the answer.
  memset(answer + 5, 0, 320);
  memcpy(answer + 5, "Good", 4);
  answer[5 + 192] = 3;  // players
  ASSERT_TRUE(fake.Answer(answer, sizeof answer));
  ASSERT_TRUE(Until(2000, [] { return Tp_FoundServers(nullptr, 0) == 1; }));
  TpServerRecord rec;
  ASSERT_EQ(Tp_FoundServers(&rec, 1), 1);
  EXPECT_STREQ(rec.name, "Good");
  EXPECT_EQ(rec.players, 3);
  // The first capture already holds this text from the unterminated name, so waiting on it would
  // succeed at once and prove nothing about the short answer.
  LogCapture again;
  ASSERT_TRUE(fake.Answer(answer, 100));  // a short answer is no record
  EXPECT_TRUE(Until(2000, [&] {
    int from;
    char b[8];
    Tp_Receive(&from, b, sizeof b);
    return again.Contains("bad server record");
  }));
}

// A raw ENet peer that speaks the wire format by hand.
class RawPeer {
 public:
  // The host has one peer and two channels, with no bandwidth limit. enet_host_connect only begins
  // the handshake, so Connected must have returned true before Send is used.
  explicit RawPeer(int port) {
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = (enet_uint16)port;
    peer_ = enet_host_connect(host_, &a, 2, 0);
  }
  // Destroying the host frees its peer as well. No disconnect is sent, so to the server this peer
  // simply falls silent.
  ~RawPeer() {
    if (host_) enet_host_destroy(host_);
  }
  bool Connected() {
    ENetEvent ev;
    // ENet makes progress only inside enet_host_service, hence the polling. The tests call nothing
    // of the layer meanwhile, so the server must complete the handshake without being polled.
    return Until(3000, [&] {
      while (enet_host_service(host_, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) return true;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      }
      return false;
    });
  }
  void Send(const std::vector<unsigned char>& bytes) {
    // A packet that was queued belongs to ENet, so it is not destroyed here. The flush sends it
    // now; otherwise it would wait for the next service call. Reliable packets on one channel also
    // arrive in the order sent.
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(peer_, 0, p);
    enet_host_flush(host_);
  }
  // Keeps the link serviced for a while; true when the server dropped it.
  bool Dropped(int ms) {
    ENetEvent ev;
    // This loop also acknowledges what the server sent, so the tests call Dropped(1) just to keep
    // a link going. ENet reports a disconnect once, so a caller that needs the answer later must
    // remember a true.
    return Until(ms, [&] {
      while (enet_host_service(host_, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) return true;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      }
      return false;
    });
  }
  // The introduction is the byte 1, the id with its low byte first, then the name and its zero.
  // Intro(0xBEEF, "raw", true) gives 01 EF BE 00 00 72 61 77 00.
  static std::vector<unsigned char> Intro(uint32_t id, const std::string& name, bool terminated) {
    std::vector<unsigned char> b = {1, (unsigned char)id, (unsigned char)(id >> 8),
                                    (unsigned char)(id >> 16), (unsigned char)(id >> 24)};
    b.insert(b.end(), name.begin(), name.end());
    if (terminated) b.push_back(0);
    return b;
  }

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

TEST_F(TransportTest, ServerDropsBadInputAndGoesOnServing) {
  int port = FreePort();
  StartTcp(port, "host");
  ASSERT_EQ(Tp_StartServer("s"), 0);
  LogCapture log;

  RawPeer bad(port);  // an introduction whose name never ends
  ASSERT_TRUE(bad.Connected());
  bad.Send(RawPeer::Intro(0x1234, std::string(200, 'z'), false));

  RawPeer good(port);
  ASSERT_TRUE(good.Connected());
  good.Send(RawPeer::Intro(0xBEEF, "raw", true));
  // The leading 0 marks a game message and is not part of its size: 40001 bytes go out, and the
  // log must speak of 40000, which is above the limit of 32769.
  std::vector<unsigned char> huge(1 + 40000, 'h');
  huge[0] = 0;
  good.Send(huge);  // longer than any message
  good.Send({0, 'R', 'o', 'k'});

  bool badDropped = false;
  bool gotOk = Until(5000, [&] {
    // The call stands left of the || so that the bad peer is serviced in every round, while a drop
    // seen in an earlier round is kept.
    badDropped = bad.Dropped(1) || badDropped;
    good.Dropped(1);
    return Receive() > 0 && last_ == std::vector<unsigned char>{'R', 'o', 'k'};
  });
  EXPECT_TRUE(gotOk);
  ASSERT_EQ(Arrived().size(), 1u);
  EXPECT_EQ(Arrived()[0].id, 0xBEEFu);
  EXPECT_EQ(Arrived()[0].name, "raw");
  EXPECT_TRUE(log.Contains("bad introduction")) << log.All();
  EXPECT_TRUE(log.Contains("40000 bytes")) << log.All();
  // The good message may get through before the drop is noticed, so the bad peer gets up to 2 more
  // seconds, unless its drop was already seen.
  EXPECT_TRUE(badDropped || bad.Dropped(2000));
}

// An address named for the server that is no address of this computer.
TEST_F(TransportTest, ServerWithAForeignAddressServesAnyway) {
  int port = FreePort();
  StartTcp(port, "host");
  Tp_SetText(TP_SERVE_ADDRESS, "192.0.2.1");
  ASSERT_EQ(Tp_StartServer("s"), 0);
  RawPeer peer(port);
  EXPECT_TRUE(peer.Connected());
}

TEST_F(TransportTest, ReceiveDropsMessagesLargerThanTheBuffer) {
  int port = FreePort();
  StartTcp(port, "host");
  ASSERT_EQ(Tp_StartServer("s"), 0);
  RawPeer peer(port);
  ASSERT_TRUE(peer.Connected());
  peer.Send(RawPeer::Intro(7, "p", true));
  peer.Send({0, '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  peer.Send({0, 's', 'm'});
  // Starting the capture after the sends loses nothing: the size of the buffer is known only in
  // Tp_Receive, so the drop cannot be logged before the first call below.
  LogCapture log;
  char small[4];
  int from = 0, n = 0;
  Until(3000, [&] {
    peer.Dropped(1);
    n = Tp_Receive(&from, small, sizeof small);
    return n > 0;
  });
  // The 9 byte message does not fit the 4 byte buffer and is dropped whole, not cut, so the first
  // message handed over is the one of 2 bytes behind it.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(memcmp(small, "sm", 2), 0);
  EXPECT_TRUE(log.Contains("9 bytes from node 0 was dropped")) << log.All();
}

TEST_F(TransportTest, QueueCountsOnlyWhatHasNotLeft) {
  int port = FreePort();
  StartTcp(port, "host");
  ASSERT_EQ(Tp_StartServer("s"), 0);
  RawPeer peer(port);
  ASSERT_TRUE(peer.Connected());
  peer.Send(RawPeer::Intro(9, "p", true));
  // The node number is known only from the arrive callback, and Receive has to run for that to be
  // called.
  ASSERT_TRUE(Until(3000, [&] {
    peer.Dropped(1);
    Receive();
    return Arrived().size() == 1;
  }));
  int node = Arrived()[0].node;
  std::vector<unsigned char> frame(1400, 'f');
  int bytes = -1;
  // A frame leaves at once: with a limit of 0 waiting packets the next frame may go.
  for (int i = 0; i < 5; i++) {
    ASSERT_EQ(Tp_Send(node, frame.data(), (int)frame.size(), 0, 0xE000, 0, nullptr), 0);
    EXPECT_EQ(Tp_QueuedPackets(node, &bytes), 0);
    EXPECT_EQ(bytes, 0);
  }
  // Reliable data beyond the send window waits, and is counted once per message.
  std::vector<unsigned char> big(TP_MAX_MESSAGE, 'b');
  // The peer is not serviced during this loop, so it acknowledges nothing and the window fills up:
  // 20 messages of 32769 bytes are 655380 bytes.
  for (int i = 0; i < 20; i++) ASSERT_EQ(Tp_Send(node, big.data(), (int)big.size(), 1, 0, 0, nullptr), 0);
  int waiting = Tp_QueuedPackets(node, &bytes);
  EXPECT_GT(waiting, 0);
  EXPECT_LE(waiting, 20);
  // Whole messages are counted, not the fragments ENet cuts them into: 3 waiting messages must
  // give 98307 bytes. With a single node, the sum over all nodes is the same number.
  EXPECT_EQ(bytes, waiting * TP_MAX_MESSAGE);
  EXPECT_EQ(Tp_QueuedPackets(TP_NODE_ALL, nullptr), waiting);
  EXPECT_TRUE(Until(10000, [&] {
    peer.Dropped(1);
    return Tp_QueuedPackets(node, nullptr) == 0;
  }));
}

}  // namespace
