/*
 * Runs the "net" console command, keeps the settings behind it and carries out the steps around
 * starting, joining and leaving a network game. CCmdNet hands its words to small handlers, which
 * call the transport (the Tp_ functions) between two calls of an N_ event function: with 1 before
 * the transport acts, with 0 afterwards. Settings live in console variables and are copied to the
 * transport when a protocol, a server or a connection is started. Work with the master server is
 * queued in a ring, and N_MasterTicker takes it on step by step over repeated calls.
 */
#include "engine/net/frontend/n_frontend.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/console/con_main.h"
#include "engine/core/files/w_wad.h"
#include "kv/engine_exports.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/ui/netsetup/ui_netsetup.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/demo/demo.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/server/sv_main.h"
#include "kv/console.h"
#include "platform/transport/transport.h"

namespace {
// Set when N_Init succeeds, cleared by N_ShutdownDriver. While it is false, N_MasterTicker leaves
// the ring as it is.
bool driverUp = false;
int ring[MASTER_RING];
// ringRead is the action being worked on, ringWrite the next slot to fill. Equal indices mean an
// empty ring, so at most MASTER_RING - 1 actions can wait at a time.
int ringRead = 0, ringWrite = 0;

// The defaults are arrays because the variables are plain char pointers, which C++ does not let
// point at a string literal. N_Register points the variables back at them.
char defServerName[] = "Brimwold";
char defServerInfo[] = "Multiplayer game server";
char defNetName[] = "Player";
char defEmpty[] = "";
char defModemDevices[] = TP_DEFAULT_MODEM_DEVICES;
char* serverName = defServerName;
char* serverInfo = defServerInfo;
char* netName = defNetName;
char* ipAddress = defEmpty;
char* serveAddress = defEmpty;
char* modemPhone = defEmpty;
char* modemDevices = defModemDevices;
char* masterAddress = defEmpty;
int serverPublic = 0;
int protocol = 0;
int ipPort = 0;
int modem = 0;
int serialPort = 1;
int serialBaud = 57600;
int serialStopBits = 0;
int serialParity = 0;
int serialFlow = 4;
int masterPort = 0;

// Marks a second name for a setting: hidden and not archived, so that a setting is stored under
// its current name alone.
constexpr int OLD = CVF_HIDE | CVF_NO_ARCHIVE;
// An OLD row points at the same variable as the row with the current name, so setting either
// changes both. Keep the type and range of such a pair equal. Rows with CVF_NO_MAX give 0 as a
// maximum that does not bind. The row with a null name ends the table.
const Cvar frontendCVars[] = {
    {"server-name", 0, CVT_CHARPTR, &serverName, 0, 0, "The name of this computer if it's a server."},
    {"n_ServerName", OLD, CVT_CHARPTR, &serverName, 0, 0, nullptr},
    {"server-info", 0, CVT_CHARPTR, &serverInfo, 0, 0, "The description given of this computer if it's a server."},
    {"n_ServerInfo", OLD, CVT_CHARPTR, &serverInfo, 0, 0, nullptr},
    {"server-public", 0, CVT_INT, &serverPublic, 0, 1, "1=Send info to master server."},
    {"sv_MasterAware", OLD, CVT_INT, &serverPublic, 0, 1, nullptr},
    {"net-name", 0, CVT_CHARPTR, &netName, 0, 0, "Your name in multiplayer games."},
    {"n_PlrName", OLD, CVT_CHARPTR, &netName, 0, 0, nullptr},
    {"net-protocol", 0, CVT_INT, &protocol, 0, 3, "Network protocol: 0=TCP/IP, 1=IPX, 2=Modem, 3=Serial link."},
    {"npt_Active", OLD, CVT_INT, &protocol, 0, 3, nullptr},
    {"net-ip-address", 0, CVT_CHARPTR, &ipAddress, 0, 0, "TCP/IP address for searching servers."},
    {"npt_IPAddress", OLD, CVT_CHARPTR, &ipAddress, 0, 0, nullptr},
    {"server-ip-address", 0, CVT_CHARPTR, &serveAddress, 0, 0,
     "TCP/IP address a server listens on (empty: every address)."},
    {"net-ip-port", CVF_NO_MAX, CVT_INT, &ipPort, 0, 0, "TCP/IP port to use for all data traffic."},
    {"npt_IPPort", OLD | CVF_NO_MAX, CVT_INT, &ipPort, 0, 0, nullptr},
    {"net-modem", CVF_NO_MAX, CVT_INT, &modem, 0, 0, "Index of the selected modem."},
    {"npt_Modem", OLD | CVF_NO_MAX, CVT_INT, &modem, 0, 0, nullptr},
    {"net-modem-phone", 0, CVT_CHARPTR, &modemPhone, 0, 0, "Phone number to dial to when connecting."},
    {"npt_PhoneNum", OLD, CVT_CHARPTR, &modemPhone, 0, 0, nullptr},
    {"net-modem-devices", 0, CVT_CHARPTR, &modemDevices, 0, 0,
     "The serial devices asked for modems: paths or patterns separated by blanks."},
    {"net-serial-port", 0, CVT_INT, &serialPort, 1, 8, "COM port to use for serial link connection."},
    {"npt_SerialPort", OLD, CVT_INT, &serialPort, 1, 8, nullptr},
    {"net-serial-baud", CVF_NO_MAX, CVT_INT, &serialBaud, 0, 0, "Baud rate for serial link connections."},
    {"npt_SerialBaud", OLD | CVF_NO_MAX, CVT_INT, &serialBaud, 0, 0, nullptr},
    {"net-serial-stopbits", 0, CVT_INT, &serialStopBits, 0, 2, "0=1 stop bit, 1=1.5 stop bits, 2=2 stop bits."},
    {"npt_SerialStopBits", OLD, CVT_INT, &serialStopBits, 0, 2, nullptr},
    {"net-serial-parity", 0, CVT_INT, &serialParity, 0, 3, "0=None, 1=Odd, 2=Even, 3=Mark parity."},
    {"npt_SerialParity", OLD, CVT_INT, &serialParity, 0, 3, nullptr},
    {"net-serial-flowctrl", 0, CVT_INT, &serialFlow, 0, 4, "0=None, 1=XON/XOFF, 2=RTS, 3=DTR, 4=RTS/DTR flow control."},
    {"npt_SerialFlowCtrl", OLD, CVT_INT, &serialFlow, 0, 4, nullptr},
    {"net-master-address", 0, CVT_CHARPTR, &masterAddress, 0, 0, "Master server IP address / name."},
    {"MasterAddress", OLD, CVT_CHARPTR, &masterAddress, 0, 0, nullptr},
    {"net-master-port", 0, CVT_INT, &masterPort, 0, 65535, "Master server TCP/IP port."},
    {"MasterPort", OLD, CVT_INT, &masterPort, 0, 65535, nullptr},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr},
};

