// A UDP relay on 127.0.0.1 between the clients of a network game and its
// server, for runs over a bad line: each client address gets its own socket
// towards the server (so the server sees one peer per client); a share of
// the datagrams in each direction is dropped, and a share is held back and
// sent after the one that follows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "accept_support.h"  // FreeUdpPort

class LossyRelay {
 public:
  // serverPort: where the server listens; the relay listens on port().
  LossyRelay(int serverPort, double dropShare, double reorderShare, uint32_t seed);
  ~LossyRelay();
  int port() const { return port_; }
  bool ok() const { return listen_ >= 0; }

  // Datagrams seen, dropped and sent out of order, both directions together.
  int64_t passed() const { return passed_; }
  int64_t dropped() const { return dropped_; }
  int64_t reordered() const { return reordered_; }

 private:
  void Run();

  int serverPort_;
  double drop_, reorder_;
  uint32_t seed_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> passed_{0}, dropped_{0}, reordered_{0};
  std::thread thread_;
};
