// The master-server client: a line protocol over TCP.
//
// Lines end in "\n"; fields are separated by tabs and hold no tab, line end
// or other control character.
//   to the master:   ANNOUNCE port players most open gamedataid name description gameid
//                    LIST
//   from the master: SERVER address port players most open gamedataid name description gameid
//                    END count
// The master takes a server's address from its connection and forgets the
// server when that connection closes.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/transport/tp_internal.h"

namespace tp {
namespace {

// Keeps one non-blocking TCP connection to the master and turns its text lines into a list of
// server entries. It has no thread of its own: Pump does the sending and receiving, and runs when
// the game polls, asks for the state or queues a line. Outgoing lines collect in out until the
// socket takes them; incoming bytes collect in in until a line end, then go through Line to
// ParseServer. All of this shares g_master, which has no lock; the layer's lock is taken only to
// read the settings and the driver.
enum { kNone = 3, kConnected = 0, kConnecting = 1, kFailed = 2 };
enum { kMaxLine = 1024, kMaxEntries = 64 };

struct Entry {
  uint32_t ip;  // host byte order
  uint16_t port;
  TpServerRecord record;
};

struct Master {
  int fd = -1;
  int state = kNone;
  std::string in, out;
  bool discarding = false;  // inside a line that was too long
  std::vector<Entry> list;
  int arrived = 0;
  std::string where;
} g_master;

// Drops half-read and unsent text with the socket, so a new connection starts on a line boundary.
// The list and arrived stay, so entries already received can still be read.
void CloseMaster(int state) {
  if (g_master.fd >= 0) close(g_master.fd);
  g_master.fd = -1;
  g_master.state = state;
  g_master.in.clear();
  g_master.out.clear();
  g_master.discarding = false;
}

// A tab or line end inside a server's name would split the announcement, so control characters
// become blanks. The unsigned cast keeps bytes above 127, which a signed char would make negative.
std::string Clean(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if ((unsigned char)c < 32 || c == 127) c = ' ';
  return r;
}

// The whole string must be a number: "12x" stops strtol early and is refused. Eleven characters
// are enough for "-2147483648". On failure out is left untouched.
bool Number(const std::string& s, long lo, long hi, long* out) {
  if (s.empty() || s.size() > 11) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

void ParseServer(const std::vector<std::string>& f) {
  long port, players, most, open, dataId;
  in_addr ip;
  // The field count is tested first, because the later tests index f up to 6 and the copies below
  // up to 9.
  if (f.size() != 10 || inet_pton(AF_INET, f[1].c_str(), &ip) != 1 ||
      !Number(f[2], 1, 65535, &port) || !Number(f[3], 0, 1 << 20, &players) ||
      !Number(f[4], 0, 1 << 20, &most) || !Number(f[5], 0, 1, &open) ||
      !Number(f[6], INT32_MIN, UINT32_MAX, &dataId)) {
    Log("Transport: a bad server line from the master was dropped.\n");
    return;
  }
  // Entries past the limit are dropped silently; "END" still marks the list as arrived.
  if (g_master.list.size() >= kMaxEntries) return;
  Entry e;
  e.ip = ntohl(ip.s_addr);
  e.port = (uint16_t)port;
  memset(&e.record, 0, sizeof e.record);
  CopyText(e.record.name, sizeof e.record.name, f[7].c_str());
  CopyText(e.record.description, sizeof e.record.description, f[8].c_str());
  CopyText(e.record.gameId, sizeof e.record.gameId, f[9].c_str());
  e.record.players = (int32_t)players;
  e.record.maxPlayers = (int32_t)most;
  e.record.open = (int32_t)open;
  // Signed and unsigned spellings of an id are both accepted: 4294967295 and -1 are both stored as
  // -1.
  e.record.gameDataId = (int32_t)(uint32_t)dataId;
  g_master.list.push_back(e);
}

// Empty fields are kept, so positions stay fixed, and even a blank line yields one field, which
// makes f[0] valid. "END", tab, "3" gives two fields; the count is not compared with the list.
void Line(const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (f[0] == "SERVER") ParseServer(f);
  else if (f[0] == "END") g_master.arrived = 1;
}

// Must not take the layer's lock, since MasterInt calls it with that lock held. It never waits:
// each step stops when the socket has no more to give or take.
void Pump() {
  Master& m = g_master;
  if (m.fd < 0) return;
  if (m.state == kConnecting) {
    pollfd p = {m.fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) return;
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connect also makes the socket writable, so only SO_ERROR tells success from
    // failure.
    getsockopt(m.fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err) {
      Log("Transport: cannot reach the master at %s: %s.\n", m.where.c_str(), strerror(err));
      CloseMaster(kFailed);
      return;
    }
    m.state = kConnected;
  }
  while (!m.out.empty()) {
    // A partial send leaves the rest in out for the next pass. Errors only end the loop here;
    // closing is decided by recv below. MSG_NOSIGNAL prevents a SIGPIPE when the peer is gone.
    ssize_t n = send(m.fd, m.out.data(), m.out.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    m.out.erase(0, (size_t)n);
  }
  char buf[4096];
  for (;;) {
    ssize_t n = recv(m.fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      Log("Transport: the master at %s closed the connection.\n", m.where.c_str());
      CloseMaster(kFailed);
      return;
    }
    if (n < 0) return;
    for (ssize_t i = 0; i < n; i++) {
      char c = buf[i];
      if (c == '\n') {
        if (!m.discarding) {
          if (!m.in.empty() && m.in.back() == '\r') m.in.pop_back();
          Line(m.in);
        }
        m.in.clear();
        m.discarding = false;
      } else if (!m.discarding) {
        // The 1025th byte of a line discards it; the rest is skipped up to the next line end,
        // where normal reading resumes.
        if (m.in.size() >= kMaxLine) {
          Log("Transport: a line of more than %d bytes from the master was dropped.\n", kMaxLine);
          m.in.clear();
          m.discarding = true;
        } else {
          m.in.push_back(c);
        }
      }
    }
  }
}

// True means the line was accepted, not sent: while connecting it waits in out.
bool Queue(const std::string& line) {
  if (g_master.state != kConnected && g_master.state != kConnecting) return false;
  g_master.out += line;
  Pump();
  return true;
}

}  // namespace

int MasterInt(int id) {
  if (id == TP_MASTER_STATE) {
    // Asking for the state also advances it, so a caller that only watches the state still sees
    // the connect finish.
    Pump();
    return g_master.state;
  }
  if (id == TP_MASTER_LIST_ARRIVED) return g_master.arrived;
  return 0;
}

}  // namespace tp

using namespace tp;

// Returns 0 when a connection was started (perhaps still in progress), 1 when one already exists,
// 2 on failure.
int Tp_MasterConnect() {
  Master& m = g_master;
  if (m.state == kConnected || m.state == kConnecting) return 1;
  std::string address;
  int port;
  {
    // The settings are copied so that the lock is free during the name lookup, which can block.
    std::lock_guard<std::mutex> g(S().lock);
    address = S().settings.masterAddress;
    port = S().settings.masterPort ? S().settings.masterPort : TP_DEFAULT_MASTER_PORT;
  }
  m.where = address + ":" + std::to_string(port);
  m.list.clear();
  m.arrived = 0;
  if (address.empty()) {
    Log("Transport: no master address is set.\n");
    m.state = kFailed;
    return 2;
  }
  addrinfo hints = {}, *res = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) {
    Log("Transport: unknown master address \"%s\".\n", address.c_str());
    m.state = kFailed;
    return 2;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    freeaddrinfo(res);
    m.state = kFailed;
    return 2;
  }
  int r = connect(fd, res->ai_addr, res->ai_addrlen);
  freeaddrinfo(res);
  // EINPROGRESS is the normal answer of a non-blocking connect; Pump picks up the outcome.
  if (r != 0 && errno != EINPROGRESS) {
    close(fd);
    Log("Transport: cannot reach the master at %s: %s.\n", m.where.c_str(), strerror(errno));
    m.state = kFailed;
    return 2;
  }
  m.fd = fd;
  m.state = r == 0 ? kConnected : kConnecting;
  return 0;
}

void Tp_MasterLeave() { CloseMaster(kNone); }

int Tp_MasterAnnounce() {
  // A server that lost its master connection (the master restarted) comes
  // back with its next announcement.
  if (g_master.state != kConnected && g_master.state != kConnecting) {
    {
      // This scope ends before Tp_MasterConnect, which takes the same non-recursive lock itself.
      std::lock_guard<std::mutex> g(S().lock);
      if (!S().driver || !S().driver->Serving()) return 1;
    }
    if (Tp_MasterConnect() != 0) return 1;
  }
  std::string line;
  {
    std::lock_guard<std::mutex> g(S().lock);
    State& s = S();
    // Tested again because the lock was released in between and the server may have stopped.
    if (!s.driver || !s.driver->Serving()) return 1;
    TpServerRecord r = s.driver->Record();
    int port = s.settings.port ? s.settings.port : TP_DEFAULT_PORT;
    line = "ANNOUNCE\t" + std::to_string(port) + "\t" + std::to_string(r.players) + "\t" +
           std::to_string(r.maxPlayers) + "\t" + std::to_string(r.open ? 1 : 0) + "\t" +
           std::to_string((uint32_t)r.gameDataId) + "\t" + Clean(r.name) + "\t" +
           Clean(r.description) + "\t" + Clean(r.gameId) + "\n";
  }
  return Queue(line) ? 0 : 1;
}

void Tp_MasterPoll() { Pump(); }

// A null out with index 0 requests a fresh list and empties the old one. Otherwise the entry is
// copied; entries are readable as they come in, before arrived is set.
int Tp_MasterEntry(int index, TpServerRecord* out) {
  if (!out) {
    if (index != 0) return 1;
    g_master.list.clear();
    g_master.arrived = 0;
    return Queue("LIST\n") ? 0 : 1;
  }
  if (index < 0 || index >= (int)g_master.list.size()) return 1;
  *out = g_master.list[(size_t)index].record;
  return 0;
}

// The index refers to the list as it stands now; a new request or connect empties it and numbers
// entries afresh.
int Tp_ConnectMaster(int index) {
  if (index < 0 || index >= (int)g_master.list.size()) return 1;
  const Entry& e = g_master.list[(size_t)index];
  return ConnectAddress(e.ip, e.port);
}
