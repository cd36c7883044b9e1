/*
 * Moves the one shared netBuffer between the message writers, the transport, the demos and the
 * code that handles messages. A send starts with Net_BeginMessage and the writers;
 * Net_TransmitBuffer then puts the result into the loop-back slot, or into the demo and on to the
 * transport. Net_ServerReadMessages takes messages through Net_ReceiveBuffer and routes them by
 * type to the command queues, the game module or Sv_HandleMessage. Receiving overwrites netBuffer,
 * so a message being written must be transmitted before the next read.
 */
#include "engine/net/core/net_send.h"

#include <cstring>

#include "kv/engine_exports.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/core/net_main.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/demo/demo.h"
#include "engine/net/server/sv_main.h"
#include "kv/console.h"
#include "kv/world.h"
#include "platform/transport/transport.h"

int netQueuePackets = 0;
int clientPosInterval = 10;

namespace {
NetBuffer loopback;
bool loopbackPending = false;
bool sendingAllowed = true;

bool TransportUp() { return Tp_GetInt(TP_ACTIVE_PROTOCOL) != 0; }

EnginePlayer* Player(int i) { return BW_GetPlayerRecord(i); }

// The commands of a pcl_commands packet from a ready player into its queue.
void TakeCommands(int player) {
  if (!netClients[player].ready) return;
  EnginePacket p;
  // Net_ReadPacket gives a reason text on failure and null on success; a refused packet queues
  // none of its commands.
  if (const char* why = Net_ReadPacket(&p, gx.ticcmdSize, false)) {
    Con_Log("Net: commands of player %d refused: %s.\n", player, why);
    return;
  }
  Net_QueueCommands(player, p.commands, p.commandCount);
}
}  // namespace

bool Net_LoopbackPending() { return loopbackPending; }

void Net_AllowSending(bool allowed) { sendingAllowed = allowed; }

int Net_PlayerOfNode(int node) {
  for (int i = 0; i < MAXPLAYERS; i++)
    if (netClients[i].connected && netClients[i].node == node && !(Player(i)->flags & EPF_LOCAL)) return i;
  return -1;
}

void Net_TransmitBuffer(int player, uint32_t flags) {
  if (bw_values.playback) return;
  if (netBuffer.overflowed) {
    Con_Log("Net: a message of type %d did not fit into %d bytes and was not sent.\n", netBuffer.type,
            NETBUFFER_MAXDATA);
    return;
  }
  netBuffer.length = Net_MessageOffset();
  netBuffer.player = player;
  // Loop-back leaves before the demo and transport steps, and the copy replaces a message still
  // waiting in the slot.
  if (flags & SPF_LOOPBACK) {
    Net_CopyBuffer(&loopback, &netBuffer);
    loopbackPending = true;
    return;
  }
  // The demo gets the message first, so it is handed even what the checks below keep from the
  // transport.
  Demo_WriteMessage(player);
  if ((flags & SPF_DEMO_ONLY) || !sendingAllowed || !TransportUp()) return;
  int node = TP_NODE_ALL;
  if (player >= 0) {
    if (player >= MAXPLAYERS) return;
    if (Player(player)->flags & EPF_LOCAL) return;
    node = netClients[player].node;
    if (node == -10) return;
  }
  bool reliable = (flags & SPF_RELIABLE) != 0;
  // The SPF flags lie above bit 15, so the mask leaves the send parameter alone; an unreliable
  // send with 0 takes 10.
  int param = static_cast<int>(flags & 0xFFFF);
  if (!reliable && !param) param = 10;
  static uint8_t message[NETBUFFER_MAXMESSAGE];
  message[0] = netBuffer.type;
  memcpy(message + 1, netBuffer.data, static_cast<size_t>(netBuffer.length));
  Tp_Send(node, message, netBuffer.headerLength + netBuffer.length, reliable, param, 0, nullptr);
}

int Net_ReceiveBuffer() {
  // The loop-back is served first, even during playback, and its message counts as coming from the
  // console player.
  if (loopbackPending) {
    Net_CopyBuffer(&netBuffer, &loopback);
    netBuffer.player = bw_values.consolePlayer;
    netBuffer.cursor = netBuffer.data;
    netBuffer.readShort = 0;
    loopbackPending = false;
    return 1;
  }
  if (bw_values.playback) return Demo_ReadMessage();
  if (!bw_values.netGame || !TransportUp()) return 0;
  static uint8_t message[NETBUFFER_MAXMESSAGE];
  int sender = -1;
  int size = Tp_Receive(&sender, message, sizeof(message));
  if (size <= 0 || sender == -1) return 0;
  if (!Net_SetReceived(&netBuffer, message, size)) return 0;
  // A node without a player gives -1, which Net_ServerReadMessages skips.
  netBuffer.player = Net_PlayerOfNode(sender);
  if (bw_values.isClient) Demo_WriteMessage(bw_values.consolePlayer);
  netBuffer.cursor = netBuffer.data;
  return 1;
}

