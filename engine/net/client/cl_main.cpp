/*
 * Takes the server's messages one at a time and turns them into client state. Cl_ReadMessages
 * fills netBuffer and passes each message to Cl_HandleMessage, which picks a handler by type and,
 * for the types handled here, has Net_ReadPacket decode and check it first. Cl_ConnectionMade must
 * run before a new connection's first message, because the flags below survive from the previous
 * one. A server close and a lost connection both end in LeaveServer.
 */
#include "engine/net/client/cl_main.h"

#include <cstring>

#include "kv/engine_exports.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/clworld/cl_world.h"
#include "engine/net/cmds/n_cmds.h"
#include "engine/net/core/net_chat.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/demo/demo.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/msgbuf/net_packets.h"
#include "kv/console.h"

namespace {
constexpr int GAME_SERVER_GONE = 4;  // the game's world event: the server ended this client's game

// Guards the one-time part of AnswerHandshake; cleared for a new connection and on clean-up.
bool handshakeReceived = false;
bool loggedIn = false;
bool serverLost = false;

EnginePlayer* Player(int i) { return BW_GetPlayerRecord(i); }

void PlayerEvent(int player, int event) {
  if (gx.NetPlayerEvent) gx.NetPlayerEvent(player, event, nullptr);
}

// The client is out of the game because of its server: it says why in the
// log, leaves, and the game module shows the player why (not for a demo
// that plays the end of a recorded game).
void LeaveServer(const char* why, const char* shown) {
  // Read before the disconnect runs, so the log line and the event below agree even if that
  // command ends a playback.
  const bool live = !bw_values.playback;
  if (live) Con_Log("%s\n", why);
  loggedIn = false;
  Con_ExecuteLine("net disconnect", 1);
  // Sent after the disconnect, so the game module has already dealt with leaving when it is told
  // the reason.
  if (live && gx.NetWorldEvent) gx.NetWorldEvent(GAME_SERVER_GONE, 0, const_cast<char*>(shown));
}

// May run more than once per connection. Each handshake is acknowledged, even one with the wrong
// protocol, and refreshes the tic, player list and console number; only the first goes on to build
// the world copy.
void AnswerHandshake(const EnginePacket& p) {
  Net_BeginMessage(pcl_ack_shake);
  Net_TransmitBuffer(0, SPF_RELIABLE | 10001);
  if (p.protocol != NET_PROTOCOL_VERSION) {
    Con_Log("Cl_AnswerHandshake: version conflict! (you:%i server:%i)\n", NET_PROTOCOL_VERSION, p.protocol);
    Con_ExecuteLine("net disconnect", 0);
    Demo_EndPlayback();
    Con_SetOpen(1);
    return;
  }
  bw_values.gameTic = p.tic;
  // Bit i stands for player i: a mask of 5 puts players 0 and 2 in the game and takes the others
  // out.
  for (int i = 0; i < MAXPLAYERS; i++) Player(i)->inGame = (p.playerMask >> i) & 1;
  bw_values.isClient = 1;
  bw_values.isServer = 0;
  bw_values.consolePlayer = bw_values.displayPlayer = p.console;
  loggedIn = false;
  NetClient& own = netClients[p.console];
  own.queued = own.head = 0;
  if (handshakeReceived) return;
  handshakeReceived = true;
  // Keeps Cl_InGame false after the handshake until a game state has been applied.
  bw_values.gotFrameGameState = 0;
  bw_values.gotFrame = 0;
  Con_Print("Cl_AnswerHandshake: myConsole:%i, gameTime:%i.\n", p.console, p.tic);
  PlayerEvent(p.console, 0);
  Cl_InitWorldCopy();
  Net_ResetTimer();
}

void HandlePlayerInfo(const EnginePacket& p) {
  Con_Print("Cl_HandlePlayerInfo: console:%i name:%s\n", p.console, p.name);
  EnginePlayer* pl = Player(p.console);
  bool was = pl->inGame;
  // The module's event goes out only when the player was not yet in the game, so repeated info,
  // such as a new name, just updates the name.
  pl->inGame = 1;
  memcpy(netClients[p.console].name, p.name, sizeof p.name);
  if (!was) PlayerEvent(p.console, 0);
}

void PlayerLeaves(int console) {
  Con_Print("Cl_PlayerLeaves: player %i has left.\n", console);
  Player(console)->inGame = 0;
  PlayerEvent(console, 1);
}
}  // namespace

