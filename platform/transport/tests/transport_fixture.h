// The fixture of the transport tests: the layer is shut down after each test
// and the arrive and leave callbacks are recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_support.h"
#include "platform/transport/transport.h"

struct Seen {
  int node;
  uint32_t id;
  std::string name;
};

class TransportTest : public ::testing::Test {
 protected:
  static std::vector<Seen>& Arrived() {
    static std::vector<Seen> v;
    return v;
  }
  static std::vector<Seen>& Left() {
    static std::vector<Seen> v;
    return v;
  }
  static void OnArrive(int node) {
    // The id and the name are there when the arrival is reported.
    uint32_t ids[TP_MAX_NODES];
    Tp_GetNodeIds(ids);
    int count = 0;
    const char* const* names = Tp_GetList(TP_LIST_PLAYERS, &count);
    int i = node == TP_NODE_SERVER ? 0 : node;
    Arrived().push_back({node, i >= 0 && i < TP_MAX_NODES ? ids[i] : 0,
                         i >= 0 && i < count ? names[i] : ""});
  }
  static void OnLeave(const TpNodeInfo* info) { Left().push_back({0, info->nodeId, info->name}); }

  void SetUp() override {
    Arrived().clear();
    Left().clear();
    Tp_SetArriveCallback(OnArrive);
    Tp_SetLeaveCallback(OnLeave);
    buf_.resize(TP_MAX_MESSAGE);
  }
  void TearDown() override { Tp_Shutdown(); }

  // Starts TCP/IP on 127.0.0.1 with the given port and name.
  void StartTcp(int port, const char* name) {
    ASSERT_EQ(Tp_Startup(TP_PROTOCOL_TCPIP), TP_START_OK);
    Tp_SetText(TP_IP_ADDRESS, "127.0.0.1");
    Tp_SetText(TP_SERVE_ADDRESS, "127.0.0.1");
    Tp_SetInt(TP_IP_PORT, port);
    Tp_SetText(TP_PLAYER_NAME, name);
  }

  // One receive; the message goes to last_ and its sender to from_.
  int Receive() {
    int n = Tp_Receive(&from_, buf_.data(), (int)buf_.size());
    last_.assign(buf_.begin(), buf_.begin() + (n > 0 ? n : 0));
    return n;
  }
  // Receives and echoes messages starting with 'R' (reliable) or 'U'.
  void ServeEcho() {
    int n = Receive();
    if (n > 0 && (last_[0] == 'R' || last_[0] == 'U'))
      Tp_Send(from_, last_.data(), n, last_[0] == 'R', 0, 0, nullptr);
  }

  std::vector<unsigned char> buf_, last_;
  int from_ = 0;
};
