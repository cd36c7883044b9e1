// The server's admission of a client over the network, and what it does
// with the packets of a client: well formed, damaged, or meant to log in.
#include <cstring>

#include "engine/core/system/sys_timer.h"
#include "engine/net/core/net_send.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/server/sv_main.h"
#include "net_fixture.h"
#include "raw_client_support.h"

namespace {

// Reads four bytes, lowest first: 84 01 00 00 gives 0x184. The top byte is widened before its
// shift because a byte of 0x80 or more would not fit an int there. The caller must have checked
// the length.
uint32_t Long(const std::vector<uint8_t>& m, size_t at) {
  return m[at] | m[at + 1] << 8 | m[at + 2] << 16 | static_cast<uint32_t>(m[at + 3]) << 24;
}

std::vector<uint8_t> Hello(uint32_t id) {
  std::vector<uint8_t> b;
  PutLong(b, id);
  return b;
}

class Server : public NetFixture {};

// Transport arrival, hello, handshake, ready, sync and the greeting, with a
// client process that speaks the packets by hand.
TEST_F(Server, AdmitsAClientThroughTheWholeHandshake) {
  int port = FreePort();
  // The child is forked before this process opens its own transport; it then has ten seconds to
  // find the server started below.
  RawClient client(port, "raw", {Send(pcl_hello, Hello(0x12345678)), Await(psv_handshake),
                                 Send(pcl_ack_shake, {}), Send(pcl_ready, {}), Await(psv_sync),
                                 Await(psv_console_text)});
  InitTcp(port);
  ASSERT_EQ(Run("net-name Host; net server start"), 1);
  // Poll() leaves -1 when the script fails as well as when it succeeds, so a failed client ends
  // the wait early and the exit code checked next tells which it was.
  ASSERT_TRUE(Serve(15000, [&] { return client.Poll() != -1; })) << Printed();
  ASSERT_EQ(client.Poll(), 0) << Printed();

  EXPECT_TRUE(Saw("Sv_HandlePacket: Hello from client 1 (12345678)."));
  EXPECT_TRUE(Saw("Cl1 handshake ping:"));
  EXPECT_EQ(netClients[1].clientId, 0x12345678u);
  EXPECT_TRUE(Saw("Sv_PlayerLeaves: raw (player 1) has left."));

  auto shakes = client.OfType(psv_handshake);
  ASSERT_EQ(shakes.size(), 1u);
  ASSERT_EQ(shakes[0].size(), 13u);
  EXPECT_EQ(shakes[0][1], 6) << "protocol version";
  // The two bytes form a bit mask, low byte first, with one bit for each entry: bits 0 and 1 give
  // 0x3.
  EXPECT_EQ(shakes[0][3] | shakes[0][4] << 8, 0x3) << "entries 0 and 1 connected";
  EXPECT_EQ(shakes[0][5], 1) << "the client's player number";
  std::vector<std::string> names;
  for (auto& m : client.OfType(pkt_player_info)) {
    // Type byte, player number, 80 bytes of name and a closing zero make 83, so the name starts at
    // index 2.
    ASSERT_EQ(m.size(), 83u);
    names.push_back(std::to_string(m[1]) + ":" + reinterpret_cast<const char*>(&m[2]));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"0:Host", "1:raw"}));
  auto sync = client.OfType(psv_sync);
  ASSERT_EQ(sync.size(), 1u);
  EXPECT_GE(static_cast<int32_t>(Long(sync[0], 1)), 0);
  auto texts = client.OfType(psv_console_text);
  ASSERT_FALSE(texts.empty());
  // The flags fill the four bytes after the type, which puts the text at index 5.
  EXPECT_EQ(Long(texts[0], 1), 0x184u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&texts[0][5]), "Brimwold 1.7.7 Server (R5)\n");
}

