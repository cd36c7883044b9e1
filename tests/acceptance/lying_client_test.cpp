// A dedicated server of the real program on 127.0.0.1 and clients that
// speak the protocol (hello, handshake, ready) but then lie in packets of
// every kind a client can send, and of kinds only a server sends: player
// numbers, counts, indexes and lengths at and past their limits, a state
// number past the game's. The server drops each with its log line and goes
// on serving the honest client beside the liars, who then logs in to the
// remote console and stops it with `quit!`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "accept_support.h"
#include "engine/net/msgbuf/net_msg.h"
#include "raw_client_support.h"

namespace {

bool SanitizerSpoke(const std::string& text) {
  return text.find("runtime error") != std::string::npos || text.find("AddressSanitizer") != std::string::npos;
}

constexpr int kTicCmdSize = 8;  // the game's tic command

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}
std::vector<uint8_t> Repeat(size_t n, int byte) { return std::vector<uint8_t>(n, static_cast<uint8_t>(byte)); }
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<uint8_t> Text(const std::string& t, bool withEnd = true) {
  std::vector<uint8_t> b(t.begin(), t.end());
  if (withEnd) b.push_back(0);
  return b;
}
std::vector<uint8_t> Word(int w) { return Bytes({w & 0xFF, (w >> 8) & 0xFF}); }
std::vector<uint8_t> PlayerInfo(int console, size_t size = 82) {
  std::vector<uint8_t> b = Join(Bytes({console}), Text("liar"));
  b.resize(size, 0);
  return b;
}

// One lie: the packet and the server's log line for it (a regular
// expression; "" when the server takes it as harmless and says nothing).
struct Lie {
  const char* what;
  int type;
  std::vector<uint8_t> body;
  std::string logged;
};

std::string Dropped(int type, const std::string& why) {
  return "Sv: a packet of type " + std::to_string(type) + " from player [0-9]+ was dropped: " + why + "\\.";
}

// The liars, each with fewer damaged packets than make the server drop it.
std::vector<std::vector<Lie>> Liars() {
  const std::string shortBody = "body shorter than its fields";
  const std::string noSuch = "the server takes no such packet";
  return {
      {
          {"hello without its client id", pcl_hello, {}, Dropped(pcl_hello, shortBody)},
          {"player info a byte short", pkt_player_info, PlayerInfo(1, 81), Dropped(pkt_player_info, "player info shorter than its 82 bytes")},
          {"player info of player 16", pkt_player_info, PlayerInfo(16), Dropped(pkt_player_info, "player info names no player")},
          {"player info of player 255", pkt_player_info, PlayerInfo(255), Dropped(pkt_player_info, "player info names no player")},
          {"chat from player 16", pkt_chat, Join(Bytes({16, 0xFF, 0xFF}), Text("hi")), Dropped(pkt_chat, "chat from no player")},
          {"chat without the end of its text", pkt_chat, Join(Bytes({1, 0xFF, 0xFF}), Repeat(300, 'x')), Dropped(pkt_chat, "chat text without its end")},
          {"chat cut short", pkt_chat, Bytes({1, 1}), Dropped(pkt_chat, shortBody)},
          {"coordinates cut short", pkt_coords, Bytes({1, 2, 3, 4, 5}), Dropped(pkt_coords, shortBody)},
      },
      {
          {"command of length 0", pcl_command, Word(0), Dropped(pcl_command, "command length beyond the packet")},
          {"command longer than its packet", pcl_command, Join(Word(0x7FFF), Text("quit!")), Dropped(pcl_command, "command length beyond the packet")},
          {"silent command longer than its packet", pcl_command, Join(Word(0xFFFF), Text("quit!")), Dropped(pcl_command, "command length beyond the packet")},
          {"command without its end", pcl_command, Join(Word(6), Text("quit!!", false)), Dropped(pcl_command, "command text without its end")},
          {"command shorter than its packet", pcl_command, Join(Word(3), Join(Text("ab"), Text("quit!"))), Dropped(pcl_command, "command length does not match its text")},
          {"password without its end", pkt_login, Text("sweep", false), Dropped(pkt_login, "password without its end")},
          {"ping cut short", pkt_ping, Bytes({1, 2}), Dropped(pkt_ping, shortBody)},
      },
      {
          {"255 tic commands counted, one there", pcl_commands, Join(Bytes({255}), Repeat(kTicCmdSize, 0)),
           "Net: commands of player [0-9]+ refused: more commands counted than the packet holds\\."},
          {"one tic command counted, none there", pcl_commands, Bytes({1}),
           "Net: commands of player [0-9]+ refused: more commands counted than the packet holds\\."},
          {"255 tic commands at once", pcl_commands, Join(Bytes({255}), Repeat(255 * kTicCmdSize, 0)), ""},
          {"a thousand acknowledgements of sets never sent", pcl_acks, Repeat(1000, 0xFE), ""},
          {"colour request without its colour", 77, {},
           "NetSv_ChangePlayerInfo: a colour request of 0 bytes from player [0-9]+; dropped\\."},
          {"colour 255", 77, Bytes({255}), "NetSv_ChangePlayerInfo: pl[0-9]+, col=[0-3]"},
          // At the limits: taken, with the sender's own number.
          {"player info of player 15, the last", pkt_player_info, PlayerInfo(15), "liar2 renamed to liar\\."},
          {"chat of 80 characters, the most", pkt_chat, Join(Bytes({15, 1, 0}), Text(std::string(80, 'x'))), "\nliar: x{80}\n"},
          {"chat of 200 characters", pkt_chat, Join(Bytes({15, 1, 0}), Text(std::string(200, 'y'))), "\nliar: y{80}\n"},
          {"coordinates at the ends of their range", pkt_coords, Bytes({0xFF, 0x7F, 0, 0x80, 0xFF, 0x7F}), ""},
      },
      {
          {"a handshake from a client", psv_handshake, Repeat(12, 0xFF), Dropped(psv_handshake, noSuch)},
          {"a frame from a client", psv_frame, Repeat(40, 0xFF), Dropped(psv_frame, noSuch)},
          {"a sound from a client", psv_sound, Repeat(9, 0xFF), Dropped(psv_sound, noSuch)},
          {"type 21", 21, Repeat(4, 0xFF), Dropped(21, noSuch)},
          {"type 63", 63, {}, Dropped(63, noSuch)},
      },
      {
          {"game state from a client", 64, Repeat(20, 0xFF), "a packet of type 64 from player [0-9]+ was dropped: " + noSuch},
          {"weapon sprite state past the game's", 70, Join(Word(0xFFFF), Word(968)), "a packet of type 70 from player [0-9]+ was dropped: " + noSuch},
          {"intermission from a client", 75, Repeat(16, 0xFF), "a packet of type 75 from player [0-9]+ was dropped: " + noSuch},
          {"type 255", 255, Repeat(3, 0), "a packet of type 255 from player [0-9]+ was dropped: " + noSuch},
      },
  };
}

