/*
 * Runs the server's side of a connection from arrival to exit and carries out what clients send.
 * Sv_PlayerArrives gives a node a slot, its hello starts the handshake, and its ready lets frames
 * begin. Sv_HandleMessage has a packet read completely before its handler acts, and counts refused
 * ones towards a kick. One client at a time may use the remote console: loggedIn is its number,
 * and 0 means nobody because slot 0 belongs to the server itself. Handlers build their answers in
 * the same netBuffer the request came in, so they work from the parsed copy.
 */
#include "engine/net/server/sv_main.h"

#include "engine/net/server/sv_frame.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/core/console/con_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/system/sys_timer.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/cmds/n_cmds.h"
#include "engine/net/deltas/sv_delta.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/frontend/n_frontend.h"
#include "engine/net/server/sv_frame.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/msgbuf/net_packets.h"
#include "kv/console.h"

namespace {
constexpr uint32_t SV_TEXT_FLAGS = 0x184;
constexpr int BAD_PACKET_LIMIT = 10;    // refused packets before a client is dropped
constexpr int LOGIN_FREE_FAILURES = 2;  // failed logins of a client before it must wait
constexpr uint32_t LOGIN_DELAY_MS = 2000;
constexpr uint32_t LOGIN_DELAY_MAX_MS = 60000;
constexpr int LOGIN_SERVER_LIMIT = 10;  // failed logins of everybody in a minute
constexpr uint32_t LOGIN_WINDOW_MS = 60000;

int loggedIn = 0;
// Refused packets since the player arrived; good packets in between do not lower the count.
int badPackets[MAXPLAYERS];

// Kept by node id and not by player slot, so a newcomer in a slot does not inherit its
// predecessor's failures. An entry with no failures is free.
struct LoginRecord {
  uint32_t nodeId;
  int failures;
  uint32_t waitUntil;
};
LoginRecord loginRecords[32];
int serverFailures = 0;
uint32_t serverWindowStart = 0;

int clientPause = 2;

constexpr int OLD = CVF_HIDE | CVF_NO_ARCHIVE;
// Each older name points at the same variable as its new one but is hidden and not archived, so a
// setting is saved once. The null name ends the table.
const Cvar serverCVars[] = {
    {"server-frame-interval", CVF_NO_MAX, CVT_INT, &svFrameInterval, 0, 0, "Minimum number of tics between sent frames."},
    {"net_FrameInterval", OLD | CVF_NO_MAX, CVT_INT, &svFrameInterval, 0, 0, nullptr},
    {"server-dif-max", 0, CVT_INT, &svDifMax, 0, 256, "Maximum difference between a client's reported position and the server's."},
    {"net_MaxDif", OLD, CVT_INT, &svDifMax, 0, 256, nullptr},
    {"server-refresh-show", 0, CVT_BYTE, &svRefreshShow, 0, 1, "1=Print the time taken by each frame."},
    {"net_TimeRefresh", OLD, CVT_BYTE, &svRefreshShow, 0, 1, nullptr},
    {"server-client-pause", 0, CVT_INT, &clientPause, 0, 2,
     "May a client pause the game: 0=never, 1=always, 2=outside deathmatch."},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr},
};

EnginePlayer* Player(int i) { return BW_GetPlayerRecord(i); }

// dest must have room for NET_NAME_LENGTH + 1 bytes. strncpy writes no NUL when the source fills
// the length, hence the last line. A null source gives an empty name.
void Cut(char* dest, const char* src) {
  strncpy(dest, src ? src : "", NET_NAME_LENGTH);
  dest[NET_NAME_LENGTH] = '\0';
}

void PlayerEvent(int player, int event, void* data) {
  if (gx.NetPlayerEvent) gx.NetPlayerEvent(player, event, data);
}

void SendPlayerInfo(int to, int console, const char* name) {
  Net_BeginMessage(pkt_player_info);
  Net_WritePlayerInfo(console, name);
  Net_TransmitBuffer(to, SPF_RELIABLE);
}

