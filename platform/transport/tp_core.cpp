// The layer's entry points, settings, event queue and service thread.
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>

#include <atomic>
#include <thread>

#include "platform/transport/tp_internal.h"

namespace tp {

namespace {

std::atomic<TpLogHook> g_logHook{nullptr};
std::atomic<int> g_verbose{0};
// Separate from the state lock, since messages are also queued by code that already holds that
// one. It is held just long enough to add to or swap the list.
std::mutex g_logLock;
std::vector<std::string> g_pendingLogs;  // written by the service thread
thread_local bool t_logsWait = false;  // the service thread, or a service run by Tp_Receive

TpArriveCallback g_arrive = nullptr;
TpLeaveCallback g_leave = nullptr;

// The nodes as the main thread has been told of them (arrive and leave
// events delivered). On a client entry 0 is the server.
uint32_t g_viewIds[TP_MAX_NODES];
// Room for an 80-byte player name, the most Tp_SetText keeps, and its ending zero.
char g_viewNames[TP_MAX_NODES][81];
const char* g_nameList[TP_MAX_NODES];

// The modem list as last made (the names stay valid until the next list).
std::vector<std::string> g_modems;
// Pointers into the strings of g_modems; Tp_GetList fills them again after each new probe.
const char* g_modemNames[TP_MAX_MODEMS];
bool g_modemsListed = false;

// Never destroyed: a process may end while the layer still runs.
std::thread* g_thread = nullptr;
std::atomic<bool> g_stop{false};

// 16 MiB, or 16777216 bytes. Both limits are enforced by Push, which message data goes through and
// node events do not.
const size_t kMaxQueuedBytes = 16u << 20;
const size_t kMaxQueuedEvents = 65536;

void Emit(const char* text) {
  TpLogHook hook = g_logHook.load();
  // The text goes in as an argument, so a percent sign inside a message is not read as a format.
  if (hook) hook("%s", text);
  else fputs(text, stderr);
}

// Writes the waiting messages when the entry point that made it returns
// (declared before the entry point's lock, it runs after the lock is let go).
struct FlushOnReturn {
  ~FlushOnReturn() { FlushLogs(); }
};

// Monotonic, so a changed wall clock does not disturb the gaps. 3 s and 2500000 ns give 3002500.
int64_t NowUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// When the driver was last serviced, by either thread (lock held).
int64_t g_servicedUs = 0;
// A Tp_Receive that finds its queue empty services a driver with a gap
// unless a service ran this recently.
const int64_t kReceiveServiceUs = 1000;

// The time is taken after the service, so a gap counts from its end. Both callers hold the state
// lock, which also guards g_servicedUs.
void ServiceDriver() {
  S().driver->Service();
  g_servicedUs = NowUs();
}

void ServiceLoop() {
  // This thread services with the lock held. A log hook run from there could call back into the
  // layer and wait for that same lock, so its messages are queued instead.
  t_logsWait = true;
  while (!g_stop.load()) {
    // These values stay when there is no driver and lead to the plain 5 ms sleep below.
    int fd = -1, gapUs = 0;
    int64_t waitUs = 0;
    {
      std::lock_guard<std::mutex> g(S().lock);
      if (S().driver) {
        // A driver with a gap waits for it since the last service, which
        // the main thread may have run.
        gapUs = S().driver->ServiceGapUs();
        // With a gap of 10000 us and a service by the main thread 4000 us ago, this turn skips the
        // service and sleeps for the remaining 6000 us.
        if (gapUs <= 0 || NowUs() - g_servicedUs >= gapUs) ServiceDriver();
        fd = S().driver->WaitFd();
        // Asked again because the service may have brought in the first client or lost the last
        // one, which changes the gap.
        gapUs = S().driver->ServiceGapUs();
        waitUs = gapUs - (NowUs() - g_servicedUs);
        // The lower bound leaves other threads time to take the lock even when the gap has already
        // run out; the upper bound keeps the sleep within one gap.
        if (waitUs < 100) waitUs = 100;
        if (waitUs > gapUs) waitUs = gapUs;
      }
    }
    // A thread waiting on this condition can look at its state again after each turn. The lock is
    // already released, so it can take it at once.
    S().serviced.notify_all();
    if (fd >= 0 && gapUs > 0) {
      struct timespec ts = {(time_t)(waitUs / 1000000), (long)(waitUs % 1000000) * 1000};
      nanosleep(&ts, nullptr);
    } else if (fd >= 0) {
      pollfd p = {fd, POLLIN, 0};
      // The 5 ms limit makes a quiet line get serviced too, so that timeouts and repeated queries
      // in the driver still run.
      if (poll(&p, 1, 5) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        struct timespec ts = {0, 5000000};  // a line that hung up: do not spin
        nanosleep(&ts, nullptr);
      }
    } else {
      struct timespec ts = {0, 5000000};
      nanosleep(&ts, nullptr);
    }
  }
}

// Call it without the state lock: the loop needs that lock to reach its next check of g_stop, and
// the join would otherwise never end. The flag is cleared so that a later startup gets a running
// loop.
void StopThread() {
  if (!g_thread) return;
  g_stop = true;
  g_thread->join();
  delete g_thread;
  g_thread = nullptr;
  g_stop = false;
}

void ClearView() {
  memset(g_viewIds, 0, sizeof g_viewIds);
  memset(g_viewNames, 0, sizeof g_viewNames);
}

// The server's node number is not an index, so it is mapped to entry 0; other numbers are used as
// they are and checked for range by the caller.
int ViewIndex(int node) { return node == TP_NODE_SERVER ? 0 : node; }

// Asks the devices again (without the lock while they answer).
void ListModems() {
  std::string patterns, inUse;
  {
    // The inputs are copied under the lock so that the probe, which may take long, works on its
    // own strings while the service thread goes on.
    std::lock_guard<std::mutex> g(S().lock);
    patterns = S().settings.modemDevices;
    inUse = ModemInUse();
  }
  std::vector<std::string> found = ProbeModems(patterns, inUse);
  std::lock_guard<std::mutex> g(S().lock);
  g_modems = std::move(found);
  g_modemsListed = true;
}

}  // namespace

// Reads the driver pointer, so the caller holds the state lock, as ListModems does.
std::string ModemInUse() { return S().driver ? S().driver->ModemDevice() : ""; }

std::string ChosenModem() {
  int m = S().settings.modem;
  // The chosen index outlives the list it came from; when a newer list is shorter, the answer is
  // empty rather than an entry past its end.
  return m >= 0 && m < (int)g_modems.size() ? g_modems[(size_t)m] : "";
}

State& S() {
  static State* s = new State;  // outlives the service thread at exit
  return *s;
}

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// The list is swapped out first and written without the log lock, so a hook that logs in turn does
// not block on it. Messages keep their order within the batch.
void FlushLogs() {
  std::vector<std::string> logs;
  {
    std::lock_guard<std::mutex> g(g_logLock);
    logs.swap(g_pendingLogs);
  }
  for (auto& l : logs) Emit(l.c_str());
}

// Queues its text whatever the verbose setting and on whichever thread, to be written at the next
// flush. Text beyond 511 bytes is cut, and once 256 messages wait, newer ones are lost.
void Report(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::lock_guard<std::mutex> g(g_logLock);
  if (g_pendingLogs.size() < 256) g_pendingLogs.push_back(text);
}

void Log(const char* format, ...) {
  if (!g_verbose.load()) return;
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // On other threads the message is written at once by the caller, even while it holds the state
  // lock; with the wait flag set it joins the queue under the same limit of 256.
  if (t_logsWait) {
    std::lock_guard<std::mutex> g(g_logLock);
    if (g_pendingLogs.size() < 256) g_pendingLogs.push_back(text);
    return;
  }
  Emit(text);
}

// The rest of the field is zeroed, so no old bytes travel in a record. "near end" in a 64-byte
// field copies 8 bytes and clears 56. Null text clears the whole field, and longer text is cut to
// leave an ending zero.
void CopyText(char* field, size_t size, const char* text) {
  if (!size) return;
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) memcpy(field, text, n);
  memset(field + n, 0, size - n);
}