// Packets handed to the server as its packet loop hands them, from player 1.
class ServerPackets : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    Sys_SetClockSource(Clock);
    now_ = 100000;
    Sys_ElapsedMs();
    Sv_StartNetGame();
    // Player 1 becomes a client by filling in its entry, with no transport connection behind it;
    // the tests hand its packets over directly.
    netClients[1].connected = 1;
    netClients[1].nodeId = 0xABC;
    strcpy(netClients[1].name, "Visitor");
    Forget();
  }
  void TearDown() override {
    // The clock source goes back to the default so that later tests do not run on the frozen time.
    Sys_SetClockSource(nullptr);
    NetFixture::TearDown();
  }
  static uint64_t Clock() { return now_; }
  static void Login(const std::string& password) {
    std::vector<uint8_t> b;
    PutText(b, password);
    Give(pkt_login, b);
  }
  // Without a lengthWord the length sent counts the text and its NUL, so "quit" goes out as 5; a
  // test passes its own number to make the two disagree.
  static void Command(const std::string& line, int lengthWord = -1) {
    std::vector<uint8_t> b;
    PutShort(b, static_cast<uint16_t>(lengthWord >= 0 ? lengthWord : static_cast<int>(line.size()) + 1));
    PutText(b, line);
    Give(pcl_command, b);
  }
  // Time stands still unless a test adds to it, in milliseconds. It is static because Clock has no
  // object to read it from, so SetUp sets it anew for each test.
  static uint64_t now_;
};
uint64_t ServerPackets::now_ = 0;

// The body is one byte of player number, 80 of name and a last byte that stays zero, so a name of
// 80 characters or more fills its field and still ends in a NUL.
std::vector<uint8_t> Info(int console, const std::string& name) {
  std::vector<uint8_t> b(82, 0);
  b[0] = static_cast<uint8_t>(console);
  memcpy(&b[1], name.data(), name.size() < 80 ? name.size() : 80);
  return b;
}

TEST_F(ServerPackets, DamagedPacketsAreDroppedAndChangeNothing) {
  // A good hello comes first, so that the id 7 and the name are there to be compared after the
  // damaged packets.
  Give(pcl_hello, Hello(7));
  ASSERT_TRUE(BW_GetPlayerRecord(1)->inGame);
  std::vector<uint8_t> chatNoEnd = {1, 1, 0, 'h', 'i'};
  std::vector<uint8_t> hugeLength;
  // Claims 32767 bytes of text where five follow.
  PutShort(hugeLength, 0x7FFF);
  PutText(hugeLength, "quit");
  struct Row {
    const char* what;
    int type;
    std::vector<uint8_t> body;
  } rows[] = {
      {"hello cut short", pcl_hello, {1, 2}},
      {"player info cut short", pkt_player_info, std::vector<uint8_t>(10, 'x')},
      {"player info of player 200", pkt_player_info, Info(200, "Nobody")},
      {"chat cut short", pkt_chat, {1}},
      {"chat text without its end", pkt_chat, chatNoEnd},
      {"command longer than its packet", pcl_command, hugeLength},
      {"login text without its end", pkt_login, {'a', 'b'}},
  };
  // The seven rows stay below the ten damaged packets at which the next test expects the client to
  // be dropped. Forgetting the output before each row keeps one row's log line from passing for
  // another's.
  for (const Row& r : rows) {
    Forget();
    Give(r.type, r.body);
    EXPECT_TRUE(Saw("was dropped")) << r.what << ":\n" << Printed();
  }
  EXPECT_STREQ(netClients[1].name, "Visitor");
  EXPECT_EQ(netClients[1].clientId, 7u);
  EXPECT_EQ(Sv_LoggedInClient(), 0);

  // A text of the right length word but another length is damaged too.
  Forget();
  Command("quit", 3);
  EXPECT_TRUE(Saw("Sv_ExecuteCommand: Damaged packet?"));

  // A rename takes at most 80 characters.
  Give(pkt_player_info, Info(1, std::string(80, 'n')));
  EXPECT_EQ(strlen(netClients[1].name), 80u);
}

TEST_F(ServerPackets, AClientThatKeepsSendingDamagedPacketsIsDropped) {
  Give(pcl_hello, Hello(7));
  // Nine damaged packets are still borne and the tenth drops the client; the good hello before
  // them does not count.
  for (int i = 0; i < 9; i++) Give(pcl_hello, {1});
  EXPECT_FALSE(Saw("is dropped"));
  Give(pcl_hello, {1});
  EXPECT_TRUE(Saw("Sv: player 1 keeps sending damaged packets and is dropped.")) << Printed();
}

