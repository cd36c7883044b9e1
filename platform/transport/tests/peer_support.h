// Helpers of the transport tests: child processes, free ports, captured
// messages of the layer, bounded waits.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A child process whose standard output the test reads line by line.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args);
  ~Child();  // kills the child when it still runs
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The next line of its output without the line end; false on time-out or end.
  bool ReadLine(std::string* line, int timeoutMs);
  // Its exit code; -1 when it has not ended within the time, -2 killed by a signal.
  int Wait(int timeoutMs);
  void Kill();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  int status_ = -1;
};

#ifdef KV_MASTER_PROGRAM
#include <cstdio>

// The master program on 127.0.0.1 and a free port, for as long as the object lives.
class Master {
 public:
  Master() : child_({KV_MASTER_PROGRAM, "--bind", "127.0.0.1", "--port", "0", "--lifetime", "120"}) {
    std::string line;
    if (child_.ReadLine(&line, 10000)) sscanf(line.c_str(), "kvmaster: listening on 127.0.0.1:%d", &port_);
  }
  int Port() const { return port_; }

 private:
  Child child_;
  int port_ = 0;
};
#endif

// A UDP port (and the same TCP port) that is free on 127.0.0.1 right now.
int FreePort();

long long NowMs();
void SleepMs(int ms);
// Calls step until it returns true or ms pass; true when it did.
bool Until(int ms, const std::function<bool()>& step);

// Messages of the layer, collected while a LogCapture is alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  bool Contains(const std::string& part) const;
  std::string All() const;
};
