// The console drawn over the frame in the renderer's font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/bw_qgl.h"
#include "engine/core/con_draw.h"
#include "engine/core/con_main.h"
#include "engine/core/m_args.h"
#include "engine/core/sys_library.h"
#include "engine/render/gl_font.h"
#include "engine/render/gl_main.h"
#include "kv_display.h"

namespace {

class ConsoleDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KvEnsureDisplay());
    ArgInit("Kelvarne -window -width 320 -height 200");
    Sys_SetProgramDir(KV_RUN_DIR);
    ASSERT_EQ(BW_InitQGL(), 1);
    Con_Init();
    testing::internal::CaptureStdout();
    GL_Init();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(GL_IsStarted());
  }
  void TearDown() override {
    GL_Shutdown();
    Con_Shutdown();
    BW_ShutdownQGL();
    ArgShutdown();
  }
  // Counts pixels of a colour class in rows [top, bottom) of the frame.
  int Count(int top, int bottom, bool (*pred)(const uint8_t*)) {
    std::vector<uint8_t> frame(320 * 200 * 3);
    qgl.QG_Grab(0, 0, 320, 200, QGL_RGB, frame.data());
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, 200); y++)
      for (int x = 0; x < 320; x++) n += pred(&frame[((199 - y) * 320 + x) * 3]);
    return n;
  }
};

bool IsRed(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
bool IsWhite(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool IsGold(const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[1] < 240 && p[2] < 110; }
bool IsLit(const uint8_t* p) { return p[0] > 40 || p[1] > 40 || p[2] > 40; }

TEST(ConsoleLineColor, FlagsAverageTheirColours) {
  // The colour reaches the library's current colour; with no library the
  // rule is checked through a recording stand-in.
  static float got[4];
  qgl = QglTable{};
  qgl.QG_Color4f = [](float r, float g, float b, float a) {
    got[0] = r, got[1] = g, got[2] = b, got[3] = a;
  };
  struct {
    int flags;
    float r, g, b;
  } cases[] = {{0, 0, 0, 0}, {0x10, 1, 0, 0}, {0x10 | 0x4, 0.5f, 0.5f, 0}, {0x40, 1, 0.85f, 0.3f},
               {0x2 | 0x100, 0.5f, 0.5f, 1}, {0x1 | 0x80, 0.5f, 0.5f, 0.5f}};
  for (auto& c : cases) {
    Con_SetLineColor(c.flags, 0.5f);
    EXPECT_FLOAT_EQ(got[0], c.r) << std::hex << c.flags;
    EXPECT_FLOAT_EQ(got[1], c.g) << std::hex << c.flags;
    EXPECT_FLOAT_EQ(got[2], c.b) << std::hex << c.flags;
    EXPECT_FLOAT_EQ(got[3], 0.5f);
  }
  qgl = QglTable{};
}

TEST_F(ConsoleDrawing, LinesAndInputLineAboveTheBottomEdge) {
  conTextShadow = 0;
  Con_Print("Hello there\n");
  Con_PrintWithFlags(0x10, "REDREDRED\n");
  conPanel.height = 90;  // 90 of 200 units: the bottom edge at pixel 90
  conPanel.fading = 0;
  qgl.QG_Clear(QGL_COLOR_BUFFER);
  Con_Drawer();
  int L = conFont.height;
  ASSERT_GT(L, 4);
  int B = 90;
  EXPECT_GT(Count(B - 2 * L, B - L, IsRed), 10);        // the newest line
  EXPECT_EQ(Count(B - 2 * L, B - L, IsWhite), 0);
  EXPECT_GT(Count(B - 3 * L, B - 2 * L, IsWhite), 10);  // the one before
  EXPECT_GT(Count(B - L, B, IsGold), 3);                // ">" of the input line
  EXPECT_EQ(Count(B + 6, 200, IsLit), 0);               // nothing below the console
  EXPECT_TRUE(updateWholeBorder);

  // Closed, it draws nothing.
  qgl.QG_Clear(QGL_COLOR_BUFFER);
  conPanel.height = 0;
  Con_Drawer();
  EXPECT_EQ(Count(0, 200, IsLit), 0);
}

}  // namespace