bool Terminated(const char* field, size_t size) { return memchr(field, 0, size) != nullptr; }

// Lowest byte first on any processor: 0x1234 is stored as 0x34, 0x12.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened before its shift, because the top byte shifted as a signed int could run
  // into the sign bit.
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The common reflected CRC-32: "123456789" gives 0xCBF43926 and empty input gives 0. The table is
// built once, under a once flag because several threads may arrive first.
uint32_t Crc32(const uint8_t* data, size_t size) {
  static uint32_t table[256];
  static std::once_flag once;
  std::call_once(once, [] {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  });
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; i++) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Fields go to fixed offsets with integers in little-endian order, so the layout does not depend
// on the compiler's struct. The last field ends at 216 + 104 = 320 bytes.
void WriteRecord(uint8_t out[kRecordBytes], const TpServerRecord& rec) {
  memcpy(out + 0, rec.name, 64);
  memcpy(out + 64, rec.description, 128);
  PutU32(out + 192, (uint32_t)rec.players);
  PutU32(out + 196, (uint32_t)rec.maxPlayers);
  PutU32(out + 200, (uint32_t)rec.open);
  PutU32(out + 204, (uint32_t)rec.gameDataId);
  PutU32(out + 208, (uint32_t)rec.reserved[0]);
  PutU32(out + 212, (uint32_t)rec.reserved[1]);
  memcpy(out + 216, rec.gameId, 104);
}

