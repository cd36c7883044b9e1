/*
 * Runs the server, client and protocol setup pages, which pass settings between edit boxes, lists
 * and console variables. UI_OpenNetSetup builds the widgets on first use, refills them from the
 * variables and shows the protocol page first if no driver is up. OK there stores the settings,
 * starts the driver and returns to the page that was asked for. On the client page the button
 * actions mostly set flags in netSetup, and ServerListTicker does the waiting: it polls for
 * servers, collects the master's list and keeps Connect and the messages up to date.
 */
#include "engine/core/ui/netsetup/ui_netsetup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/modules/bw_values.h"
#include "engine/net/frontend/n_frontend.h"
#include "kv/console.h"
#include "kv/engine_exports.h"
#include "kv/version.h"
#include "platform/transport/transport.h"

UIPage netServerPage, netClientPage, netProtocolPage;
NetSetupState netSetup;

namespace {

// Groups.
enum { G_MASTER = 1 };                                                      // server page
// Group numbers count only within one page, since UI_FlagGroup is given that page's objects; 1
// means something else on each of the three.
enum { G_ADDRESS = 1, G_PHONE = 2, G_MASTER_ROWS = 3, G_CONNECT = 4, G_WARNING = 5 };  // client page
enum { G_TCPIP = 1, G_IPX = 2, G_MODEM = 3, G_SERIAL = 4 };                 // protocol page
enum { G_STATUS = 6 };  // client page: what became of the last connect

// The protocol numbers of N_Init in the order of the protocol list
// (the index is net-protocol).
constexpr int kProtocolNumbers[4] = {NP_TCPIP, NP_IPX, NP_MODEM, NP_SERIAL};

// Edit boxes: the text buffers with their data records.
struct Edit {
  char text[256];
  UIEditData data;
  // The data record points into this object's own buffer, so an Edit must stay where it is once a
  // widget uses it.
  void Init(int maxLen) {
    memset(text, 0, sizeof text);
    data = UIEditData{text, maxLen, nullptr, 0};
  }
  // Cuts the value to maxLen characters and takes null as empty: with a maxLen of 3, "12345"
  // becomes "123".
  void Set(const char* value) { snprintf(text, static_cast<size_t>(data.maxLen) + 1, "%s", value ? value : ""); }
};
Edit serverName, serverInfo, masterAddress, masterPort, ipAddress, phone, ipPort, comPort;

// Lists.
struct List {
  std::vector<UIListItem> items;
  UIListData data;
  // Fixes the capacity. data.items points into the vector, so the vector must not grow afterwards;
  // Add drops rows beyond the capacity instead.
  void Init(int capacity) {
    items.assign(static_cast<size_t>(capacity), UIListItem{});
    data = UIListData{};
    data.items = items.data();
    data.selection = -1;
  }
  void Fill(std::initializer_list<std::pair<const char*, int>> list) {
    Init(static_cast<int>(list.size()));
    for (auto& [text, value] : list) Add(text, value);
  }
  void Add(const char* text, int value) {
    if (data.count >= static_cast<int>(items.size())) return;
    UIListItem& item = items[static_cast<size_t>(data.count++)];
    snprintf(item.text, sizeof item.text, "%s", text);
    item.data = value;
  }
  // Gives the value stored with the chosen row, not its index, and 0 when no row is chosen. Row 11
  // of the baud list gives 57600.
  int Value() const {
    return data.selection >= 0 && data.selection < data.count ? items[static_cast<size_t>(data.selection)].data : 0;
  }
};
List servers, protocols, modems, bauds, parities, stopBits, flows;
// The "Inform Master" toggle works on this byte directly, and its action reads the new state from
// here.
uint8_t informMaster;

std::vector<UIObject> serverObjects, clientObjects, protocolObjects;
UIObject* connectButton = nullptr;
UIObject* serverList = nullptr;

// ---- Building the pages (once)

struct Page {
  std::vector<UIObject>& objects;
  UIObject& Add(int type, int group, int x, int y, int w, int h, const char* text = "",
                void (*action)(UIObject*) = nullptr, void* data = nullptr, uint32_t flags = 0) {
    UIObject ob{};
    ob.type = type;
    ob.group = group;
    ob.flags = flags;
    ob.x = x, ob.y = y, ob.w = w, ob.h = h;
    snprintf(ob.text, sizeof ob.text, "%s", text);
    // Comes before the action is assigned, so that a handler set by this call cannot replace the
    // one passed in.
    UI_SetWidgetHandlers(&ob);
    ob.action = action;
    ob.data = data;
    objects.push_back(ob);
    return objects.back();
  }
  // The box directly follows its label and shares its group, so both are hidden or disabled
  // together.
  void Labelled(int group, int y, const char* label, Edit& edit, int w = 680) {
    Add(UI_TEXT, group, 0, y, 300, 70, label);
    Add(UI_EDIT, group, 320, y, w, 70, "", nullptr, &edit.data);
  }
  // An object of type 0 marks the end of a page's array.
  void End() { objects.push_back(UIObject{}); }
};

void OpenProtocolPage(UIObject*) { UI_SetPage(&netProtocolPage); }
void CancelAction(UIObject*) { UI_SetPage(netProtocolPage.previous); }

// Reads leading digits and ignores the rest: "12ab" gives 12, and text without a number gives 0.
int Number(const char* text) { return static_cast<int>(strtol(text, nullptr, 10)); }

int Protocol() { return Con_GetInt("net-protocol"); }

// The page's objects of the active protocol.
void ShowProtocolGroups(int protocol) {
  UIObject* objects = netClientPage.objects;
  UI_FlagGroup(objects, G_ADDRESS, UIF_HIDDEN, protocol == 0 ? 0 : 1);
  UI_FlagGroup(objects, G_PHONE, UIF_HIDDEN, protocol == 2 ? 0 : 1);
  UI_FlagGroup(objects, G_MASTER_ROWS, UIF_DISABLED, protocol == 0 ? 0 : 1);
  netSetup.searching = protocol == 1 || protocol == 3;
}

void ProtocolListAction(UIObject* ob) {
  int chosen = static_cast<UIListData*>(ob->data)->selection;
  // List rows count from 0 and groups from 1: row 3, the serial link, shows group 4 and hides the
  // other three.
  for (int g = G_TCPIP; g <= G_SERIAL; g++) UI_FlagGroup(netProtocolPage.objects, g, UIF_HIDDEN, g - 1 == chosen ? 0 : 1);
}

void InformMasterAction(UIObject*) {
  Con_SetInt("server-public", informMaster ? 1 : 0);
  // Flipping is enough because UI_OpenNetSetup sets the flag from the same value that the toggle
  // starts with.
  UI_FlagGroup(netServerPage.objects, G_MASTER, UIF_DISABLED, 2);
}

void StoreMaster() {
  Con_SetString("net-master-address", masterAddress.text);
  Con_SetInt("net-master-port", Number(masterPort.text));
}

void StartAction(UIObject*) {
  Con_SetString("server-name", serverName.text);
  Con_SetString("server-info", serverInfo.text);
  StoreMaster();
  Con_ExecuteLine("net server start", 0);
  UI_End();
}

// Stores everything before starting the driver, so the choices survive a failed start, which
// leaves this page open. Most lists store their row index, with 0 for no choice; the baud rate is
// stored as the rate itself.
void OkAction(UIObject*) {
  Con_SetInt("net-protocol", protocols.data.selection < 0 ? 0 : protocols.data.selection);
  Con_SetInt("net-ip-port", Number(ipPort.text));
  Con_SetInt("net-modem", modems.data.selection < 0 ? 0 : modems.data.selection);
  Con_SetInt("net-serial-port", Number(comPort.text));
  Con_SetInt("net-serial-parity", parities.data.selection < 0 ? 0 : parities.data.selection);
  Con_SetInt("net-serial-baud", bauds.Value());
  Con_SetInt("net-serial-flowctrl", flows.data.selection < 0 ? 0 : flows.data.selection);
  Con_SetInt("net-serial-stopbits", stopBits.data.selection < 0 ? 0 : stopBits.data.selection);
  if (N_DriverUp()) N_ShutdownDriver();
  // N_Init takes the protocol number kept with the row, while net-protocol holds the row index.
  if (!N_Init(protocols.Value())) return;  // the front end said why
  // The client page was set up for the protocol stored when it opened, which may have just
  // changed.
  ShowProtocolGroups(Protocol());
  UI_SetPage(netProtocolPage.previous);
}

// The list holds servers (not a placeholder row), and the connect failed.
bool listHasServers = false;
bool connectFailed = false;
int failedSelection = -1;

void ShowConnectFailed(bool failed) {
  connectFailed = failed;
  UI_FlagGroup(netClientPage.objects, G_STATUS, UIF_HIDDEN, failed ? 0 : 1);
}

void SetConnect(bool enabled) {
  if (!connectButton) return;
  if (enabled) connectButton->flags &= ~UIF_DISABLED;
  else connectButton->flags |= UIF_DISABLED;
}

// Replaces the list with one message row. Its value of -1 and the cleared listHasServers keep it
// from being taken for a server.
void OneRow(const char* text) {
  servers.data.count = 0;
  servers.data.selection = -1;
  servers.Add(text, -1);
  listHasServers = false;
  SetConnect(false);
  if (serverList) UIList_UpdateColumns(serverList);
}

// IPX and serial only need the polling switched on. TCP/IP and modem restart the driver with the
// address or number just typed, and the ticker then polls for what it finds.
void SearchAction(UIObject*) {
  if (netSetup.retrieving) return;
  ShowConnectFailed(false);
  netSetup.searching = 1;
  int protocol = Protocol();
  if (protocol == 1 || protocol == 3) return;  // the list is polled
  if (N_DriverUp()) N_ShutdownDriver();
  if (protocol == 0) Con_SetString("net-ip-address", ipAddress.text);
  else Con_SetString("net-modem-phone", phone.text);
  N_Init(kProtocolNumbers[protocol & 3]);
}

void GetFromMasterAction(UIObject*) {
  if (netSetup.retrieving) return;
  // Polling stops here, or its results would overwrite the message row while the master is being
  // asked.
  netSetup.searching = 0;
  netSetup.retrieving = 1;
  OneRow("(Retrieving servers from master...)");
  StoreMaster();
  // Only queued here; ServerListTicker takes the list over once the queue is empty.
  for (int a : {MAC_CONNECT, MAC_WAIT_CONNECT, MAC_REQUEST_LIST, MAC_WAIT_LIST, MAC_DISCONNECT})
    N_QueueMasterAction(a);
}

void ConnectAction(UIObject*) {
  // The command reports success through ccmdReturn, so it is cleared first; after a failure the
  // old value is put back.
  int before = bw_values.ccmdReturn;
  bw_values.ccmdReturn = 0;
  char line[64];
  // The server is named by its row, so rows must keep the order of the records they came from. Row
  // 2 gives "net connect 2", or "net mconnect 2" for a list from the master.
  snprintf(line, sizeof line, "net %sconnect %i", netSetup.fromMaster ? "m" : "", servers.data.selection);
  Con_ExecuteLine(line, 0);
  if (bw_values.ccmdReturn) {
    UI_End();
    return;
  }
  bw_values.ccmdReturn = before;
  failedSelection = servers.data.selection;
  ShowConnectFailed(true);  // the page says so, not only the log
}

void AddServerRow(const TpServerRecord& r) {
  char row[512];
  // The precisions stop each read at the end of its field, even if the field has no terminating
  // zero. Tabs separate the columns.
  snprintf(row, sizeof row, "%.*s\t%.*s\t%.*s\t%i/%i Players\t%s", static_cast<int>(sizeof r.gameId), r.gameId,
           static_cast<int>(sizeof r.name), r.name, static_cast<int>(sizeof r.description), r.description, r.players,
           r.maxPlayers, r.open ? "Open" : "Closed");
  row[255] = 0;
  servers.Add(row, r.gameDataId);
}

// Connect can be pressed while a server of the list is chosen.
void UpdateConnect() {
  const UIListData& d = servers.data;
  SetConnect(listHasServers && d.selection >= 0 && d.selection < d.count);
}

// Choosing a row makes Connect ready at once, not only at the next tic.
void ServerListAction(UIObject*) { UpdateConnect(); }

void ServerListTicker(UIObject* ob) {
  UIList_Ticker(ob);
  const UIListData& d = servers.data;
  const bool chosen = listHasServers && d.selection >= 0 && d.selection < d.count;
  int selected = chosen ? servers.items[static_cast<size_t>(d.selection)].data : -1;
  // The IWAD warning and the failure message occupy the same spot, so the warning gives way while
  // a connect has failed.
  UI_FlagGroup(netClientPage.objects, G_WARNING, UIF_HIDDEN,
               !connectFailed && selected != -1 && selected != netSetup.iwadId ? 0 : 1);
  // Connect waits until a server is chosen; choosing another clears the
  // failure of the last one.
  if (connectFailed && chosen && d.selection != failedSelection) ShowConnectFailed(false);
  UpdateConnect();

  // The countdown runs only while searching. It starts at 0 when the page opens, so the first tic
  // polls at once and later polls follow every 35 tics.
  if (netSetup.searching && --netSetup.pollCountdown <= 0) {
    netSetup.pollCountdown = 35;
    netSetup.fromMaster = 0;
    // The first call only asks for the number, the second fetches at most NETSETUP_MAX_SERVERS
    // records.
    int found = Tp_FoundServers(nullptr, 0);
    if (found >= 1) {
      static TpServerRecord records[NETSETUP_MAX_SERVERS];
      found = Tp_FoundServers(records, found < NETSETUP_MAX_SERVERS ? found : NETSETUP_MAX_SERVERS);
      int keep = servers.data.selection;
      servers.data.count = 0;
      for (int i = 0; i < found && i < NETSETUP_MAX_SERVERS; i++) AddServerRow(records[i]);
      // The choice is kept by row number across a refresh. If row 2 was chosen and two servers
      // remain, nothing is chosen.
      servers.data.selection = keep < servers.data.count ? keep : -1;
      listHasServers = servers.data.count > 0;
      UpdateConnect();
    } else {
      OneRow("(Searching...)");
    }
    UIList_UpdateColumns(ob);
  }

  if (netSetup.retrieving && N_MasterQueueEmpty()) {
    netSetup.fromMaster = 1;
    netSetup.retrieving = 0;
    servers.data.count = 0;
    servers.data.selection = -1;
    TpServerRecord r;
    // Entries are read until the first result other than 0. An empty list leaves no rows, and
    // Connect stays disabled.
    for (int i = 0; i < NETSETUP_MAX_SERVERS && Tp_MasterEntry(i, &r) == 0; i++) AddServerRow(r);
    listHasServers = servers.data.count > 0;
    UpdateConnect();
    UIList_UpdateColumns(ob);
  }
}

void Build() {
  // The widgets are built once; later calls keep them, and with them the pointers that the pages
  // hold.
  if (!serverObjects.empty()) return;
  serverName.Init(100);
  serverInfo.Init(200);
  masterAddress.Init(127);
  masterPort.Init(20);
  ipAddress.Init(127);
  phone.Init(30);
  ipPort.Init(10);
  comPort.Init(3);
  servers.Init(NETSETUP_MAX_SERVERS);
  protocols.Fill({{"TCP/IP", NP_TCPIP}, {"IPX", NP_IPX}, {"Modem", NP_MODEM}, {"Serial Link", NP_SERIAL}});
  modems.Init(NETSETUP_MAX_MODEMS);
  // Must stay in ascending order, as UI_OpenNetSetup picks the last rate that is not above the
  // setting.
  bauds.Fill({{"110", 110}, {"300", 300}, {"600", 600}, {"1200", 1200}, {"2400", 2400}, {"4800", 4800},
              {"9600", 9600}, {"14400", 14400}, {"19200", 19200}, {"38400", 38400}, {"56000", 56000},
              {"57600", 57600}, {"115200", 115200}, {"128000", 128000}, {"256000", 256000}});
  parities.Fill({{"No", 0}, {"Odd", 1}, {"Even", 2}, {"Mark", 3}});
  stopBits.Fill({{"1", 0}, {"1.5", 1}, {"2", 2}});
  flows.Fill({{"No", 0}, {"XON/XOFF", 1}, {"RTS", 2}, {"DTR", 3}, {"RTS/DTR", 4}});

  serverObjects.reserve(16);
  Page s{serverObjects};
  s.Labelled(0, 0, "Server Name:", serverName);
  s.Labelled(0, 100, "Description:", serverInfo);
  // The client page uses the same two master records, so both pages edit the same text.
  s.Labelled(G_MASTER, 220, "Master IP Address:", masterAddress);
  s.Labelled(G_MASTER, 320, "Master IP Port:", masterPort, 200);
  s.Add(UI_BUTTON, 0, 0, 900, 300, 90, "Protocol Setup", OpenProtocolPage);
  s.Add(UI_TOGGLE, 0, 350, 900, 300, 90, "Inform Master", InformMasterAction, &informMaster);
  s.Add(UI_BUTTON, 0, 700, 900, 300, 90, "Start", StartAction, nullptr, UIF_DEFAULT);
  s.End();

  clientObjects.reserve(20);
  Page c{clientObjects};
  // ServerListTicker takes the place of the list's own ticker and therefore calls UIList_Ticker
  // itself.
  c.Add(UI_LIST, 0, 0, 60, 1000, 380, "Located Servers:", ServerListAction, &servers.data).ticker = ServerListTicker;
  c.Labelled(G_ADDRESS, 480, "TCP/IP Address:", ipAddress);
  // Shares its place with the address row; ShowProtocolGroups shows at most one of them.
  c.Labelled(G_PHONE, 480, "Phone Number:", phone);
  c.Labelled(G_MASTER_ROWS, 570, "Master IP Address:", masterAddress);
  c.Labelled(G_MASTER_ROWS, 660, "Master IP Port:", masterPort, 200);
  c.Add(UI_TEXT, G_WARNING, 0, 780, 1000, 70, "WARNING: This server seems to be using a different IWAD than you.");
  c.Add(UI_TEXT, G_STATUS, 0, 780, 1000, 70, "Connection failed: the server did not answer.");
  c.Add(UI_BUTTON, 0, 0, 900, 230, 90, "Protocol Setup", OpenProtocolPage);
  c.Add(UI_BUTTON, 0, 255, 900, 230, 90, "Search", SearchAction, nullptr, UIF_DEFAULT);
  c.Add(UI_BUTTON, G_MASTER_ROWS, 510, 900, 230, 90, "Get From Master", GetFromMasterAction);
  c.Add(UI_BUTTON, G_CONNECT, 765, 900, 235, 90, "Connect", ConnectAction);
  c.End();

  protocolObjects.reserve(20);
  Page p{protocolObjects};
  p.Add(UI_LIST, 0, 0, 60, 300, 300, "Active Protocol:", ProtocolListAction, &protocols.data);
  p.Add(UI_TEXT, G_TCPIP, 350, 60, 250, 70, "TCP/IP Port:");
  p.Add(UI_EDIT, G_TCPIP, 620, 60, 200, 70, "", nullptr, &ipPort.data);
  p.Add(UI_LIST, G_MODEM, 350, 60, 650, 300, "Modems:", nullptr, &modems.data);
  p.Add(UI_TEXT, G_SERIAL, 350, 60, 250, 70, "COM Port:");
  p.Add(UI_EDIT, G_SERIAL, 620, 60, 100, 70, "", nullptr, &comPort.data);
  p.Add(UI_LIST, G_SERIAL, 350, 220, 200, 640, "Baud Rate:", nullptr, &bauds.data);
  p.Add(UI_LIST, G_SERIAL, 580, 220, 200, 300, "Parity:", nullptr, &parities.data);
  p.Add(UI_LIST, G_SERIAL, 800, 220, 200, 300, "Stop Bits:", nullptr, &stopBits.data);
  p.Add(UI_LIST, G_SERIAL, 580, 600, 420, 260, "Flow Control:", nullptr, &flows.data);
  p.Add(UI_BUTTON, 0, 500, 900, 240, 90, "Cancel", CancelAction);
  p.Add(UI_BUTTON, 0, 760, 900, 240, 90, "OK", OkAction, nullptr, UIF_DEFAULT);
  p.End();

  // Pointers into the array are taken only now that it is complete, since growth could move the
  // objects.
  for (UIObject& ob : clientObjects)
    if (ob.type == UI_BUTTON && !strcmp(ob.text, "Connect")) connectButton = &ob;
  serverList = &clientObjects[0];
}

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }
}  // namespace

