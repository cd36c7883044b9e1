// The status bar's, automap's and intermission's tests: the game fixture
// with a console player in the game and every patch drawn written down
// with its place.
#pragma once

#include <string>
#include <vector>

#include "game/rules/game/g_qgl.h"
#include "game/rules/tests/game_fixture.h"
#include "game/ui/hud/hu_local.h"
#include "kv/event.h"
#include "kv/values.h"

struct DrawnPatch {
  std::string name;
  int x, y;
  bool operator==(const DrawnPatch& o) const { return name == o.name && x == o.x && y == o.y; }
};
inline std::vector<DrawnPatch> drawn;

inline std::string PatchData(int width, int height, int left = 0, int top = 0) {
  std::string data(8, '\0');
  int fields[4] = {width, height, left, top};
  for (int i = 0; i < 4; i++) {
    data[2 * i] = static_cast<char>(fields[i] & 0xFF);
    data[2 * i + 1] = static_cast<char>((fields[i] >> 8) & 0xFF);
  }
  return data;
}

inline void RecordPatch(int x, int y, int lump) { drawn.push_back({fake.lumps.at(lump).first, x, y}); }

class PresentTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    UseFakeRenderer();
    SetExport(export_ordinal::GL_DrawPatchPlain, reinterpret_cast<void*>(&RecordPatch));
    players[0].plr = &fake.players[0];
    drawn.clear();
  }
  // The patches drawn whose name starts with the prefix.
  static std::vector<DrawnPatch> Drawn(const std::string& prefix) {
    std::vector<DrawnPatch> out;
    for (const DrawnPatch& d : drawn)
      if (d.name.rfind(prefix, 0) == 0) out.push_back(d);
    return out;
  }
};
