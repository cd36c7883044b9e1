// The transport layer: byte messages between the nodes of a network game.
//
// One process runs one protocol at a time. TCP/IP play goes over ENet (UDP):
// a reliable and an unreliable channel, connection events, and a server
// search on the local network by UDP. Serial links run over a terminal
// device (termios); modem play runs the same link over a call that a modem
// on a serial device dialled or answered. A master-server client announces
// servers to, and fetches lists from, the master program of tools/master.
//
// Node numbers: on a server the clients are nodes 0..15; on a client the
// server is node -2 (its id and name are entry 0 of the node lists); node -1
// is every node. Results of 0 mean success unless a function says otherwise.
//
// Every call is made from the engine's main thread. The arrive and leave
// callbacks run on that thread, inside Tp_Receive.
#pragma once

#include <cstdint>

// Protocols of Tp_Startup. IPX play does not exist on this system: Linux has
// had no IPX network stack since kernel 4.18; starting it gives
// TP_START_UNAVAILABLE. A modem is a serial device that speaks the Hayes AT
// commands: the client dials the phone number, the server answers a call,
// and the call then carries the serial link's frames.
enum {
  TP_PROTOCOL_IPX = 1,
  TP_PROTOCOL_TCPIP = 2,
  TP_PROTOCOL_SERIAL = 3,
  TP_PROTOCOL_MODEM = 4,
};

// Results of Tp_Startup.
enum {
  TP_START_OK = 0,
  TP_START_FAILED = 1,       // the protocol could not start (socket, device)
  TP_START_ALREADY = 2,      // a protocol is already running
  TP_START_UNAVAILABLE = 3,  // the protocol does not exist on this platform
  TP_START_UNKNOWN = 4,      // not a protocol number
};

enum {
  TP_NODE_ALL = -1,
  TP_NODE_SERVER = -2,
  TP_MAX_NODES = 16,
  TP_MAX_MESSAGE = 32769,  // the largest message, in bytes
};

// Setting ids of Tp_GetInt, Tp_GetText, Tp_SetInt and Tp_SetText.
enum {
  TP_VERSION_TEXT = 0,     // text: the layer's version
  TP_IP_ADDRESS = 1,       // text: the server to search (empty: broadcast)
  TP_IP_PORT = 2,          // int: the game port (0: TP_DEFAULT_PORT)
  TP_MODEM_PHONE = 3,      // text
  TP_MODEM_INDEX = 4,      // int; text: the modem's name
  TP_SERIAL_PORT = 5,      // int: COM number 1..255
  TP_SERIAL_BAUD = 6,      // int: bits per second
  TP_SERIAL_STOPBITS = 7,  // int: 0 one, 1 one and a half, 2 two
  TP_SERIAL_PARITY = 8,    // int: 0 none, 1 odd, 2 even, 3 mark
  TP_SERIAL_FLOW = 9,      // int: 0 none, 1 XON/XOFF, 2 RTS, 3 DTR, 4 RTS/DTR
  TP_PLAYER_NAME = 12,     // text: this computer's name, sent to the other side
  TP_SERVER_INFO = 13,     // text: the description of a server
  TP_GAME_DATA_ID = 14,    // int: identification of the server's game data
  TP_OWN_NODE_ID = 18,     // int: this computer's node id (read only)
  TP_GAME_ID = 19,         // text: the game module's identification
  TP_MASTER_ADDRESS = 20,  // text
  TP_MASTER_PORT = 21,     // int (0: TP_DEFAULT_MASTER_PORT)
  TP_ACTIVE_PROTOCOL = 31, // int: 0 none (read only)
  TP_MASTER_STATE = 32,    // int: 0 connected, 1 connecting, 2 failed, 3 not connected (read only)
  TP_MASTER_LIST_ARRIVED = 33,  // int (read only)
  TP_BANDWIDTH = 34,       // int: bits per second, 0 none (read only)
  TP_LATENCY = 35,         // int: estimated one-way latency in ms (read only)
  TP_PACKET_HEADER = 36,   // int: bytes the layer adds to each message (read only)
  TP_HOST_PLAYERS = 37,    // int: players of the serving computer itself, counted in its server record
  TP_MODEM_DEVICES = 40,   // text: the devices the modem list asks, paths or patterns separated by blanks
  TP_MODEM_TIMEOUT = 41,   // int: seconds a call may take to connect (1..600)
  TP_SERVE_ADDRESS = 42,   // text: the address a server serves on (empty: every address)
};