// Makes a null text printable, since %s must not be given a null pointer.
const char* Text(const char* s) { return s ? s : ""; }

bool TcpActive() { return Tp_GetInt(TP_ACTIVE_PROTOCOL) == TP_PROTOCOL_TCPIP; }

// A game module may leave a slot empty; the event is then skipped. The argument tells it which
// side of the transport call it is on: 1 before, 0 after.
void CallGame(int (*slot)(int), int before) {
  if (slot) slot(before);
}

// Takes the first loaded file that is marked as an IWAD, so load order decides if there are
// several. The result is 0 when none is marked.
uint32_t IwadIdentification() {
  for (int i = 0; i < W_FileCount(); i++)
    if (W_File(i)->iwad) return W_FileIdentification(i);
  return 0;
}

void Advance() { ringRead = (ringRead + 1) % MASTER_RING; }

// Completes "server%s found": 1 gives "1 server was found", while 0 and 3 give "0 servers were
// found" and "3 servers were found".
const char* WasOrWere(int n) { return n == 1 ? " was" : "s were"; }

// The format must take an int, a text, two ints, a character and a text, in this order. A star in
// the L column marks a server that is not open.
void PrintServer(const char* format, int index, const TpServerRecord& r) {
  Con_Print(format, index, r.name, r.players, r.maxPlayers, r.open ? ' ' : '*', r.description);
}

// A number word: decimal, hexadecimal after 0x, octal after a leading 0.
int Number(const char* word) { return static_cast<int>(strtol(word, nullptr, 0)); }
bool Is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

