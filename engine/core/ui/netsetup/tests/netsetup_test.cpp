// The network setup pages on the UI test screen: which page opens, what the
// lists and boxes show from the settings and store back, the protocol
// started from the protocol page, a server started from the server page,
// and a server process found, flagged and joined from the client page.
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/ui/netsetup/ui_netsetup.h"
#include "engine/net/core/net_main.h"
#include "engine/net/frontend/n_frontend.h"
#include "kv/console.h"
#include "modem_emulator.h"
#include "peer_support.h"
#include "platform/transport/transport.h"
#include "ui_fixture.h"

namespace {

class NetSetup : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The network writes its client identity file into the working folder.
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    gx = GameApiTable{};
    gx.ticcmdSize = 4;
    Net_AllocBuffers();
    Net_InitGame();
    port = FreePort();
    Con_SetString("net-ip-address", "127.0.0.1");
    Con_SetInt("net-ip-port", port);
  }
  void TearDown() override {
    if (UI_IsActive()) UI_End();
    N_ShutdownDriver();
    Net_Teardown();
    gx = GameApiTable{};
    ASSERT_EQ(chdir(oldDir), 0);
    UiTest::TearDown();
  }
  static UIObject* Find(const char* text, int type = -1) {
    for (UIPage* page : {&netServerPage, &netClientPage, &netProtocolPage})
      if (page == UI_CurrentPage())
        for (UIObject* o = page->objects; o->type; o++)
          if ((type < 0 || o->type == type) && !strcmp(o->text, text)) return o;
    return nullptr;
  }
  // The widget after a label.
  static UIObject* Widget(const char* label) { return Find(label, UI_TEXT) + 1; }
  static UIListData* ListOf(const char* label) { return static_cast<UIListData*>(Find(label, UI_LIST)->data); }
  static const char* Row(UIListData* d, int i) { return d->items[i].text; }
  static bool Hidden(const char* text) { return Find(text)->flags & UIF_HIDDEN; }
  static bool Disabled(const char* text) { return Find(text)->flags & UIF_DISABLED; }
  static void Press(const char* button) {
    UIObject* ob = Find(button);
    ASSERT_NE(ob, nullptr) << button;
    UI_Focus(ob);
    Key(KEYCODE_ENTER);
    Key(KEYCODE_ENTER, EV_KEY_UP);
  }
  // Types text into an edit box and ends with Enter.
  static void Type(UIObject* box, const std::string& text) {
    UI_Focus(box);
    Key(KEYCODE_ENTER);
    for (int i = 0; i < 40; i++) Key(KEYCODE_BACKSPACE);
    for (char c : text) Key(c);
    Key(KEYCODE_ENTER);
  }
  // Selects a row of a list as a click would.
  static void Select(const char* list, int row) {
    UIObject* ob = Find(list, UI_LIST);
    static_cast<UIListData*>(ob->data)->selection = row;
    if (ob->action) ob->action(ob);
  }
  // Runs the UI and the network's tic work.
  static bool Run(int ms, const std::function<bool()>& done) {
    return Until(ms, [&] {
      if (UI_IsActive()) UI_Ticker();
      Net_TicUpdate();
      Net_ExchangeTics();
      return done();
    });
  }

  int port = 0;
  char oldDir[4096];
};

