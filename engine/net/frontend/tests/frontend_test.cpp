// The "net" command and the front end against real processes on 127.0.0.1:
// the transport's peer program as the other side and the master program.
#include <cstdio>

#include "engine/net/server/sv_main.h"
#include "modem_emulator.h"
#include "net_fixture.h"

namespace {

// Adds nothing to NetFixture; it only gives the tests below their own suite name.
class Frontend : public NetFixture {};

// Rows that need no running protocol: their text, and whether they fail.
TEST_F(Frontend, CommandRowsWithoutANetwork) {
  // The result is what Run returns for the line, not whether the network action worked: the failed
  // "net init ipx" still gives 1, and its failure shows in bw_values.ccmdReturn after the loop.
  struct Row {
    const char* line;
    int result;
    const char* text;
  } rows[] = {
      {"net", 1, "Usage: net (cmd/args)"},
      {"net bogus", 0, "Bad arguments."},
      {"net init carrier-pigeon", 0, "carrier-pigeon is not a supported service provider."},
      {"net init ipx", 1, "N_Init: Failed, error code 3."},
      {"net server close", 0, "This is not a server!"},
      {"net server sideways", 0, "Bad arguments."},
      {"net disconnect", 0, "This client is not connected to a server."},
      {"net modems", 1, "No modem list available."},
      {"net players", 1, "No player list available."},
      {"net info", 1, "Network game: no"},
  };
  // The pattern names a path that does not exist, so the "net modems" row gets an empty list even
  // on a machine that has real modem devices.
  ASSERT_EQ(Run("net-modem-devices /nonexistent/ttyACM*"), 1);
  for (const Row& r : rows) {
    // Two rows expect the same "Bad arguments."; without dropping the earlier output the second
    // could pass on the text of the first.
    Forget();
    EXPECT_EQ(Run(r.line), r.result) << r.line;
    EXPECT_TRUE(Saw(r.text)) << r.line << " printed:\n" << Printed();
  }
  EXPECT_FALSE(N_DriverUp());
  // The init row is the fourth of ten, so this also checks that the six rows after it leave no
  // other result behind.
  EXPECT_EQ(bw_values.ccmdReturn, 0) << "the failed init is the last result";
}

TEST_F(Frontend, TcpSettingsReachTheTransportAndReadNumbersInEveryBase) {
  InitTcp(0);
  EXPECT_TRUE(Saw("N_Init: TCP/IP initialized."));
  EXPECT_TRUE(Saw("TCP/IP: 127.0.0.1, port: 0"));
  EXPECT_EQ(Run("net init tcpip"), 1) << "a second start is no failure";
  struct {
    const char* line;
    // The number's prefix picks its base: 0x3039 is 12345 and 010 is octal, hence 8. The three
    // lines also cover both spellings of the protocol word and upper case.
    int port;
  } ports[] = {{"net tcpip port 0x3039", 12345}, {"net tcp/ip port 010", 8}, {"net TCPIP PORT 2000", 2000}};
  for (const auto& p : ports) {
    EXPECT_EQ(Run(p.line), 1) << p.line;
    EXPECT_EQ(Tp_GetInt(TP_IP_PORT), p.port) << p.line;
  }
  EXPECT_EQ(Run("net tcpip address 10.1.2.3"), 1);
  EXPECT_STREQ(Tp_GetText(TP_IP_ADDRESS), "10.1.2.3");
  EXPECT_EQ(Run("net tcpip address"), 1) << "without the value nothing is set";
  EXPECT_STREQ(Tp_GetText(TP_IP_ADDRESS), "10.1.2.3");
  EXPECT_STREQ(N_ProtocolName(), "TCP/IP");
  EXPECT_EQ(Run("net shutdown"), 1);
  EXPECT_FALSE(N_DriverUp());
  EXPECT_STREQ(N_ProtocolName(), "");
}

// The modem rows against the test's modem emulator: the list, the choice,
// the number, the start, and a connect that dials and a failed call's
// message on the console.
TEST_F(Frontend, ModemRowsWorkAgainstAModem) {
  ModemEmulator modems;
  ASSERT_TRUE(modems.ok());
  // The number is registered without the hyphen, while the rows below type and print it as
  // 555-0199.
  modems.OnDial("5550199", ModemEmulator::kBusy);
  const std::string device = modems.Device(1);
  // The inner quotes keep both patterns in one value. The first matches nothing, so the emulator's
  // device becomes modem 0 and there is no modem 1.
  ASSERT_EQ(Run("net-modem-devices \"/nonexistent/ttyUSB* " + device + "\""), 1);
  struct Row {
    const char* line;
    int result;
    std::string text;
  } rows[] = {
      {"net modems", 1, "0: " + device},
      {"net modem 0", 1, "Selected modem: 0, " + device},
      {"net modem 1", 0, ""},
      {"net modem phone 555-0199", 1, "Modem phone number: 555-0199"},
      {"net-modem-phone 555-0199", 1, ""},
      {"net init modem", 1, "Modem: #0, dial to: 555-0199"},
      {"net info", 1, "Modem: 0 (" + device + ")"},
      {"net connect 0", 1, "Transport: dialling 555-0199; connect again once the call is up."},
  };
  // The rows build on each other and must keep their order: the init row prints the modem and the
  // number that earlier rows chose, and the connect row needs the started transport.
  for (const Row& r : rows) {
    Forget();
    EXPECT_EQ(Run(r.line), r.result) << r.line;
    EXPECT_TRUE(Saw(r.text)) << r.line << " printed:\n" << Printed();
  }
  // Nothing was forgotten since the last row, so this text belongs to "net connect 0": the command
  // only starts the call and reports no connection yet, although its result is 1.
  EXPECT_TRUE(Saw("Connection failed."));
  // The busy answer comes some time after the dial, so the search is repeated until the message
  // appears or five seconds pass.
  EXPECT_TRUE(Until(5000, [&] {
    Run("net search");
    return Saw("Transport: the line of 555-0199 is busy (BUSY).");
  })) << Printed();
  EXPECT_TRUE(Saw("No server list available."));
}

// A server in this process; a client process arrives and leaves.
TEST_F(Frontend, ServerSeesAClientArriveAndLeave) {
  int port = FreePort();
  InitTcp(port);
  ASSERT_EQ(Run("server-name \"Test Hall\""), 1);
  ASSERT_EQ(Run("net server start"), 1);
  EXPECT_TRUE(Saw("Server \"Test Hall\" started."));
  EXPECT_EQ(bw_values.netGame, 1);
  EXPECT_EQ(bw_values.isServer, 1);
  EXPECT_EQ(bw_values.ccmdReturn, 1);
  EXPECT_EQ(Run("net server start"), 0) << "already in a net game";

  Child client({KV_PEER_PROGRAM, "client", std::to_string(port), "visitor", "0"});
  // Leaving comes after arriving, so this one wait covers the whole visit and the checks below
  // read the output collected meanwhile.
  ASSERT_TRUE(Serve(10000, [&] { return Saw("has left."); })) << Printed();
  EXPECT_TRUE(Saw("visitor has arrived."));
  EXPECT_TRUE(Saw("Sv_PlayerArrives: visitor designated player 1, node 0"));
  EXPECT_TRUE(Saw("Sv_PlayerLeaves: visitor (player 1) has left."));
  // The index is the player number 1 from the arrival message, not the node number 0 printed
  // beside it.
  EXPECT_FALSE(netClients[1].connected);
  EXPECT_EQ(client.Wait(5000), 0);

  EXPECT_EQ(Run("net disconnect"), 0) << "a server is not a client";
  EXPECT_TRUE(Saw("This is not a client."));
  ASSERT_EQ(Run("net server close"), 1);
  EXPECT_TRUE(Saw("Server closed."));
  EXPECT_EQ(bw_values.netGame, 0);
}

// This process connects to a server process found on the network.
TEST_F(Frontend, ClientFindsConnectsAndDisconnects) {
  int port = FreePort();
  Child server({KV_PEER_PROGRAM, "server", std::to_string(port), "host"});
  std::string line;
  // Waits for the child's first line before going on, so that the search does not start ahead of
  // the server process. What the line says is not checked here.
  ASSERT_TRUE(server.ReadLine(&line, 10000));
  InitTcp(port);
  // Called with no array, Tp_FoundServers serves only as a count. Servers are found over time, and
  // "net connect 0" needs entry 0 to exist.
  ASSERT_TRUE(Until(5000, [] { return Tp_FoundServers(nullptr, 0) >= 1; }));
  Forget();
  EXPECT_EQ(Run("net search"), 1);
  EXPECT_TRUE(Saw("1 server was found.")) << Printed();
  EXPECT_TRUE(Saw("0: Peer Server")) << Printed();
  // The name has to be set before connecting, because the server's last line is searched for it at
  // the end of the test.
  ASSERT_EQ(Run("net-name Wanderer"), 1);
  ASSERT_EQ(Run("net connect 0"), 1);
  EXPECT_TRUE(Saw("Connected."));
  EXPECT_EQ(bw_values.isClient, 1);
  EXPECT_EQ(bw_values.isServer, 0);
  EXPECT_EQ(netClients[0].node, TP_NODE_SERVER);
  EXPECT_EQ(Run("net connect 0"), 0) << "already connected";
  // The check for a missing "Clients:" means something only if the output holds nothing but the
  // info command's text.
  Forget();
  EXPECT_EQ(Run("net info"), 1);
  EXPECT_FALSE(Saw("Clients:")) << "a client lists no clients";
  EXPECT_TRUE(Saw("Client: yes"));
  ASSERT_EQ(Run("net disconnect"), 1);
  EXPECT_TRUE(Saw("Disconnected."));
  EXPECT_EQ(bw_values.isClient, 0);
  // The child writes its second line once it has seen the client go, so the read waits for the
  // disconnect to reach the other process. The rfind from position 0 tests that the line begins
  // with "left ".
  ASSERT_TRUE(server.ReadLine(&line, 10000));
  EXPECT_EQ(line.rfind("left ", 0), 0u) << line;
  EXPECT_NE(line.find("Wanderer"), std::string::npos) << "the name went with the connection: " << line;
}


// Steps the master ring by hand, one N_MasterTicker per poll, until it is empty or the time is up.
// True does not mean success, since a failed step empties the ring as well; callers therefore
// check the printed text too.
bool RunRing(int ms) {
  return Until(ms, [] {
    N_MasterTicker();
    return N_MasterQueueEmpty();
  });
}

// A public server tells the master of itself at its start; the list
// fetched through "net servers" shows it.
TEST_F(Frontend, PublicServerIsListedByTheMaster) {
  Master master;
  ASSERT_NE(master.Port(), 0);
  InitTcp(FreePort());
  // The public flag and the master's address must be in place before "net server start", which is
  // the command that queues the connection to the master.
  ASSERT_EQ(Run("server-public 1; net-master-address 127.0.0.1; net-master-port " + std::to_string(master.Port())), 1);
  ASSERT_EQ(Run("server-name Listed; server-info \"open to all\""), 1);
  ASSERT_EQ(Run("net server start"), 1);
  EXPECT_FALSE(N_MasterQueueEmpty()) << "the connection to the master is queued";
  ASSERT_TRUE(RunRing(10000));
  EXPECT_TRUE(Saw("Connected to master at 127.0.0.1:" + std::to_string(master.Port()) + ".")) << Printed();
  // Announces before the list is requested, since that list is expected to name this server.
  Tp_MasterAnnounce();
  Forget();
  ASSERT_EQ(Run("net servers"), 1);
  ASSERT_TRUE(RunRing(10000));
  EXPECT_TRUE(Saw("Server list received.")) << Printed();
  EXPECT_TRUE(Saw("0 : Listed")) << Printed();
  EXPECT_TRUE(Saw("open to all"));
  EXPECT_TRUE(Saw("1 server was found."));
  EXPECT_TRUE(Saw("Disconnecting from master."));
}

// FreePort supplies a port on which no master was started, so the connection step fails. The test
// then fills the emptied ring up to its limit.
TEST_F(Frontend, FailedMasterStepEmptiesTheRing) {
  InitTcp(0);
  ASSERT_EQ(Run("net-master-address 127.0.0.1; net-master-port " + std::to_string(FreePort())), 1);
  ASSERT_EQ(Run("net servers"), 1);
  ASSERT_TRUE(RunRing(15000));
  EXPECT_TRUE(Saw("Failed to connect to master at 127.0.0.1:")) << Printed();
  // In the successful run above the same command ends with this message; here the failure has
  // thrown away the actions still waiting.
  EXPECT_FALSE(Saw("Disconnecting from master.")) << "the queued disconnect does not run";

  // No N_MasterTicker runs between these calls, so all fifteen actions stay queued in the ring of
  // MASTER_RING, 16, places.
  for (int i = 0; i < 15; i++) N_QueueMasterAction(MAC_PRINT_LIST);
  EXPECT_FALSE(N_MasterQueueEmpty());
  N_QueueMasterAction(MAC_PRINT_LIST);
  EXPECT_TRUE(N_MasterQueueEmpty()) << "a sixteenth action makes the ring look empty";
}

}  // namespace