enum {
  TP_DEFAULT_PORT = 13209,
  TP_DEFAULT_MASTER_PORT = 13210,
  TP_MAX_MODEMS = 10,
  TP_DEFAULT_MODEM_TIMEOUT = 60,
};
#define TP_DEFAULT_MODEM_DEVICES "/dev/ttyACM* /dev/ttyUSB*"

// Text lists of Tp_GetList.
enum {
  TP_LIST_MODEMS = 22,   // the modems found: asks every device of TP_MODEM_DEVICES (up to a second)
  TP_LIST_PLAYERS = 25,  // names by node
};

// A server as the search and the master list give it.
struct TpServerRecord {
  char name[64];          // +0
  char description[128];  // +64
  int32_t players;        // +192: connected nodes
  int32_t maxPlayers;     // +196
  int32_t open;           // +200: nonzero while it takes more nodes
  int32_t gameDataId;     // +204: TP_GAME_DATA_ID of the server
  int32_t reserved[2];    // +208
  char gameId[104];       // +216: TP_GAME_ID of the server
};
static_assert(sizeof(TpServerRecord) == 320, "server record is 320 bytes");

// What the leave callback receives.
struct TpNodeInfo {
  uint32_t nodeId;
  char name[81];
};

typedef void (*TpArriveCallback)(int node);
typedef void (*TpLeaveCallback)(const TpNodeInfo* node);
typedef void (*TpLogHook)(const char* format, ...);

// Messages of the layer (bad input, lost peers) are written only while
// verbose is set; those of calls that failed (a modem call not connected)
// always. They go through the hook when one is set, else to standard error.
void Tp_SetLogHook(TpLogHook hook);
void Tp_SetVerbose(int verbose);

int Tp_Startup(int protocol);
void Tp_Shutdown();

int Tp_StartServer(const char* serverName);
int Tp_StopServer();
int Tp_ConnectFound(int index);    // entry of Tp_FoundServers
int Tp_ConnectMaster(int index);   // entry of Tp_MasterEntry
int Tp_Disconnect();

// Queues one message of 1..TP_MAX_MESSAGE bytes. sendParam and reserved are
// accepted and carry no meaning here. outHandle (may be null) receives a
// running message number.
int Tp_Send(int node, const void* data, int size, int reliable, int sendParam, int reserved,
            uint32_t* outHandle);
// Size of the next message copied into buffer (0 when none); the sender's
// node goes to outSender. Runs the arrive and leave callbacks first.
int Tp_Receive(int* outSender, void* buffer, int bufferSize);
// Messages queued for the node that have not left for the line yet.
int Tp_QueuedPackets(int node, int* outBytes);

int Tp_GetInt(int id);
const char* Tp_GetText(int id);
int Tp_SetInt(int id, int value);           // nonzero on success
int Tp_SetText(int id, const char* text);   // nonzero on success
const char* const* Tp_GetList(int listId, int* outCount);
void Tp_GetNodeIds(uint32_t outIds[TP_MAX_NODES]);

// (null, 0): number of servers found, -1 while the first search runs.
// Otherwise copies up to count records and returns how many it copied.
int Tp_FoundServers(TpServerRecord* buffer, int count);

void Tp_SetArriveCallback(TpArriveCallback callback);
void Tp_SetLeaveCallback(TpLeaveCallback callback);

// Master server.
int Tp_MasterConnect();   // 0 started, 1 already connected or connecting, else failure
void Tp_MasterLeave();
int Tp_MasterAnnounce();
void Tp_MasterPoll();
// (0, null): request the list, 0 when sent. Otherwise copies entry index
// into out, nonzero when there is no such entry.
int Tp_MasterEntry(int index, TpServerRecord* out);
