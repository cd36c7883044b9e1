// The game module's code linked into a test with the engine's console and
// command line, and a small engine of fakes for the rest: lumps, engine
// values, player records, definitions and the drawing and sound calls the
// game makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/rules/g_local.h"
#include "game/rules/g_unbuilt.h"
#include "kv/console.h"
#include "kv/defs.h"
#include "kv/game_api.h"
#include "kv/engine_exports.h"
#include "kv/tables.h"
#include "kv_test.h"

struct FakeEngine {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> lumps;  // lump number = index
  std::map<int, intptr_t> values;
  std::map<std::string, std::string> defValues;  // "Player|Health" -> "150"
  std::map<std::string, int> defStates;          // state id -> number
  std::map<std::string, float> mapParTimes;      // map id -> par time in seconds
  std::vector<std::string> iwads, startupFiles;
  std::string configName, defsName;
  EnginePlayer players[16];
  uint8_t translation[3 * 256];
  std::string log;                                  // Con_Log text
  std::vector<std::pair<int, std::string>> prints;  // Con_PrintWithFlags
  std::vector<std::string> calls;                   // drawing, sound and renderer calls
  GameAction* actions = nullptr;
  std::vector<std::string> borders;
  const ConsoleFont* font = nullptr;
};
extern FakeEngine fake;

class GameTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Replaces the command line (words separated by blanks).
  static void SetArgs(const std::string& line);
  static void AddLump(const std::string& name, const std::string& data = "");
  // Loads the WAD files into the engine's real lump directory and lets the
  // game look its lumps up there.
  static void UseWadFiles(const std::vector<std::string>& paths);
  // Runs the module's entry and pre-init, as the engine does at start-up.
  static void StartModule();
  static std::string TakeLog();

  // Run-time tables the EngineApiTable points at.
  static State states[600];
  static MobjInfo mobjInfo[40];
  static char* texts[400];
};
