// Sending and receiving the message buffer: the transport, the one-message
// loop-back through which a server (and single play) talks to itself, the
// game module's send entry (Net_SendPacketTo, export 53), and the least of
// the server's packet loop: the commands of pcl_commands into the players'
// queues and the game's packets to the game module.
#pragma once

#include <cstdint>

// Flags of Net_TransmitBuffer; bits 0..15 are the transport's send parameter.
enum : uint32_t {
  SPF_RELIABLE = 0x80000000u,
  SPF_LOOPBACK = 0x20000,
  SPF_DEMO_ONLY = 0x40000,
};
// Destination word of Net_SendPacketTo: bits 0..3 the player.
enum : uint32_t {
  NSP_RELIABLE = 0x40000000u,
  NSP_BROADCAST = 0x80000000u,
};

// Sends the message buffer to a player (-1 every client). A message a writer
// overflowed is dropped with a log line.
void Net_TransmitBuffer(int player, uint32_t flags);
// Fills the message buffer with the next message; 0 when there is none.
int Net_ReceiveBuffer();
bool Net_LoopbackPending();
// Sending through the transport is switched off only while a handshake is
// written into a fresh demo.
void Net_AllowSending(bool allowed);
// Reads every waiting message as the server does for its own player and the
// game's packets.
void Net_ServerReadMessages();
// Whether a player's node may take more packets now.
bool Net_CanSendTo(int player);
// Once per tic after the game ticker: local players' angles from their objects.
void Net_FixLocalAngles();
// From a net game back to single play.
void Net_StopGame();
// Console number of the transport node, -1 when none.
int Net_PlayerOfNode(int node);

// Console variables of the sending side.
extern int netQueuePackets;
extern int clientPosInterval;
