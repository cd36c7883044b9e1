/*
 * Console handlers for network play, and the ping exchange that runs beside them on one PingState
 * per player. A ping carries the sender's own clock value, and Net_PingReceived knows an answer by
 * finding that value equal to the stored send time. An answer, or a loss noted by Net_CheckPings,
 * calls Net_Ping with count 0, which sends the next ping or ends the series with a summary.
 * N_RegisterCommands clears the ping state before it hands the handlers to the console.
 */
#include "engine/net/cmds/n_cmds.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/ui/con_startup.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/deltas/sv_delta.h"
#include "engine/net/frontend/n_frontend.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/net/server/sv_main.h"
#include "kv/console.h"
#include "platform/transport/transport.h"

namespace {
constexpr uint32_t PING_LOST_MS = 1000;

// Samples are in seconds, -1 for a lost ping. While sendTime is not 0, current stays below wanted
// and wanted is at most NET_MAX_PINGS, so samples[current] can be written without another range
// check.
struct PingState {
  uint32_t sendTime;  // 0: no ping running
  float samples[NET_MAX_PINGS];
  int wanted;
  int current;
};
PingState pings[MAXPLAYERS];

float connectTimeout = 10;

const Cvar cmdCVars[] = {
    {"client-connect-timeout", CVF_NO_MAX, CVT_FLOAT, &connectTimeout, 0, 0,
     "Maximum number of seconds to attempt connecting to a server."},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr},
};

EnginePlayer* Player(int i) { return BW_GetPlayerRecord(i); }

// The ping goes straight to the transport: no demo writer sees it.
void SendPing(int player) {
  Net_BeginMessage(pkt_ping);
  uint32_t now = Sys_ElapsedMs();
  if (!now) now = 1;  // 0 means "no ping running"
  Net_WriteLong(static_cast<int32_t>(now));
  pings[player].sendTime = now;
  // The send time is set before this return, so without a protocol the ping still runs and
  // Net_CheckPings counts it as lost.
  if (Tp_GetInt(TP_ACTIVE_PROTOCOL) == 0) return;
  int node = bw_values.isClient ? TP_NODE_SERVER : netClients[player].node;
  // One type byte, then the four clock bytes that Net_WriteLong put at the start of the buffer.
  uint8_t message[5] = {static_cast<uint8_t>(pkt_ping)};
  memcpy(message + 1, netBuffer.data, 4);
  Tp_Send(node, message, 5, 0, 10000, 0, nullptr);
}

// Text a is a format that takes name, while b and c are printed as they are. The result is 1 so
// that a handler can return it directly.
int Usage(const char* a, const char* b, const char* c = nullptr, const char* name = "") {
  Con_Print(a, name);
  Con_Print("%s", b);
  if (c) Con_Print("%s", c);
  return 1;
}
}  // namespace

bool Net_PingRunning(int player) { return player >= 0 && player < MAXPLAYERS && pings[player].sendTime != 0; }
float Net_PingSample(int player, int index) {
  // An index out of range gives the same -1 as a lost ping.
  if (player < 0 || player >= MAXPLAYERS || index < 0 || index >= NET_MAX_PINGS) return -1;
  return pings[player].samples[index];
}

void Net_Ping(int p, int count) {
  if (p < 0 || p >= MAXPLAYERS || p == bw_values.consolePlayer) return;
  // A client can ping nobody but the server, which it knows as player 0.
  if (bw_values.isClient && p != 0) return;
  PingState& s = pings[p];
  if (count > 0) {
    // A series that is still running is not restarted; the new request is dropped.
    if (s.sendTime) return;
    s.current = 0;
    s.wanted = count > NET_MAX_PINGS ? NET_MAX_PINGS : count;
  } else {
    // The ping at current is settled by now. With wanted 2 the first result moves current to 1 and
    // another ping goes out; the second moves it to 2, which stops the series before the summary
    // is printed.
    if (++s.current >= s.wanted) {
      s.sendTime = 0;
      Net_PrintPingSummary(p);
      return;
    }
  }
  SendPing(p);
}