// Equal texts, in a time that does not depend on where they differ.
bool SameSecret(const char* a, const char* b) {
  // The loop runs over a, the client's text, so its time follows a length the client already
  // knows. The remainder keeps the index inside b, and the length difference must be noted apart:
  // "abab" against "ab" agrees at every index. An empty b matches nothing, so no login succeeds
  // without a password set.
  size_t la = strlen(a), lb = strlen(b);
  unsigned char diff = la != lb;
  for (size_t i = 0; i < la; i++) diff |= static_cast<unsigned char>(a[i] ^ b[i % (lb ? lb : 1)]);
  return diff == 0 && lb != 0;
}

// Finds the node's record, or takes over a free one or else the one whose waiting time ends first.
// The new record starts without failures. The reference points into the table and can be changed
// in place.
LoginRecord& RecordOf(uint32_t nodeId) {
  LoginRecord* oldest = &loginRecords[0];
  for (LoginRecord& r : loginRecords) {
    if (r.failures && r.nodeId == nodeId) return r;
    if (!r.failures || r.waitUntil < oldest->waitUntil) oldest = &r;
  }
  *oldest = LoginRecord{nodeId, 0, 0};
  return *oldest;
}

void LogDropped(int from, const char* why) {
  Con_Log("Sv: a packet of type %d from player %d was dropped: %s.\n", netBuffer.type, from, why);
}

// A packet from a client did not read as its type.
void Refuse(int from, const char* why) {
  LogDropped(from, why);
  // Slot 0 is the server's own player and is not kicked.
  if (from <= 0 || from >= MAXPLAYERS) return;
  if (++badPackets[from] < BAD_PACKET_LIMIT) return;
  Con_Log("Sv: player %d keeps sending damaged packets and is dropped.\n", from);
  badPackets[from] = 0;
  Sv_KickClient(from);
}

void Hello(int from, const EnginePacket& p) {
  NetClient& c = netClients[from];
  EnginePlayer* pl = Player(from);
  c.clientId = p.clientId;
  Con_Print("Sv_HandlePacket: Hello from client %i (%08X).\n", from, p.clientId);
  if (pl->inGame) {
    // A hello from a player already in the game repeats the handshake without announcing the
    // player again to the others.
    Sv_Handshake(from, 0);
  } else if (!c.handshakePending) {
    c.handshakePending = 1;
    // Set before the event and the handshake, so that the game's hooks already find the player in
    // the game.
    pl->inGame = 1;
    PlayerEvent(from, 0, nullptr);
    Sv_Handshake(from, 1);
    c.enterTic = bw_values.gameTic;
    c.stress = 0;
    // One tic before the present one, as a byte; at tic 0 it wraps to 255, the value a new net
    // game starts with.
    c.lastStamp = static_cast<uint8_t>(bw_values.gameTic - 1);
  }
}

void Ready(int from) {
  NetClient& c = netClients[from];
  if (!c.handshakePending) {
    // A client in the game says it again once it has set up the level of a
    // new game state, with its world copy emptied. Frames of the new level
    // that reached it before the game state were taken into the old level's
    // copy and acknowledged: its register starts again from the level's
    // images, and its own position and angles are sent with the next frame.
    if (c.ready && Player(from)->inGame) {
      Sv_ResetDeltaPool(from);
      Sv_ForgetReportedPosition(from);
      Player(from)->flags |= EPF_FIXANGLES | EPF_FIXPOS;
    }
    return;
  }
  c.handshakePending = 0;
  c.ready = 1;
  Net_BeginMessage(psv_sync);
  // The client gets the tic it will be when the message arrives: half the round trip at 35 tics a
  // second. 200 ms add 3 tics. handshakeTime must by now be the round trip worked out for
  // pcl_ack_shake, not the starting time.
  Net_WriteLong(bw_values.gameTic + c.handshakeTime * 35 / 2000);
  Net_TransmitBuffer(from, SPF_RELIABLE | 10001);
  Sv_SendConsoleText(from, SV_TEXT_FLAGS, SV_GREETING);
}

