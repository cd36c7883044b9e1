/*
 * Gives tests an X display by keeping the one in DISPLAY or starting a private Xvfb. A pipe tells
 * the parent whether the forked server came up: the display number arrives on it, or it closes
 * without one. The process id then goes into a global whose destructor stops the server at exit.
 */
#include "kv_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {
struct PrivateServer {
  pid_t pid = 0;
  // A pid of 0 means no server was started, so there is nothing to stop.
  ~PrivateServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};
PrivateServer g_server;

bool StartXvfb() {
  std::string name;
  if (!KvStartXvfb({"-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, &g_server.pid, &name)) return false;
  setenv("DISPLAY", name.c_str(), 1);
  return true;
}
}  // namespace

bool KvStartXvfb(const std::vector<std::string>& options, pid_t* pid, std::string* name) {
  std::mt19937 pick(std::random_device{}());
  for (int attempt = 0; attempt < 20; attempt++) {
    const int number = 100 + static_cast<int>(pick() % 30000);
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Everything the child needs is made before the fork: it may not allocate.
    std::vector<std::string> words = {"Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(fds[1])};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    pid_t child = fork();
    if (child < 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (child == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execvp("Xvfb", argv.data());
      // Leaves without running the exit handlers and destructors inherited from the parent.
      _exit(127);
    }
    // While the parent held this write end open, a server that died would give no end of file, and
    // the loop below would wait its full 20 seconds.
    close(fds[1]);
    std::string written;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      written += c;
    }
    close(fds[0]);
    // The server writes its number once it takes connections; one that
    // could not have the number (taken) ends without writing it.
    if (written == std::to_string(number) && access(socket.c_str(), F_OK) == 0) {
      *pid = child;
      *name = ":" + written;
      return true;
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  return false;
}

bool KvEnsureDisplay() {
  const char* d = getenv("DISPLAY");
  // An empty DISPLAY counts as unset.
  if (d && *d) return true;
  return StartXvfb();
}