// Each opening reloads the boxes from the console variables, so text typed but not stored earlier
// is lost. A nonzero server selects the server page, 0 the client page.
void UI_OpenNetSetup(int server) {
  Build();
  char title[128];
  UIPage* setup;
  if (server) {
    setup = &netServerPage;
    UI_InitPage(setup, serverObjects.data());
    snprintf(title, sizeof title, "Brimwold %s Server Setup", KV_BASE_VERSION);
    serverName.Set(Con_GetString("server-name"));
    serverInfo.Set(Con_GetString("server-info"));
    informMaster = Con_GetInt("server-public") ? 1 : 0;
    UI_FlagGroup(setup->objects, G_MASTER, UIF_DISABLED, informMaster ? 0 : 1);
  } else {
    setup = &netClientPage;
    UI_InitPage(setup, clientObjects.data());
    snprintf(title, sizeof title, "Brimwold %s Client Setup", KV_BASE_VERSION);
    ipAddress.Set(Con_GetString("net-ip-address"));
    phone.Set(Con_GetString("net-modem-phone"));
    ShowProtocolGroups(Protocol());
    SetConnect(false);
    servers.data.count = 0;
    servers.data.selection = -1;
    servers.data.first = 0;
    netSetup.pollCountdown = 0;
    netSetup.retrieving = 0;
    netSetup.fromMaster = 0;
    netSetup.iwadId = W_IWADIdentification();
    UI_FlagGroup(setup->objects, G_WARNING, UIF_HIDDEN, 1);
    listHasServers = false;
    ShowConnectFailed(false);
  }
  snprintf(setup->title, sizeof setup->title, "%s", title);
  masterAddress.Set(Con_GetString("net-master-address"));
  char number[32];
  snprintf(number, sizeof number, "%i", Con_GetInt("net-master-port"));
  masterPort.Set(number);

  UI_InitPage(&netProtocolPage, protocolObjects.data());
  snprintf(netProtocolPage.title, sizeof netProtocolPage.title, "Network Protocol Setup");
  netProtocolPage.previous = setup;
  snprintf(number, sizeof number, "%i", Con_GetInt("net-ip-port"));
  ipPort.Set(number);
  protocols.data.selection = Clamp(Protocol(), 0, 3);
  // No click has happened yet, so the action is called by hand to show the chosen protocol's
  // group. The protocol list must stay the first object of its page.
  ProtocolListAction(&protocolObjects[0]);

  modems.data.count = 0;
  int count = 0;
  const char* const* names = N_ModemList(&count);
  for (int i = 0; names && i < count && i < NETSETUP_MAX_MODEMS; i++) modems.Add(names[i], i);
  int modem = Con_GetInt("net-modem");
  // A stored modem that is no longer in the list leaves nothing chosen, and OK then stores 0.
  modems.data.selection = modem >= 0 && modem < modems.data.count ? modem : -1;
  snprintf(number, sizeof number, "%i", Con_GetInt("net-serial-port"));
  comPort.Set(number);
  int baud = Con_GetInt("net-serial-baud");
  // Finds the highest listed rate not above the setting: 50000 selects 38400. Below 110 nothing is
  // chosen.
  bauds.data.selection = -1;
  for (int i = 0; i < bauds.data.count; i++)
    if (bauds.items[static_cast<size_t>(i)].data <= baud) bauds.data.selection = i;
  parities.data.selection = Clamp(Con_GetInt("net-serial-parity"), 0, 3);
  stopBits.data.selection = Clamp(Con_GetInt("net-serial-stopbits"), 0, 2);
  flows.data.selection = Clamp(Con_GetInt("net-serial-flowctrl"), 0, 4);

  UI_Init();
  UI_SetPage(N_DriverUp() ? setup : &netProtocolPage);
}