void Rename(int from, const EnginePacket& p) {
  NetClient& c = netClients[from];
  // Printed before the copy, while c.name still holds the old name.
  Con_PrintWithFlags(static_cast<int>(0x80000184u), "%s renamed to %s.\n", c.name, p.name);
  Cut(c.name, p.name);
  Net_BeginMessage(pkt_player_info);
  Net_WritePlayerInfo(from, c.name);
  Net_TransmitBuffer(-1, SPF_RELIABLE);
}

void Chat(int from, const EnginePacket& p) {
  const char* text = p.text ? p.text : "";
  int mask = p.recipients;
  // Bit i of the mask stands for player i. Bit 0 is the server's own player, who gets the text
  // printed here instead of a packet: mask 0x8001 reaches the console and player 15.
  if (mask & 1) {
    Con_PrintWithFlags(CBLF_GREEN, "%s: %s\n", netClients[from].name, text);
    // The text is freed after the packet is handled, so the hook must not keep the pointer.
    PlayerEvent(from, 2, const_cast<char*>(text));
  }
  for (int i = 1; i < MAXPLAYERS; i++) {
    if (!Player(i)->inGame || !(mask & (1 << i)) || i == from) continue;
    Net_BeginMessage(pkt_chat);
    Net_WriteChat(from, mask, text);
    Net_TransmitBuffer(i, SPF_RELIABLE);
  }
}

void Login(int from, const EnginePacket& p) {
  if (loggedIn) {
    Sv_SendConsoleText(from, SV_TEXT_FLAGS, "Sv_Login: A client is already logged in.\n");
    return;
  }
  uint32_t now = Sys_ElapsedMs();
  // Unsigned subtraction stays right when the millisecond clock wraps.
  if (now - serverWindowStart >= LOGIN_WINDOW_MS) {
    serverWindowStart = now;
    serverFailures = 0;
  }
  LoginRecord& r = RecordOf(netClients[from].nodeId);
  // Checked before the password, so a correct one is refused too while the wait or the server's
  // limit lasts. The signed difference keeps the comparison valid across a wrap of the clock.
  if (serverFailures >= LOGIN_SERVER_LIMIT || (r.failures && static_cast<int32_t>(r.waitUntil - now) > 0)) {
    Sv_SendConsoleText(from, SV_TEXT_FLAGS, "Sv_Login: Too many failed logins; try again later.\n");
    return;
  }
  const char* password = Con_GetString("server-password");
  if (SameSecret(p.text ? p.text : "", password ? password : "")) {
    r = LoginRecord{};
    loggedIn = from;
    Con_Print("Sv_Login: %s (client %i) logged in.\n", netClients[from].name, from);
    Net_BeginMessage(pkt_login);
    Net_WriteByte(1);
    Net_TransmitBuffer(from, SPF_RELIABLE);
    return;
  }
  r.failures++;
  serverFailures++;
  if (r.failures > LOGIN_FREE_FAILURES) {
    // The first two failures cost nothing. The third makes the client wait 2 seconds, then 4, 8,
    // 16 and 32; from the eighth on the shift stays at 5 and the resulting 64 seconds are cut to
    // 60.
    uint32_t delay = LOGIN_DELAY_MS << (r.failures - LOGIN_FREE_FAILURES - 1 < 5 ? r.failures - LOGIN_FREE_FAILURES - 1 : 5);
    r.waitUntil = now + (delay < LOGIN_DELAY_MAX_MS ? delay : LOGIN_DELAY_MAX_MS);
  }
  Con_Log("Sv_Login: failed login of client %i.\n", from);
  Sv_SendConsoleText(from, SV_TEXT_FLAGS, "Sv_Login: Invalid password.\n");
}