int NetSearch() {
  // The first call passes no buffer and only asks for the count; a negative count means the list
  // is still on its way. The second call below fills a buffer of that size, and its own result is
  // the count that gets printed.
  int n = Tp_FoundServers(nullptr, 0);
  if (n < 0) {
    Con_Print("Server list is being retrieved. Try again in a moment.\n");
    return 1;
  }
  if (n == 0) {
    Con_Print("No server list available.\n");
    return 1;
  }
  TpServerRecord* list = static_cast<TpServerRecord*>(calloc(static_cast<size_t>(n), sizeof(TpServerRecord)));
  if (!list) return 0;
  n = Tp_FoundServers(list, n);
  Con_Print("%d server%s found.\n", n, WasOrWere(n));
  Con_Print("   %-20s P/M  L Description:\n", "Name:");
  for (int i = 0; i < n; i++) PrintServer("%i: %-20s %d/%-2d %c %s\n", i, list[i]);
  free(list);
  return 1;
}

void NetInfo() {
  if (bw_values.netGame && bw_values.isServer) {
    Con_Print("Clients:\n");
    for (int i = 0; i < MAXPLAYERS; i++) {
      const NetClient& c = netClients[i];
      if (!c.connected) continue;
      Con_Print("%i: node %i, node ID %x, entered at %i (ingame:%i)\n", i, c.node, c.nodeId, c.enterTic,
                BW_GetPlayerRecord(i)->inGame);
    }
  }
  auto yes = [](int v) { return v ? "yes" : "no"; };
  Con_Print("Network game: %s\n", yes(bw_values.netGame));
  Con_Print("Server: %s\n", yes(bw_values.isServer));
  Con_Print("Client: %s\n", yes(bw_values.isClient));
  Con_Print("Console number: %i\n", bw_values.consolePlayer);
  Con_Print("TCP/IP address: %s\n", Text(Tp_GetText(TP_IP_ADDRESS)));
  int port = Tp_GetInt(TP_IP_PORT);
  Con_Print("TCP/IP port: %d (0x%x)\n", port, port);
  Con_Print("Modem: %d (%s)\n", Tp_GetInt(TP_MODEM_INDEX), Text(Tp_GetText(TP_MODEM_INDEX)));
  Con_Print("Phone number: %s\n", Text(Tp_GetText(TP_MODEM_PHONE)));
  Con_Print("Serial: COM %d, baud %d, stop %d, parity %d, flow %d\n", Tp_GetInt(TP_SERIAL_PORT),
            Tp_GetInt(TP_SERIAL_BAUD), Tp_GetInt(TP_SERIAL_STOPBITS), Tp_GetInt(TP_SERIAL_PARITY),
            Tp_GetInt(TP_SERIAL_FLOW));
  // The bandwidth line is left out when the transport reports 0.
  if (int bw = Tp_GetInt(TP_BANDWIDTH)) Con_Print("Bandwidth: %i bps\n", bw);
  Con_Print("Est. latency: %i ms\n", Tp_GetInt(TP_LATENCY));
  Con_Print("Packet header: %i bytes\n", Tp_GetInt(TP_PACKET_HEADER));
}

// Leaves a server as a client. A computer that is itself the server is turned away by the second
// test and has to use "net server close".
int NetDisconnect() {
  if (!bw_values.netGame) {
    Con_Print("This client is not connected to a server.\n");
    return 0;
  }
  if (!bw_values.isClient) {
    Con_Print("This is not a client.\n");
    return 0;
  }
  // The game is stopped before the transport lets go of the connection. The closing event follows
  // whether or not Tp_Disconnect succeeds, so the game module gets both halves.
  N_DisconnectEvent(1);
  if (Tp_Disconnect() != 0) {
    // A server that is gone cannot be left, but the game already has
    // been: the game module is told, as after any disconnection.
    Con_Print("Error disconnecting.\n");
  } else {
    Con_Print("Disconnected.\n");
  }
  N_DisconnectEvent(0);
  return 1;
}