TEST_F(ServerPackets, LoginComparesThePasswordAndNeverShowsIt) {
  Login("");
  EXPECT_EQ(Sv_LoggedInClient(), 0) << "an empty password never matches";
  Login("anything");
  EXPECT_EQ(Sv_LoggedInClient(), 0) << "nor does an empty server-password";
  ASSERT_EQ(Con_ExecuteLine("server-password Sesame", 1), 1);
  Login("sesame");
  EXPECT_EQ(Sv_LoggedInClient(), 0) << "the comparison heeds case";
  // The right password with one more character must fail, which a comparison over the password's
  // length alone would let through.
  Login("Sesame2");
  EXPECT_EQ(Sv_LoggedInClient(), 0);
  now_ += 60000;  // past the waits of the failures above
  Login("Sesame");
  EXPECT_EQ(Sv_LoggedInClient(), 1);
  EXPECT_TRUE(Saw("Sv_Login: Visitor (client 1) logged in."));
  // This covers the failed "Sesame2" too, since it contains the word searched for.
  EXPECT_EQ(Printed().find("Sesame"), std::string::npos) << Printed();
  EXPECT_EQ(Con_ExecuteLine("logout", 0), 1);
  EXPECT_EQ(Sv_LoggedInClient(), 0);
  EXPECT_EQ(Con_ExecuteLine("logout", 0), 0) << "nobody is logged in";
}

TEST_F(ServerPackets, RepeatedFailedLoginsMustWait) {
  ASSERT_EQ(Con_ExecuteLine("server-password Sesame", 1), 1);
  // Three failures start a wait for this client; 2500 ms later it is over and the same password is
  // taken.
  for (int i = 0; i < 3; i++) Login("guess");
  Login("Sesame");
  EXPECT_EQ(Sv_LoggedInClient(), 0) << "the right password during the wait is refused";
  now_ += 2500;
  Login("Sesame");
  EXPECT_EQ(Sv_LoggedInClient(), 1);

  // Ten failures of anybody within a minute close the door for everybody.
  Con_ExecuteLine("logout", 0);
  for (int i = 0; i < 10; i++) {
    // With a new node id for each guess, no single client gathers enough failures to wait on its
    // own account, so the refusal of 0x2000 below can come only from the count kept for everybody.
    netClients[1].nodeId = 0x1000 + i;  // a new id each time
    Login("guess");
  }
  netClients[1].nodeId = 0x2000;
  Login("Sesame");
  EXPECT_EQ(Sv_LoggedInClient(), 0);
  // One second more than the minute, so that the ten failures no longer count.
  now_ += 61000;
  Login("Sesame");
  EXPECT_EQ(Sv_LoggedInClient(), 1);
}

TEST_F(ServerPackets, RemoteCommandsRunOnlyForTheLoggedInClientAndStayInTheUserDirectory) {
  Command("net-name Intruder");
  EXPECT_TRUE(Saw("Sv_ExecuteCommand: Cmd received but no one's logged in!"));
  EXPECT_STREQ(N_NetName(), "Player");
  ASSERT_EQ(Con_ExecuteLine("server-password Sesame", 1), 1);
  Login("Sesame");
  ASSERT_EQ(Sv_LoggedInClient(), 1);
  Command("net-name Remote");
  EXPECT_STREQ(N_NetName(), "Remote");
  netClients[2].connected = 1;
  std::vector<uint8_t> b;
  // Twelve characters and the NUL. The length has to be right, so that the command is refused for
  // its sender, player 2, and not as a damaged packet.
  PutShort(b, 13);
  PutText(b, "net-name Two");
  Give(pcl_command, b, 2);
  EXPECT_STREQ(N_NetName(), "Remote") << "another client's command does not run";

  // The lines are only judged here, not run, so no file is written. A path may go down into a
  // folder, but one bad path refuses the whole line, even behind a harmless first command or
  // inside quotes. Two dots within a word, as in "a..b", are no step upwards and pass.
  struct {
    const char* line;
    bool allowed;
  } lines[] = {
      {"writeconfig mine.cfg", true},      {"writeconfig saves/mine.cfg", true},
      {"writeconfig /etc/passwd", false},  {"writeconfig ..\\..\\x.cfg", false},
      {"writeconfig \"a/../../b\"", false}, {"net-name x; writeconfig ~/x", false},
      {"writeconfig C:\\x.cfg", false},     {"say a..b", true},
  };
  for (const auto& l : lines) EXPECT_EQ(Sv_RemoteLineAllowed(l.line), l.allowed) << l.line;
}

}  // namespace
