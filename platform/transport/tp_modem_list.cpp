// The modem list: the serial devices of the modem-devices setting that
// answer "AT" with "OK". Every device is asked at once, and the answers are
// awaited for at most a second and a half together.
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/transport/tp_internal.h"

namespace tp {

namespace {

enum { kAnswerMs = 1500, kMaxCandidates = 64 };

struct Candidate {
  std::string path;
  int fd = -1;
  struct termios saved;
  std::string heard;
  bool modem = false;
};

// The device paths the patterns name, in the patterns' order (each
// pattern's matches sorted), each once.
std::vector<std::string> Devices(const std::string& patterns) {
  std::vector<std::string> paths;
  std::istringstream words(patterns);
  std::string word;
  while (words >> word && paths.size() < kMaxCandidates) {
    glob_t g;
    memset(&g, 0, sizeof g);
    if (glob(word.c_str(), 0, nullptr, &g) == 0) {
      for (size_t i = 0; i < g.gl_pathc && paths.size() < kMaxCandidates; i++)
        if (std::find(paths.begin(), paths.end(), g.gl_pathv[i]) == paths.end()) paths.push_back(g.gl_pathv[i]);
    }
    globfree(&g);
  }
  return paths;
}

// True when the text holds "OK" as a line of its own.
bool SaysOk(const std::string& text) {
  size_t at = 0;
  while ((at = text.find("OK", at)) != std::string::npos) {
    bool startsLine = at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n';
    bool endsLine = at + 2 < text.size() && (text[at + 2] == '\r' || text[at + 2] == '\n');
    if (startsLine && endsLine) return true;
    at += 2;
  }
  return false;
}

bool Ask(Candidate& c) {
  c.fd = open(c.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (c.fd < 0) return false;
  struct termios t;
  if (tcgetattr(c.fd, &c.saved) != 0) {
    close(c.fd);
    c.fd = -1;
    return false;
  }
  t = c.saved;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  tcsetattr(c.fd, TCSANOW, &t);
  tcflush(c.fd, TCIOFLUSH);
  if (write(c.fd, "AT\r", 3) != 3) {
    tcsetattr(c.fd, TCSANOW, &c.saved);
    close(c.fd);
    c.fd = -1;
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ProbeModems(const std::string& patterns, const std::string& inUse) {
  std::vector<Candidate> all;
  for (const std::string& path : Devices(patterns)) {
    Candidate c;
    c.path = path;
    if (path == inUse) c.modem = true;  // our own call runs on it
    else if (!Ask(c)) continue;
    all.push_back(std::move(c));
  }
  int64_t deadline = NowMs() + kAnswerMs;
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<Candidate*> whose;
    for (Candidate& c : all)
      if (c.fd >= 0 && !c.modem) {
        waiting.push_back({c.fd, POLLIN, 0});
        whose.push_back(&c);
      }
    int64_t left = deadline - NowMs();
    if (waiting.empty() || left <= 0) break;
    if (poll(waiting.data(), waiting.size(), (int)left) <= 0) continue;
    for (size_t i = 0; i < waiting.size(); i++) {
      if (!(waiting[i].revents & POLLIN)) continue;
      char buf[256];
      ssize_t n = read(waiting[i].fd, buf, sizeof buf);
      Candidate& c = *whose[i];
      if (n <= 0) {  // a line that hung up: it says nothing more
        tcsetattr(c.fd, TCSANOW, &c.saved);
        close(c.fd);
        c.fd = -1;
        continue;
      }
      if (c.heard.size() < 4096) c.heard.append(buf, (size_t)n);
      c.modem = SaysOk(c.heard);
    }
  }
  std::vector<std::string> modems;
  for (Candidate& c : all) {
    if (c.fd >= 0) {
      tcsetattr(c.fd, TCSANOW, &c.saved);
      close(c.fd);
    }
    if (c.modem && modems.size() < TP_MAX_MODEMS) modems.push_back(c.path);
  }
  return modems;
}

}  // namespace tp
