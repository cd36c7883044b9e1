// A fresh console for each test, with a few variables of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/console/con_main.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The console's text lines since the last call, each without its line feed;
  // the open last line is included when it holds text.
  std::vector<std::string> TakeLines();
  static void Tick(int tics);

 public:
  // Variables the tests register beside the engine's own.
  static int protectedInt, noMinInt, noMaxInt, plainInt;
  static uint8_t plainByte;
  static float plainFloat;
  static char* plainString;
  static char* secretString;
  static std::vector<std::string> ranCommands;
};

// Runs stdout into a file while alive and gives what was written.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::string Text();

 private:
  int saved_;
  std::string path_;
};
