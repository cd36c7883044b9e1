// Serial links: two processes joined by two pseudo-terminal pairs whose
// master sides are wired to each other like a null-modem cable.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "transport_fixture.h"

namespace {

// Joins two pseudo-terminals: what a program writes to the slave of one end is read from its
// master by the relay thread and written to the other master, so it can be read at the other
// slave.
class NullModem {
 public:
  NullModem() {
    for (int i = 0; i < 2; i++) {
      master_[i] = posix_openpt(O_RDWR | O_NOCTTY);
      grantpt(master_[i]);
      unlockpt(master_[i]);
      const char* name = ptsname(master_[i]);
      slave_[i] = name ? name : "";
      // The relay must not block in a write when the far end reads slowly, or it would stop
      // noticing stop_.
      fcntl(master_[i], F_SETFL, O_NONBLOCK);
      // Until an end opens its side, keep the line discipline out of the way.
      int keep = open(slave_[i].c_str(), O_RDWR | O_NOCTTY);
      struct termios t;
      tcgetattr(keep, &t);
      cfmakeraw(&t);
      tcsetattr(keep, TCSANOW, &t);
      // Holding each slave open keeps its master from reporting a hang-up while no tested process
      // has that end open.
      keep_[i] = keep;
    }
    relay_ = std::thread([this] { Relay(); });
  }
  ~NullModem() {
    // The relay ends before the descriptors it reads and writes are closed.
    stop_ = true;
    relay_.join();
    for (int i = 0; i < 2; i++) {
      close(keep_[i]);
      close(master_[i]);
    }
  }
  const std::string& End(int i) const { return slave_[i]; }
  // Damages the next bytes that pass from end 0 to end 1.
  void Garble(int bytes) { garble_ = bytes; }

