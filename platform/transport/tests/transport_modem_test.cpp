// Modem play over the test's modem emulator: a second process answers on
// line 0, this one dials on line 1.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "modem_emulator.h"
#include "transport_fixture.h"

namespace {

// The whole command has to match, so a number dialled with one digit too many is not found.
bool Sent(const ModemEmulator& modems, int line, const std::string& command) {
  std::vector<std::string> c = modems.Commands(line);
  return std::find(c.begin(), c.end(), command) != c.end();
}

// A terminal that is not a modem: it never answers.
struct SilentTerminal {
  SilentTerminal() {
    // The device name stays empty when a step fails, which the test checks before use. It is
    // copied because ptsname returns a buffer that later calls overwrite. The master side stays
    // open so that the terminal exists but stays silent.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 && ptsname(master)) device = ptsname(master);
  }
  ~SilentTerminal() {
    if (master >= 0) close(master);
  }
  int master = -1;
  std::string device;
};

TEST_F(TransportTest, ModemCallCarriesMessagesBothWaysAndShutDownHangsUp) {
  ModemEmulator modems;
  ASSERT_TRUE(modems.ok());
  modems.AnswerAfter(300);  // modems that take their time
  Child server({KV_PEER_PROGRAM, "modem", modems.Device(0), "far end"});
  std::string line;
  ASSERT_TRUE(server.ReadLine(&line, 10000));
  unsigned serverId = 0;
  ASSERT_EQ(sscanf(line.c_str(), "ready %u", &serverId), 1) << line;
  // The ready line has been read by now, so the server must have asked its modem before it
  // reported itself ready.
  EXPECT_TRUE(Sent(modems, 0, "AT")) << "the server's modem is asked before it waits";

  // The list names the devices that answer "AT" with "OK".
  SilentTerminal silent;
  ASSERT_FALSE(silent.device.empty());
  std::string devices = silent.device + " /nonexistent/ttyACM* " + modems.Device(1);
  Tp_SetText(TP_MODEM_DEVICES, devices.c_str());
  int count = 0;
  const char* const* names = Tp_GetList(TP_LIST_MODEMS, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(names[0], modems.Device(1));

  ASSERT_EQ(Tp_Startup(TP_PROTOCOL_MODEM), TP_START_OK);
  ASSERT_EQ(Tp_SetInt(TP_MODEM_INDEX, 0), 1);
  EXPECT_EQ(Tp_GetText(TP_MODEM_INDEX), modems.Device(1));
  EXPECT_EQ(Tp_SetInt(TP_MODEM_INDEX, 1), 0) << "the list has one modem";
  Tp_SetText(TP_MODEM_PHONE, "555-0100");
  Tp_SetText(TP_PLAYER_NAME, "near end");
  // The first look starts the call and gives -1 while it is being made; later looks give the
  // number of servers found. The phone number must be set before, and its dash is left out when
  // dialling: 555-0100 becomes ATDT5550100.
  EXPECT_EQ(Tp_FoundServers(nullptr, 0), -1) << "the search dials and does not wait for the call";
  ASSERT_TRUE(Until(20000, [] { return Tp_FoundServers(nullptr, 0) == 1; }));
  EXPECT_TRUE(Sent(modems, 1, "ATDT5550100"));
  EXPECT_TRUE(Sent(modems, 0, "ATA")) << "the server answers the ring";
  TpServerRecord rec;
  ASSERT_EQ(Tp_FoundServers(&rec, 1), 1);
  EXPECT_STREQ(rec.name, "Peer Server");
  ASSERT_EQ(Tp_ConnectFound(0), 0);
  ASSERT_TRUE(Until(5000, [&] { return Receive() > 0; }));
  ASSERT_EQ(Arrived().size(), 1u);
  EXPECT_EQ(Arrived()[0].id, serverId);
  EXPECT_EQ(Arrived()[0].name, "far end");
  EXPECT_EQ(std::string((const char*)last_.data()),
            "A " + std::to_string((unsigned)Tp_GetInt(TP_OWN_NODE_ID)) + " near end");

  // Messages go out and come back in order; their bytes include the text of
  // the modem's own answers.
  auto message = [](int i) {
    // The leading R asks the other side for a reliable echo. The tail changes the length: message
    // 10 ends with 370 tildes, message 20 with 740 % 500 = 240.
    std::string text = "R" + std::to_string(i) + " OK\r\nCONNECT\r\n+++ATH\r" + std::string((size_t)(i * 37) % 500, '~');
    return std::vector<unsigned char>(text.begin(), text.end());
  };
  const int kCount = 30;
  for (int i = 0; i < kCount; i++) {
    std::vector<unsigned char> m = message(i);
    ASSERT_EQ(Tp_Send(TP_NODE_SERVER, m.data(), (int)m.size(), 1, 0, 0, nullptr), 0);
  }
  int next = 0;
  Until(20000, [&] {
    while (Receive() > 0) {
      EXPECT_EQ(last_, message(next)) << "message " << next;
      next++;
    }
    return next >= kCount;
  });
  EXPECT_EQ(next, kCount);
  std::vector<unsigned char> u = {'U', 7, 8};
  ASSERT_EQ(Tp_Send(TP_NODE_SERVER, u.data(), (int)u.size(), 0, 0, 0, nullptr), 0);
  EXPECT_TRUE(Until(5000, [&] { return Receive() > 0 && last_ == u; }));

  // The server's program ends without a word; shutting down hangs the call up.
  server.Kill();
  Tp_Shutdown();
  EXPECT_EQ(modems.HangUps(1), 1);
  EXPECT_EQ(modems.HangUps(0), 0);
}

TEST_F(TransportTest, ModemCallsThatFailSayWhy) {
  ModemEmulator modems;
  ASSERT_TRUE(modems.ok());
  struct Case {
    const char* number;
    ModemEmulator::Answer answer;
    const char* message;
  } cases[] = {
      {"5550001", ModemEmulator::kBusy, "the line of 5550001 is busy (BUSY)"},
      {"5550002", ModemEmulator::kNoCarrier, "no carrier on the call to 5550002 (NO CARRIER)"},
      {"5550003", ModemEmulator::kNoAnswer, "nobody answered at 5550003 (NO ANSWER)"},
      {"5550004", ModemEmulator::kSilent, "no connection to 5550004 within 2 s; the call was given up"},
      {"555;ATZ", ModemEmulator::kBusy, "the phone number \"555;ATZ\" holds characters a modem does not dial"},
      {"", ModemEmulator::kBusy, "there is no phone number to dial"},
  };
  Tp_SetText(TP_MODEM_DEVICES, modems.Device(1).c_str());
  // The silent line runs into this limit, and the expected message names the same 2 s.
  Tp_SetInt(TP_MODEM_TIMEOUT, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    modems.OnDial(c.number, c.answer);
    ASSERT_EQ(Tp_Startup(TP_PROTOCOL_MODEM), TP_START_OK);
    ASSERT_EQ(Tp_SetInt(TP_MODEM_INDEX, 0), 1);
    Tp_SetText(TP_MODEM_PHONE, c.number);
    // The capture must exist before the first Tp_FoundServers, since that call dials or refuses
    // the number.
    LogCapture log;
    EXPECT_TRUE(Until(10000, [] { return Tp_FoundServers(nullptr, 0) >= 0; }));
    EXPECT_EQ(Tp_FoundServers(nullptr, 0), 0);
    EXPECT_TRUE(log.Contains(c.message)) << log.All();
    EXPECT_EQ(Tp_FoundServers(nullptr, 0), 0) << "a failed call is not dialled again by the next look";
    Tp_Shutdown();
  }
  int dials = 0;
  // Six cases less the two refused numbers leave 4 dials. A higher count would mean that a later
  // look had dialled a failed number again.
  for (const std::string& command : modems.Commands(1)) dials += command.compare(0, 3, "ATD") == 0;
  EXPECT_EQ(dials, 4) << "numbers with other characters are never dialled";
  // The silent number is the last one dialled, so the hang-up of that call must be the last
  // command on the line.
  EXPECT_EQ(modems.Commands(1).back(), "ATH") << "a call given up is hung up";
  // The timeout outlives Tp_Shutdown, as the loop above relies on by setting it once for all
  // cases. It is put back so that later tests in this process do not run with 2 s.
  Tp_SetInt(TP_MODEM_TIMEOUT, TP_DEFAULT_MODEM_TIMEOUT);
}

}  // namespace
