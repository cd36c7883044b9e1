/*
 * Forks a child process that plays a network client from a list of steps, while the parent goes on
 * as the server. The child works through its steps in order and copies each message from the
 * server into a pipe, as a four-byte length and then the bytes. Its exit code tells how it fared:
 * 0 for a finished script, 3 to 8 for the stage that failed. The parent polls for that code first
 * and reads the pipe afterwards.
 */
#include "raw_client_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "peer_support.h"
#include "platform/transport/transport.h"

namespace {
long long Ms() { return NowMs(); }
void Nap() { SleepMs(1); }

void WriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Receives one message; passes it on to the pipe. Returns its type or -1.
int ReceiveOne(int fd, std::vector<uint8_t>& buf) {
  int from = 0;
  int n = Tp_Receive(&from, buf.data(), static_cast<int>(buf.size()));
  if (n <= 0 || from != TP_NODE_SERVER) return -1;
  uint32_t len = static_cast<uint32_t>(n);
  WriteAll(fd, &len, 4);
  WriteAll(fd, buf.data(), len);
  return buf[0];
}

// Leaves by _exit on every path, so the forked copy of the test program runs neither exit handlers
// nor the tests that follow.
[[noreturn]] void RunScript(int port, const std::string& name, const std::vector<RawStep>& script, int lingerMs, int fd) {
  if (Tp_Startup(TP_PROTOCOL_TCPIP) != TP_START_OK) _exit(3);
  Tp_SetText(TP_IP_ADDRESS, "127.0.0.1");
  Tp_SetInt(TP_IP_PORT, port);
  Tp_SetText(TP_PLAYER_NAME, name.c_str());
  long long deadline = Ms() + 10000;
  while (Tp_FoundServers(nullptr, 0) < 1) {
    if (Ms() > deadline) _exit(4);
    Nap();
  }
  if (Tp_ConnectFound(0) != 0) _exit(5);
  std::vector<uint8_t> buf(TP_MAX_MESSAGE);
  for (const RawStep& s : script) {
    if (!s.untilFile.empty()) {
      deadline = Ms() + 120000;
      while (access(s.untilFile.c_str(), F_OK) != 0) {
        if (Ms() > deadline) _exit(8);
        if (ReceiveOne(fd, buf) < 0) Nap();
      }
      continue;
    }
    if (s.send) {
      if (Tp_Send(TP_NODE_SERVER, s.message.data(), static_cast<int>(s.message.size()), s.reliable, 0, 0, nullptr))
        _exit(6);
      continue;
    }
    deadline = Ms() + 10000;
    // Messages of other types are passed over but still reach the pipe; one that came during an
    // earlier wait cannot satisfy a later Await.
    while (ReceiveOne(fd, buf) != s.message[0]) {
      if (Ms() > deadline) _exit(7);
      Nap();
    }
  }
  deadline = Ms() + lingerMs;
  while (Ms() < deadline)
    if (ReceiveOne(fd, buf) < 0) Nap();
  Tp_Disconnect();
  close(fd);
  _exit(0);
}
}  // namespace

RawStep Send(int type, const std::vector<uint8_t>& body, bool reliable) {
  RawStep s{true, {static_cast<uint8_t>(type)}, reliable};
  s.message.insert(s.message.end(), body.begin(), body.end());
  return s;
}
RawStep Await(int type) { return RawStep{false, {static_cast<uint8_t>(type)}}; }
RawStep AwaitFile(const std::string& path) { return RawStep{false, {}, true, path}; }

void PutLong(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutShort(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutText(std::vector<uint8_t>& b, const std::string& text) {
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
}

RawClient::RawClient(int port, const std::string& name, const std::vector<RawStep>& script, int lingerMs) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    RunScript(port, name, script, lingerMs, fds[1]);
  }
  // The parent must give up its copy of the write end, or Received() would never see the end of
  // the pipe.
  close(fds[1]);
  fd_ = fds[0];
}

RawClient::~RawClient() {
  // Any other status means Poll() has already reaped the child, and its pid may by now belong to
  // another process.
  if (pid_ > 0 && status_ == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

int RawClient::Poll() {
  if (status_ != -1 || pid_ <= 0) return status_;
  int st = 0;
  // A child ended by a signal gives -2, so that callers waiting for anything but -1 stop.
  if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
  return status_;
}

// The first call blocks until the child's end of the pipe closes; later calls return what it kept.
// A message cut off by that end is left out.
std::vector<std::vector<uint8_t>> RawClient::Received() {
  if (!read_ && fd_ >= 0) {
    read_ = true;
    uint32_t len = 0;
    while (read(fd_, &len, 4) == 4) {
      std::vector<uint8_t> m(len);
      size_t got = 0;
      while (got < len) {
        ssize_t r = read(fd_, m.data() + got, len - got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      if (got < len) break;
      received_.push_back(std::move(m));
    }
  }
  return received_;
}

std::vector<std::vector<uint8_t>> RawClient::OfType(int type) {
  std::vector<std::vector<uint8_t>> out;
  for (auto& m : Received())
    if (!m.empty() && m[0] == type) out.push_back(m);
  return out;
}