bool ReadRecord(const uint8_t in[kRecordBytes], TpServerRecord* rec) {
  memcpy(rec->name, in + 0, 64);
  memcpy(rec->description, in + 64, 128);
  rec->players = (int32_t)GetU32(in + 192);
  rec->maxPlayers = (int32_t)GetU32(in + 196);
  rec->open = (int32_t)GetU32(in + 200);
  rec->gameDataId = (int32_t)GetU32(in + 204);
  rec->reserved[0] = (int32_t)GetU32(in + 208);
  rec->reserved[1] = (int32_t)GetU32(in + 212);
  memcpy(rec->gameId, in + 216, 104);
  // The fields are already overwritten when this fails, so a caller must discard the record on
  // false. The check lets later code treat the three texts as C strings.
  return Terminated(rec->name, sizeof rec->name) &&
         Terminated(rec->description, sizeof rec->description) &&
         Terminated(rec->gameId, sizeof rec->gameId);
}

TpServerRecord OwnRecord(const char* serverName, int players, int open) {
  TpServerRecord rec;
  // Clears the reserved fields as well, which are sent along with the rest. Settings are read
  // here, so the state lock must be held.
  memset(&rec, 0, sizeof rec);
  CopyText(rec.name, sizeof rec.name, serverName);
  CopyText(rec.description, sizeof rec.description, S().settings.serverInfo.c_str());
  // The clients connected and the players of the serving computer itself.
  rec.players = players + S().settings.hostPlayers;
  rec.maxPlayers = TP_MAX_NODES;
  rec.open = open;
  rec.gameDataId = S().settings.gameDataId;
  CopyText(rec.gameId, sizeof rec.gameId, S().settings.gameId.c_str());
  return rec;
}

namespace {
void Push(Event&& ev) {
  State& s = S();
  // The new message is the one dropped, so those already waiting keep their order. This happens
  // after the network has delivered it, so even a reliable message can be lost here.
  if (s.events.size() >= kMaxQueuedEvents || s.eventBytes + ev.data.size() > kMaxQueuedBytes) {
    Log("Transport: receive queue full, a message of node %d was dropped.\n", ev.node);
    return;
  }
  // Counted before the move, which takes the bytes out of ev.
  s.eventBytes += ev.data.size();
  s.events.push_back(std::move(ev));
}

Event NodeEvent(Event::Kind kind, int node, uint32_t id, const char* name) {
  Event ev;
  ev.kind = kind;
  ev.node = node;
  ev.id = id;
  CopyText(ev.name, sizeof ev.name, name);
  return ev;
}
}  // namespace

