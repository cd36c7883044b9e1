// An X display for the tests that draw into a real window.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <string>
#include <vector>

// Starts Xvfb with the options on a display number of its own and gives
// its pid and its name (":N"); false when no server could be started. The
// number is drawn from a wide range: the lowest free one would often be one
// that a server still shutting down has just given up, and such a server
// then removes the new one's socket and lock as its own.
bool KvStartXvfb(const std::vector<std::string>& options, pid_t* pid, std::string* name);

// Makes sure DISPLAY names a server: keeps the one given, or starts a
// private Xvfb (KvStartXvfb) for the rest of the process (it is stopped at
// exit). Returns false when no server could be started.
bool KvEnsureDisplay();

// In a test body: skips the test when there is no X server to draw into,
// and fails it instead in CI, where one must be there.
#define REQUIRE_DISPLAY()                                                              \
  do {                                                                                 \
    if (!KvEnsureDisplay()) {                                                          \
      const char* ci_ = getenv("CI");                                                  \
      if (ci_ && std::string(ci_) == "true") FAIL() << "no X server (Xvfb)";           \
      GTEST_SKIP() << "no X server (Xvfb) to draw into";                               \
    }                                                                                  \
  } while (0)
