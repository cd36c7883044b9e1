/*
 * Runs a helper process with its standard output on a pipe, and supplies a monotonic clock, timed
 * waits, a free loopback port and a capture of the transport's log. A child is reaped by Wait, if
 * it ends in time, or by Kill, which the destructor also calls; both then set pid_ to -1, so
 * neither waits on it again. Log captures share one locked buffer and one hook, so they must not
 * overlap.
 */
#include "peer_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include "platform/transport/transport.h"

extern char** environ;

Child::Child(const std::vector<std::string>& args) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made on descriptor 1 lacks the
  // flag and survives.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  // With this write end left open, read would never report the end of the child's output.
  close(fds[1]);
  out_ = fds[0];
}

Child::~Child() {
  Kill();
  if (out_ >= 0) close(out_);
}

// The timeout covers the whole line, not each read. Bytes past the newline wait in pending_:
// "ready 7\nleft" gives "ready 7" and keeps "left".
bool Child::ReadLine(std::string* line, int timeoutMs) {
  long long end = NowMs() + timeoutMs;
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      *line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    long long left = end - NowMs();
    if (left <= 0 || out_ < 0) return false;
    pollfd p = {out_, POLLIN, 0};
    if (poll(&p, 1, (int)left) <= 0) return false;
    char buf[512];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, (size_t)n);
  }
}

// Gives the exit code, -2 after a signal, or -1 when time runs out.
int Child::Wait(int timeoutMs) {
  if (pid_ <= 0) return status_;
  long long end = NowMs() + timeoutMs;
  for (;;) {
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
      return status_;
    }
    if (NowMs() >= end) return -1;
    SleepMs(5);
  }
}

void Child::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int st;
  waitpid(pid_, &st, 0);
  pid_ = -1;
  status_ = -2;
}

int FreePort() {
  for (int attempt = 0; attempt < 50; attempt++) {
    int u = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(u, (sockaddr*)&a, sizeof a);
    // Port 0 let the kernel choose; its choice is written back to a, so TCP tries the same number.
    getsockname(u, (sockaddr*)&a, &len);
    int t = socket(AF_INET, SOCK_STREAM, 0);
    bool ok = bind(t, (sockaddr*)&a, sizeof a) == 0;
    close(t);
    close(u);
    if (ok) return ntohs(a.sin_port);
  }
  return 0;
}

long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

bool Until(int ms, const std::function<bool()>& step) {
  long long end = NowMs() + ms;
  while (NowMs() < end) {
    if (step()) return true;
    SleepMs(1);
  }
  // One last try counts a condition met during the final sleep.
  return step();
}

namespace {
std::mutex g_logLock;
std::string g_log;
void Hook(const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  // Longer messages are cut to 1023 characters.
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::lock_guard<std::mutex> g(g_logLock);
  g_log += text;
}
}  // namespace

LogCapture::LogCapture() {
  std::lock_guard<std::mutex> g(g_logLock);
  g_log.clear();
  Tp_SetLogHook(Hook);
  Tp_SetVerbose(1);
}
LogCapture::~LogCapture() {
  Tp_SetVerbose(0);
  Tp_SetLogHook(nullptr);
}
bool LogCapture::Contains(const std::string& part) const { return All().find(part) != std::string::npos; }
std::string LogCapture::All() const {
  std::lock_guard<std::mutex> g(g_logLock);
  return g_log;
}
