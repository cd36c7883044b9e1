// Helpers for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Thrown in place of ending the program while a FatalCatcher is alive.
struct KvFatal {
  std::string message;
};

// While alive, the engine's fatal path throws KvFatal instead of exiting.
class FatalCatcher {
 public:
  FatalCatcher();
  ~FatalCatcher();
};

// Runs the statement and expects the fatal path with a message containing text.
#define EXPECT_FATAL(statement, text)                                              \
  do {                                                                             \
    FatalCatcher kv_catcher_;                                                      \
    bool kv_fatal_ = false;                                                        \
    try {                                                                          \
      statement;                                                                   \
    } catch (const KvFatal& f) {                                                   \
      kv_fatal_ = true;                                                            \
      EXPECT_NE(f.message.find(text), std::string::npos) << "message: " << f.message; \
    }                                                                              \
    EXPECT_TRUE(kv_fatal_) << "expected a fatal error: " << text;                  \
  } while (0)

// The folder of the real game data (../shared/data from the project's root,
// or $KV_GAME_DATA). Returns an empty text and skips the test when it is
// missing, unless CI=true, where a missing folder fails the test.
std::string GameDataDir();
#define REQUIRE_GAME_DATA(var)                                                  \
  std::string var = GameDataDir();                                              \
  if (var.empty()) {                                                            \
    if (getenv("CI") && std::string(getenv("CI")) == "true")                    \
      FAIL() << "game data not found (set KV_GAME_DATA)";                       \
    GTEST_SKIP() << "game data not found; set KV_GAME_DATA to the data folder"; \
  }

// Writes a PWAD of a PLAYPAL of grey ramps (index i has the level i / 3 in
// each channel) and the light texture DLIGHT, for tests that start the
// texture manager.
bool WritePaletteWad(const std::string& path);

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