// Carries no data bytes, so eventBytes stays as it is. Driver code calls this with the state lock
// held.
void PushArrive(int node, uint32_t id, const char* name) {
  // Node events are never dropped: the main thread's view depends on them.
  S().events.push_back(NodeEvent(Event::kArrive, node, id, name));
}
void PushLeave(int node, uint32_t id, const char* name) {
  S().events.push_back(NodeEvent(Event::kLeave, node, id, name));
}
void PushData(int node, const uint8_t* data, size_t size) {
  Event ev;
  ev.kind = Event::kData;
  ev.node = node;
  ev.id = 0;
  ev.name[0] = 0;
  // The bytes are copied, so the driver may free its packet as soon as this returns.
  ev.data.assign(data, data + size);
  Push(std::move(ev));
}

// Empties the whole queue, waiting messages included, and the main thread's view with it. No leave
// callbacks run for the nodes that vanish this way.
void DropNodeEvents() {
  S().events.clear();
  S().eventBytes = 0;
  ClearView();
}

}  // namespace tp

using namespace tp;

void Tp_SetLogHook(TpLogHook hook) { g_logHook = hook; }
void Tp_SetVerbose(int verbose) { g_verbose = verbose; }

int Tp_Startup(int protocol) {
  State& s = S();
  // Done before the lock is taken, since ListModems takes it itself.
  if (protocol == TP_PROTOCOL_MODEM && !g_modemsListed) ListModems();
  std::unique_lock<std::mutex> lk(s.lock);
  if (s.protocol) return TP_START_ALREADY;
  int error = TP_START_FAILED;
  switch (protocol) {
    case TP_PROTOCOL_TCPIP: s.driver = MakeEnetDriver(&error); break;
    case TP_PROTOCOL_SERIAL: s.driver = MakeSerialDriver(&error); break;
    case TP_PROTOCOL_MODEM: s.driver = MakeModemDriver(&error); break;
    case TP_PROTOCOL_IPX:
      Log("Transport: IPX is not available: Linux has had no IPX network stack since kernel 4.18.\n");
      return TP_START_UNAVAILABLE;
    default: return TP_START_UNKNOWN;
  }
  if (!s.driver) return error;
  if (!s.ownNodeId) {
    // Zero marks an empty entry in the view and is refused in an introduction, so the draw repeats
    // until the id is not zero. The id is kept across shutdown and a new startup.
    while (!s.ownNodeId) {
      if (getrandom(&s.ownNodeId, sizeof s.ownNodeId, 0) != (ssize_t)sizeof s.ownNodeId)
        s.ownNodeId = (uint32_t)NowMs() * 2654435761u;
    }
  }
  s.protocol = protocol;
  DropNodeEvents();
  lk.unlock();
  g_thread = new std::thread(ServiceLoop);
  return TP_START_OK;
}

// The goodbye comes first, while the service thread still runs to process the answers a driver
// waits for. Then the thread is joined without the lock, and only after that is the driver
// destroyed. Calling it when nothing is started does nothing.
void Tp_Shutdown() {
  FlushOnReturn flush;
  State& s = S();
  {
    std::unique_lock<std::mutex> lk(s.lock);
    if (!s.protocol) return;
    if (s.driver->Serving()) s.driver->StopServing(lk);
    else s.driver->Disconnect(lk);
  }
  Tp_MasterLeave();
  StopThread();
  std::unique_lock<std::mutex> lk(s.lock);
  s.driver.reset();
  s.protocol = 0;
  DropNodeEvents();
}

int Tp_StartServer(const char* serverName) {
  FlushOnReturn flush;
  State& s = S();
  std::unique_lock<std::mutex> lk(s.lock);
  // 1 means refused: nothing is started, or the driver serves already. The lock object is handed
  // on so that a driver can give it up while it waits.
  if (!s.driver || s.driver->Serving()) return 1;
  return s.driver->Serve(lk, serverName ? serverName : "");
}

int Tp_StopServer() {
  FlushOnReturn flush;
  State& s = S();
  std::unique_lock<std::mutex> lk(s.lock);
  if (!s.driver || !s.driver->Serving()) return 1;
  return s.driver->StopServing(lk);
}

int Tp_ConnectFound(int index) {
  FlushOnReturn flush;
  State& s = S();
  std::unique_lock<std::mutex> lk(s.lock);
  if (!s.driver || s.driver->Serving()) return 1;
  return s.driver->ConnectFound(lk, index);
}