bool Net_PingReceived(int sender) {
  if (sender < 0 || sender >= MAXPLAYERS) return true;
  int32_t t = Net_ReadLong();
  if (netBuffer.readShort) return false;  // cut short: no ping of anybody's
  PingState& s = pings[sender];
  if (s.sendTime && static_cast<uint32_t>(t) == s.sendTime) {
    // The sample must be stored before Net_Ping, which advances current and sets a new sendTime.
    // The unsigned subtraction stays right when the millisecond clock wraps.
    s.samples[s.current] = static_cast<float>(Sys_ElapsedMs() - s.sendTime) / 1000.0f;
    Net_Ping(sender, 0);
    return true;
  }
  // Someone else's ping: the same message goes back to its sender.
  Net_BeginMessage(pkt_ping);
  Net_WriteLong(t);
  Net_TransmitBuffer(bw_values.isClient ? 0 : sender, 10000);
  return true;
}

void Net_CheckPings() {
  uint32_t now = Sys_ElapsedMs();
  for (int i = 0; i < MAXPLAYERS; i++) {
    PingState& s = pings[i];
    // A ping 999 ms old is still waited for, one of 1000 ms is lost. A ping sent from this loop
    // gets a new sendTime, and its player is not looked at again in the same pass.
    if (!s.sendTime || now - s.sendTime < PING_LOST_MS) continue;
    s.samples[s.current] = -1;
    Net_Ping(i, 0);
  }
}

void Net_PrintPingSummary(int p) {
  if (p < 0 || p >= MAXPLAYERS) return;
  const PingState& s = pings[p];
  int n = 0;
  float sum = 0;
  // Lost pings count towards the loss but not the average: 20, 40 and 60 ms with one of four lost
  // give 40 ms and 25%.
  for (int i = 0; i < s.wanted; i++)
    if (s.samples[i] >= 0) {
      n++;
      sum += s.samples[i];
    }
  if (!n) {  // every ping was lost: nothing to average
    Con_Print("Plr %i (%s): no answer, loss 100%%.\n", p, Net_ClientName(p));
    return;
  }
  Con_Print("Plr %i (%s): average ping %.0f ms, loss %.0f%%.\n", p, Net_ClientName(p), sum / n * 1000,
            (1.0f - static_cast<float>(n) / s.wanted) * 100);
}

int CCmdKick(int argc, char** argv) {
  if (argc != 2)
    return Usage("Usage: %s (num)\n", "Server can use this command to kick clients out of the game.\n", nullptr,
                 argv[0]);
  if (!bw_values.netGame) {
    Con_Print("This is not a netgame.\n");
    return 0;
  }
  if (!bw_values.isServer) {
    Con_Print("This command is for the server only.\n");
    return 0;
  }
  int n = atoi(argv[1]);
  // Number 0 is the server itself. Text that is no number also becomes 0 through atoi and is
  // refused here.
  if (n < 1 || n > 15) {
    Con_Print("Invalid client number.\n");
    return 0;
  }
  if (n == Sv_LoggedInClient()) {
    Con_Print("Can't kick the client who's logged in.\n");
    return 0;
  }
  Sv_KickClient(n);
  return 1;
}

int CCmdSetName(int argc, char** argv) {
  if (argc != 2) return Usage("Usage: %s (name)\n", "Use quotes to include spaces in the name.\n", nullptr, argv[0]);
  // The name is stored even outside a netgame; the rest is only for telling the other players.
  Con_SetString("net-name", argv[1]);
  if (!bw_values.netGame) return 1;
  int console = bw_values.consolePlayer & 15;
  if (bw_values.isServer) {
    strncpy(netClients[0].name, argv[1], NET_NAME_LENGTH);
    // strncpy writes no terminator when the name fills the whole length, so it is set by hand.
    netClients[0].name[NET_NAME_LENGTH] = '\0';
  }
  Net_BeginMessage(pkt_player_info);
  Net_WritePlayerInfo(console, argv[1]);
  Net_TransmitBuffer(bw_values.isClient ? 0 : -1, SPF_RELIABLE);
  return 1;
}

namespace {
int CCmdConLocP(int argc, char** argv) {
  if (argc < 2) return 1;
  int n = atoi(argv[1]);
  if (n < 0 || n >= MAXPLAYERS) return 1;
  // The entry is marked as connected directly, without any packet exchange.
  netClients[n].connected = netClients[n].ready = netClients[n].active = 1;
  Player(n)->flags |= EPF_LOCAL;
  Sv_ResetDeltaPool(n);
  return 1;
}

int CCmdSetCon(int argc, char** argv) {
  if (argc < 2) return 0;
  int n = atoi(argv[1]);
  if (n < 0 || n >= MAXPLAYERS) return 1;
  // A player who is not in the game leaves both values alone, yet the command still returns 1.
  if (Player(n)->inGame) bw_values.consolePlayer = bw_values.displayPlayer = n;
  return 1;
}
}  // namespace

