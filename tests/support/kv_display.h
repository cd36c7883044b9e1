// An X display for the tests that draw into a real window.
#pragma once

#include <cstdlib>
#include <string>

// Makes sure DISPLAY names a server: keeps the one given, or starts a
// private Xvfb on a free display number for the rest of the process (it is
// stopped at exit). Returns false when no server could be started.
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