int Tp_Disconnect() {
  FlushOnReturn flush;
  State& s = S();
  std::unique_lock<std::mutex> lk(s.lock);
  if (!s.driver || s.driver->Serving()) return 1;
  return s.driver->Disconnect(lk);
}

int tp::ConnectAddress(uint32_t ip, uint16_t port) {
  State& s = S();
  std::unique_lock<std::mutex> lk(s.lock);
  if (!s.driver || s.driver->Serving()) return 1;
  return s.driver->ConnectAddress(lk, ip, port);
}

int Tp_Send(int node, const void* data, int size, int reliable, int sendParam, int reserved,
            uint32_t* outHandle) {
  static uint32_t counter = 0;
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.driver || !data) return 1;
  if (size < 1 || size > TP_MAX_MESSAGE) {
    Log("Transport: a message of %d bytes was not sent (1 to %d bytes).\n", size, TP_MAX_MESSAGE);
    return 1;
  }
  int r = s.driver->Send(node, (const uint8_t*)data, size, reliable != 0);
  // The number is drawn from a counter that moves only when a send succeeds and the caller asked
  // for a handle. The state lock guards it.
  if (r == 0 && outHandle) *outHandle = ++counter;
  return r;
}

// Works through the queue on the caller's thread: node events update the view and run their
// callbacks, and the first message that fits ends the call with its size. Since messages hold at
// least one byte, 0 means nothing is waiting.
int Tp_Receive(int* outSender, void* buffer, int bufferSize) {
  State& s = S();
  // The service thread logs with the lock held: what it said about the
  // events below is out before them.
  FlushLogs();
  FlushOnReturn flush;
  std::unique_lock<std::mutex> lk(s.lock);
  if (outSender) *outSender = TP_NODE_ALL;
  // Spares the game the rest of a driver's gap. If the last service was 2000 us ago it runs
  // another now; at 400 us it does not, so a tight polling loop cannot service without pause.
  if (s.events.empty() && s.driver && s.driver->ServiceGapUs() > 0 && NowUs() - g_servicedUs >= kReceiveServiceUs) {
    // What it logs waits, as the service thread's does, for the flush after
    // the lock is let go.
    t_logsWait = true;
    ServiceDriver();
    t_logsWait = false;
  }
  while (!s.events.empty()) {
    // Taken out before any unlocking, since a callback or the service thread may change the queue
    // meanwhile.
    Event ev = std::move(s.events.front());
    s.events.pop_front();
    s.eventBytes -= ev.data.size();
    int v = ViewIndex(ev.node);
    if (ev.kind == Event::kArrive) {
      // The view changes before the callback runs, so Tp_GetNodeIds called from it already lists
      // the newcomer.
      if (v >= 0 && v < TP_MAX_NODES) {
        g_viewIds[v] = ev.id;
        CopyText(g_viewNames[v], sizeof g_viewNames[v], ev.name);
      }
      TpArriveCallback cb = g_arrive;
      // The lock is not recursive: a callback that calls back into the layer would hang if it were
      // still held.
      lk.unlock();
      if (cb) cb(ev.node);
      lk.lock();
      continue;
    }
    if (ev.kind == Event::kLeave) {
      if (v >= 0 && v < TP_MAX_NODES) {
        g_viewIds[v] = 0;
        g_viewNames[v][0] = 0;
      }
      // Tells the driver that its node number may be used again. Until then a newcomer cannot get
      // the number of a node whose leaving the game has not heard of.
      if (s.driver) s.driver->LeaveDelivered(ev.node);
      TpNodeInfo info;
      info.nodeId = ev.id;
      CopyText(info.name, sizeof info.name, ev.name);
      TpLeaveCallback cb = g_leave;
      lk.unlock();
      if (cb) cb(&info);
      lk.lock();
      continue;
    }
    // The message is already off the queue, so a larger buffer on the next call does not bring it
    // back; the loop goes on to the next event.
    if (!buffer || (int)ev.data.size() > bufferSize) {
      Log("Transport: a message of %d bytes from node %d was dropped (buffer of %d).\n",
          (int)ev.data.size(), ev.node, bufferSize);
      continue;
    }
    memcpy(buffer, ev.data.data(), ev.data.size());
    if (outSender) *outSender = ev.node;
    return (int)ev.data.size();
  }
  return 0;
}

