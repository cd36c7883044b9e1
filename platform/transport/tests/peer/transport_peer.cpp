// A second process for the transport tests. It speaks on standard output in
// lines ("ready <own id>", "left <id> <name>") and ends by itself.
//
//   transport_peer server <port> <name>       serve on 127.0.0.1, echo, end when the node leaves
//   transport_peer serial <device> <name>     the same over a serial device
//   transport_peer modem <device> <name>      the same over the modem of the device, answering a call
//   transport_peer client <port> <name> <n>   connect, n reliable round trips, disconnect
//   transport_peer mclient <master port> <name>  find the server through the master, one round trip
//   transport_peer flood <port> <name>        connect and send large messages until killed
//
// Echo: a message starting with 'R' comes back reliably, with 'U' unreliably.
// On arrival a server sends "A <id> <name>" of the arriving node, reliably.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/transport/transport.h"

namespace {

long long Ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
void Nap() {
  struct timespec ts = {0, 1000000};
  nanosleep(&ts, nullptr);
}

std::vector<int> g_arrived;
bool g_left = false;
TpNodeInfo g_leftInfo;

void OnArrive(int node) { g_arrived.push_back(node); }
void OnLeave(const TpNodeInfo* info) {
  g_left = true;
  g_leftInfo = *info;
}

std::vector<unsigned char> g_buf(TP_MAX_MESSAGE);

int Serve(const char* name, long long deadline) {
  Tp_SetText(TP_PLAYER_NAME, name);
  Tp_SetText(TP_SERVER_INFO, "a test server");
  Tp_SetText(TP_GAME_ID, "peer-game");
  Tp_SetInt(TP_GAME_DATA_ID, 1234);
  if (Tp_StartServer("Peer Server") != 0) return 3;
  printf("ready %u\n", (unsigned)Tp_GetInt(TP_OWN_NODE_ID));
  fflush(stdout);
  while (Ms() < deadline) {
    int from;
    int n = Tp_Receive(&from, g_buf.data(), (int)g_buf.size());
    while (!g_arrived.empty()) {
      int node = g_arrived.back();
      g_arrived.pop_back();
      uint32_t ids[TP_MAX_NODES];
      Tp_GetNodeIds(ids);
      int count = 0;
      const char* const* names = Tp_GetList(TP_LIST_PLAYERS, &count);
      char text[128];
      snprintf(text, sizeof text, "A %u %s", (unsigned)ids[node], node < count ? names[node] : "?");
      Tp_Send(node, text, (int)strlen(text) + 1, 1, 0, 0, nullptr);
    }
    if (g_left) {
      printf("left %u %s\n", (unsigned)g_leftInfo.nodeId, g_leftInfo.name);
      fflush(stdout);
      return 0;
    }
    if (n <= 0) {
      Nap();
      continue;
    }
    if (g_buf[0] == 'R' || g_buf[0] == 'U') Tp_Send(from, g_buf.data(), n, g_buf[0] == 'R', 0, 0, nullptr);
  }
  return 4;
}

// Waits for the server's arrival; false on time-out.
bool AwaitServer(long long deadline) {
  while (Ms() < deadline) {
    int from;
    Tp_Receive(&from, g_buf.data(), (int)g_buf.size());
    if (!g_arrived.empty()) return g_arrived[0] == TP_NODE_SERVER;
    Nap();
  }
  return false;
}

// count reliable round trips; true when every echo came back in order.
bool RoundTrips(int count, long long deadline) {
  int next = 0;
  for (int i = 0; i < count; i++) {
    char text[32];
    int len = snprintf(text, sizeof text, "R%d", i) + 1;
    if (Tp_Send(TP_NODE_SERVER, text, len, 1, 0, 0, nullptr) != 0) return false;
  }
  while (next < count && Ms() < deadline) {
    int from;
    int n = Tp_Receive(&from, g_buf.data(), (int)g_buf.size());
    if (n <= 0) {
      Nap();
      continue;
    }
    if (g_buf[0] != 'R') continue;
    char want[32];
    int len = snprintf(want, sizeof want, "R%d", next) + 1;
    if (n != len || memcmp(g_buf.data(), want, (size_t)len) != 0 || from != TP_NODE_SERVER) return false;
    next++;
  }
  return next == count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string mode = argv[1];
  long long deadline = Ms() + 60000;
  Tp_SetArriveCallback(OnArrive);
  Tp_SetLeaveCallback(OnLeave);
  if (getenv("KV_PEER_VERBOSE")) Tp_SetVerbose(1);

  if (mode == "serial") {
    setenv("KV_COM1", argv[2], 1);
    if (Tp_Startup(TP_PROTOCOL_SERIAL) != 0) return 3;
    Tp_SetInt(TP_SERIAL_PORT, 1);
    int r = Serve(argv[3], deadline);
    Tp_Shutdown();
    return r;
  }
  if (mode == "modem") {
    Tp_SetText(TP_MODEM_DEVICES, argv[2]);
    if (Tp_Startup(TP_PROTOCOL_MODEM) != 0 || !Tp_SetInt(TP_MODEM_INDEX, 0)) return 3;
    int r = Serve(argv[3], deadline);
    Tp_Shutdown();
    return r;
  }
  if (Tp_Startup(TP_PROTOCOL_TCPIP) != 0) return 3;
  Tp_SetText(TP_IP_ADDRESS, "127.0.0.1");
  Tp_SetText(TP_PLAYER_NAME, argv[3]);
  int r = 0;
  if (mode == "server") {
    Tp_SetInt(TP_IP_PORT, atoi(argv[2]));
    r = Serve(argv[3], deadline);
  } else if (mode == "client" || mode == "flood") {
    Tp_SetInt(TP_IP_PORT, atoi(argv[2]));
    long long until = Ms() + 10000;
    while (Tp_FoundServers(nullptr, 0) < 1 && Ms() < until) Nap();
    if (Tp_ConnectFound(0) != 0) r = 5;
    else if (!AwaitServer(Ms() + 10000)) r = 6;
    else if (mode == "flood") {
      std::vector<unsigned char> big(TP_MAX_MESSAGE, 'F');
      while (Ms() < deadline) {
        Tp_Send(TP_NODE_SERVER, big.data(), (int)big.size(), 1, 0, 0, nullptr);
        int from;
        Tp_Receive(&from, g_buf.data(), (int)g_buf.size());
      }
    } else if (!RoundTrips(argc > 4 ? atoi(argv[4]) : 10, deadline)) r = 7;
    else if (Tp_Disconnect() != 0) r = 8;
  } else if (mode == "mclient") {
    Tp_SetText(TP_MASTER_ADDRESS, "127.0.0.1");
    Tp_SetInt(TP_MASTER_PORT, atoi(argv[2]));
    if (Tp_MasterConnect() != 0) r = 9;
    while (!r && Tp_GetInt(TP_MASTER_STATE) == 1 && Ms() < deadline) Nap();
    if (!r && Tp_GetInt(TP_MASTER_STATE) != 0) r = 10;
    if (!r && Tp_MasterEntry(0, nullptr) != 0) r = 11;
    while (!r && !Tp_GetInt(TP_MASTER_LIST_ARRIVED) && Ms() < deadline) {
      Tp_MasterPoll();
      Nap();
    }
    TpServerRecord rec;
    if (!r && (Tp_MasterEntry(0, &rec) != 0 || strcmp(rec.name, "Master Host") != 0)) r = 12;
    Tp_MasterLeave();
    if (!r && Tp_ConnectMaster(0) != 0) r = 13;
    if (!r && !AwaitServer(Ms() + 10000)) r = 6;
    if (!r && !RoundTrips(1, deadline)) r = 7;
    if (!r) Tp_Disconnect();
  } else {
    r = 2;
  }
  Tp_Shutdown();
  return r;
}
