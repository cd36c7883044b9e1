/*
 * Keeps the network state of each player and carries tic commands from the local input to the
 * game. Net_ExchangeTics turns elapsed tics into commands, sends them as one packet and reads what
 * has arrived. Net_QueueCommands puts received commands into a player's ring, and Net_FetchTicCmd
 * takes them out, repeating the last one when the ring is empty and merging those that come too
 * late. Net_AllocBuffers must run first, since it sets the command size on which all buffers
 * depend; Net_InitGame then makes player 0 a local server.
 */
#include "engine/net/core/net_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/core/modules/bw_game.h"
#include "kv/engine_exports.h"
#include "engine/core/main/bw_loop.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/base/m_args.h"
#include "engine/core/input/i_input.h"
#include "engine/core/ui/ui_main.h"
#include "engine/net/core/net_chat.h"
#include "engine/net/core/net_send.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/cmds/n_cmds.h"
#include "engine/net/frontend/n_frontend.h"
#include "engine/net/msgbuf/net_msg.h"
#include "kv/console.h"
#include "kv/world.h"
#include "platform/fs/fs_path.h"
#include "platform/transport/transport.h"

NetClient netClients[MAXPLAYERS];
uint8_t netDev = 0;

namespace {
constexpr int MAX_CMD_SIZE = 4096;

// Bytes of one tic command, as the game module gives it. At 0 nothing is queued, sent or fetched.
int cmdSize = 0;
uint8_t* localCmds = nullptr;  // NET_LOCAL_CMDS commands
int localCount = 0;
int lastTicTime = 0;
// Makes the next Net_ExchangeTics take the current time as its start, so that the time before it
// yields no tics.
bool resetTimer = true;
bool ticClockIsGameTic = false;
uint32_t localClientId = 0;
int stressCountdown = 0;

uint8_t netNoSleep = 0;
int stressMargin = 10;
int stressDampen = 7;
uint8_t serverLatencies = 0;
uint8_t netQueueShow = 0;
int skewDampen = 5;
uint8_t skewShow = 0;
int queueCountdown = 0;
char* serverPassword = nullptr;

char emptyPassword[] = "";

// A hidden name points at the same variable as the row above it and is not archived.
const Cvar netCVars[] = {
    {"net-nosleep", 0, CVT_BYTE, &netNoSleep, 0, 1, "1=Don't sleep while waiting for tics."},
    {"net_DontSleep", CVF_HIDE | CVF_NO_ARCHIVE, CVT_BYTE, &netNoSleep, 0, 1, nullptr},
    {"net-stress-margin", CVF_NO_MAX, CVT_INT, &stressMargin, 0, 0, "Stress margin (tics) of the command queues."},
    {"net_StressMargin", CVF_HIDE | CVF_NO_ARCHIVE | CVF_NO_MAX, CVT_INT, &stressMargin, 0, 0, nullptr},
    {"net-stress-dampen", CVF_NO_MAX, CVT_INT, &stressDampen, 0, 0, "Tics between steps of stress towards zero."},
    {"net_StressDampen", CVF_HIDE | CVF_NO_ARCHIVE | CVF_NO_MAX, CVT_INT, &stressDampen, 0, 0, nullptr},
    {"server-latencies", 0, CVT_BYTE, &serverLatencies, 0, 1, "Print the command latencies of the players."},
    {"net_Latencies", CVF_HIDE | CVF_NO_ARCHIVE, CVT_BYTE, &serverLatencies, 0, 1, nullptr},
    {"net-dev", 0, CVT_BYTE, &netDev, 0, 1, "Network development overlay."},
    {"net_Dev", CVF_HIDE | CVF_NO_ARCHIVE, CVT_BYTE, &netDev, 0, 1, nullptr},
    {"net-queue-show", 0, CVT_BYTE, &netQueueShow, 0, 1, "Show the send queue of the first remote player."},
    {"net_MSQ", CVF_HIDE | CVF_NO_ARCHIVE, CVT_BYTE, &netQueueShow, 0, 1, nullptr},
    {"client-pos-interval", CVF_NO_MAX, CVT_INT, &clientPosInterval, 0, 0, "Tics between client position packets."},
    {"net-queue-packets", 0, CVT_INT, &netQueuePackets, 0, 16, "Most packets waiting for a client before frames wait."},
    {"MaxQueuePackets", CVF_HIDE | CVF_NO_ARCHIVE, CVT_INT, &netQueuePackets, 0, 16, nullptr},
    {"client-skew-dampen", CVF_NO_MAX, CVT_INT, &skewDampen, 0, 0, "Client time skew dampening, in frames."},
    {"net_SkewDampen", CVF_HIDE | CVF_NO_ARCHIVE | CVF_NO_MAX, CVT_INT, &skewDampen, 0, 0, nullptr},
    {"client-skew-show", 0, CVT_BYTE, &skewShow, 0, 1, "Show client time skew."},
    {"net_ShowSkew", CVF_HIDE | CVF_NO_ARCHIVE, CVT_BYTE, &skewShow, 0, 1, nullptr},
    // The remote console's password: never saved, never shown.
    {"server-password", CVF_NO_ARCHIVE | CVF_SECRET, CVT_CHARPTR, &serverPassword, 0, 0, "Password for remote login."},
    {"net_Password", CVF_HIDE | CVF_NO_ARCHIVE | CVF_SECRET, CVT_CHARPTR, &serverPassword, 0, 0, nullptr},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr},
};