std::vector<RawStep> JoinTheGame(uint32_t clientId) {
  std::vector<uint8_t> id;
  PutLong(id, clientId);
  return {Send(pcl_hello, id), Await(psv_handshake), Send(pcl_ack_shake, {}), Send(pcl_ready, {}), Await(psv_sync),
          Await(psv_frame)};
}

TEST(LyingClientRun, TheServerDropsEveryLieAndGoesOnServingTheHonestClient) {
  REQUIRE_GAME_DATA(data);
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  const std::string log = user.file("Kelvarne.out"), done = user.file("lies.done");
  KelvarneRun server;
  server.realGame = true;
  server.args = {"-command", "server-ip-address 127.0.0.1", "net-ip-port " + std::to_string(port),
                 "server-password sweep", "net init tcpip", "net server start"};
  server.timeoutSeconds = 300;
  auto serving = std::async(std::launch::async, [&] { return RunKelvarne(user, data + "/iwad/Vorn.wad", server); });
  ASSERT_TRUE(WaitForText(log, "TCP/IP initialized", 120)) << ReadTextFile(log);

  // The honest client: in the game, then on until the lies are all told and
  // answered, then frames still come; it stops the server.
  std::vector<RawStep> honest = JoinTheGame(0x484F4E45);
  honest.push_back(AwaitFile(done));
  for (int i = 0; i < 3; i++) honest.push_back(Await(psv_frame));
  honest.push_back(Send(pkt_login, Text("sweep")));
  honest.push_back(Await(pkt_login));
  honest.push_back(Send(pcl_command, Join(Word(6), Text("quit!"))));
  RawClient good(port, "honest", honest, 2000);
  ASSERT_TRUE(WaitForText(log, "handshake ping", 60)) << ReadTextFile(log);

  std::vector<std::vector<Lie>> liars = Liars();
  for (size_t n = 0; n < liars.size(); n++) {
    std::vector<RawStep> script = JoinTheGame(0x4C494500 + static_cast<uint32_t>(n));
    for (const Lie& lie : liars[n]) script.push_back(Send(lie.type, lie.body));
    RawClient liar(port, "liar" + std::to_string(n), script, 1500);
    for (int i = 0; i < kLeastWaitSeconds * 10 && liar.Poll() == -1; i++) usleep(100000);  // a bound
    EXPECT_EQ(liar.Poll(), 0) << "liar " << n << " did not get through its script";
  }
  // Every lie answered in the log (a bounded wait for the last lines: the
  // bounds of this test are those of a busy machine, not expectations).
  for (const auto& liar : liars)
    for (const Lie& lie : liar) {
      if (lie.logged.empty()) continue;
      bool found = false;
      for (int i = 0; i < kLeastWaitSeconds * 10 && !found; i++) {
        found = std::regex_search(ReadTextFile(log), std::regex(lie.logged));
        if (!found) usleep(100000);
      }
      EXPECT_TRUE(found) << lie.what << ": no log line " << lie.logged;
    }
  std::ofstream(done) << "done\n";

  ProgramResult r = serving.get();
  std::string text = ReadTextFile(log);
  EXPECT_FALSE(r.timedOut) << "the server was not stopped by the honest client\n" << text;
  EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 6000);
  EXPECT_FALSE(SanitizerSpoke(r.output)) << r.output.substr(0, 6000);
  for (int i = 0; i < kLeastWaitSeconds * 10 && good.Poll() == -1; i++) usleep(100000);
  EXPECT_EQ(good.Poll(), 0) << "the honest client was not served to the end\n" << text;
  EXPECT_GE(good.OfType(psv_frame).size(), 4u);
  EXPECT_EQ(good.OfType(pkt_login).size(), 1u) << "the honest client's login was not answered";
  EXPECT_EQ(text.find("keeps sending damaged packets"), std::string::npos) << text;
}

}  // namespace