void Cl_ConnectionMade() {
  handshakeReceived = false;
  loggedIn = false;
  serverLost = false;
}
bool Cl_HandshakeReceived() { return handshakeReceived; }
bool Cl_InGame() { return handshakeReceived && bw_values.gotFrameGameState; }
bool Cl_LoggedIn() { return loggedIn; }

void Cl_CleanUp() {
  Con_Print("Cl_CleanUp.\n");
  handshakeReceived = false;
  Cl_DestroyWorldCopy();
  Player(bw_values.consolePlayer & 15)->filter = 0;
  GL_SetScreenFilter(0);
}

// The order of the tests matters: frames, filters and sounds are taken only in the game, and chat,
// pings and demo cameras are caught before the game module's range of types.
void Cl_HandleMessage() {
  int type = netBuffer.type;
  if (Cl_InGame()) {
    switch (type) {
      case psv_frame: Cl_ReadFrame(); return;
      case psv_filter:
      case psv_sound: {
        EnginePacket p;
        if (const char* why = Net_ReadPacket(&p, 0, true)) {
          Con_Log("Cl: a packet of type %d from the server was dropped: %s.\n", type, why);
        } else if (type == psv_filter) {
          Player(bw_values.consolePlayer & 15)->filter = static_cast<uint32_t>(p.flags);
        } else {
          Cl_Sound(p.sound);
        }
        return;
      }
      case pkt_coords: return;
      default: break;
    }
  }
  if (type == pkt_chat) {
    Net_ShowChat();
    return;
  }
  if (type == pkt_ping) {
    Net_PingReceived(0);
    return;
  }
  if (type == pkt_democam || type == pkt_democam_resume) {
    Demo_ReadCamera();
    return;
  }
  // Before the game starts a sound gets this far; the exception keeps it from the module, and the
  // switch below then ignores it.
  if (type >= pkt_game_marker && type != psv_sound) {
    if (gx.HandlePacket) gx.HandlePacket(0, type, netBuffer.data, netBuffer.length);
    return;
  }
  // Filters before decoding, so an unhandled type is ignored silently instead of being logged as
  // damaged.
  switch (type) {
    case pkt_player_info:
    case psv_handshake:
    case psv_server_close:
    case psv_player_exit:
    case psv_console_text:
    case psv_sync:
    case pkt_login: break;
    default: return;
  }
  EnginePacket p;
  if (const char* why = Net_ReadPacket(&p, 0, true)) {
    Con_Log("Cl: a packet of type %d from the server was dropped: %s.\n", type, why);
    return;
  }
  switch (type) {
    case pkt_player_info: HandlePlayerInfo(p); break;
    case psv_handshake: AnswerHandshake(p); break;
    case psv_server_close:
      LeaveServer("The server closed the game.", "The server closed the game.");
      break;
    case psv_player_exit: PlayerLeaves(p.console); break;
    case psv_console_text:
      // The flags colour the text; a client never passes it on.
      Con_PrintWithFlags(p.flags & ~static_cast<int>(CBLF_TRANSMIT | CBLF_RULER), "%s", p.text ? p.text : "");
      break;
    case psv_sync:
      bw_values.gameTic = p.tic;
      Con_Print("psv_sync: gametic=%i\n", p.tic);
      Net_ResetTimer();
      break;
    case pkt_login: loggedIn = p.loggedIn != 0; break;
    default: break;
  }
  // The cases above leave with break, not return, so that this release is reached after p.text has
  // been printed.
  Net_FreePacket(&p);
}

void Cl_ServerLost() { serverLost = true; }

// Stops reading as soon as a handler ends the client role or the server is lost. The lost flag is
// cleared before leaving, so the loss is reported once, and not at all if the client has already
// left.
void Cl_ReadMessages() {
  while (bw_values.isClient && !serverLost && Net_ReceiveBuffer()) Cl_HandleMessage();
  if (!serverLost) return;
  serverLost = false;
  if (!bw_values.isClient) return;
  LeaveServer("The connection to the server was lost: it stopped answering.",
              "The connection to the server was lost:\nit stopped answering.");
}