int Tp_QueuedPackets(int node, int* outBytes) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  int bytes = 0;
  int n = s.driver ? s.driver->Queued(node, &bytes) : 0;
  if (outBytes) *outBytes = bytes;
  return n;
}

int Tp_GetInt(int id) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  const Settings& st = s.settings;
  switch (id) {
    case TP_IP_PORT: return st.port;
    case TP_MODEM_INDEX: return st.modem;
    case TP_SERIAL_PORT: return st.serialPort;
    case TP_SERIAL_BAUD: return st.serialBaud;
    case TP_SERIAL_STOPBITS: return st.stopBits;
    case TP_SERIAL_PARITY: return st.parity;
    case TP_SERIAL_FLOW: return st.flow;
    case TP_GAME_DATA_ID: return st.gameDataId;
    case TP_HOST_PLAYERS: return st.hostPlayers;
    // An id with its top bit set comes out negative; cast it back to unsigned to compare, as
    // 0xFFFFFFFF is returned as -1.
    case TP_OWN_NODE_ID: return (int)s.ownNodeId;
    case TP_MASTER_PORT: return st.masterPort;
    case TP_ACTIVE_PROTOCOL: return s.protocol;
    case TP_BANDWIDTH: return s.driver ? s.driver->Bandwidth() : 0;
    case TP_LATENCY: return s.driver ? s.driver->Latency() : 0;
    case TP_PACKET_HEADER: return s.driver ? s.driver->HeaderBytes() : 0;
    case TP_MODEM_TIMEOUT: return st.modemTimeout;
    default: break;
  }
  return MasterInt(id);  // master state and list flag, 0 for unknown ids
}

// The pointers lead into the stored settings, so a caller that needs the text past the next change
// of that setting must copy it.
const char* Tp_GetText(int id) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  const Settings& st = s.settings;
  switch (id) {
    case TP_VERSION_TEXT: return "Brimwold transport 1.0 (ENet 1.3, termios)";
    case TP_IP_ADDRESS: return st.address.c_str();
    case TP_SERVE_ADDRESS: return st.serveAddress.c_str();
    case TP_MODEM_PHONE: return st.phone.c_str();
    case TP_PLAYER_NAME: return st.playerName.c_str();
    case TP_SERVER_INFO: return st.serverInfo.c_str();
    case TP_GAME_ID: return st.gameId.c_str();
    case TP_MASTER_ADDRESS: return st.masterAddress.c_str();
    case TP_MODEM_DEVICES: return st.modemDevices.c_str();
    case TP_MODEM_INDEX:
      return st.modem >= 0 && st.modem < (int)g_modems.size() ? g_modems[(size_t)st.modem].c_str() : "";
    default: return "";
  }
}

int Tp_SetInt(int id, int value) {
  State& s = S();
  // A modem is chosen from the list: it is made when there is none yet.
  if (id == TP_MODEM_INDEX && !g_modemsListed) ListModems();
  std::lock_guard<std::mutex> g(s.lock);
  Settings& st = s.settings;
  auto in = [&](int lo, int hi) { return value >= lo && value <= hi; };
  switch (id) {
    case TP_IP_PORT: if (!in(0, 65535)) return 0; st.port = value; break;
    // With an empty list the range is 0 to -1, so no index is accepted.
    case TP_MODEM_INDEX: if (!in(0, (int)g_modems.size() - 1)) return 0; st.modem = value; break;
    case TP_MODEM_TIMEOUT: if (!in(1, 600)) return 0; st.modemTimeout = value; break;
    case TP_SERIAL_PORT: if (!in(1, 255)) return 0; st.serialPort = value; break;
    case TP_SERIAL_BAUD: if (!in(50, 4000000)) return 0; st.serialBaud = value; break;
    case TP_SERIAL_STOPBITS: if (!in(0, 2)) return 0; st.stopBits = value; break;
    case TP_SERIAL_PARITY: if (!in(0, 3)) return 0; st.parity = value; break;
    case TP_SERIAL_FLOW: if (!in(0, 4)) return 0; st.flow = value; break;
    case TP_GAME_DATA_ID: st.gameDataId = value; break;
    case TP_HOST_PLAYERS: if (!in(0, TP_MAX_NODES)) return 0; st.hostPlayers = value; break;
    case TP_MASTER_PORT: if (!in(0, 65535)) return 0; st.masterPort = value; break;
    default: return 0;
  }
  // Comes after the value is stored, because the driver reads the settings again from here.
  if (s.driver) s.driver->SettingChanged(id);
  return 1;
}