uint8_t* LocalCmd(int i) { return localCmds + static_cast<size_t>(i) * cmdSize; }
// Indexes past the end wrap around, so callers can pass head + queued as it is.
uint8_t* RingCmd(NetClient& c, int i) { return c.commandQueue + static_cast<size_t>(i % NET_CMD_RING) * cmdSize; }

EnginePlayer* Player(int i) { return BW_GetPlayerRecord(i); }

bool UiActive() { return UI_IsActive(); }

void FreeBuffers() {
  free(localCmds);
  localCmds = nullptr;
  for (NetClient& c : netClients) {
    free(c.commandQueue);
    free(c.lastCommand);
    c.commandQueue = c.lastCommand = nullptr;
  }
  // The zero size makes the queue and fetch functions return early instead of using the freed
  // buffers.
  cmdSize = 0;
  localCount = 0;
}

void RegisterVariables() {
  // This runs from Net_RegisterVariables and again from each Net_AllocBuffers. One known variable
  // stands for the whole table and for the chat commands.
  if (Con_FindVariable("net-nosleep")) return;
  if (!serverPassword) serverPassword = emptyPassword;
  Con_RegisterVariables(netCVars);
  Net_RegisterChat();
}

void BuildLocalCommand() {
  if (!cmdSize) {  // a game without commands: its tics still count
    bw_tics.readyCmds++;
    return;
  }
  // readyCmds does not advance either, so it keeps matching the commands that were really built.
  if (localCount >= NET_LOCAL_CMDS) return;  // the tic builds nothing
  uint8_t* cmd = LocalCmd(localCount++);
  memset(cmd, 0, static_cast<size_t>(cmdSize));
  GX_REQUIRED(G_BuildTiccmd)(reinterpret_cast<TicCmd*>(cmd));
  // The stamp is written after the game module has filled the command, so byte 0 always holds it.
  // It is the low byte of the tic: game tic 250 with 10 ready commands gives 260, stored as 4.
  cmd[0] = static_cast<uint8_t>((bw_values.gameTic + bw_tics.readyCmds) & 0xFF);
  bw_tics.readyCmds++;
  if (bw_values.isClient) memcpy(netClients[bw_values.consolePlayer & 15].lastCommand, cmd, cmdSize < 3 ? cmdSize : 3);
}

// The commands of this pass as one pcl_commands packet: on a server to
// itself through the loop-back, on a client to the server when its node may
// take more (else they wait for a later pass).
void SendLocalCommands() {
  if (localCount <= 0 || !cmdSize) return;
  if (bw_values.isClient && !Net_CanSendTo(0)) return;
  Net_BeginMessage(pcl_commands);
  Net_WriteByte(localCount);
  Net_WriteBlock(localCmds, localCount * cmdSize);
  Net_TransmitBuffer(0, bw_values.isClient ? 0u : static_cast<uint32_t>(SPF_LOOPBACK));
  localCount = 0;
}

