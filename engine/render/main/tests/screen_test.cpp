// The title pages and the status bar of a real IWAD drawn in a window and
// compared with the lumps decoded here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/base/m_args.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/draw2d/gl_draw.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/data/r_data.h"
#include "kv_display.h"
#include "kv_test.h"

namespace {

// Draws patches through the engine into a real window, reads the pixels back and checks them
// against a separate decoding of the same lumps. The fixture starts the library, the lumps and the
// textures for each test; a test then decodes, clears, draws and passes the frame to Compare. The
// window is twice 320 x 200, so one virtual unit covers 2 x 2 pixels.
constexpr int kW = 640, kH = 400;

// The picture of a patch lump in RGB through the palette, -1 where it has no texel.
struct Decoded {
  // The offsets are subtracted from the drawing position to find the picture's top left corner.
  int width = 0, height = 0, left = 0, top = 0;
  std::vector<int> rgb;  // 3 per texel
};

Decoded DecodePatch(int lump, const uint8_t* palette) {
  const auto* p = static_cast<const uint8_t*>(W_CacheLumpNum(lump, 101));
  // Little-endian; the cast to int16_t keeps the sign of the offsets, so bytes FE FF give -2.
  auto s16 = [&](int at) { return int(int16_t(p[at] | p[at + 1] << 8)); };
  Decoded d;
  d.width = s16(0), d.height = s16(2), d.left = s16(4), d.top = s16(6);
  d.rgb.assign(size_t(d.width) * d.height * 3, -1);
  for (int x = 0; x < d.width; x++) {
    // The column's offset from the start of the lump, little-endian; its fourth byte is not read.
    const uint8_t* col = p + (p[8 + x * 4] | p[9 + x * 4] << 8 | p[10 + x * 4] << 16);
    // A column is a run of posts: start row, length, a padding byte, then the texels from col[3].
    // A start row of 255 ends it.
    while (col[0] != 255) {
      for (int k = 0; k < col[1]; k++) {
        int y = col[0] + k;
        // A post may reach below the picture; those texels have no place in rgb.
        if (y >= d.height) continue;
        for (int c = 0; c < 3; c++) d.rgb[(size_t(y) * d.width + x) * 3 + c] = palette[col[3 + k] * 3 + c];
      }
      // The 4 covers start row, length and a padding byte on either side of the texels: a post of
      // 5 takes 9 bytes.
      col += col[1] + 4;
    }
  }
  return d;
}

class ScreenShots : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    data = GameDataDir();
    if (data.empty()) {
      // FAIL returns from SetUp, so missing data is an error under CI and a skip elsewhere.
      if (getenv("CI") && std::string(getenv("CI")) == "true") FAIL() << "game data not found (set KV_GAME_DATA)";
      GTEST_SKIP() << "game data not found; set KV_GAME_DATA to the data folder";
    }
    ASSERT_TRUE(KvEnsureDisplay());
    Z_InitWithSize(64 << 20);
    M_ResetCheckedFiles();
    ArgInit(("Kelvarne -window -width " + std::to_string(kW) + " -height " + std::to_string(kH)).c_str());
    Sys_SetProgramDir(KV_RUN_DIR);
    ASSERT_EQ(BW_InitQGL(), 1);
    testing::internal::CaptureStdout();
    GL_Init();
    std::string wadPath = data + "/iwad/" + GetParam();
    std::string engineWad = std::string(KV_RUN_DIR) + "/Data/Brimwold.wad";  // the light texture
    const char* list[] = {wadPath.c_str(), engineWad.c_str(), nullptr};
    W_InitMultipleFiles(list);
    R_InitData();
    // The texture manager takes its palette from the lumps, so the files have to be open by now.
    GL_InitTexturing();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(GL_IsStarted());
    ASSERT_EQ(qgl.QG_GetInteger(QGL_FRAME_WIDTH), kW);
    palette = static_cast<const uint8_t*>(W_CacheLumpByName("PLAYPAL", 1));
    started = true;
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a skipped or failed SetUp; started is set last, so only
    // a complete start is shut down here.
    if (!started) return;
    GL_ShutdownTextureManager();
    R_ShutdownData();
    GL_Shutdown();
    BW_ShutdownQGL();
    W_Shutdown();
    Z_Shutdown();
    ArgShutdown();
  }
  std::vector<uint8_t> Frame() {
    std::vector<uint8_t> f(size_t(kW) * kH * 3);
    // Compare takes row 0 of this buffer as the top of the window.
    qgl.QG_ReadPixels(0, 0, kW, kH, QGL_RGB, f.data());
    return f;
  }
  // Compares the window rows that show virtual rows y0..y1 with the decoded
  // picture placed at (px, py) in virtual units, stretched by (sx, sy). The
  // colours pass the gamma level and the filtering, hence the tolerance.
  void Compare(const std::vector<uint8_t>& frame, const Decoded& d, double px, double py, double sx, double sy,
               int y0, int y1, const char* what) {
    long compared = 0, close = 0, total = 0;
    for (int wy = y0 * kH / 200; wy < y1 * kH / 200; wy++)
      for (int wx = 0; wx < kW; wx++) {
        // The pixel's centre in virtual units: column 0 lies at 0.25, column 639 at 319.75.
        double vx = (wx + 0.5) * 320 / kW, vy = (wy + 0.5) * 200 / kH;
        int tx = int((vx - px) / sx), ty = int((vy - py) / sy);
        if (tx < 0 || ty < 0 || tx >= d.width || ty >= d.height) continue;
        const int* want = &d.rgb[(size_t(ty) * d.width + tx) * 3];
        // DecodePatch sets all three colours of a texel together, so the first one tells whether
        // it has any.
        if (want[0] < 0) continue;
        const uint8_t* got = &frame[(size_t(wy) * kW + wx) * 3];
        int diff = 0;
        for (int c = 0; c < 3; c++) diff = std::max(diff, std::abs(int(got[c]) - want[c]));
        compared++;
        total += diff;
        close += diff <= 48;
      }
    // Stops a nearly empty comparison from passing, and keeps the divisions below from dividing by
    // zero.
    ASSERT_GT(compared, 1000) << what;
    EXPECT_GT(double(close) / compared, 0.95) << what;
    EXPECT_LT(double(total) / compared, 12.0) << what;
  }
  std::string data;
  const uint8_t* palette = nullptr;
  bool started = false;
};