TEST_F(NetSetup, WithoutADriverTheProtocolPageComesFirstWithTheSettings) {
  Con_SetInt("net-protocol", 3);
  Con_SetInt("net-serial-baud", 50000);
  Con_SetInt("net-serial-parity", 2);
  Con_SetInt("net-serial-flowctrl", 1);
  Con_SetInt("net-serial-port", 4);
  ASSERT_EQ(Con_ExecuteLine("net setup server", 0), 1);
  ASSERT_TRUE(UI_IsActive());
  ASSERT_EQ(UI_CurrentPage(), &netProtocolPage);
  EXPECT_STREQ(netProtocolPage.title, "Network Protocol Setup");
  EXPECT_EQ(netProtocolPage.previous, &netServerPage);
  // Only the serial link's settings show.
  EXPECT_TRUE(Hidden("TCP/IP Port:"));
  EXPECT_TRUE(Hidden("Modems:"));
  EXPECT_FALSE(Hidden("COM Port:"));
  EXPECT_EQ(ListOf("Active Protocol:")->selection, 3);
  EXPECT_STREQ(Row(ListOf("Baud Rate:"), ListOf("Baud Rate:")->selection), "38400");
  EXPECT_EQ(ListOf("Parity:")->selection, 2);
  EXPECT_EQ(ListOf("Flow Control:")->selection, 1);
  EXPECT_STREQ(Widget("COM Port:")->text, "4");

  // Choosing another protocol shows its group only.
  UIObject* protocols = Find("Active Protocol:", UI_LIST);
  UI_Focus(protocols);
  Key(KEYCODE_HOME);
  EXPECT_FALSE(Hidden("TCP/IP Port:"));
  EXPECT_TRUE(Hidden("COM Port:"));

  // OK stores every setting even when the protocol does not start (IPX
  // cannot here), and stays on the page.
  Select("Active Protocol:", 3);
  Select("Baud Rate:", 11);  // 57600
  Select("Stop Bits:", 2);
  Type(Widget("COM Port:"), "7");
  Select("Active Protocol:", 1);
  Press("OK");
  EXPECT_EQ(Con_GetInt("net-serial-baud"), 57600);
  EXPECT_EQ(Con_GetInt("net-serial-stopbits"), 2);
  EXPECT_EQ(Con_GetInt("net-serial-port"), 7);
  EXPECT_EQ(Con_GetInt("net-protocol"), 1);
  EXPECT_FALSE(N_DriverUp());
  EXPECT_EQ(UI_CurrentPage(), &netProtocolPage);

  // Cancel goes back to the page that opened it; Esc there ends the UI.
  Press("Cancel");
  EXPECT_EQ(UI_CurrentPage(), &netServerPage);
  Key(27);
  EXPECT_FALSE(UI_IsActive());
}

TEST_F(NetSetup, AServerIsStartedFromThePages) {
  Con_SetInt("net-protocol", 0);
  Con_SetInt("server-public", 0);
  Con_ExecuteLine("net setup server", 0);
  ASSERT_EQ(UI_CurrentPage(), &netProtocolPage);
  EXPECT_STREQ(Widget("TCP/IP Port:")->text, std::to_string(port).c_str());
  Press("OK");
  ASSERT_TRUE(N_DriverUp());
  ASSERT_EQ(UI_CurrentPage(), &netServerPage);
  EXPECT_STREQ(netServerPage.title, "Brimwold 1.7.7 Server Setup");
  EXPECT_STREQ(Widget("Server Name:")->text, "Brimwold");
  // The master rows follow "Inform Master".
  EXPECT_TRUE(Widget("Master IP Address:")->flags & UIF_DISABLED);
  Press("Inform Master");
  EXPECT_FALSE(Widget("Master IP Address:")->flags & UIF_DISABLED);
  EXPECT_EQ(Con_GetInt("server-public"), 1);
  Type(Widget("Master IP Port:"), "13999");
  Press("Inform Master");
  EXPECT_EQ(Con_GetInt("server-public"), 0);

  Type(Widget("Server Name:"), "Test Arena");
  Type(Widget("Description:"), "Three maps");
  Press("Start");
  EXPECT_FALSE(UI_IsActive());
  EXPECT_STREQ(Con_GetString("server-name"), "Test Arena");
  EXPECT_STREQ(Con_GetString("server-info"), "Three maps");
  EXPECT_EQ(Con_GetInt("net-master-port"), 13999);
  EXPECT_EQ(bw_values.netGame, 1);
  EXPECT_EQ(bw_values.isServer, 1);
}

