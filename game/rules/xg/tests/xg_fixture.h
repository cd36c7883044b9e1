// XG fixtures: definitions read from QED text by the engine's real reader and
// answered by its real Def_Get, with the game module's code around them.
#pragma once

#include <string>

#include "game_fixture.h"
#include "kv_test.h"

class XgDefsTest : public GameTest {
 public:
  void SetUp() override;
  void TearDown() override;
  // Reads the text (after the fixture's flag names) as the main definitions.
  void ReadDefs(const std::string& qed);
  static const char* kFlags;  // the flag names the fixtures' types use
  TempDir dir;
};
