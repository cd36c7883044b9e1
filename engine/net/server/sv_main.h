// The server: admits clients (transport callbacks, hello, handshake),
// answers their readiness with the time to adopt, relays renames and chat,
// runs the remote console for one logged-in client and kicks clients.
#pragma once

#include <cstdint>

#include "platform/transport/transport.h"

// Greeting sent to a client once it is ready.
constexpr const char* SV_GREETING = "Brimwold 1.7.7 Server (R5)\n";

// Puts the engine into the server role: every client entry cleared, the
// server's own player in the game unless this is a dedicated server.
void Sv_StartNetGame();

// Transport callbacks.
void Sv_PlayerArrives(int node);
void Sv_PlayerLeaves(const TpNodeInfo* node);

// One received engine message in the message buffer, from a known player.
// Packets that do not read as their type are dropped with a log line; a
// client that keeps sending them is dropped.
void Sv_HandleMessage(int from);
void Sv_Handshake(int player, int isNew);
void Sv_SendConsoleText(int player, uint32_t flags, const char* text);
void Sv_KickClient(int player);
// The logged-in client of the remote console, 0 when nobody.
int Sv_LoggedInClient();
void Sv_ClearLogin();
// Whether a line sent by the remote console may run: paths in it must stay
// inside the user directory (no absolute path, no "..").
bool Sv_RemoteLineAllowed(const char* line);

// Per-tic server work: the announcement to the master every 6300 tics.
void Sv_TicUpdate();

void Sv_Register();