TEST_F(NetSetup, ClientRowsFollowTheProtocol) {
  struct Case {
    int protocol;
    bool address, phone, master;
  } cases[] = {{0, true, false, true}, {1, false, false, false}, {2, false, true, false}, {3, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    Con_SetInt("net-protocol", c.protocol);
    Con_SetString("net-modem-phone", "5551234");
    Con_ExecuteLine("net setup client", 0);
    UI_SetPage(&netClientPage);  // no driver: the protocol page came first
    EXPECT_STREQ(netClientPage.title, "Brimwold 1.7.7 Client Setup");
    EXPECT_EQ(!Hidden("TCP/IP Address:"), c.address);
    EXPECT_EQ(!Hidden("Phone Number:"), c.phone);
    EXPECT_EQ(!Disabled("Get From Master"), c.master);
    EXPECT_TRUE(Disabled("Connect"));
    EXPECT_TRUE(Hidden("WARNING: This server seems to be using a different IWAD than you."));
    EXPECT_STREQ(Widget("TCP/IP Address:")->text, "127.0.0.1");
    EXPECT_STREQ(Widget("Phone Number:")->text, "5551234");
    // IPX and serial links poll at once: a placeholder row within 35 tics.
    Tick(35);
    UIListData* list = ListOf("Located Servers:");
    if (c.protocol == 1 || c.protocol == 3) {
      ASSERT_EQ(list->count, 1);
      EXPECT_STREQ(Row(list, 0), "(Searching...)");
      EXPECT_EQ(list->items[0].data, -1);
    } else {
      EXPECT_EQ(list->count, 0);
    }
    UI_End();
  }
}

// A server process on 127.0.0.1: the search finds it, Connect waits for its
// row to be chosen, a different IWAD is flagged while it is, and Connect
// joins it.
TEST_F(NetSetup, AClientFindsAndJoinsAServer) {
  Child server({KV_PEER_PROGRAM, "server", std::to_string(port), "Peer"});
  std::string line;
  ASSERT_TRUE(server.ReadLine(&line, 10000)) << "the server did not start";
  Con_SetInt("net-protocol", 0);
  Con_ExecuteLine("net setup client", 0);
  Press("OK");  // TCP/IP
  ASSERT_EQ(UI_CurrentPage(), &netClientPage);
  Type(Widget("TCP/IP Address:"), "127.0.0.1");
  Press("Search");
  UIListData* list = ListOf("Located Servers:");
  ASSERT_TRUE(Run(10000, [&] { return list->count >= 1 && list->items[0].data != -1; }));
  EXPECT_NE(std::string(Row(list, 0)).find("Open"), std::string::npos) << Row(list, 0);
  EXPECT_NE(std::string(Row(list, 0)).find("Players"), std::string::npos);
  EXPECT_TRUE(Disabled("Connect")) << "no server chosen yet";

  netSetup.iwadId = list->items[0].data + 1;  // this computer's data differs
  Select("Located Servers:", 0);
  Tick(1);
  EXPECT_FALSE(Disabled("Connect"));
  EXPECT_FALSE(Hidden("WARNING: This server seems to be using a different IWAD than you."));
  netSetup.iwadId = list->items[0].data;
  Tick(1);
  EXPECT_TRUE(Hidden("WARNING: This server seems to be using a different IWAD than you."));

  Press("Connect");
  EXPECT_FALSE(UI_IsActive());
  EXPECT_EQ(bw_values.isClient, 1);
  EXPECT_EQ(bw_values.netGame, 1);
}

// The modem group: the list names the modem found, OK starts modem play
// with it, Search dials the phone number, the answering server is listed,
// and Connect joins it.
TEST_F(NetSetup, AClientDialsAndJoinsAServerByModem) {
  ModemEmulator modems;
  ASSERT_TRUE(modems.ok());
  Child server({KV_PEER_PROGRAM, "modem", modems.Device(0), "Peer"});
  std::string line;
  ASSERT_TRUE(server.ReadLine(&line, 10000)) << "the server did not start";
  Con_SetString("net-modem-devices", ("/nonexistent/ttyUSB* " + modems.Device(1)).c_str());
  Con_SetInt("net-protocol", 2);
  Con_SetInt("net-modem", 0);
  Con_ExecuteLine("net setup client", 0);
  ASSERT_EQ(UI_CurrentPage(), &netProtocolPage);
  EXPECT_FALSE(Hidden("Modems:"));
  EXPECT_TRUE(Hidden("TCP/IP Port:"));
  EXPECT_TRUE(Hidden("COM Port:"));
  UIListData* found = ListOf("Modems:");
  ASSERT_EQ(found->count, 1);
  EXPECT_EQ(Row(found, 0), modems.Device(1));
  EXPECT_EQ(found->selection, 0);
  Press("OK");
  ASSERT_TRUE(N_DriverUp());
  EXPECT_EQ(Tp_GetInt(TP_ACTIVE_PROTOCOL), TP_PROTOCOL_MODEM);
  ASSERT_EQ(UI_CurrentPage(), &netClientPage);
  EXPECT_FALSE(Hidden("Phone Number:"));
  Type(Widget("Phone Number:"), "555-0100");
  Press("Search");
  EXPECT_STREQ(Con_GetString("net-modem-phone"), "555-0100");
  UIListData* list = ListOf("Located Servers:");
  ASSERT_TRUE(Run(20000, [&] { return list->count >= 1 && list->items[0].data != -1; })) << Row(list, 0);
  EXPECT_NE(std::string(Row(list, 0)).find("Peer Server"), std::string::npos) << Row(list, 0);
  Select("Located Servers:", 0);
  Press("Connect");
  EXPECT_FALSE(UI_IsActive());
  EXPECT_EQ(bw_values.isClient, 1);
  EXPECT_EQ(bw_values.netGame, 1);
}

}  // namespace