// The single-word rows.
int NetOneWord(const char* w) {
  if (Is(w, "shutdown")) {
    N_ShutdownDriver();
    Con_Print("Network shut down.\n");
    return 1;
  }
  if (Is(w, "modems")) {
    int n = 0;
    const char* const* names = N_ModemList(&n);
    if (!names || n <= 0) {
      Con_Print("No modem list available.\n");
      return 1;
    }
    for (int i = 0; i < n; i++) Con_Print("%d: %s\n", i, names[i]);
    return 1;
  }
  if (Is(w, "search")) return NetSearch();
  if (Is(w, "servers")) {
    // The order matters: each wait holds the ring until its request is answered, and the
    // disconnect comes last, once the list has been printed. Nothing is printed here; the steps
    // run from N_MasterTicker.
    for (int a : {MAC_CONNECT, MAC_WAIT_CONNECT, MAC_REQUEST_LIST, MAC_WAIT_LIST, MAC_PRINT_LIST, MAC_DISCONNECT})
      N_QueueMasterAction(a);
    return 1;
  }
  if (Is(w, "players")) {
    int n = 0;
    const char* const* names = Tp_GetList(TP_LIST_PLAYERS, &n);
    if (!names || n <= 0) {
      Con_Print("No player list available.\n");
      return 1;
    }
    Con_Print("There %s %d player%s.\n", n == 1 ? "is" : "are", n, n == 1 ? "" : "s");
    for (int i = 0; i < n; i++) Con_Print("%d: %s\n", i, names[i]);
    return 1;
  }
  if (Is(w, "info")) {
    NetInfo();
    return 1;
  }
  if (Is(w, "disconnect")) return NetDisconnect();
  Con_Print("Bad arguments.\n");
  return 0;
}

// Starts or closes a server. The return value is 1 even when the transport fails, as the command
// itself was understood; 0 means it was refused. The second event call is made only after the
// transport has succeeded.
int NetServer(const char* w) {
  if (Is(w, "go") || Is(w, "start")) {
    if (bw_values.netGame) {
      Con_Print("Already in a netgame.\n");
      return 0;
    }
    N_ServerStartEvent(1);
    bool ok = Tp_StartServer(serverName) == 0;
    // Carries the real outcome of the start, which the return value of 1 does not show.
    bw_values.ccmdReturn = ok;
    if (!ok) {
      Con_Print("Server start failed.\n");
      return 1;
    }
    Con_Print("Server \"%s\" started.\n", serverName);
    N_ServerStartEvent(0);
    return 1;
  }
  if (Is(w, "close")) {
    if (!bw_values.isServer || !bw_values.netGame) {
      Con_Print("This is not a server!\n");
      return 0;
    }
    N_ServerCloseEvent(1);
    if (Tp_StopServer() != 0) {
      Con_Print("Server closing failed.\n");
      return 1;
    }
    Con_Print("Server closed.\n");
    N_ServerCloseEvent(0);
    return 1;
  }
  Con_Print("Bad arguments.\n");
  return 0;
}

// Joins by position in a list: the master's list if master is set, otherwise the one from "net
// search". As with a server start, ccmdReturn holds the outcome and a failed attempt still returns
// 1.
int NetConnect(bool master, const char* w) {
  if (bw_values.netGame) {
    Con_Print("This client is already connected.\n");
    return 0;
  }
  Tp_SetText(TP_PLAYER_NAME, netName);
  N_ConnectEvent(1);
  // Read as decimal, unlike the words that go through Number: "010" is entry 10 here, where Number
  // would make it 8.
  int index = static_cast<int>(strtol(w, nullptr, 10));
  bool ok = (master ? Tp_ConnectMaster(index) : Tp_ConnectFound(index)) == 0;
  bw_values.ccmdReturn = ok;
  if (!ok) {
    Con_Print("Connection failed.\n");
    return 1;
  }
  Con_Print("Connected.\n");
  N_ConnectEvent(0);
  return 1;
}

// The rows of exactly two words; -1 when none applies.
int NetTwoWords(const char* a, const char* b) {
  if (Is(a, "init")) {
    // 0 stands for no match, which works because the NP_ codes being tested for are not 0.
    int p = 0;
    if (Is(b, "tcp/ip") || Is(b, "tcpip")) p = NP_TCPIP;
    else if (Is(b, "ipx")) p = NP_IPX;
    else if (Is(b, "serial")) p = NP_SERIAL;
    else if (Is(b, "modem")) p = NP_MODEM;
    if (!p) {
      Con_Log("%s is not a supported service provider.\n", b);
      return 0;
    }
    bool ok = N_Init(p) != 0;
    bw_values.ccmdReturn = ok;
    Con_Log(ok ? "Network initialization OK.\n" : "Network initialization failed!\n");
    return 1;
  }
  if (Is(a, "server")) return NetServer(b);
  if (Is(a, "connect")) return NetConnect(false, b);
  if (Is(a, "mconnect")) return NetConnect(true, b);
  if (Is(a, "setup")) {
    bw_values.ccmdReturn = 1;
    UI_OpenNetSetup(Is(b, "server"));
    return 1;
  }
  return -1;
}

