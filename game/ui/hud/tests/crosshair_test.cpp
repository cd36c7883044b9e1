/*
 * Checks the crosshair console command and the shapes HU_DrawCrosshair draws, against a fake
 * renderer that records calls instead of drawing. The fixture registers the console commands and
 * sets a 640 by 480 screen with the view filling it. A test then sets cfg, runs a command line or
 * the drawing call, and reads the outcome from cfg, the log or fake.qgl.
 */
#include <string>
#include <vector>

#include "game/rules/tests/game_fixture.h"
#include "game/ui/hud/hu_local.h"
#include "kv/values.h"

namespace {

class Crosshair : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    UseFakeRenderer();
    G_RegisterConsole();
    fake.values[EV_SCREEN_WIDTH] = 640;
    fake.values[EV_SCREEN_HEIGHT] = 480;
    fake.values[EV_VIEWWINDOW_Y] = 0;
    fake.values[EV_VIEWHEIGHT] = 480;
  }
  static std::vector<std::string> Vertices() {
    std::vector<std::string> v;
    // "QG_Vertex2f" has 11 characters, so substr(12) also drops the space and leaves just "x y".
    for (const std::string& call : fake.qgl)
      if (call.rfind("QG_Vertex2f", 0) == 0) v.push_back(call.substr(12));
    return v;
  }
};

TEST_F(Crosshair, CommandForms) {
  struct Case {
    const char* line;
    int ok;
    int type, size, r, g, b;
  } cases[] = {
      {"crosshair 3", 1, 3, 1, 255, 255, 255},
      {"crosshair 0x6", 1, 6, 1, 255, 255, 255},
      {"crosshair 7", 0, 0, 1, 255, 255, 255},  // refused, and no crosshair left
      {"crosshair -1", 0, 0, 1, 255, 255, 255},
      {"crosshair SIZE -3", 1, 2, 0, 255, 255, 255},
      {"crosshair color 300 128 -1", 1, 2, 1, 255, 128, 255},
      {"crosshair color 1 2", 0, 2, 1, 255, 255, 255},
      {"crosshair size", 1, 0, 1, 255, 255, 255},  // one word is a type: not a number reads as 0
  };
  // Each row starts from type 2, size 1 and white, so what a command leaves alone shows too:
  // "color 1 2" changes nothing, while 300 and -1 both end as 255.
  for (const Case& c : cases) {
    cfg.xhair = 2, cfg.xhairSize = 1;
    cfg.xhairColor[0] = cfg.xhairColor[1] = cfg.xhairColor[2] = 255;
    EXPECT_EQ(Con_ExecuteLine(c.line, 0) != 0, c.ok != 0) << c.line;
    EXPECT_EQ(cfg.xhair, c.type) << c.line;
    EXPECT_EQ(cfg.xhairSize, c.size) << c.line;
    EXPECT_EQ(cfg.xhairColor[0], c.r) << c.line;
    EXPECT_EQ(cfg.xhairColor[1], c.g) << c.line;
    EXPECT_EQ(cfg.xhairColor[2], c.b) << c.line;
  }
  // The last row left size 1 and white in place, so only the type has to be put back.
  cfg.xhair = 2;
  TakeLog();
  EXPECT_NE(Con_ExecuteLine("crosshair", 0), 0);
  EXPECT_NE(TakeLog().find("Current values: xhair=2, size=1, color=(255, 255, 255)\n"), std::string::npos);
}

TEST_F(Crosshair, VeeAtTheCentreOfTheViewInWindowPixels) {
  cfg.xhair = 6, cfg.xhairSize = 1;
  cfg.xhairColor[0] = 10, cfg.xhairColor[1] = 20, cfg.xhairColor[2] = 30;
  HU_DrawCrosshair();
  // Centre (320, trunc(2 x 480 x 0.005 + 240)) = (320, 244).
  EXPECT_EQ(Vertices(), (std::vector<std::string>{"316 240", "320 244", "320 244", "324 240"}));
  std::vector<std::string> frame(fake.qgl.begin(), fake.qgl.begin() + 9);
  EXPECT_EQ(frame, (std::vector<std::string>{"QG_Disable 20480", "QG_MatrixMode 16384", "QG_PushMatrix",
                                             "QG_LoadIdentity", "QG_MatrixMode 16385", "QG_PushMatrix",
                                             "QG_LoadIdentity", "QG_Ortho 0 0 640 480 -1 1",
                                             "QG_Color3ub 10 20 30"}));
  // The pops undo the two pushes in reverse order, which leaves both matrix stacks as they were.
  std::vector<std::string> end(fake.qgl.end() - 5, fake.qgl.end());
  EXPECT_EQ(end, (std::vector<std::string>{"QG_End", "QG_Enable 20480", "QG_PopMatrix", "QG_MatrixMode 16384",
                                           "QG_PopMatrix"}));
}

TEST_F(Crosshair, SizeScalesTheShapeAndTheWindowMovesTheCentre) {
  cfg.xhair = 1, cfg.xhairSize = 0;  // half scale
  // The top of 20 enters as 22 and half of 300 as 150: 52.8 + 150 = 202.8, cut to 202.
  fake.values[EV_VIEWWINDOW_Y] = 20;
  fake.values[EV_VIEWHEIGHT] = 300;
  HU_DrawCrosshair();
  // cy = trunc(22 x 480 x 0.005 + 150) = 202.
  EXPECT_EQ(Vertices()[0], "317.5 202");
  EXPECT_EQ(Vertices()[7], "320 203");
  // Neither type 0 nor type 7, one past the highest accepted, may issue a call, not even the
  // matrix set-up.
  fake.qgl.clear();
  cfg.xhair = 0;
  HU_DrawCrosshair();
  cfg.xhair = 7;
  HU_DrawCrosshair();
  EXPECT_TRUE(fake.qgl.empty());
}

}  // namespace
