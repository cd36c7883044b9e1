// The network front end: brings the transport up and down, starts and
// closes a server, connects to and disconnects from one, keeps the clients'
// node numbers current and talks to the master server through a small ring
// of actions run one step per tic. The console command "net" is its user
// interface.
#pragma once

// Protocols of N_Init.
enum { NP_IPX = 1, NP_TCPIP = 2, NP_SERIAL = 3, NP_MODEM = 4 };

// Master actions.
enum {
  MAC_CONNECT = 0,
  MAC_WAIT_CONNECT = 1,
  MAC_DISCONNECT = 2,
  MAC_REQUEST_LIST = 3,
  MAC_WAIT_LIST = 4,
  MAC_PRINT_LIST = 5,
};
constexpr int MASTER_RING = 16;

// 1 when the transport runs the protocol afterwards (also when it already ran).
int N_Init(int protocol);
void N_ShutdownDriver();
bool N_DriverUp();
void N_UpdateNodes();

// Called with 1 just before and 0 just after the transport call succeeds.
void N_ServerStartEvent(int before);
void N_ServerCloseEvent(int before);
void N_ConnectEvent(int before);
void N_DisconnectEvent(int before);

void N_QueueMasterAction(int action);
bool N_MasterQueueEmpty();
void N_EmptyMasterQueue();
// One step of the master ring (first thing of the per-tic network work).
void N_MasterTicker();

// The modems found among the devices of net-modem-devices (the transport's
// list 22; asking the devices takes up to a second).
const char* const* N_ModemList(int* count);

// Name of the transport's active protocol ("" when none).
const char* N_ProtocolName();
const char* N_ProtocolNameOf(int protocol);

// The front end's console variables (for the server, the client and the setup pages).
const char* N_ServerName();
const char* N_NetName();
int N_ServerPublic();

// Console command "net" and the registration of the front end's words.
int CCmdNet(int argc, char** argv);
void N_Register();