// The protocol settings (two or more words); -1 when none applies.
int NetSetting(int argc, char** argv) {
  // Needs argc to be at least 3, which CCmdNet ensures by handling shorter commands first. The
  // values set below go to the transport only: the console variables keep theirs, and the next
  // successful N_Init of that protocol sends those again.
  const char* a = argv[1];
  const char* b = argv[2];
  const char* value = argc > 3 ? argv[3] : nullptr;
  if (Is(a, "tcpip") || Is(a, "tcp/ip")) {
    if (Is(b, "address")) {
      if (!value) return 1;
      if (!Tp_SetText(TP_IP_ADDRESS, value)) return 0;
      Con_Print("TCP/IP address: %s\n", value);
      return 1;
    }
    if (Is(b, "port")) {
      if (!value) return 1;
      // Number takes the base from the prefix, so 0x1F90 and 8080 set the same port.
      if (!Tp_SetInt(TP_IP_PORT, Number(value))) return 0;
      Con_Print("TCP/IP port: %d\n", Number(value));
      return 1;
    }
    return -1;
  }
  if (Is(a, "modem")) {
    // Tested before the word is read as a number, because "phone" has no digits and would come out
    // as modem 0.
    if (Is(b, "phone")) {
      if (!value) return 1;  // nothing to set
      if (!Tp_SetText(TP_MODEM_PHONE, value)) return 0;
      Con_Print("Modem phone number: %s\n", value);
      return 1;
    }
    int n = Number(b);
    // The device patterns go first, so that the index is applied with the current value of
    // net-modem-devices.
    Tp_SetText(TP_MODEM_DEVICES, modemDevices);
    if (!Tp_SetInt(TP_MODEM_INDEX, n)) return 0;
    Con_Print("Selected modem: %d, %s\n", n, Text(Tp_GetText(TP_MODEM_INDEX)));
    return 1;
  }
  if (Is(a, "serial")) {
    // Each row ties a word to its transport setting and to the message shown, whose format must
    // take exactly one int. For example, "net serial baud 0x1C200" finds the second row and sets
    // 115200.
    static const struct {
      const char* word;
      int id;
      const char* text;
    } rows[] = {{"com", TP_SERIAL_PORT, "COM port: %d\n"},       {"baud", TP_SERIAL_BAUD, "Baud rate: %d\n"},
                {"stop", TP_SERIAL_STOPBITS, "Stopbits: %d\n"},  {"parity", TP_SERIAL_PARITY, "Parity: %d\n"},
                {"flow", TP_SERIAL_FLOW, "Flow control: %d\n"}};
    for (const auto& r : rows) {
      if (!Is(b, r.word)) continue;
      if (!value) return 1;  // nothing to set
      int n = Number(value);
      if (!Tp_SetInt(r.id, n)) return 0;
      Con_Print(r.text, n);
      return 1;
    }
  }
  // Also reached by "serial" with a word that is not in the table.
  return -1;
}
}  // namespace

bool N_DriverUp() { return driverUp; }
const char* N_ServerName() { return serverName; }
const char* N_NetName() { return netName; }
int N_ServerPublic() { return serverPublic; }

const char* N_ProtocolNameOf(int p) {
  switch (p) {
    case NP_IPX: return "IPX";
    case NP_TCPIP: return "TCP/IP";
    case NP_SERIAL: return "Serial Link";
    case NP_MODEM: return "Modem";
    default: return "";
  }
}
const char* N_ProtocolName() { return N_ProtocolNameOf(Tp_GetInt(TP_ACTIVE_PROTOCOL)); }

// Hands over the device patterns before asking, so a changed net-modem-devices counts at once.
// Callers must expect a null list or a count of 0.
const char* const* N_ModemList(int* count) {
  Tp_SetText(TP_MODEM_DEVICES, modemDevices);
  return Tp_GetList(TP_LIST_MODEMS, count);
}