// A client tells the server where its own object is, every
// client-pos-interval + 2 passes while a level runs.
void SendCoords() {
  static int countdown = 0;
  if (!bw_values.gameReady) return;
  MobjBase* mo = Player(bw_values.consolePlayer & 15)->mo;
  // With an interval of 2 the passes after a send see 2, 1, 0 and then -1, and the last one sends
  // again.
  if (countdown-- >= 0 || !mo) return;
  countdown = clientPosInterval;
  Net_BeginMessage(pkt_coords);
  // The shift drops the 16 fraction bits and keeps whole map units.
  Net_WriteShort(mo->x >> 16);
  Net_WriteShort(mo->y >> 16);
  Net_WriteShort(mo->z >> 16);
  Net_TransmitBuffer(0, 0);
}

uint32_t MakeClientId() {
  srand(static_cast<unsigned>(time(nullptr)));
  uint32_t a = static_cast<uint32_t>(rand() & 0xFF) << 24;
  uint32_t b = static_cast<uint32_t>(rand() & 0xFFF) << 12;
  uint32_t c = Sys_ElapsedMs() * static_cast<uint32_t>(rand());
  uint32_t d = static_cast<uint32_t>(rand() & 0xFFF);
  return a + b + c + d;
}

uint32_t ReadOrCreateClientId() {
  if (FILE* f = FS_Open("Client.ID", "rb")) {
    uint8_t b[4];
    size_t got = fread(b, 1, 4, f);
    fclose(f);
    // The lowest byte comes first whatever the machine's byte order, so the bytes 1, 2, 0, 0 give
    // 513. A file with fewer than four bytes counts as missing and is written anew.
    if (got == 4) return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  uint32_t id = MakeClientId();
  if (FILE* f = FS_Open("Client.ID", "wb")) {
    uint8_t b[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                    static_cast<uint8_t>(id >> 24)};
    fwrite(b, 1, 4, f);
    fclose(f);
  }
  // If the file cannot be written, the id still serves for this run.
  return id;
}
}  // namespace

void Net_StampClientTic(int player, uint8_t tic) {
  if (player >= 0 && player < MAXPLAYERS) netClients[player].lastStamp = tic;
}

void Net_RegisterVariables() { RegisterVariables(); }

// Distance between two 8-bit stamps across the wrap, from -35 to 220. Stamps 2 and 250 give 8, and
// 250 and 2 give 248, which is read as -8. The range is uneven, so a stamp can lie much further
// behind than ahead.
int Net_StampDiff(int a, int b) {
  int d = (a - b) & 0xFF;
  return d > 220 ? d - 256 : d;
}

void Net_AllocBuffers() {
  RegisterVariables();
  // The old buffers must go before the loop below, which overwrites each NetClient and with it the
  // only pointers to them.
  FreeBuffers();
  int size = gx.ticcmdSize;
  if (size < 0 || size > MAX_CMD_SIZE)
    Con_FatalError("Net_AllocBuffers: the game module's tic command size %d is not usable.\n", size);
  if (size == 0) Con_Log("Net_AllocBuffers: the game module gives no tic command size: no tic commands.\n");
  cmdSize = size;
  localCmds = static_cast<uint8_t*>(calloc(NET_LOCAL_CMDS, static_cast<size_t>(size)));
  for (NetClient& c : netClients) {
    c = NetClient{};
    c.commandQueue = static_cast<uint8_t*>(calloc(NET_CMD_RING, static_cast<size_t>(size)));
    c.lastCommand = static_cast<uint8_t*>(calloc(1, static_cast<size_t>(size)));
    // Stamp 0 then counts as the one that follows, since the difference of 255 and 0 is read as
    // -1.
    c.lastStamp = 255;
    c.lastFrameTic = -1;
  }
  bw_values.netGame = 0;
}

