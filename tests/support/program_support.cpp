/*
 * Runs a program as a child process, feeds its standard input, gathers its standard output and
 * error in one string and holds it to a time limit. RunProgram builds arguments and environment
 * before the fork, then one poll loop serves both pipes until the output ends or the deadline
 * passes, and waitpid yields the exit code or signal. On a timeout it can run itself again through
 * StacksOf, with gdb as the program. The small functions at the end build paths, read a file and
 * link the run data.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "kv_program.h"

namespace {
long long NowMs() {
  timespec ts;
  // The monotonic clock keeps deadlines right when the system time is set during a run.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}
// Where every thread of a process stands, as the debugger shows it, so that a
// run that hangs says where; "" when there is no debugger.
std::string StacksOf(pid_t pid) {
  const char* const gdb = "/usr/bin/gdb";
  if (access(gdb, X_OK) != 0) return "";
  ProgramOptions options;
  options.timeoutSeconds = 120;
  // Ends the recursion: if gdb itself ran out of time, RunProgram would otherwise start another
  // gdb on it, and so on.
  options.stacksOnTimeout = false;
  ProgramResult r = RunProgram(gdb, {"-p", std::to_string(pid), "-batch", "-nx", "-ex", "thread apply all bt"}, options);
  return "\n--- the program's threads when its time ran out ---\n" + r.output;
}
}  // namespace

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const ProgramOptions& options) {
  ProgramResult result;
  int in[2], out[2];
  if (pipe(in) != 0) return result;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  // Everything the child needs is made here: a child of a process with
  // several threads may not allocate memory (another thread may have held
  // the allocator's lock at the fork, and the child would wait for it for
  // ever), so between fork and exec it only moves descriptors.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; e++) {
    std::string entry = *e;
    // The name keeps its '=', so "HOME=" matches an override "HOME=/tmp" but not "HOMEPATH=x".
    // Inherited entries that options.env overrides are dropped, which leaves no duplicate names
    // from the two sources.
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& o : options.env) replaced = replaced || o.compare(0, name.size(), name) == 0;
    if (!replaced) envText.push_back(entry);
  }
  envText.insert(envText.end(), options.env.begin(), options.env.end());
  std::vector<char*> envp;
  // The pointers refer into envText, so it must be complete by now: a later push_back could move
  // the strings.
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* workDir = options.workDir.empty() ? nullptr : options.workDir.c_str();
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    // 126 reports a failed chdir and 127 a failed exec. _exit skips the parent's exit handlers and
    // buffered output, which the child holds copies of.
    if (workDir && chdir(workDir) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  // While the parent held this write end open, read would not see the end of the output.
  close(out[1]);
  if (options.started) options.started(static_cast<int>(pid));
  // Holds for the whole test process from here on. Without it, writing to a child that has closed
  // its input would kill the tests instead of failing with EPIPE.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (options.input.empty()) {
    close(in[1]);
    in[1] = -1;
  } else {
    // A blocking write of a large input could stall here while the child is itself stalled on a
    // full output pipe.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  long long deadline = NowMs() + options.timeoutSeconds * 1000LL;
  bool outOpen = true;
  while (outOpen) {
    long long left = deadline - NowMs();
    if (left <= 0) {
      result.timedOut = true;
      // Must come before the kill, since gdb can attach only to a living process.
      if (options.stacksOnTimeout) result.output += StacksOf(pid);
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2];
    int n = 0;
    fds[n++] = {out[0], POLLIN, 0};
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, n, static_cast<int>(left < 200 ? left : 200)) < 0 && errno != EINTR) break;
    // POLLHUP may arrive with output still in the pipe, so reading goes on until read returns 0.
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buf[4096];
      ssize_t r = read(out[0], buf, sizeof(buf));
      if (r > 0) result.output.append(buf, static_cast<size_t>(r));
      else outOpen = false;
    }
    if (n > 1 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in[1], options.input.data() + written, options.input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // A failed write just ends the input: a program may exit without reading all of it.
      if (w < 0 || written >= options.input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string KelvarnePath() { return std::string(KV_RUN_DIR) + "/Kelvarne"; }

// An unreadable file gives "", the same as an empty one.
std::string ReadTextFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::string();
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void LinkRunData(const std::string& userDir) {
  for (const char* name : {"Data", "Defs"}) {
    std::string link = userDir + "/" + name;
    // A link left by an earlier call is accepted, so calling this twice for one directory does no
    // harm.
    if (symlink((std::string(KV_RUN_DIR) + "/" + name).c_str(), link.c_str()) != 0 && errno != EEXIST)
      perror(link.c_str());
  }
}