// Starts protocol p and passes on the settings that belong to it. Returns 1 when a driver is up,
// including one that was already running, and 0 when the start failed.
int N_Init(int p) {
  // What the transport has to say (a call that failed) goes to the console.
  Tp_SetLogHook(Con_Log);
  // Only the modem protocol gets a setting ahead of its start; the other settings follow once
  // Tp_Startup has succeeded.
  if (p == NP_MODEM) Tp_SetText(TP_MODEM_DEVICES, modemDevices);
  int r = Tp_Startup(p);
  // Returns before any setting is sent, so changed variables do not reach a running driver this
  // way. It has to be shut down and started again.
  if (r == TP_START_ALREADY) {
    Con_Log("N_Init: Network driver already initialized.\n");
    return 1;
  }
  if (r != TP_START_OK) {
    Con_Print("N_Init: Failed, error code %i.\n", r);
    return 0;
  }
  Con_Print("N_Init: %s initialized.\n", N_ProtocolNameOf(p));
  driverUp = true;
  Tp_SetArriveCallback(Sv_PlayerArrives);
  Tp_SetLeaveCallback(Sv_PlayerLeaves);
  // The game module need not provide G_GetValue; the game id is then an empty text.
  const char* gameId = gx.G_GetValue ? reinterpret_cast<const char*>(gx.G_GetValue(27)) : nullptr;
  Tp_SetText(TP_GAME_ID, Text(gameId));
  // Actions left from an earlier session must not run on the new driver.
  N_EmptyMasterQueue();
  switch (p) {
    case NP_TCPIP:
      Tp_SetText(TP_IP_ADDRESS, ipAddress);
      Tp_SetInt(TP_IP_PORT, ipPort);
      Con_Print("TCP/IP: %s, port: %i\n", ipAddress, ipPort);
      break;
    case NP_SERIAL:
      Tp_SetInt(TP_SERIAL_PORT, serialPort);
      Tp_SetInt(TP_SERIAL_BAUD, serialBaud);
      Tp_SetInt(TP_SERIAL_STOPBITS, serialStopBits);
      Tp_SetInt(TP_SERIAL_PARITY, serialParity);
      Tp_SetInt(TP_SERIAL_FLOW, serialFlow);
      Con_Print("Serial: COM%i, rate: %i bps (stpb:%i,par:%i,flwct:%i)\n", serialPort, serialBaud, serialStopBits,
                serialParity, serialFlow);
      break;
    case NP_MODEM:
      Tp_SetText(TP_MODEM_PHONE, modemPhone);
      Tp_SetInt(TP_MODEM_INDEX, modem);
      Con_Print("Modem: #%i, dial to: %s\n", modem, modemPhone);
      break;
    default: break;
  }
  return 1;
}

// Ends a running game through the console commands, so that the same events and messages occur as
// when a user types them. This has to come before Tp_Shutdown, as those commands still use the
// transport.
void N_ShutdownDriver() {
  if (bw_values.netGame) {
    if (bw_values.isServer) Con_ExecuteLine("net server close", 1);
    else Con_ExecuteLine("net disconnect", 1);
  }
  driverUp = false;
  bw_values.netGame = 0;
  Tp_Shutdown();
}

// Matches the player entries with the transport's node numbers. A client needs only the server,
// which is entry 0. A server looks up each connected player's nodeId among the transport's ids: if
// it stands at ids[3], the player's node becomes 3.
void N_UpdateNodes() {
  if (bw_values.isClient) {
    netClients[0].node = TP_NODE_SERVER;
    return;
  }
  netClients[0].nodeId = static_cast<uint32_t>(Tp_GetInt(TP_OWN_NODE_ID));
  uint32_t ids[TP_MAX_NODES];
  Tp_GetNodeIds(ids);
  for (int i = 1; i < MAXPLAYERS; i++) {
    NetClient& c = netClients[i];
    if (!c.connected) continue;
    // Stays in place when the id is not found, so an outdated node number is not kept.
    c.node = -10;
    for (int n = 0; n < TP_MAX_NODES; n++)
      if (ids[n] == c.nodeId) {
        c.node = n;
        break;
      }
  }
}

