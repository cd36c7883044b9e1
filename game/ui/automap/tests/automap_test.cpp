// The automap: its fixed-point division, the level's box and scales, the
// keys that pan, zoom and mark, the walls drawn and the counters.
#include <climits>

#include "game/ui/automap/am_local.h"
#include "game/ui/statusbar/st_local.h"
#include "game/ui/tests/present_fixture.h"
#include "kv/fixed.h"
#include "kv/map.h"
#include "kv/world.h"

namespace {

class Automap : public PresentTest {
 protected:
  void SetUp() override {
    PresentTest::SetUp();
    for (int i = 0; i < 10; i++) AddLump("AMMNUM" + std::to_string(i), PatchData(4, 6));
    fake.values[EV_NUMLUMPS] = static_cast<intptr_t>(fake.lumps.size());
    // A 1024 x 512 box whose vertexes come in falling x order.
    vertexes[0] = {1024 << 16, 0};
    vertexes[1] = {512 << 16, 512 << 16};
    vertexes[2] = {0, 256 << 16};
    numVertexes = 3;
    vertexPtr = vertexes;
    engineTable.vertexes = &vertexPtr;
    engineTable.numVertexes = &numVertexes;
    mo.x = 512 << 16;
    mo.y = 256 << 16;
    fake.players[0].mo = &mo;
    gameState = GS_LEVEL;
    gameMap = ++mapCounter;  // a new level each time
    cfg.sbarScale = 20;
    cfg.counterCheat = 0;
    AM_Start();
  }
  void TearDown() override {
    AM_Stop();
    engineTable.vertexes = nullptr;
    engineTable.numVertexes = nullptr;
    PresentTest::TearDown();
  }
  static int Key(int key, int type = EV_KEY_DOWN) {
    InputEvent ev{type, key};
    return AM_Responder(&ev);
  }
  Vertex vertexes[3];
  Vertex* vertexPtr = nullptr;
  int32_t numVertexes = 0;
  MobjBase mo{};
  static inline int mapCounter = 0;
};

TEST_F(Automap, FixedDivisionClampsOverflow) {
  EXPECT_EQ(AM_FixedDiv(FRACUNIT, 2 * FRACUNIT), FRACUNIT / 2);
  EXPECT_EQ(AM_FixedDiv(1 << 30, 1), INT_MAX);
  EXPECT_EQ(AM_FixedDiv(-(1 << 30), 1), INT_MIN);
  EXPECT_EQ(AM_FixedMul(3 * FRACUNIT, FRACUNIT / 2), 3 * FRACUNIT / 2);
}

TEST_F(Automap, BoxAndScalesOfTheLevel) {
  EXPECT_EQ(amMapMin[0], 0);
  EXPECT_EQ(amMapMax[0], 1024 << 16);
  EXPECT_EQ(amMapMax[1], 512 << 16);
  // The frame is 320 x 168: the width decides the whole-map scale.
  EXPECT_EQ(amMinScale, AM_FixedDiv(320 << 16, 1024 << 16));
  EXPECT_EQ(amMaxScale, AM_FixedDiv(168 << 16, 32 << 16));
  // Holding "=" zooms in up to the maximum, and stops when it is released.
  Key('=');
  for (int i = 0; i < 400; i++) AM_Ticker();
  EXPECT_EQ(amScale, amMaxScale);
  Key('=', EV_KEY_UP);
  Key('-');
  AM_Ticker();
  fixed_t once = amScale;
  Key('-', EV_KEY_UP);
  AM_Ticker();
  EXPECT_EQ(amScale, once);
  EXPECT_LT(once, amMaxScale);
}

// A map wider (or higher) than 32767 units: the whole-map scale still fits
// the map into the frame.
TEST_F(Automap, WholeMapScaleOfAMapWiderThan32767Units) {
  struct Case {
    int x0, x1, y0, y1;
    fixed_t scale;  // the whole-map scale
  } cases[] = {
      {-20000, 20000, 0, 512, static_cast<fixed_t>((int64_t{320} << 32) / (int64_t{40000} << 16))},
      {-32768, 32767, 0, 512, static_cast<fixed_t>((int64_t{320} << 32) / (int64_t{65535} << 16))},
      {0, 512, -20000, 20000, static_cast<fixed_t>((int64_t{168} << 32) / (int64_t{40000} << 16))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x1 - c.x0);
    AM_Stop();
    vertexes[0] = {c.x0 * FRACUNIT, 0};
    vertexes[1] = {c.x1 * FRACUNIT, c.y1 * FRACUNIT};
    vertexes[2] = {0, c.y0 * FRACUNIT};
    gameMap = ++mapCounter;
    AM_Start();
    EXPECT_EQ(amMinScale, c.scale);
    EXPECT_GT(amMinScale, 0);
  }
}

// "0" shows the whole level wherever the player stands, and stays on it
// while the player moves; "0" again goes back to the player.
TEST_F(Automap, WholeMapViewHoldsTheWholeLevel) {
  mo.x = 40 << 16;  // near the left end of the 1024 x 512 box, near its top
  mo.y = 500 << 16;
  AM_Stop();
  AM_Start();
  auto holdsTheBox = [] {  // within a unit: the scale's rounding
    return amWindowX <= amMapMin[0] + FRACUNIT && amWindowX + amWindowW >= amMapMax[0] - FRACUNIT &&
           amWindowY <= amMapMin[1] + FRACUNIT && amWindowY + amWindowH >= amMapMax[1] - FRACUNIT;
  };
  fixed_t normalW = amWindowW;
  EXPECT_FALSE(holdsTheBox());
  EXPECT_EQ(Key('0'), 1);
  EXPECT_EQ(amScale, amMinScale);
  EXPECT_TRUE(holdsTheBox());
  mo.x += 64 << 16;
  AM_Ticker();
  EXPECT_TRUE(holdsTheBox());
  EXPECT_EQ(Key('0'), 1);
  EXPECT_EQ(amWindowW, normalW);
  EXPECT_EQ(amWindowX + amWindowW / 2, mo.x);
  EXPECT_EQ(amWindowY + amWindowH / 2, mo.y);
}

TEST_F(Automap, ArrowsPanOnlyWhenNotFollowing) {
  amFollow = 1;
  EXPECT_EQ(Key(128), 0);  // not eaten while following
  EXPECT_EQ(Key('f'), 1);
  EXPECT_EQ(amFollow, 0);
  EXPECT_EQ(Key(128), 1);
  fixed_t x = amWindowX;
  AM_Ticker();
  EXPECT_GT(amWindowX, x);
  // Panning far keeps the window's centre within the map's box.
  for (int i = 0; i < 2000; i++) AM_Ticker();
  EXPECT_EQ(amWindowX + amWindowW / 2, amMapMax[0]);
  Key(128, EV_KEY_UP);
  x = amWindowX;
  AM_Ticker();
  EXPECT_EQ(amWindowX, x);
  EXPECT_EQ(Key('q'), 0);
  EXPECT_EQ(Key(128, EV_KEY_REPEAT), 1);
}

// A new game closes the map through the game's flag alone: its keys are
// no longer eaten, and the command opens it again.
TEST_F(Automap, ClosedByANewGameLeavesTheKeys) {
  amFollow = 0;
  EXPECT_EQ(Key('g'), 1);
  automapActive = 0;
  EXPECT_EQ(Key('g'), 0);
  EXPECT_EQ(Key(128), 0);
  CCmdAutomap(1, nullptr);
  EXPECT_EQ(automapActive, 1);
  EXPECT_EQ(Key('g'), 1);
}

TEST_F(Automap, EleventhMarkReusesTheFirst) {
  for (int i = 0; i < 11; i++) EXPECT_EQ(Key('m'), 1);
  EXPECT_EQ(amNextMark, 1);
  EXPECT_NE(amMarks[9].x, -1);
  Key('c');
  for (const AmPoint& m : amMarks) EXPECT_EQ(m.x, -1);
  EXPECT_EQ(amNextMark, 0);
}

TEST_F(Automap, CounterLines) {
  struct Case {
    int bits, which, count, total;
    const char* text;
  } cases[] = {
      {9, 0, 3, 10, "Kills: 3/10 (30%)"},
      {1, 0, 3, 10, "Kills: 3/10 "},
      {16, 1, 0, 0, "Items: 100%"},
      {4, 2, 1, 2, "Secret: 1/2 "},
      {4, 0, 1, 2, ""},
  };
  for (const Case& c : cases) {
    cfg.counterCheat = c.bits;
    char text[80];
    AM_CounterText(c.which, c.count, c.total, text, sizeof(text));
    EXPECT_STREQ(text, c.text) << c.bits;
  }
}

// Seen one-sided walls are drawn in their colour; unseen lines only with
// the all-map power; the projection puts the followed player in the middle.
TEST_F(Automap, WallsBySeenFlagAndPower) {
  Vertex a{0, 0}, b{1024 << 16, 0};
  Sector front{};
  Line lines[1]{};
  lines[0].v1 = &a;
  lines[0].v2 = &b;
  lines[0].frontSector = &front;
  Line* linePtr = lines;
  int32_t numLines = 1;
  engineTable.lines = &linePtr;
  engineTable.numLines = &numLines;
  auto colours = [&] {
    fake.calls.clear();
    fake.qgl.clear();
    AM_Drawer();
    std::vector<std::string> out;
    for (const std::string& c : fake.calls)
      if (c.rfind("GL_SetPaletteColor", 0) == 0) out.push_back(c);
    return out;
  };
  SetExport(export_ordinal::GL_SetPaletteColor,
            reinterpret_cast<void*>(+[](int i) { fake.calls.push_back("GL_SetPaletteColor " + std::to_string(i)); }));
  SetExport(export_ordinal::GL_DrawTiledRectCutOut,
            reinterpret_cast<void*>(+[](int, int, int, int, int, int, int, int, int, int) {}));
  std::vector<std::string> arrow(7, "GL_SetPaletteColor 209");
  EXPECT_EQ(colours(), arrow);  // unseen: only the arrow
  players[0].powers[4] = 1;
  std::vector<std::string> withWall = {"GL_SetPaletteColor 99"};
  withWall.insert(withWall.end(), arrow.begin(), arrow.end());
  EXPECT_EQ(colours(), withWall);
  lines[0].flags = 0x100;
  withWall[0] = "GL_SetPaletteColor 176";
  EXPECT_EQ(colours(), withWall);
  // The wall's start point: the window is centred on the player.
  bool found = false;
  for (const std::string& q : fake.qgl)
    if (q.rfind("QG_Vertex2f", 0) == 0) {
      float x, y;
      sscanf(q.c_str(), "QG_Vertex2f %f %f", &x, &y);
      EXPECT_NEAR(x, 160 - 512 * amScale / 65536.0f, 0.01f);
      EXPECT_NEAR(y, 84 + 256 * amScale / 65536.0f, 0.01f);
      found = true;
      break;
    }
  EXPECT_TRUE(found);
  engineTable.lines = nullptr;
  engineTable.numLines = nullptr;
}

}  // namespace
