// The net core: the table of the 16 network clients and the road of the tic
// commands. Every tic the local player's command is built by the game,
// stamped and queued for the server's own player (the loop-back of single
// play and of a listen server); the game takes one command per player per
// tic through Net_FetchTicCmd. Exports: Net_FetchTicCmd (54),
// Net_ClientName (55), Net_ClientId (56).
#pragma once

#include <cstdint>

#include "kv/engine_exports.h"
#include "kv/game_api.h"

constexpr int NET_LOCAL_CMDS = 10;  // local commands built and not yet sent
constexpr int NET_CMD_RING = 70;    // commands queued per client

struct NetClient {
  uint32_t clientId;
  uint8_t* commandQueue;   // NET_CMD_RING commands
  int32_t queued;          // 0..NET_CMD_RING
  int32_t head;            // ring index of the oldest command
  uint8_t* lastCommand;    // the command most recently given to the game
  int32_t lastFrameTic;
  int32_t active;
  int32_t enterTic;
  int32_t newestCmdTic;    // highest stamp received, as a full game tic
  uint8_t lastStamp;       // 255 at start
  int32_t lag;
  int32_t stress;
  int32_t connected;
  int32_t handshakeTime;
  int32_t handshakePending;
  int32_t ready;
  char name[81];
  uint32_t nodeId;
  int32_t node;
  int32_t viewPlayer;
};
extern NetClient netClients[MAXPLAYERS];
extern uint8_t netDev;  // net-dev: the development overlay

// Start-up: buffers of the game's command size and the network's console
// variables; a command size the engine cannot use ends the program.
// The network list of console variables (once; the console start-up and
// the first buffers both ask).
void Net_RegisterVariables();
void Net_AllocBuffers();
// Start-up: single play (player 0 local, server on, netgame off) and the
// client id; -timedemo makes the tic clock follow the game tic.
void Net_InitGame();
void Net_Teardown();

// Counts the tics that passed since the last call; for each one the input
// devices are read and the local player's command is built; the commands of
// the pass go to the server's own queue.
void Net_ExchangeTics();
// The network overlay, once per frame after the game has drawn.
void Net_DrawOverlay();
// Per-tic network work (stress dampening, the latency log).
void Net_TicUpdate();
// The tic clock starts again from the current time at the next exchange
// (after a change of the tic rate or the start of a server).
void Net_ResetTimer();

// A new level: the player's last command stamp becomes the level's start
// tic, so that its commands are taken from there.
void Net_StampClientTic(int player, uint8_t tic);

// (a - b) modulo 256, as -35..220.
int Net_StampDiff(int a, int b);
// Queues commands as the server does for a player's pcl_commands: the ring
// never holds more than NET_CMD_RING, surplus commands are dropped.
void Net_QueueCommands(int player, const uint8_t* commands, int count);

// The client id read from or written to "Client.ID" at Net_InitGame.
uint32_t Net_LocalClientId();