TEST_P(ScreenShots, TitlePagesFillTheScreen) {
  int drawn = 0;
  for (const char* page : {"TITLEPIC", "CREDIT", "HELP2", "HELP1"}) {
    int lump = W_FindNumForName(page);
    // Not every IWAD has all four pages; the count at the end demands at least two.
    if (lump < 0) continue;
    Decoded d = DecodePatch(lump, palette);
    // Without this, pixels of the previous page could pass for the new one.
    qgl.QG_Clear(QGL_COLOR_BUFFER);
    GL_DrawPatchFullScreen(lump);
    // Stretched to 320 x 200 from the negated offsets.
    Compare(Frame(), d, -d.left, -d.top, 320.0 / d.width, 200.0 / d.height, 0, 200, page);
    drawn++;
  }
  EXPECT_GE(drawn, 2);
}

TEST_P(ScreenShots, StatusBarAtTheBottom) {
  int lump = W_GetNumForName("STBAR");
  Decoded d = DecodePatch(lump, palette);
  qgl.QG_Clear(QGL_COLOR_BUFFER);
  GL_DrawPatchPlain(0, 168, lump);
  std::vector<uint8_t> frame = Frame();
  Compare(frame, d, 0 - d.left, 168 - d.top, 1, 1, 168, 200, "STBAR");
  // Above it nothing was drawn.
  long lit = 0;
  // Covers window rows 0 to 319, stopping 16 rows above the bar, whose drawing position of 168 is
  // row 336.
  for (size_t i = 0; i < size_t(kW) * (160 * kH / 200) * 3; i++) lit += frame[i] != 0;
  EXPECT_EQ(lit, 0);
}

// The four-episode edition and the 32-map edition, each with its own pages.
INSTANTIATE_TEST_SUITE_P(Editions, ScreenShots, ::testing::Values("Vorn.wad", "Vorn2.wad"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Test names may not contain a dot, so the file extension is cut off.
                           return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

}  // namespace
