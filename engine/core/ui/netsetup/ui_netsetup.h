// The network setup pages: the server setup page (name, description,
// master-server announcement, start), the client setup page (servers found
// on the local network or fetched from the master, connect) and the
// protocol page both share (TCP/IP, IPX, modem or serial link with their
// settings). They read and write the network console variables and drive
// the network front end; "net setup" opens them.
#pragma once

#include "engine/core/ui/ui_main.h"

// Sets the pages up and opens the server page (server non-zero) or the
// client page, or the protocol page first while no network driver is up.
void UI_OpenNetSetup(int server);

// The pages, for tests and the actions.
extern UIPage netServerPage, netClientPage, netProtocolPage;
enum { NETSETUP_MAX_SERVERS = 32, NETSETUP_MAX_MODEMS = 10 };
// The client page's state.
struct NetSetupState {
  int searching;    // the client page polls the local network
  int pollCountdown;
  int retrieving;   // a master request is under way
  int fromMaster;   // the list came from the master
  int iwadId;       // the local IWAD identification, taken at the opening
};
extern NetSetupState netSetup;
