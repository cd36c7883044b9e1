// kvmaster: the master server, a directory of public game servers.
//
//   kvmaster [--bind address] [--port n] [--lifetime seconds]
//
// Serves the transport layer's master protocol (lines of tab-separated
// fields over TCP, see platform/transport/tp_master.cpp). A server's entry
// carries the address of its connection and lasts as long as the connection.
// Port 0 takes a free port; the port in use is printed on the first line of
// standard output. With a lifetime the program ends by itself after that
// many seconds.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

enum { kMaxClients = 64, kMaxLine = 1024, kMaxOut = 256 * 1024 };

struct Client {
  int fd;
  std::string address;
  std::string in, out;
  bool discarding = false;
  bool announced = false;
  std::string entry;  // the fields after the address of its SERVER line
};

volatile sig_atomic_t g_quit = 0;
void OnSignal(int) { g_quit = 1; }

std::vector<Client> g_clients;

long Seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long)ts.tv_sec;
}

bool Number(const std::string& s, long lo, long hi) {
  if (s.empty() || s.size() > 11) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(s.c_str(), &end, 10);
  return !errno && !*end && v >= lo && v <= hi;
}

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

void Line(Client& c, const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  for (const std::string& s : f)
    for (char ch : s)
      if ((unsigned char)ch < 32 || ch == 127) {
        c.out += "ERROR\tcontrol character\n";
        return;
      }
  if (f[0] == "ANNOUNCE") {
    if (f.size() != 9 || !Number(f[1], 1, 65535) || !Number(f[2], 0, 1 << 20) ||
        !Number(f[3], 0, 1 << 20) || !Number(f[4], 0, 1) || !Number(f[5], INT32_MIN, UINT32_MAX)) {
      c.out += "ERROR\tbad announcement\n";
      return;
    }
    c.entry = f[1] + "\t" + f[2] + "\t" + f[3] + "\t" + f[4] + "\t" + f[5] + "\t" + Cut(f[6], 63) +
              "\t" + Cut(f[7], 127) + "\t" + Cut(f[8], 103);
    c.announced = true;
    c.out += "OK\n";
    return;
  }
  if (f[0] == "LIST") {
    int n = 0;
    for (const Client& o : g_clients) {
      if (!o.announced) continue;
      c.out += "SERVER\t" + o.address + "\t" + o.entry + "\n";
      n++;
    }
    c.out += "END\t" + std::to_string(n) + "\n";
    return;
  }
  c.out += "ERROR\tunknown command\n";
}

// False when the client is to be closed.
bool Read(Client& c) {
  char buf[4096];
  ssize_t n = recv(c.fd, buf, sizeof buf, 0);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  for (ssize_t i = 0; i < n; i++) {
    char ch = buf[i];
    if (ch == '\n') {
      if (!c.discarding) {
        if (!c.in.empty() && c.in.back() == '\r') c.in.pop_back();
        Line(c, c.in);
      }
      c.in.clear();
      c.discarding = false;
    } else if (!c.discarding) {
      if (c.in.size() >= kMaxLine) {
        c.in.clear();
        c.discarding = true;
        c.out += "ERROR\tline too long\n";
      } else {
        c.in.push_back(ch);
      }
    }
  }
  return c.out.size() <= kMaxOut;
}

bool Write(Client& c) {
  while (!c.out.empty()) {
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.out.erase(0, (size_t)n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* bind_address = "0.0.0.0";
  long port = 13210, lifetime = 0;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--bind" && i + 1 < argc) bind_address = argv[++i];
    else if (a == "--port" && i + 1 < argc) port = strtol(argv[++i], nullptr, 10);
    else if (a == "--lifetime" && i + 1 < argc) lifetime = strtol(argv[++i], nullptr, 10);
    else {
      fprintf(stderr, "Usage: %s [--bind address] [--port n] [--lifetime seconds]\n", argv[0]);
      return 2;
    }
  }
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  signal(SIGPIPE, SIG_IGN);

  int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons((uint16_t)port);
  if (port < 0 || port > 65535 || inet_pton(AF_INET, bind_address, &sa.sin_addr) != 1 ||
      bind(ls, (sockaddr*)&sa, sizeof sa) != 0 || listen(ls, 16) != 0) {
    fprintf(stderr, "kvmaster: cannot listen on %s:%ld: %s\n", bind_address, port, strerror(errno));
    return 1;
  }
  socklen_t len = sizeof sa;
  getsockname(ls, (sockaddr*)&sa, &len);
  printf("kvmaster: listening on %s:%d\n", bind_address, ntohs(sa.sin_port));
  fflush(stdout);

  long start = Seconds();
  while (!g_quit && (lifetime <= 0 || Seconds() - start < lifetime)) {
    std::vector<pollfd> fds;
    fds.push_back({ls, POLLIN, 0});
    for (Client& c : g_clients)
      fds.push_back({c.fd, (short)(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
    if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      sockaddr_in from = {};
      socklen_t fl = sizeof from;
      int fd = accept4(ls, (sockaddr*)&from, &fl, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        if (g_clients.size() >= kMaxClients) {
          close(fd);
        } else {
          char ip[INET_ADDRSTRLEN] = "";
          inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
          Client c;
          c.fd = fd;
          c.address = ip;
          g_clients.push_back(c);
        }
      }
    }
    for (size_t i = 0; i < g_clients.size();) {
      Client& c = g_clients[i];
      short ev = i + 1 < fds.size() && fds[i + 1].fd == c.fd ? fds[i + 1].revents : 0;
      bool keep = true;
      if (ev & (POLLIN | POLLHUP | POLLERR)) keep = Read(c);
      if (keep) keep = Write(c);
      if (!keep) {
        close(c.fd);
        g_clients.erase(g_clients.begin() + (long)i);
        fds.erase(fds.begin() + (long)i + 1);
      } else {
        i++;
      }
    }
  }
  for (Client& c : g_clients) close(c.fd);
  close(ls);
  return 0;
}
