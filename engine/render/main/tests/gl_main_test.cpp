// Graphics start-up: the display mode from the command line, the gamma
// ramp, update requests and presentation, and a real start in a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/console/con_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"
#include "kv_display.h"
#include "kv_test.h"

namespace {

struct RampCase {
  double gamma, contrast, bright;
  int index;
  int expected;
};

TEST(GammaRamp, Entries) {
  const RampCase cases[] = {
      {1, 1, 0, 0, 0},       {1, 1, 0, 100, 25600},   {1, 1, 0, 255, 65280},  // identity: i x 256
      {1, 2, 0, 0, 0},       {1, 2, 0, 64, 256},      {1, 2, 0, 255, 65535},  // contrast 2: v(0) = -127
      {1, 1, 1, 0, 32768},   {1, 1, 1, 200, 65535},                           // bright 1 adds 128 x 256
      {2, 2, 0, 10, 0},                                                       // a negative base gives 0
      {0.1, 1, 0, 128, 66},
      {2, 1, 0, 64, 32703},
  };
  for (const RampCase& c : cases) {
    uint16_t ramp[768];
    GL_MakeGammaRamp(c.gamma, c.contrast, c.bright, ramp);
    EXPECT_EQ(ramp[c.index], c.expected) << c.gamma << " " << c.contrast << " " << c.bright << " @" << c.index;
    EXPECT_EQ(ramp[256 + c.index], ramp[c.index]);
    EXPECT_EQ(ramp[512 + c.index], ramp[c.index]);
  }
  // A gamma below 0.1 counts as 0.1.
  uint16_t low[768], tenth[768];
  GL_MakeGammaRamp(0.05, 1, 0, low);
  GL_MakeGammaRamp(0.1, 1, 0, tenth);
  EXPECT_EQ(std::vector<uint16_t>(low, low + 768), std::vector<uint16_t>(tenth, tenth + 768));
}

struct ModeCase {
  const char* args;
  int width, height, bits;
  bool windowed;
};

TEST(DisplayModeOptions, LaterOptionsWin) {
  const ModeCase cases[] = {
      {"", 640, 480, 0, false},
      {"-win 2000", 1600, 1200, 0, true},
      {"-win 100", 120, 90, 0, true},
      {"-win 800 -height 500", 800, 500, 0, true},
      // -win without a width (last, or before another option) is a window of the default size.
      {"-win", 640, 480, 0, true},
      {"-win -iwad x.wad", 640, 480, 0, true},
      {"-width 1024 -height 768 -bpp 16", 1024, 768, 16, false},
      {"-winsize 300 200 -window", 300, 200, 0, true},
      // A size no display has gives way to the default.
      {"-width 2147483647 -height 2147483647", 640, 480, 0, false},
      {"-width 0", 640, 480, 0, false},
      {"-winsize 16385 300", 640, 480, 0, false},
      {"-width 16384 -height 16384", 16384, 16384, 0, false},
  };
  for (const ModeCase& c : cases) {
    ArgInit((std::string("Kelvarne ") + c.args).c_str());
    DisplayMode m = GL_ChooseMode(640, 480);
    EXPECT_EQ(m.width, c.width) << c.args;
    EXPECT_EQ(m.height, c.height) << c.args;
    EXPECT_EQ(m.bits, c.bits) << c.args;
    EXPECT_EQ(m.windowed, c.windowed) << c.args;
    ArgShutdown();
  }
}

int g_shows = 0;

TEST(Presentation, OnlyRequestedFramesAreShown) {
  qgl = QglTable{};
  qgl.QG_Show = []() { g_shows++; };
  qgl.QG_SetInteger = [](int, intptr_t) -> int { return 1; };
  ArgInit("Kelvarne");
  GL_ApplyGamma();  // the settings are applied: presenting changes no ramp
  g_shows = 0;
  int before = framesShown;
  GL_RequestUpdate(0x10000);
  EXPECT_EQ(g_shows, 0);
  GL_RequestUpdate(0x80 | 0x1);
  EXPECT_EQ(updateBits, 8);
  EXPECT_TRUE(updateWholeBorder);
  GL_RequestUpdate(0x10000);
  EXPECT_EQ(g_shows, 1);
  EXPECT_EQ(updateBits, 0);
  EXPECT_EQ(framesShown, before + 1);
  GL_PresentFrame();
  EXPECT_EQ(g_shows, 1);
  updateWholeBorder = false;
  ArgShutdown();
  qgl = QglTable{};
}

TEST(SetRes, SameModeUsageAndDedicated) {
  qgl = QglTable{};  // any library call would crash
  ArgInit("Kelvarne");
  screenWidth = 640;
  screenHeight = 480;
  char c0[] = "setres", c1[] = "640", c2[] = "480";
  char* same[] = {c0, c1, c2};
  EXPECT_EQ(CCmdSetRes(3, same), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CCmdSetRes(2, same), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Usage: setres (width) (height)\nChanges display mode resolution.\n");
  ArgShutdown();
  ArgInit("Kelvarne -dedicated");
  testing::internal::CaptureStdout();
  EXPECT_EQ(CCmdSetRes(3, same), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Impossible in dedicated mode.\n");
  EXPECT_EQ(GL_SetVideoMode(800, 600, 0), 0);
  ArgShutdown();
}

// Graphics started for real in a window, through the loader.
class GraphicsStart : public ::testing::Test {
 protected:
  void Start(const char* args) {
    ASSERT_TRUE(KvEnsureDisplay());
    // The texture manager takes its palette from the lump directory.
    Z_InitWithSize(8 << 20);
    ASSERT_TRUE(WritePaletteWad(dir.file("pal.wad")));
    testing::internal::CaptureStdout();
    ASSERT_EQ(W_AddFile(dir.file("pal.wad").c_str()), 1);
    testing::internal::GetCapturedStdout();
    ArgInit(args);
    Sys_SetProgramDir(KV_RUN_DIR);
    ASSERT_EQ(BW_InitQGL(), 1);
    testing::internal::CaptureStdout();
    GL_Init();
    log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(GL_IsStarted());
  }
  void TearDown() override {
    GL_Shutdown();
    BW_ShutdownQGL();
    ArgShutdown();
    vidGamma = 1.0f;
    W_Shutdown();
    Z_Shutdown();
  }
  std::vector<int> Ramp() {
    std::vector<int> r(768);
    qgl.QG_GetIntegerv(QGL_GAMMA_RAMP, r.data());
    return r;
  }
  std::string log;
  TempDir dir;
};

TEST_F(GraphicsStart, WindowFontsModeChangeAndGamma) {
  Start("Kelvarne -window -width 320 -height 240");
  EXPECT_NE(log.find("GL_Init: Initializing Brimwold Graphics Library.\n"), std::string::npos) << log;
  EXPECT_EQ(qgl.QG_GetInteger(QGL_FRAME_WIDTH), 320);
  EXPECT_EQ(qgl.QG_GetInteger(QGL_FRAME_HEIGHT), 240);
  EXPECT_EQ(glTextFontId, 1);
  EXPECT_EQ(glUiFontId, 1);
  EXPECT_EQ(std::string(FR_GetFontRecord(1)->name), "Fixed");
  // The console draws in it and its lines fit the window.
  EXPECT_EQ(conFont.height, FR_StringHeight("Con"));
  EXPECT_EQ(conFont.flags, 1);
  ASSERT_NE(conFont.drawText, nullptr);
  EXPECT_EQ(conFont.textWidth("AB"), FR_StringWidth("AB"));
  EXPECT_EQ(Con_LineWidth(), 320 / FR_StringWidth("A") - 2);

  // Text is drawn in the 2D state, origin top left.
  qgl.QG_Clear(QGL_COLOR_BUFFER);
  qgl.QG_Enable(QGL_BLENDING);
  qgl.QG_Color4f(1, 1, 1, 1);
  int w = FR_DrawString("MMMM", 0, 0);
  EXPECT_EQ(w, FR_StringWidth("MMMM"));
  std::vector<uint8_t> frame(320 * 240 * 3);
  qgl.QG_Grab(0, 0, 320, 240, QGL_RGB, frame.data());
  int lit = 0;
  int textH = FR_StringHeight("M") * 240 / 200 + 1;
  for (int y = 0; y < textH; y++)
    for (int x = 0; x < w * 320 / 320 + 2; x++) lit += frame[((239 - y) * 320 + x) * 3] == 255;
  EXPECT_GT(lit, 10);
  EXPECT_EQ(frame[(0 * 320 + 300) * 3], 0);  // the bottom row stays black

  // The startup font is chosen by window height: below 300 Small7.
  GL_PrepareStartupFont();
  EXPECT_EQ(std::string(FR_GetFontRecord(glUiFontId)->name), "Small7");
  EXPECT_EQ(FR_CurrentFontId(), glTextFontId);

  // Gamma reaches the library's presentation table when the frame is presented.
  EXPECT_EQ(Ramp()[200], 200 * 256);
  vidGamma = 2.0f;
  GL_PresentFrame();
  EXPECT_GT(Ramp()[64], 64 * 256);

  // A new mode: the library restarts at the new size and the fonts come back.
  char c0[] = "setres", c1[] = "400", c2[] = "300";
  char* args[] = {c0, c1, c2};
  testing::internal::CaptureStdout();
  EXPECT_EQ(CCmdSetRes(3, args), 1);
  std::string modeLog = testing::internal::GetCapturedStdout();
  EXPECT_NE(modeLog.find("Display mode: 400 x 300.\n"), std::string::npos) << modeLog;
  EXPECT_EQ(qgl.QG_GetInteger(QGL_FRAME_WIDTH), 400);
  EXPECT_EQ(screenWidth, 400);
  EXPECT_NE(FR_GetFontRecord(glTextFontId), nullptr);
  EXPECT_GT(Ramp()[64], 64 * 256);  // the ramp outlives the mode change

  // A mode that is none, or that the display refuses, leaves the old mode in
  // place with a message, the fonts and the frame working.
  static int (*realInit)(int, int, int, int) = qgl.QG_Init;
  qgl.QG_Init = [](int w, int h, int bpp, int full) { return w == 777 ? 0 : realInit(w, h, bpp, full); };
  struct Refused {
    const char* width;
    const char* height;
    const char* log;
  } refused[] = {
      {"0", "0", "GL_SetVideoMode: 0 x 0 is not a display mode; the mode stays 400 x 300.\n"},
      {"-640", "480", "GL_SetVideoMode: -640 x 480 is not a display mode; the mode stays 400 x 300.\n"},
      {"2147483647", "2147483647",
       "GL_SetVideoMode: 2147483647 x 2147483647 is not a display mode; the mode stays 400 x 300.\n"},
      {"640", "16385", "GL_SetVideoMode: 640 x 16385 is not a display mode; the mode stays 400 x 300.\n"},
      {"777", "500", "GL_SetVideoMode: The display refused 777 x 500; the mode stays 400 x 300.\n"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.width);
    char w[16], h[16];
    snprintf(w, sizeof w, "%s", r.width);
    snprintf(h, sizeof h, "%s", r.height);
    char* refusedArgs[] = {c0, w, h};
    testing::internal::CaptureStdout();
    EXPECT_EQ(CCmdSetRes(3, refusedArgs), 0);
    std::string refusedLog = testing::internal::GetCapturedStdout();
    EXPECT_NE(refusedLog.find(r.log), std::string::npos) << refusedLog;
    EXPECT_EQ(refusedLog.find("Display mode:"), std::string::npos) << refusedLog;
    EXPECT_EQ(screenWidth, 400);
    EXPECT_EQ(screenHeight, 300);
    EXPECT_EQ(qgl.QG_GetInteger(QGL_FRAME_WIDTH), 400);
    EXPECT_EQ(qgl.QG_GetInteger(QGL_FRAME_HEIGHT), 300);
    EXPECT_NE(FR_GetFontRecord(glTextFontId), nullptr);
  }
  qgl.QG_Init = realInit;

  // The 3D view window in pixels.
  viewWindow = {0, 0, 160, 100};
  GL_SwitchTo3D(1);
  EXPECT_EQ(viewPixelWidth, 200);
  EXPECT_EQ(viewPixelHeight, 151);
  EXPECT_FLOAT_EQ(viewFovY, 90.0f / (200.0f / 151.0f));
  GL_Restore2DState(2);
  GL_Restore2DState(3);
  viewWindow = {0, 0, 320, 200};
}

TEST_F(GraphicsStart, NoRampLeavesTheTableAtIdentity) {
  Start("Kelvarne -window -width 320 -height 240 -noramp");
  vidGamma = 3.0f;
  GL_PresentFrame();
  EXPECT_EQ(Ramp()[64], 64 * 256);
}

}  // namespace