extern "C" void Net_SendPacketTo(int destination, int type, const void* data, int length) {
  Net_BeginMessage(type);
  if (data && length > 0) Net_WriteBlock(data, length);
  auto dest = static_cast<uint32_t>(destination);
  uint32_t reliable = (dest & NSP_RELIABLE) ? static_cast<uint32_t>(SPF_RELIABLE) : 0u;
  if (bw_values.isClient) {
    Net_TransmitBuffer(0, reliable);
    return;
  }
  // The broadcast bit wins over the player bits: 0x40000003 goes reliably to player 3, 0x80000003
  // unreliably to every client.
  Net_TransmitBuffer((dest & NSP_BROADCAST) ? -1 : static_cast<int>(dest & 15), reliable);
}

void Net_ServerReadMessages() {
  while (Net_ReceiveBuffer()) {
    int from = netBuffer.player;
    if (from < 0 || from >= MAXPLAYERS) continue;  // no known player: nothing to take from it
    if (netBuffer.type == pcl_commands) {
      TakeCommands(from);
    } else if (netBuffer.type >= pkt_game_marker && netBuffer.type != psv_sound && gx.HandlePacket) {
      gx.HandlePacket(from, netBuffer.type, netBuffer.data, netBuffer.length);
    } else {
      // Also takes psv_sound, and the game's packet types when the module has no HandlePacket.
      Sv_HandleMessage(from);
    }
  }
}

bool Net_CanSendTo(int player) {
  if (player < 0 || player >= MAXPLAYERS) return false;
  // Frames to a local player only feed its demo.
  if (bw_values.isServer && (Player(player)->flags & EPF_LOCAL)) return Demo_IsRecording(player);
  if (!TransportUp() || bw_values.playback || !netClients[player].connected) return false;
  if (player == bw_values.consolePlayer) return false;
  // With netQueuePackets at its initial 0 the node must have nothing queued; with 2, a node
  // holding 2 packets is still accepted and one holding 3 is not.
  return Tp_QueuedPackets(netClients[player].node, nullptr) <= netQueuePackets;
}

void Net_FixLocalAngles() {
  for (int i = 0; i < MAXPLAYERS; i++) {
    EnginePlayer* p = Player(i);
    if (!p->inGame || !(p->flags & EPF_LOCAL) || !(p->flags & EPF_FIXANGLES)) continue;
    if (bw_values.dedicated && i == 0) continue;
    // Clearing the flag makes the copy happen once per request, not every tic.
    p->flags &= ~EPF_FIXANGLES;
    if (p->mo) p->clAngle = p->mo->angle;
    p->clLookDir = p->lookDir;
  }
}

void Net_StopGame() {
  if (bw_values.isServer) {
    Net_BeginMessage(psv_server_close);
    Net_TransmitBuffer(-1, SPF_RELIABLE);
  } else {
    Demo_EndRecording(bw_values.consolePlayer);
    bw_values.isClient = 0;
    Cl_CleanUp();
  }
  bw_values.netGame = 0;
  bw_values.isServer = 1;
  Sv_ClearLogin();
  for (int i = 0; i < MAXPLAYERS; i++) {
    Player(i)->inGame = 0;
    Player(i)->flags &= ~(EPF_CAMERA | EPF_LOCAL);
    netClients[i].connected = netClients[i].ready = 0;
  }
  // Taken before consolePlayer drops to 0 below: the view angles of the player at the console, say
  // 3, pass to player 0's object. The mask keeps the index within 0..15.
  EnginePlayer* console = Player(bw_values.consolePlayer & 15);
  EnginePlayer* p0 = Player(0);
  if (p0->mo) {
    p0->mo->angle = console->clAngle;
    p0->lookDir = console->clLookDir;
  }
  // Must follow the loop above, which cleared these same fields for player 0 too.
  p0->inGame = 1;
  p0->flags |= EPF_LOCAL;
  netClients[0].connected = netClients[0].ready = 1;
  netClients[0].viewPlayer = 0;
  bw_values.consolePlayer = bw_values.displayPlayer = 0;
}
