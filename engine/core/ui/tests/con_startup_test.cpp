// The start-up screen drawn in a real window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/console/con_main.h"
#include "engine/core/ui/con_startup.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"
#include "kv_display.h"

namespace {

TEST(StartupScreen, BackgroundAndLatestLinesInTheStartupFont) {
  ASSERT_TRUE(KvEnsureDisplay());
  ArgInit("Kelvarne -window -width 320 -height 240");
  Sys_SetProgramDir(KV_RUN_DIR);
  ASSERT_EQ(BW_InitQGL(), 1);
  BW_InitConsole();
  testing::internal::CaptureStdout();
  GL_Init();
  Con_Print("First line\n");
  Con_Print("Second line\n");
  testing::internal::GetCapturedStdout();
  // The font selected before the start-up screen opens; the test expects the same one to be
  // current after the screen has been set up and again after it has ended.
  int textFont = FR_CurrentFontId();

  Con_StartupInit();
  ASSERT_TRUE(Con_StartupActive());
  EXPECT_EQ(std::string(FR_GetFontRecord(glUiFontId)->name), "Small7");  // windows below 300 high
  EXPECT_EQ(FR_CurrentFontId(), textFont);
  Con_DrawStartupScreen(0);

  std::vector<uint8_t> frame(320 * 240 * 3);
  qgl.QG_Grab(0, 0, 320, 240, QGL_RGB, frame.data());
  // Grabbed rows run from the bottom up, so window row 1 is row 239 - 1 = 238 of the buffer.
  auto at = [&](int x, int y) { return &frame[((239 - y) * 320 + x) * 3]; };
  // The title bar, bgmed at alpha 0.7 over the background at the top.
  EXPECT_NEAR(at(310, 1)[0], 82, 3);
  EXPECT_NEAR(at(310, 1)[2], 108, 3);
  EXPECT_NEAR(at(310, 238)[0], 71, 3);
  EXPECT_NEAR(at(310, 238)[2], 84, 3);

  // The lines start below the title bar, white over their black shadow.
  FR_SelectFont(glUiFontId);
  // The division is whole: 320 / 120 is 2, so the text area begins 2 * 2 + 2 = 6 pixels below the
  // height of the title's text.
  int top = FR_StringHeight("W") + (320 / 120) * 2 + 320 / 120;
  int lineHeight = FR_StringHeight("Brimwold!");
  FR_SelectFont(textFont);
  int white = 0, whiteBelow = 0;
  for (int y = top; y < 240; y++)
    for (int x = 0; x < 200; x++) {
      const uint8_t* p = at(x, y);
      bool w = p[0] > 220 && p[1] > 220 && p[2] > 220;
      // The printed lines must fit in four line heights from the top; white found any lower means
      // the text was drawn in the wrong place or in a larger font.
      if (y >= top && y < top + 4 * lineHeight) white += w;
      else whiteBelow += w;
    }
  EXPECT_GT(white, 20);
  EXPECT_EQ(whiteBelow, 0);

  Con_StartupEnd();
  EXPECT_FALSE(Con_StartupActive());
  // The id is still set but its record is gone: ending the screen frees the start-up font.
  EXPECT_EQ(FR_GetFontRecord(glUiFontId), nullptr);
  EXPECT_EQ(FR_CurrentFontId(), textFont);

  // Shut down in the reverse order of the set-up, the renderer before the console and the library
  // table it was started with.
  GL_Shutdown();
  Con_Shutdown();
  BW_ShutdownQGL();
  ArgShutdown();
}

}  // namespace