 private:
  void Relay() {
    char buf[4096];
    while (!stop_) {
      pollfd p[2] = {{master_[0], POLLIN, 0}, {master_[1], POLLIN, 0}};
      poll(p, 2, 5);
      for (int i = 0; i < 2; i++) {
        if (!(p[i].revents & POLLIN)) continue;
        ssize_t n = read(master_[i], buf, sizeof buf);
        if (n <= 0) continue;
        // The countdown runs across reads: after Garble(30), reads of 20 and 50 bytes have 20 and
        // then 10 bytes changed. A frame mark 0x7E turns into 0x2B.
        for (ssize_t k = 0; i == 0 && k < n && garble_ > 0; k++, garble_--) buf[k] ^= 0x55;
        // A write may take part of the data, so the rest is tried again; checking stop_ here lets
        // the destructor finish though nobody reads the far end.
        for (ssize_t off = 0; off < n && !stop_;) {
          ssize_t w = write(master_[1 - i], buf + off, (size_t)(n - off));
          if (w > 0) off += w;
          else usleep(500);
        }
      }
    }
  }
  int master_[2], keep_[2];
  std::string slave_[2];
  std::thread relay_;
  std::atomic<bool> stop_{false};
  std::atomic<int> garble_{0};
};

TEST_F(TransportTest, SerialLinkCarriesMessagesBothWays) {
  NullModem cable;
  ASSERT_FALSE(cable.End(0).empty());
  Child server({KV_PEER_PROGRAM, "serial", cable.End(0), "far end"});
  std::string line;
  ASSERT_TRUE(server.ReadLine(&line, 10000));
  unsigned serverId = 0;
  ASSERT_EQ(sscanf(line.c_str(), "ready %u", &serverId), 1) << line;

  setenv("KV_COM2", cable.End(1).c_str(), 1);
  ASSERT_EQ(Tp_Startup(TP_PROTOCOL_SERIAL), TP_START_OK);
  ASSERT_EQ(Tp_SetInt(TP_SERIAL_PORT, 2), 1);
  Tp_SetInt(TP_SERIAL_BAUD, 115200);
  Tp_SetText(TP_PLAYER_NAME, "near end");
  ASSERT_TRUE(Until(5000, [] { return Tp_FoundServers(nullptr, 0) == 1; }));
  TpServerRecord rec;
  ASSERT_EQ(Tp_FoundServers(&rec, 1), 1);
  EXPECT_STREQ(rec.name, "Peer Server");
  ASSERT_EQ(Tp_ConnectFound(0), 0);
  // Arrive callbacks run inside Tp_Receive ahead of later messages, so once a message is returned
  // the server's arrival has been recorded.
  ASSERT_TRUE(Until(5000, [&] { return Receive() > 0; }));
  ASSERT_EQ(Arrived().size(), 1u);
  EXPECT_EQ(Arrived()[0].node, TP_NODE_SERVER);
  EXPECT_EQ(Arrived()[0].id, serverId);
  EXPECT_EQ(Arrived()[0].name, "far end");
  EXPECT_EQ(std::string((const char*)last_.data()),
            "A " + std::to_string((unsigned)Tp_GetInt(TP_OWN_NODE_ID)) + " near end");

  // Reliable messages come back in order, also across a burst of line noise;
  // bytes that are frame marks or flow-control characters pass unharmed.
  auto message = [](int i) {
    // Size and content follow from the index alone, so the receiving side can rebuild what it
    // expects. Index 0 gives 1 byte, 13 gives 690, and 14 wraps round to 43.
    std::vector<unsigned char> m(1 + (size_t)(i * 53) % 700);
    m[0] = 'R';
    const unsigned char special[] = {0x7E, 0x7D, 0x11, 0x13, 0x00};
    for (size_t k = 1; k < m.size(); k++) m[k] = special[(i + k) % 5];
    return m;
  };
  const int kCount = 100;
  int next = 0;
  LogCapture log;
  for (int i = 0; i < kCount; i++) {
    // The noise strikes bytes going from the server's end to this process, which is why the log
    // captured here is the one that must mention the damage.
    if (i == 40) cable.Garble(30);
    std::vector<unsigned char> m = message(i);
    ASSERT_EQ(Tp_Send(TP_NODE_SERVER, m.data(), (int)m.size(), 1, 0, 0, nullptr), 0);
  }
  Until(20000, [&] {
    // Each wait step empties the queue and compares in order, so a lost, repeated or swapped
    // message shows up as a mismatch at its index.
    while (Receive() > 0) {
      EXPECT_EQ(last_, message(next)) << "message " << next;
      next++;
    }
    return next >= kCount;
  });
  EXPECT_EQ(next, kCount);
  EXPECT_TRUE(log.Contains("damaged frame")) << log.All();

  std::vector<unsigned char> u = {'U', 1, 2, 3};
  ASSERT_EQ(Tp_Send(TP_NODE_SERVER, u.data(), (int)u.size(), 0, 0, 0, nullptr), 0);
  EXPECT_TRUE(Until(5000, [&] { return Receive() > 0 && last_ == u; }));

  ASSERT_EQ(Tp_Disconnect(), 0);
  ASSERT_TRUE(server.ReadLine(&line, 10000));
  EXPECT_EQ(line, "left " + std::to_string((unsigned)Tp_GetInt(TP_OWN_NODE_ID)) + " near end");
  EXPECT_EQ(server.Wait(5000), 0);
}

TEST_F(TransportTest, SerialPortThatCannotOpenFailsToServe) {
  setenv("KV_COM3", "/nonexistent/tty", 1);
  // Startup succeeds even with a bad device path, because the port is opened later, when serving
  // is tried.
  ASSERT_EQ(Tp_Startup(TP_PROTOCOL_SERIAL), TP_START_OK);
  Tp_SetInt(TP_SERIAL_PORT, 3);
  LogCapture log;
  EXPECT_NE(Tp_StartServer("s"), 0);
  EXPECT_TRUE(log.Contains("cannot open COM3 (/nonexistent/tty)")) << log.All();
  EXPECT_EQ(Tp_FoundServers(nullptr, 0), 0);
}

}  // namespace