void ExecuteCommand(int from, const EnginePacket& p) {
  if (!loggedIn) {
    Con_Print("Sv_ExecuteCommand: Cmd received but no one's logged in!\n");
    return;
  }
  if (from != loggedIn) return;
  const char* line = p.text ? p.text : "";
  // The whole line is judged before anything of it runs, so a forbidden path in its last command
  // stops the first one too.
  if (!Sv_RemoteLineAllowed(line)) {
    Sv_SendConsoleText(from, SV_TEXT_FLAGS, "Sv_ExecuteCommand: Paths must stay inside the user directory.\n");
    return;
  }
  // What the line prints returns to the client through EchoToClients.
  Con_ExecuteLine(line, p.silent);
}

// The length word of pcl_command must count the text and its NUL exactly.
bool CommandLengthMatches(const EnginePacket& p) {
  // The packet length leaves out the type byte, so "hi" needs 2 + 1 + 2 = 5. A NUL inside the text
  // makes strlen stop early and the sum fail. This must run before anything is sent, while
  // netBuffer still describes the command.
  return p.text && static_cast<int>(strlen(p.text)) + 1 + 2 == netBuffer.length;
}

// True for a word that could lead out of the directory: an absolute path, a home path, a drive
// letter, or ".." as a whole path part. "maps/../x" is caught, while "a..b" and "maps/x" are not.
bool IsPathWord(const std::string& w) {
  if (w.empty()) return false;
  if (w[0] == '/' || w[0] == '\\' || w[0] == '~') return true;
  if (w.size() >= 2 && isalpha(static_cast<unsigned char>(w[0])) && w[1] == ':') return true;
  size_t start = 0;
  // start may equal the size after a trailing slash; the part is then empty and the loop ends with
  // the next step.
  while (start <= w.size()) {
    size_t end = w.find_first_of("/\\", start);
    if (end == std::string::npos) end = w.size();
    if (w.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

bool Sv_RemoteLineAllowed(const char* line) {
  std::string word;
  for (const char* s = line;; s++) {
    char ch = *s;
    // Quotes and semicolons end a word as blanks do, so a path cannot hide behind them: in exec
    // "../x" the word after the quote is seen as ../x. The NUL ends the last word, which is tested
    // before the line is accepted.
    if (ch == '\0' || isspace(static_cast<unsigned char>(ch)) || ch == ';' || ch == '"') {
      if (IsPathWord(word)) return false;
      word.clear();
      if (!ch) return true;
    } else {
      word += ch;
    }
  }
}

int Sv_LoggedInClient() { return loggedIn; }
void Sv_ClearLogin() { loggedIn = 0; }

// Clears all slots first and then fills in the server's own player, so it also throws out whatever
// an earlier game left.
void Sv_StartNetGame() {
  for (int i = 0; i < MAXPLAYERS; i++) {
    NetClient& c = netClients[i];
    c.connected = c.ready = 0;
    c.queued = c.head = 0;
    c.enterTic = 0;
    c.lastStamp = 255;
    c.newestCmdTic = 0;
    c.stress = 0;
    c.lastFrameTic = -1;
    c.active = 1;
    c.viewPlayer = i;
    c.name[0] = '\0';
    c.handshakePending = 0;
    EnginePlayer* p = Player(i);
    p->inGame = 0;
    p->flags &= ~EPF_CAMERA;
    badPackets[i] = 0;
  }
  bw_values.gameTic = 0;
  Net_ResetTimer();
  loggedIn = 0;
  bw_values.consolePlayer = bw_values.displayPlayer = 0;
  bw_values.netGame = 1;
  bw_values.isServer = 1;
  bw_values.isClient = 0;
  // A server with a player of its own puts it in slot 0, ready at once, because no handshake will
  // take place.
  if (!bw_values.dedicated) {
    Player(0)->inGame = 1;
    netClients[0].connected = netClients[0].ready = 1;
    Cut(netClients[0].name, N_NetName());
  }
}

void Sv_PlayerArrives(int node) {
  if (!bw_values.netGame) {
    Con_Log("Sv_NetPlayerArrives called when not in netgame!\n");
    return;
  }
  if (bw_values.isClient) return;
  if (node < 0 || node >= TP_MAX_NODES) return;
  int count = 0;
  const char* const* names = Tp_GetList(TP_LIST_PLAYERS, &count);
  char name[NET_NAME_LENGTH + 1];
  // The list may be missing or shorter than the node number; the name is then empty.
  Cut(name, names && node < count ? names[node] : "");
  Con_Print("%s has arrived.\n", name);
  N_UpdateNodes();
  uint32_t ids[TP_MAX_NODES];
  Tp_GetNodeIds(ids);
  // Takes the first free slot after the server's. The player is not in the game yet: that comes
  // with the hello. When no slot is free, the node gets none.
  for (int i = 1; i < MAXPLAYERS; i++) {
    NetClient& c = netClients[i];
    if (c.connected) continue;
    c.connected = 1;
    c.ready = 0;
    c.node = node;
    c.nodeId = ids[node];
    c.viewPlayer = i;
    c.lastFrameTic = -1;
    memcpy(c.name, name, sizeof name);
    c.handshakePending = 0;
    c.active = 1;
    badPackets[i] = 0;
    // The slot may have had another player before, whose acknowledged sets and last position must
    // not count for this one.
    Sv_ResetDeltaPool(i);
    Sv_ForgetReportedPosition(i);
    Con_Print("Sv_PlayerArrives: %s designated player %i, node %i (%x)\n", name, i, node, c.nodeId);
    return;
  }
}

void Sv_PlayerLeaves(const TpNodeInfo* info) {
  // A client's only node is its server: losing it ends the connection.
  if (info && bw_values.isClient && !bw_values.isServer) {
    Cl_ServerLost();
    return;
  }
  if (!info || !bw_values.isServer || !bw_values.netGame) return;
  for (int i = 1; i < MAXPLAYERS; i++) {
    NetClient& c = netClients[i];
    if (!c.connected || c.nodeId != info->nodeId) continue;
    // Otherwise the next player given this slot would hold the remote console without a password.
    if (loggedIn == i) loggedIn = 0;
    Con_Print("Sv_PlayerLeaves: %s (player %i) has left.\n", info->name, i);
    Player(i)->inGame = 0;
    c.connected = c.ready = c.active = c.handshakePending = 0;
    N_UpdateNodes();
    PlayerEvent(i, 1, nullptr);
    // Sent after the slot is cleared, so that the leaving player is no longer among those
    // connected.
    Net_BeginMessage(psv_player_exit);
    Net_WriteByte(i);
    Net_TransmitBuffer(-1, SPF_RELIABLE);
    return;
  }
}

void Sv_Handshake(int player, int isNew) {
  Con_Print("Sv_Handshake: shaking hands with player %i.\n", player);
  // Bit i is set for each connected slot, even one whose client is not ready yet.
  int mask = 0;
  for (int i = 0; i < MAXPLAYERS; i++)
    if (netClients[i].connected) mask |= 1 << i;
  Net_BeginMessage(psv_handshake);
  // The fields add up to NET_HANDSHAKE_SIZE: 1 + 1 + 2 + 1 + 1 + 2 + 4 = 12. Their order and sizes
  // must stay as the reader expects them.
  Net_WriteByte(NET_PROTOCOL_VERSION);
  Net_WriteByte(0);
  Net_WriteShort(mask);
  Net_WriteByte(player);
  Net_WriteByte(0);
  Net_WriteShort(0);
  Net_WriteLong(bw_values.gameTic);
  Net_TransmitBuffer(player, SPF_RELIABLE);
  // Holds the starting time for now; the answer to the handshake turns it into the time taken.
  if (isNew) netClients[player].handshakeTime = static_cast<int32_t>(Sys_ElapsedMs());
  for (int i = 0; i < MAXPLAYERS; i++) {
    if (!netClients[i].connected) continue;
    SendPlayerInfo(player, i, netClients[i].name);
    // A new player is also made known to the others. Slot 0 is left out, since the server knows
    // the name already.
    if (isNew && i != 0 && i != player) SendPlayerInfo(i, player, netClients[player].name);
  }
  if (gx.NetWorldEvent) gx.NetWorldEvent(0, player, reinterpret_cast<void*>(static_cast<intptr_t>(isNew)));
  // A new player's pool was reset when it arrived; a repeated handshake has to do it here.
  if (!isNew) Sv_ResetDeltaPool(player);
  Sv_ForgetReportedPosition(player);
  Player(player)->flags |= EPF_FIXANGLES | EPF_FIXPOS;
}

void Sv_SendConsoleText(int player, uint32_t flags, const char* text) {
  Net_BeginMessage(psv_console_text);
  // Bit 31 chooses the receivers on the server and has no place in what they receive.
  Net_WriteLong(static_cast<int32_t>(flags & 0x7FFFFFFFu));
  Net_WriteText(text);
  Net_TransmitBuffer(player, SPF_RELIABLE);
}

// Tells the client why and then that the connection is closed, in this order. The slot is not
// released here but in Sv_PlayerLeaves, when the node goes.
void Sv_KickClient(int player) {
  if (player < 0 || player >= MAXPLAYERS || !netClients[player].connected) return;
  Sv_SendConsoleText(player, SV_TEXT_FLAGS, "You were kicked out!\n");
  Net_BeginMessage(psv_server_close);
  Net_TransmitBuffer(player, SPF_RELIABLE);
}

void Sv_HandleMessage(int from) {
  if (from < 0 || from >= MAXPLAYERS) return;
  // Kept aside because the handlers start new messages in the same buffer.
  int type = netBuffer.type;
  if (type == pkt_ping) {
    if (!Net_PingReceived(from)) Refuse(from, "body shorter than its fields");
    return;
  }
  switch (type) {
    case pcl_hello:
    case pcl_ready:
    case pkt_player_info:
    case pkt_chat:
    case pcl_ack_shake:
    case pcl_command:
    case pkt_login:
    case pcl_acks:
    case pkt_coords:
      break;
    default:  // the tic commands and the game's packets go elsewhere; the rest is ignored, with a line
      // Only logged: a packet of the wrong kind is not counted as a damaged one.
      LogDropped(from, "the server takes no such packet");
      return;
  }
  EnginePacket p;
  // The command size can be 0 because the tic commands were turned away above. The last argument
  // says that a login here comes from a client and carries a password.
  if (const char* why = Net_ReadPacket(&p, 0, false)) {
    Refuse(from, why);
    return;
  }
  switch (type) {
    case pcl_hello: Hello(from, p); break;
    case pcl_ready: Ready(from); break;
    case pkt_player_info: Rename(from, p); break;
    case pkt_chat: Chat(from, p); break;
    case pcl_ack_shake: {
      NetClient& c = netClients[from];
      // The stored starting time becomes the round trip in milliseconds, which Ready needs for the
      // client's clock.
      c.handshakeTime = static_cast<int32_t>(Sys_ElapsedMs()) - c.handshakeTime;
      Con_Print("Cl%i handshake ping: %i ms\n", from, c.handshakeTime);
      break;
    }
    case pcl_command:
      if (!CommandLengthMatches(p)) {
        Con_Print("Sv_ExecuteCommand: Damaged packet?\n");
        Refuse(from, "command length does not match its text");
        // Leaves the switch and not the function, so that the text is still freed below.
        break;
      }
      ExecuteCommand(from, p);
      break;
    case pkt_login: Login(from, p); break;
    // The ids still lie in the message buffer, so they must be used up before any new message is
    // begun.
    case pcl_acks: Sv_HandleAcks(from, p.acks, p.ackCount); break;
    case pkt_coords: Sv_HandleCoords(from, p.coords); break;
    default: break;
  }
  Net_FreePacket(&p);
}

void Sv_TicUpdate() {
  // 6300 tics are three minutes at 35 a second.
  if (bw_values.netGame && N_ServerPublic() && Tp_GetInt(TP_ACTIVE_PROTOCOL) == TP_PROTOCOL_TCPIP &&
      Sys_ElapsedTics() % 6300 == 0)
    Tp_MasterAnnounce();
  Sv_StorePlayerAngles();
  Sv_AdvanceRegisters();
}

namespace {
int CCmdLogin(int argc, char** argv) {
  if (!bw_values.isClient) return 0;
  Net_BeginMessage(pkt_login);
  // Without an argument an empty text is sent, which the server does not accept as a password.
  Net_WriteText(argc > 1 ? argv[1] : "");
  Net_TransmitBuffer(0, SPF_RELIABLE);
  return 1;
}

// The console's echo of what the server prints: every client for messages
// with bit 31, else the logged-in client of the remote console. The message
// being built or read in the buffer is kept aside while the echo goes out.
void EchoToClients(int flags, const char* text) {
  // Sending may itself print, and that print would come back here; the flag stops the circle. It
  // also makes one kept buffer enough, and being static that large buffer stays off the stack.
  static bool echoing = false;
  static NetBuffer kept;
  if (echoing || !bw_values.netGame || !bw_values.isServer || bw_values.isClient) return;
  const bool all = (static_cast<uint32_t>(flags) & 0x80000000u) != 0;
  if (!all && !loggedIn) return;
  echoing = true;
  Net_CopyBuffer(&kept, &netBuffer);
  Sv_SendConsoleText(all ? -1 : loggedIn, all ? static_cast<uint32_t>(flags) : static_cast<uint32_t>(flags) | SV_TEXT_FLAGS,
                     text);
  Net_CopyBuffer(&netBuffer, &kept);
  echoing = false;
}

// A client logged in to the server's remote console sends its command lines
// there instead of running them.
int ForwardToServer(const char* line, int silent) {
  // Returning 0 lets the console run the line itself; 1 means that it has been dealt with.
  if (!bw_values.isClient || !Cl_LoggedIn()) return 0;
  size_t length = strlen(line) + 1;
  // The length shares its word with the silent bit and has only 15 bits. A line too long still
  // returns 1, so it is not run on the client by mistake.
  if (length > 0x7FFF) {
    Con_Log("Con_Execute: a line of %zu characters is too long for the server.\n", length - 1);
    return 1;
  }
  Net_BeginMessage(pcl_command);
  // A silent "hi" has length 3 with its NUL and goes out as 3, 0x80.
  Net_WriteShort(static_cast<int>(length) | (silent ? 0x8000 : 0));
  Net_WriteText(line);
  Net_TransmitBuffer(0, SPF_RELIABLE);
  return 1;
}

// Runs on the server, also when the logged-in client sends the command over the remote console.
// loggedIn is cleared last because both messages are addressed with it.
int CCmdLogout(int, char**) {
  if (bw_values.isClient || !loggedIn) return 0;
  Sv_SendConsoleText(loggedIn, SV_TEXT_FLAGS, "Goodbye...\n");
  Net_BeginMessage(pkt_login);
  Net_WriteByte(0);
  Net_TransmitBuffer(loggedIn, SPF_RELIABLE);
  loggedIn = 0;
  return 1;
}
}  // namespace

void Sv_Register() {
  // Puts the defaults back before registering, so a second start does not keep values from the
  // first.
  svFrameInterval = 1;
  svDifMax = 96;
  svRefreshShow = 0;
  clientPause = 2;
  // Static, so the table outlives this call if the console holds on to it.
  static const Ccmd commands[] = {{"login", CCmdLogin, "Log in to server console."},
                                  {"logout", CCmdLogout, "Terminate remote connection to server console."},
                                  {nullptr, nullptr, nullptr}};
  Con_RegisterVariables(serverCVars);
  Con_RegisterCommands(commands);
  Con_SetRemoteLinks(ConRemoteLinks{EchoToClients, ForwardToServer});
}
