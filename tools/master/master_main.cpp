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

#include "tools/master/master_lines.h"

namespace {

// The handler only sets this flag; the main loop tests it once a round.
volatile sig_atomic_t g_quit = 0;
void OnSignal(int) { g_quit = 1; }

// In the same order as the poll entries, which have the listening socket in front.
std::vector<MasterClient> g_clients;

long Seconds() {
  struct timespec ts;
  // The monotonic clock keeps the lifetime right when the wall clock is set.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long)ts.tv_sec;
}

// False when the client is to be closed.
bool Read(MasterClient& c) {
  char buf[4096];
  // One call takes at most 4096 bytes; whatever is left makes the next poll report the socket
  // again.
  ssize_t n = recv(c.fd, buf, sizeof buf, 0);
  // 0 means that the other end has closed its side.
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  return Master_Receive(c, buf, (size_t)n, g_clients);
}

// Sends until out is empty or the socket takes no more. The unsent rest stays in out for a later
// round, and false means that the connection failed.
bool Write(MasterClient& c) {
  while (!c.out.empty()) {
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.out.erase(0, (size_t)n);
  }
  return true;
}

int Usage(const char* program) {
  fprintf(stderr, "Usage: %s [--bind address] [--port n] [--lifetime seconds]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* bind_address = "0.0.0.0";
  long port = 13210, lifetime = 0;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Each option needs a value, so a last argument standing alone ends here too.
    if (i + 1 >= argc || (a != "--bind" && a != "--port" && a != "--lifetime")) return Usage(argv[0]);
    std::string value = argv[++i];
    if (a == "--bind") {
      bind_address = argv[i];
    } else if (a == "--port") {
      if (!Master_Number(value, 0, 65535)) {
        fprintf(stderr, "kvmaster: the port \"%s\" is not a number from 0 to 65535\n", value.c_str());
        return 2;
      }
      port = strtol(value.c_str(), nullptr, 10);
    } else {
      if (!Master_Number(value, 0, INT32_MAX)) {
        fprintf(stderr, "kvmaster: the lifetime \"%s\" is not a number of seconds\n", value.c_str());
        return 2;
      }
      lifetime = strtol(value.c_str(), nullptr, 10);
    }
  }
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  signal(SIGPIPE, SIG_IGN);

  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons((uint16_t)port);
  if (inet_pton(AF_INET, bind_address, &sa.sin_addr) != 1) {
    fprintf(stderr, "kvmaster: \"%s\" is not an IPv4 address\n", bind_address);
    return 2;
  }
  int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ls < 0) {
    fprintf(stderr, "kvmaster: cannot make a socket: %s\n", strerror(errno));
    return 1;
  }
  int one = 1;
  // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
  setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(ls, (sockaddr*)&sa, sizeof sa) != 0 || listen(ls, 16) != 0) {
    fprintf(stderr, "kvmaster: cannot listen on %s:%ld: %s\n", bind_address, port, strerror(errno));
    close(ls);
    return 1;
  }
  socklen_t len = sizeof sa;
  // With port 0 the system has picked the port, and only this call tells which.
  getsockname(ls, (sockaddr*)&sa, &len);
  printf("kvmaster: listening on %s:%d\n", bind_address, ntohs(sa.sin_port));
  // Standard output to a pipe is buffered, so a program waiting to read the port would get nothing
  // without the flush.
  fflush(stdout);

  long start = Seconds();
  while (!g_quit && (lifetime <= 0 || Seconds() - start < lifetime)) {
    // Built anew each round, so that client i has entry i + 1.
    std::vector<pollfd> fds;
    fds.push_back({ls, POLLIN, 0});
    // POLLOUT is asked for only while answers wait; an idle socket is nearly always writable and
    // would make poll return at once every time.
    for (MasterClient& c : g_clients)
      fds.push_back({c.fd, (short)(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
    // The 200 ms limit lets the loop check the lifetime and the quit flag even when no socket is
    // active.
    if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      sockaddr_in from = {};
      socklen_t fl = sizeof from;
      int fd = accept4(ls, (sockaddr*)&from, &fl, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        // Over the limit the connection is still accepted and then closed; left pending, it would
        // keep the listening socket readable and the loop spinning.
        if (g_clients.size() >= kMasterMaxClients) {
          close(fd);
        } else {
          char ip[INET_ADDRSTRLEN] = "";
          inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
          MasterClient c;
          c.fd = fd;
          c.address = ip;
          g_clients.push_back(c);
        }
      }
    }
    for (size_t i = 0; i < g_clients.size();) {
      MasterClient& c = g_clients[i];
      // A client accepted in this round has no poll entry yet and gets no events until the next
      // one.
      short ev = i + 1 < fds.size() && fds[i + 1].fd == c.fd ? fds[i + 1].revents : 0;
      bool keep = true;
      // Hang-ups and errors go through Read as well, where recv reports them.
      if (ev & (POLLIN | POLLHUP | POLLERR)) keep = Read(c);
      // Tried without waiting for POLLOUT, so answers that Read has just made leave in the same
      // round.
      if (keep) keep = Write(c);
      if (!keep) {
        close(c.fd);
        // Both lists lose their entry to stay in step, and i stays put because the next client has
        // moved into its place.
        g_clients.erase(g_clients.begin() + (long)i);
        fds.erase(fds.begin() + (long)i + 1);
      } else {
        i++;
      }
    }
  }
  for (MasterClient& c : g_clients) close(c.fd);
  close(ls);
  return 0;
}