void Net_InitGame() {
  localClientId = ReadOrCreateClientId();
  EnginePlayer* p0 = Player(0);
  p0->flags |= EPF_LOCAL;
  p0->inGame = 1;
  bw_values.consolePlayer = bw_values.displayPlayer = 0;
  bw_values.isServer = 1;
  bw_values.isClient = 0;
  bw_values.netGame = 0;
  NetClient& c = netClients[0];
  c.connected = 1;
  c.ready = 1;
  c.clientId = localClientId;
  c.viewPlayer = 0;
  c.lastFrameTic = -1;
  if (ArgPresent("-timedemo")) {
    // A timed demo counts game tics instead of real time, so the number of tics per pass does not
    // depend on the clock.
    ticClockIsGameTic = true;
    bw_tics.realTime = 0;
  }
  Net_ResetTimer();
}

void Net_Teardown() {
  bw_values.netGame = 0;
  FreeBuffers();
  ticClockIsGameTic = false;
  resetTimer = true;
}

void Net_ResetTimer() { resetTimer = true; }

uint32_t Net_LocalClientId() { return localClientId; }

void Net_QueueCommands(int player, const uint8_t* commands, int count) {
  if (player < 0 || player >= MAXPLAYERS || !cmdSize) return;
  NetClient& c = netClients[player];
  if (!c.commandQueue) return;
  c.active = 1;
  // When the ring is full the surplus at the end of the packet is dropped, and commands already
  // waiting are kept.
  if (count > NET_CMD_RING - c.queued) count = NET_CMD_RING - c.queued;
  for (int i = 0; i < count; i++) {
    const uint8_t* cmd = commands + static_cast<size_t>(i) * cmdSize;
    memcpy(RingCmd(c, c.head + c.queued), cmd, static_cast<size_t>(cmdSize));
    c.queued++;
    // Recovers the full tic from the 8-bit stamp. At game tic 1000 a stamp of 230 lies 2 behind,
    // which gives 998.
    int tic = bw_values.gameTic - Net_StampDiff(bw_values.gameTic, cmd[0]);
    if (tic > c.newestCmdTic) c.newestCmdTic = tic;
  }
}

namespace {
void BuildAndSend(int n, int now);
}

void Net_ExchangeTics() {
  int now = ticClockIsGameTic ? bw_values.gameTic : Sys_ElapsedTics();
  if (resetTimer) {
    resetTimer = false;
    lastTicTime = now;
  }
  int n = now - lastTicTime;
  // Building comes before reading, so a server can find its own commands of this pass in the
  // loop-back. When no tic has passed, packets are still read.
  if (n > 0) BuildAndSend(n, now);
  // On a server its own commands come back through the loop-back; a
  // client's packets are read by the client loop once it is in the program.
  if (bw_values.isServer) Net_ServerReadMessages();
  else if (bw_values.isClient) Cl_ReadMessages();
}

namespace {
void BuildAndSend(int n, int now) {
  // The time is taken over before the tics are handled, so they are not counted again on the next
  // pass.
  lastTicTime = now;
  bw_tics.newTics += n;
  for (int i = 0; i < n; i++) {
    BW_DispatchEvents();  // the devices, or a dedicated server's text console
    if (bw_values.playback) {
      // During playback the input builds nothing and commands still unsent are thrown away; only
      // the ready count moves on, up to the size of the local buffer.
      localCount = 0;
      if (bw_tics.readyCmds < NET_LOCAL_CMDS) bw_tics.readyCmds++;
    } else if (!bw_values.dedicated && !UiActive()) {
      BuildLocalCommand();
    }
  }
  if (!bw_values.dedicated) {
    SendLocalCommands();
    if (bw_values.isClient) SendCoords();
  }
}
}  // namespace

