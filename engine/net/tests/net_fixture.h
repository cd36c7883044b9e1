// The engine's console and network tables in a temporary folder, for the
// tests of the network services. Printed text is read back with Printed().
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/console/con_main.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/core/net_main.h"
#include "engine/net/frontend/n_frontend.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/server/sv_main.h"
#include "kv_test.h"
#include "peer_support.h"
#include "platform/transport/transport.h"

class NetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ArgInit("Kelvarne");
    BW_ResetValues();
    gx = GameApiTable{};
    gx.ticcmdSize = 4;
    gx.G_BuildTiccmd = [](TicCmd*) {};
    BW_InitConsole();
    Net_AllocBuffers();
    Net_InitGame();
    mark_ = Con_LineCount();
  }
  void TearDown() override {
    N_ShutdownDriver();
    Net_Teardown();
    Con_Shutdown();
    gx = GameApiTable{};
    ArgShutdown();
    ASSERT_EQ(chdir(oldDir_), 0);
  }
  static int Run(const std::string& line) { return Con_ExecuteLine(line.c_str(), 0); }
  // Everything printed since the fixture started or the last Forget().
  std::string Printed() const {
    std::string all;
    for (int i = mark_; i <= Con_CurrentLine() && i < Con_LineCount(); i++)
      if (ConLine* l = Con_GetLine(i); l && l->text) all += std::string(l->text) + "\n";
    return all;
  }
  void Forget() { mark_ = Con_CurrentLine(); }
  // A message from a player handed to the server's handler as its packet
  // loop hands it.
  static void Give(int type, const std::vector<uint8_t>& body, int from = 1) {
    Net_BeginMessage(type);
    if (!body.empty()) Net_WriteBlock(body.data(), static_cast<int>(body.size()));
    netBuffer.length = Net_MessageOffset();
    netBuffer.cursor = netBuffer.data;
    netBuffer.player = from;
    netBuffer.readShort = 0;
    Sv_HandleMessage(from);
  }
  bool Saw(const std::string& part) const { return Printed().find(part) != std::string::npos; }
  // Serves tic by tic (the network's tic work and the server's packet loop)
  // until done() or ms pass.
  static bool Serve(int ms, const std::function<bool()>& done) {
    return Until(ms, [&] {
      Net_TicUpdate();
      Net_ExchangeTics();
      return done();
    });
  }
  // Starts TCP/IP on 127.0.0.1 and the given port through the console.
  static void InitTcp(int port) {
    ASSERT_EQ(Run("net-ip-address 127.0.0.1; server-ip-address 127.0.0.1"), 1);
    ASSERT_EQ(Run("net-ip-port " + std::to_string(port)), 1);
    ASSERT_EQ(Run("net init tcpip"), 1);
    ASSERT_TRUE(N_DriverUp());
  }

  TempDir dir_;
  char oldDir_[PATH_MAX];
  int mark_ = 0;
};