bool Net_SplitAddress(int argc, char** argv, char* address, int size, int* port) {
  if (argc < 2 || size < 1) return false;
  strncpy(address, argv[1], static_cast<size_t>(size) - 1);
  address[size - 1] = '\0';
  *port = 0;
  // The last colon separates the port, so "a:b:010" gives "a:b". Base 0 lets the number be
  // decimal, hex with 0x or octal with a leading 0, here 8.
  if (char* colon = strrchr(address, ':')) {
    *colon = '\0';
    *port = static_cast<int>(strtol(colon + 1, nullptr, 0));
  }
  // A port given as its own word wins over one behind the colon.
  if (argc > 2) *port = static_cast<int>(strtol(argv[2], nullptr, 0));
  return true;
}

int CCmdConnect(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    Con_Print("Usage: %s (ip-address) [port]\n", argv[0]);
    Con_Print("A TCP/IP connection is created to the given server.\n");
    Con_Print("If a port is not specified port zero will be used.\n");
    return 1;
  }
  char address[100];
  int port = 0;
  Net_SplitAddress(argc, argv, address, sizeof address, &port);
  // N_Init is given neither address nor port, so both are stored in their console variables before
  // it runs.
  Con_SetString("net-ip-address", address);
  Con_SetInt("net-ip-port", port);
  bool opened = false;
  if (!Con_StartupActive()) {
    Con_StartupInit();
    opened = Con_StartupActive();  // not without video
  }
  Con_Log("%s", "");
  N_ShutdownDriver();
  int result = 0;
  if (!N_Init(NP_TCPIP)) {
    Con_Log("TCP/IP not available.\n");
  } else {
    Con_Log("Attempting to connect to %s (port %i)...\n", address, port);
    double start = Sys_ElapsedSeconds();
    // The search comes before the time check, so even a timeout of 0 looks once. With 0.3 seconds
    // it looks at about 0, 0.25 and 0.5 and then gives up. The caller is blocked meanwhile.
    for (;;) {
      if (Tp_FoundServers(nullptr, 0) > 0) {
        TpServerRecord r;
        Tp_FoundServers(&r, 1);
        Con_Print("Server: %s\n", r.name);
        Con_Print("Description: %s\n", r.description);
        Con_Print("Players: %i/%i\n", r.players, r.maxPlayers);
        Con_ExecuteLine("net connect 0", 0);
        result = 1;
        break;
      }
      if (Sys_ElapsedSeconds() - start >= connectTimeout) {
        Con_Print("No server found at %s.\n", address);
        break;
      }
      Sys_SleepMs(250);
    }
  }
  // A start-up screen that was already open before the command is left open.
  if (opened) Con_StartupEnd();
  return result;
}

int CCmdPing(int argc, char** argv) {
  if (!bw_values.netGame) {
    Con_Print("Ping is only for netgames.\n");
    return 1;
  }
  int player = 0, count = 4;
  if (bw_values.isServer) {
    if (argc == 1) {
      Con_Print("Usage: %s (plrnum) (count)\n", argv[0]);
      Con_Print("(count) is optional. 4 pings are sent by default.\n");
      return 1;
    }
    player = atoi(argv[1]);
    if (argc > 2) count = atoi(argv[2]);
  } else if (argc > 1) {
    count = atoi(argv[1]);
  }
  // The range checks come first because Player(player) is called with the number at the end of the
  // condition.
  if (count < 1 || count > NET_MAX_PINGS || player < 0 || player >= MAXPLAYERS ||
      player == bw_values.consolePlayer || (player != 0 && !Player(player)->inGame))
    return 0;
  Net_Ping(player, count);
  return 1;
}

void N_RegisterCommands() {
  static const Ccmd commands[] = {
      {"kick", CCmdKick, "Kick client out of the game."},
      {"setname", CCmdSetName, "Set your name."},
      {"conlocp", CCmdConLocP, "Connect a local player."},
      {"setcon", CCmdSetCon, "Set console and viewplayer."},
      {"connect", CCmdConnect, "Connect to a server using TCP/IP."},
      {"ping", CCmdPing, "Ping the server (or a player if you're the server)."},
      {nullptr, nullptr, nullptr},
  };
  connectTimeout = 10;
  // No series survives a new registration, and every sample starts at 0.
  for (PingState& p : pings) p = PingState{};
  Con_RegisterVariables(cmdCVars);
  Con_RegisterCommands(commands);
}