// Hands out one command per call. Stress rises each time the ring is empty and falls when more
// than one command is waiting; past the margin either way, the function corrects the pace. The
// result is 0 only for unusable arguments, a missing command size or an empty ring, and in the
// last case out still receives the last command.
extern "C" int Net_FetchTicCmd(TicCmd* out, int player) {
  if (!out || player < 0 || player >= MAXPLAYERS || !cmdSize) return 0;
  auto* dst = reinterpret_cast<uint8_t*>(out);
  const size_t size = static_cast<size_t>(cmdSize);
  NetClient& c = netClients[player];
  const int margin = stressMargin < 0 ? 0 : stressMargin;  // forced below its range: none
  // The ring ran empty too often, so the last command is repeated and the waiting ones stay for
  // later. With a margin of 10, a stress of 11 drops to 1.
  if (c.stress > margin) {
    c.stress -= margin;
    memcpy(dst, c.lastCommand, size);
    return 1;
  }
  if (c.stress < -margin) {
    c.stress += margin;
    // Too many commands are waiting, so one stamp is skipped. If lastStamp goes from 20 to 21,
    // command 21 counts as late below and is merged into 22, which shortens the ring by one.
    c.lastStamp++;
  }
  bool merge = false;
  for (;;) {
    bool ahead = Net_StampDiff(bw_values.gameTic, c.lastStamp) <= 0;
    if (c.queued == 0) {
      c.stress++;
      memcpy(dst, c.lastCommand, size);
      // The missed tic's stamp is used up, so its command is treated as late if it still arrives.
      // The stamp does not run past the game tic.
      if (!ahead) c.lastStamp++;
      return 0;
    }
    memcpy(dst, RingCmd(c, c.head), size);
    c.queued--;
    c.head = (c.head + 1) % NET_CMD_RING;
    // lastCommand still holds the late command here, and the game module can carry parts of it
    // over into the new one. The copy below would overwrite it.
    if (merge && gx.G_DiscardTiccmd)
      gx.G_DiscardTiccmd(reinterpret_cast<TicCmd*>(c.lastCommand), out);
    memcpy(c.lastCommand, dst, size);
    // This command's stamp has already been passed, so the loop goes on to the next. If none is
    // left, the empty case above returns this one as the last command.
    if (Net_StampDiff(c.lastStamp, dst[0]) >= 0) {
      merge = true;
      continue;
    }
    break;
  }
  c.lastStamp = dst[0];
  c.lag = Net_StampDiff(bw_values.gameTic, dst[0]);
  // Player 0 is left out, so a backlog never speeds up its commands.
  if (player != 0 && c.queued > 1) c.stress--;
  return 1;
}

extern "C" const char* Net_ClientName(int player) {
  if (player < 0 || player >= MAXPLAYERS) return "";
  return netClients[player].name;
}

extern "C" uint32_t Net_ClientId(int player) {
  // An id of 0 stands for no such client.
  if (player < 0 || player >= MAXPLAYERS || !netClients[player].connected) return 0;
  return netClients[player].clientId;
}

void Net_TicUpdate() {
  N_MasterTicker();
  Net_CheckPings();
  if (stressCountdown-- <= 0) {
    // With a dampening of 7, every eighth call moves the stress one step towards zero, so that a
    // few isolated gaps do not add up to a correction.
    stressCountdown = stressDampen < 0 ? 0 : stressDampen;
    for (int i = 0; i < MAXPLAYERS; i++) {
      if (!Player(i)->inGame) continue;
      int& s = netClients[i].stress;
      if (s > 0) s--;
      else if (s < 0) s++;
    }
  }
  if (serverLatencies) {
    Con_Print("G%i ", bw_values.gameTic);
    for (int i = 0; i < MAXPLAYERS; i++) {
      if (!Player(i)->inGame) continue;
      const NetClient& c = netClients[i];
      Con_Print("%02i:%+04i[%+03i](%02d/%03i) ", i, bw_values.gameTic - c.newestCmdTic, c.stress, c.queued,
                 c.lastStamp);
    }
    Con_Print("\n");
  }
  if (!bw_values.netGame) return;
  // The countdown moves only while the display is on, and a line is then printed on every eighth
  // call.
  if (netQueueShow && queueCountdown-- <= 0) {
    queueCountdown = 7;
    // A client looks at its queue to the server, a server at the one to player 1.
    int player = bw_values.isClient ? 0 : 1;
    int bytes = 0;
    int packets = Tp_QueuedPackets(bw_values.isClient ? TP_NODE_SERVER : netClients[player].node, &bytes);
    Con_Print("Queue to %i: %i packets, %i bytes.\n", player, packets, bytes);
  }
}
