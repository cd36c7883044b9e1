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
#include "game/rules/net/d_net.h"
#include "game/ui/menus/m_local.h"
#include "kv/console.h"
#include "kv/defs.h"
#include "kv/game_api.h"
#include "kv/engine_exports.h"
#include "kv/exports.h"
#include "kv/tables.h"
#include "kv_test.h"

// Ordinals of the engine's exports by name, for GameTest::SetExport.
namespace export_ordinal {
#define KV_EXPORT_ORDINAL(number, ret, name, params, args) constexpr int name = number;
KV_EXPORTS(KV_EXPORT_ORDINAL, KV_EXPORT_ORDINAL)
#undef KV_EXPORT_ORDINAL
}  // namespace export_ordinal

// The engine values that reach the console (a map's console line, a
// restricted command), done by the engine's own console.
void FakeEngineConsoleValue(int id, intptr_t value);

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
  std::vector<std::string> calls;                   // drawing and sound calls of the engine
  std::vector<std::string> qgl;                     // calls of the renderer library
  std::map<int, int> qglIntegers;                   // what QG_GetIntegerv answers
  int elapsedTics = 0;                              // Sys_ElapsedTics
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
  // Runs the module's entry and pre-init, as the engine does at start-up;
  // the engine table is `base` (or empty) with the tests' run-time tables.
  static void StartModule(const EngineApiTable* base = nullptr);
  static std::string TakeLog();
  // Points one export of the engine table at a test's own function.
  static void SetExport(int ordinal, void* fn);
  // Fills the game's renderer entries with fakes that write into fake.qgl
  // (StartModule does the same through the module's own fetch).
  static void UseFakeRenderer();

  // Run-time tables the EngineApiTable points at.
  static State states[600];
  static MobjInfo mobjInfo[40];
  static char* texts[400];
};