int Tp_SetText(int id, const char* text) {
  if (!text) return 0;
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  Settings& st = s.settings;
  // The limits leave room for the ending zero in fixed fields: 103 for the 104-byte game id, 80
  // for an 81-byte name. Longer text is cut without an error.
  auto cut = [&](size_t n) { return std::string(text, strnlen(text, n)); };
  switch (id) {
    case TP_IP_ADDRESS: st.address = cut(127); break;
    case TP_SERVE_ADDRESS: st.serveAddress = cut(127); break;
    case TP_MODEM_PHONE: st.phone = cut(63); break;
    case TP_PLAYER_NAME: st.playerName = cut(80); break;
    case TP_SERVER_INFO: st.serverInfo = cut(127); break;
    case TP_GAME_ID: st.gameId = cut(103); break;
    case TP_MASTER_ADDRESS: st.masterAddress = cut(127); break;
    case TP_MODEM_DEVICES:
      // Compared with the old value before it is replaced, so setting the same text again does not
      // cause a new probe.
      if (st.modemDevices != cut(1023)) g_modemsListed = false;  // chosen again from a new list
      st.modemDevices = cut(1023);
      break;
    default: return 0;
  }
  if (s.driver) s.driver->SettingChanged(id);
  return 1;
}

const char* const* Tp_GetList(int listId, int* outCount) {
  static const char* const kNone[1] = {nullptr};
  if (listId == TP_LIST_MODEMS) {
    FlushOnReturn flush;
    // Probes on each call and takes the lock itself, so it runs before the lock below. Pointers
    // from an earlier modem list are no longer valid afterwards.
    ListModems();
    std::lock_guard<std::mutex> g(S().lock);
    for (size_t i = 0; i < g_modems.size(); i++) g_modemNames[i] = g_modems[i].c_str();
    if (outCount) *outCount = (int)g_modems.size();
    return g_modems.empty() ? kNone : g_modemNames;
  }
  std::lock_guard<std::mutex> g(S().lock);
  int count = 0;
  if (listId == TP_LIST_PLAYERS) {
    for (int i = 0; i < TP_MAX_NODES; i++) {
      g_nameList[i] = g_viewNames[i];
      // The count reaches to the last used entry, not the number of players: with nodes 0 and 3
      // present it is 4, and the names of 1 and 2 are empty.
      if (g_viewIds[i]) count = i + 1;
    }
    if (outCount) *outCount = count;
    return g_nameList;
  }
  if (outCount) *outCount = 0;
  return kNone;
}

void Tp_GetNodeIds(uint32_t outIds[TP_MAX_NODES]) {
  std::lock_guard<std::mutex> g(S().lock);
  memcpy(outIds, g_viewIds, sizeof g_viewIds);
}

int Tp_FoundServers(TpServerRecord* buffer, int count) {
  FlushOnReturn flush;
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.driver) return 0;
  // A null buffer asks for the number of servers; a buffer with no room gets 0 without asking the
  // driver.
  if (buffer && count <= 0) return 0;
  return s.driver->Found(buffer, count);
}

void Tp_SetArriveCallback(TpArriveCallback callback) {
  // Tp_Receive copies the pointer under this lock, so a callback changed from within a callback
  // takes effect with the next event.
  std::lock_guard<std::mutex> g(S().lock);
  g_arrive = callback;
}
void Tp_SetLeaveCallback(TpLeaveCallback callback) {
  std::lock_guard<std::mutex> g(S().lock);
  g_leave = callback;
}