// With before set, ends demo playback and gives the transport what Tp_StartServer is to work with.
// Without it, the server is running and the network game itself is begun.
void N_ServerStartEvent(int before) {
  if (before) {
    Demo_EndPlayback();
    CallGame(gx.NetServerStart, 1);
    Tp_SetText(TP_SERVER_INFO, serverInfo);
    Tp_SetText(TP_PLAYER_NAME, netName);
    // Where it listens is the operator's: the address a player last joined
    // (net-ip-address) never narrows it.
    Tp_SetText(TP_SERVE_ADDRESS, serveAddress);
    Tp_SetInt(TP_GAME_DATA_ID, static_cast<int>(IwadIdentification()));
    // A server with a window plays too; a dedicated one does not.
    Tp_SetInt(TP_HOST_PLAYERS, bw_values.dedicated ? 0 : 1);
    return;
  }
  Sv_StartNetGame();
  CallGame(gx.NetServerStart, 0);
  // Announcing to the master needs TCP/IP. Only the connection is queued, with no disconnect, so
  // it lasts until N_ServerCloseEvent leaves the master.
  if (serverPublic && TcpActive()) {
    N_QueueMasterAction(MAC_CONNECT);
    N_QueueMasterAction(MAC_WAIT_CONNECT);
  }
}

void N_ServerCloseEvent(int before) {
  if (before) {
    // Emptying the ring also drops a connect that is still waiting, which would otherwise go on
    // after the server has closed.
    if (serverPublic && TcpActive()) {
      Con_Log("Disconnecting from master.\n");
      Tp_MasterLeave();
      N_EmptyMasterQueue();
    }
    CallGame(gx.NetServerStop, 1);
    Net_StopGame();
    return;
  }
  CallGame(gx.NetServerStop, 0);
}

// With before set, ends demo playback and tells the game module. Without it, the connection
// stands: this computer takes the client role and then greets the server.
void N_ConnectEvent(int before) {
  if (before) {
    Demo_EndPlayback();
    CallGame(gx.NetConnect, 1);
    return;
  }
  Cl_ConnectionMade();
  bw_values.netGame = 1;
  bw_values.isServer = 0;
  bw_values.isClient = 1;
  // Entry 0 is now the server and its player no longer this computer's.
  BW_GetPlayerRecord(0)->flags &= ~EPF_LOCAL;
  // Must follow the role flags: with isClient set it points entry 0 at the server's node, and the
  // hello below is sent to entry 0.
  N_UpdateNodes();
  CallGame(gx.NetConnect, 0);
  // The hello carries this computer's client id and is sent reliably.
  Net_BeginMessage(pcl_hello);
  Net_WriteLong(static_cast<int32_t>(Net_LocalClientId()));
  Net_TransmitBuffer(0, SPF_RELIABLE);
}

void N_DisconnectEvent(int before) {
  if (before) {
    CallGame(gx.NetDisconnect, 1);
    Net_StopGame();
    return;
  }
  CallGame(gx.NetDisconnect, 0);
}

// Adds at the write index and wraps to slot 0 after slot MASTER_RING - 1.
void N_QueueMasterAction(int action) {
  ring[ringWrite] = action;
  ringWrite = (ringWrite + 1) % MASTER_RING;
}
bool N_MasterQueueEmpty() { return ringRead == ringWrite; }
void N_EmptyMasterQueue() { ringRead = ringWrite = 0; }

