// The console drawn over the frame in the renderer's font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/ui/con_draw.h"
#include "engine/core/console/con_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/data/r_data.h"
#include "kv_display.h"
#include "kv_test.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

class ConsoleDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KvEnsureDisplay());
    ArgInit("Kelvarne -window -width 320 -height 200");
    Sys_SetProgramDir(KV_RUN_DIR);
    ASSERT_EQ(BW_InitQGL(), 1);
    BW_InitConsole();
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

// The console over a game whose background slot binds a flat of red and
// blue halves and tiles it by 32 pixels.
class ConsoleBackground : public ConsoleDrawing {
 protected:
  void SetUp() override {
    Z_InitWithSize(16 << 20);
    ConsoleDrawing::SetUp();
    if (HasFatalFailure()) return;
    wad::Palette palette = wad::greyPalette();
    palette[40] = {255, 0, 0};
    palette[41] = {0, 0, 255};
    wad::Writer w;
    w.add("PLAYPAL", wad::playpal(palette, 1));
    w.add("PNAMES", wad::Bytes(4, 0));
    w.add("TEXTURE1", wad::Bytes(4, 0));
    w.add("F_START");
    w.add("HALVES", wad::flat([](int x, int) { return uint8_t(x < 32 ? 40 : 41); }));
    w.add("F_END");
    w.add("DLIGHT", wad::Bytes(64 * 64, 128));  // the texture manager's light texture
    w.save(dir.file("bg.wad"), true);
    std::string path = dir.file("bg.wad");
    const char* list[] = {path.c_str(), nullptr};
    testing::internal::CaptureStdout();
    W_InitMultipleFiles(list);
    R_InitData();
    GL_InitTexturing();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    gx = GameApiTable{};
    ConsoleDrawing::TearDown();
    R_ShutdownData();
    W_Shutdown();
    Z_Shutdown();
  }
  TempDir dir;
};

void HalvesBackground(int* width, int* height) {
  GL_BindFlat(W_GetNumForName("HALVES"));
  *width = *height = 32;
}
intptr_t GameVersion(int id) { return id == 13 ? reinterpret_cast<intptr_t>("1.14.5") : 0; }

TEST_F(ConsoleBackground, GameTextureTiledAboveTheBottomLineOrPlainGrey) {
  struct {
    void (*slot)(int*, int*);
    bool red8, blue24, grey;
  } cases[] = {{HalvesBackground, true, true, false}, {nullptr, false, false, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.slot ? "game texture" : "plain");
    gx.ConsoleBackground = c.slot;
    gx.G_GetValue = GameVersion;
    conAlpha = 100;
    conLight = 100;
    conPanel.height = 90;
    conPanel.bgAngle = 0;
    conPanel.fading = 0;
    Con_ClearBuffer();  // no text lines over the places looked at
    qgl.QG_Clear(QGL_COLOR_BUFFER);
    Con_Drawer();
    std::vector<uint8_t> frame(320 * 200 * 3);
    qgl.QG_Grab(0, 0, 320, 200, QGL_RGB, frame.data());
    auto at = [&](int x, int y) { return &frame[((199 - y) * 320 + x) * 3]; };
    // Each 32-pixel tile holds the whole flat: red, then blue.
    for (int x : {8, 40, 168}) {
      EXPECT_EQ(IsRed(at(x, 10)), c.red8) << x;
      EXPECT_EQ(at(x + 16, 10)[2] > 200 && at(x + 16, 10)[0] < 60, c.blue24) << x;
    }
    const uint8_t* p = at(100, 50);
    EXPECT_EQ(p[0] > 200 && p[1] > 200 && p[2] > 200, c.grey);
    // The black line under the bottom edge, nothing below it.
    for (int x : {8, 24, 300}) EXPECT_FALSE(IsLit(at(x, 93))) << x;
    EXPECT_EQ(Count(96, 200, IsLit), 0);
    // The game's version, gold, right-aligned in the row above the input line.
    int L = conFont.height;
    EXPECT_GT(Count(90 - 2 * L, 90 - L, IsGold), 3);
  }
  conAlpha = 75;
  conLight = 50;
}

}  // namespace