// Handles at most one action per call. A step that is done advances the ring, a step still waiting
// leaves it alone and is tried again on the next call, and a failed step empties it, since the
// actions behind it depend on it.
void N_MasterTicker() {
  if (!driverUp || N_MasterQueueEmpty()) return;
  switch (ring[ringRead]) {
    case MAC_CONNECT: {
      Con_Log("Connecting to master...\n");
      Tp_SetText(TP_MASTER_ADDRESS, masterAddress);
      Tp_SetInt(TP_MASTER_PORT, masterPort);
      int r = Tp_MasterConnect();
      // Both results move on to the next action; whether the connection really came about is
      // settled by MAC_WAIT_CONNECT.
      if (r == 0 || r == 1) {
        Advance();
      } else {
        Con_Log("Failure!\n");
        N_EmptyMasterQueue();
      }
      break;
    }
    case MAC_WAIT_CONNECT: {
      int state = Tp_GetInt(TP_MASTER_STATE);
      // 1 means still under way, so the action stays at the head of the ring. 0 is connected, and
      // other values count as failure.
      if (state == 1) break;
      if (state == 0) {
        Con_Log("Connected to master at %s:%i.\n", masterAddress, masterPort);
        Advance();
      } else {
        Con_Log("Failed to connect to master at %s:%i.\n", masterAddress, masterPort);
        N_EmptyMasterQueue();
      }
      break;
    }
    case MAC_DISCONNECT:
      Con_Log("Disconnecting from master.\n");
      Tp_MasterLeave();
      Advance();
      break;
    case MAC_REQUEST_LIST: {
      Con_Log("Requesting a list of servers.\n");
      // Called without a record, this asks for the list; MAC_PRINT_LIST uses the same function
      // with a record to read the entries.
      int r = Tp_MasterEntry(0, nullptr);
      if (r == 0) {
        Advance();
      } else {
        Con_Log("Failure! Return code: %i.\n", r);
        N_EmptyMasterQueue();
      }
      break;
    }
    case MAC_WAIT_LIST:
      // Polled on each call while waiting, before the arrival flag is read.
      Tp_MasterPoll();
      if (Tp_GetInt(TP_MASTER_LIST_ARRIVED) == 0) break;
      Con_Log("Server list received.\n");
      Advance();
      break;
    case MAC_PRINT_LIST: {
      TpServerRecord r;
      int n = 0;
      // Reads entries from 0 until one is refused, so n ends as the count. The heading is printed
      // with entry 0 only: an empty list shows just "0 servers were found".
      while (Tp_MasterEntry(n, &r) == 0) {
        if (n == 0) Con_Print("    %-20s P/M  L Description:\n", "Name:");
        PrintServer("%-2d: %-20s %d/%-2d %c %s\n", n, r);
        n++;
      }
      Con_Print("%i server%s found.\n", n, WasOrWere(n));
      Advance();
      break;
    }
    // An unknown action is passed over; left at the head, it would block the ring.
    default: Advance(); break;
  }
}

// Chooses the handler by word count: one word after "net" goes to NetOneWord, two are offered to
// NetTwoWords, and two or more to NetSetting.
int CCmdNet(int argc, char** argv) {
  if (argc < 2) {
    Con_Print("Usage: %s (cmd/args)\n", argv[0]);
    return 1;
  }
  if (argc == 2) return NetOneWord(argv[1]);
  int result = -1;
  if (argc == 3) result = NetTwoWords(argv[1], argv[2]);
  int setting = NetSetting(argc, argv);
  // -1 means a handler did not know the words. The two handlers react to different first words, so
  // at most one of them has a result: "net modem 2" gets -1 from NetTwoWords and its answer from
  // NetSetting.
  if (setting >= 0) return result == -1 ? setting : (result && setting);
  if (result >= 0) return result;
  return 1;
}

void N_Register() {
  // A fresh console: the texts start from their defaults.
  serverName = defServerName;
  serverInfo = defServerInfo;
  netName = defNetName;
  ipAddress = serveAddress = modemPhone = masterAddress = defEmpty;
  modemDevices = defModemDevices;
  serverPublic = protocol = ipPort = modem = serialStopBits = serialParity = masterPort = 0;
  serialPort = 1;
  serialBaud = 57600;
  serialFlow = 4;
  static const Ccmd commands[] = {{"net", CCmdNet, "Network setup and control."}, {nullptr, nullptr, nullptr}};
  static const char usage[] =
      "  net init (tcpip/ipx/serial/modem)  start a protocol\n"
      "  net shutdown                       stop the protocol\n"
      "  net server start (or go)           start a server\n"
      "  net server close                   stop the server\n"
      "  net search                         list the servers on the local network\n"
      "  net servers                        list the servers of the master server\n"
      "  net connect (n)                    join server n of the search's list\n"
      "  net mconnect (n)                   join server n of the master's list\n"
      "  net disconnect                     leave the server\n"
      "  net players                        list the players\n"
      "  net info                           show the network settings and state\n"
      "  net setup (server/client)          open the network setup page\n"
      "  net tcpip address (a)              set the TCP/IP address\n"
      "  net tcpip port (n)                 set the TCP/IP port\n"
      "  net modems                         list the modems\n"
      "  net modem (n)                      select a modem\n"
      "  net modem phone (number)           set the phone number\n"
      "  net serial com/baud/stop/parity/flow (n)  set the serial link\n"
      "To join a server by its address: connect (address)[:port].\n";
  // The tables and the usage text are static, so they outlive this call.
  Con_RegisterVariables(frontendCVars);
  Con_RegisterCommands(commands);
  Con_SetCommandUsage("net", usage);
}
