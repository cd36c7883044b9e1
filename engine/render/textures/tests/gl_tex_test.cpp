// Texture upload: size rules, resampling, mipmaps, the 18-to-8 table,
// gamma levels, and what reaches the renderer library.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/modules/bw_qgl.h"
#include "engine/render/textures/gl_tex.h"
#include "kv_test.h"

namespace {

// One row of the size table: the limits and quality to install, the image size and its no-scale
// flag, then the expected side lengths and the flag as the call leaves it.
struct SizeCase {
  int maxSide, ratio, quality, width, height, noScale;
  int expWidth, expHeight, expNoScale;
};

class TexSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TexSize, Rules) {
  const SizeCase& c = GetParam();
  glMaxTexSize = c.maxSide;
  glRatioLimit = c.ratio;
  texQuality = c.quality;
  int w = 0, h = 0, noScale = c.noScale;
  // The flag goes in and comes back through the same variable, since the size rules may withdraw a
  // no-scale request.
  GL_TextureSize(c.width, c.height, &w, &h, &noScale);
  EXPECT_EQ(w, c.expWidth);
  EXPECT_EQ(h, c.expHeight);
  EXPECT_EQ(noScale, c.expNoScale);
  // Quality and ratio limit are globals, so they go back to full quality and no limit before other
  // tests run.
  texQuality = 8;
  glRatioLimit = 0;
}

// Quality 8 rounds each side up and quality 0 rounds it down: 320 x 200 gives 512 x 256 or 256 x
// 128. At quality 4 the halfway point decides: 320 is below 384 and drops to 256, while 200 is
// above 192 and rises to 256. With a ratio limit of 8 and a largest side of 256, 1024 x 8 becomes
// 256 x 32, because 256 / 8 = 32. A no-scale image rounds up even at quality 0, but one wider than
// the largest side (300 against 256) loses its flag and is scaled.
INSTANTIATE_TEST_SUITE_P(Cases, TexSize,
                         ::testing::Values(SizeCase{2048, 0, 8, 320, 200, 0, 512, 256, 0},
                                           SizeCase{2048, 0, 0, 320, 200, 0, 256, 128, 0},
                                           SizeCase{2048, 0, 4, 320, 200, 0, 256, 256, 0},
                                           SizeCase{512, 0, 8, 320, 200, 0, 512, 256, 0},
                                           SizeCase{256, 8, 8, 1024, 8, 0, 256, 32, 0},
                                           SizeCase{256, 8, 8, 8, 1024, 0, 32, 256, 0},
                                           SizeCase{2048, 0, 0, 200, 100, 1, 256, 128, 1},
                                           SizeCase{256, 0, 8, 300, 100, 1, 256, 128, 0},
                                           SizeCase{2048, 0, 8, 1, 1, 0, 1, 1, 0},
                                           SizeCase{2048, 0, 0, 64, 64, 0, 64, 64, 0}));

TEST(TexPow2, Rounding) {
  // Zero yields 1, so a side length from this function is not zero even for an empty input.
  EXPECT_EQ(CeilPow2(0), 1);
  EXPECT_EQ(CeilPow2(1), 1);
  EXPECT_EQ(CeilPow2(129), 256);
  EXPECT_EQ(FloorPow2(129), 128);
  EXPECT_EQ(FloorPow2(128), 128);
  EXPECT_EQ(WeightedPow2(192, 0.5f), 128);  // exactly at the half stays down
  EXPECT_EQ(WeightedPow2(193, 0.5f), 256);
}

TEST(TexScale, LinesMagnifyAndMinify) {
  const uint8_t two[] = {0, 100};
  uint8_t five[5] = {};
  // The end pixels of source and target coincide: target pixel i samples position i * (2 - 1) / (5
  // - 1), which steps from 0 to 100 by 25. The arguments after the strides are target length,
  // source length and component count.
  GL_ScaleLine(two, 1, five, 1, 5, 2, 1);
  EXPECT_EQ(std::vector<uint8_t>(five, five + 5), (std::vector<uint8_t>{0, 25, 50, 75, 100}));

  // Minifying averages the source pixels that fall in each target pixel
  // (truncated); here with two components and strides.
  const uint8_t six[] = {10, 1, 20, 2, 30, 3, 41, 4, 50, 5, 60, 6};
  uint8_t three[6] = {};
  // Both strides are 2, one step per two-component pixel. The first target pixel takes (10 + 20) /
  // 2 = 15 and (1 + 2) / 2 = 1; the second takes (30 + 41) / 2 = 35 and (3 + 4) / 2 = 3.
  GL_ScaleLine(six, 2, three, 2, 3, 6, 2);
  EXPECT_EQ(std::vector<uint8_t>(three, three + 6), (std::vector<uint8_t>{15, 1, 35, 3, 55, 5}));

  // An image: rows first, then columns.
  const uint8_t img[] = {0, 100, 100, 200};  // 2x2, one component
  uint8_t big[9] = {};
  GL_ScaleImage(img, 2, 2, big, 3, 3, 1);
  EXPECT_EQ(big[0], 0);
  // The centre is interpolated in both directions: the rows give 50 and 150 in the middle, and the
  // column between them gives 100.
  EXPECT_EQ(big[4], 100);
  EXPECT_EQ(big[8], 200);
}

TEST(TexMipmap, HalvesBothSidesOrTheLongOne) {
  uint8_t square[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60};  // 4x4
  // The halved image overwrites the start of its own buffer. Each result is the mean of a 2 x 2
  // block, the first being (0 + 4 + 16 + 20) / 4 = 10.
  GL_DownMipmap(square, 4, 4, 1);
  EXPECT_EQ(std::vector<uint8_t>(square, square + 4), (std::vector<uint8_t>{10, 18, 42, 50}));

  uint8_t column[] = {0, 10, 20, 31};  // 1 wide: only the height halves
  // With no second column to average, pairs of rows are used: (20 + 31) / 2 truncates to 25.
  GL_DownMipmap(column, 1, 4, 1);
  EXPECT_EQ(column[0], 5);
  EXPECT_EQ(column[1], 25);

  uint8_t one[] = {77, 1};
  // A 1 x 1 image has nothing left to halve and keeps its value.
  GL_DownMipmap(one, 1, 1, 2);
  EXPECT_EQ(one[0], 77);
}

TEST(TexPal18To8, NearestColourLowerIndexOnTies) {
  std::vector<uint8_t> pal(768, 255);  // everything white ...
  auto set = [&](int i, int r, int g, int b) {
    pal[i * 3] = uint8_t(r);
    pal[i * 3 + 1] = uint8_t(g);
    pal[i * 3 + 2] = uint8_t(b);
  };
  set(3, 0, 0, 0);
  set(9, 0, 0, 0);  // ... a tie with 3
  set(7, 252, 0, 0);
  set(12, 0, 128, 0);
  std::vector<uint8_t> table(PAL18TO8_SIZE);
  GL_BuildPal18To8(pal.data(), table.data());
  // The table is indexed by the top six bits of each component, red lowest, then green, then blue.
  // Components that differ only in their low two bits therefore share a cell, such as 252 and 255.
  auto at = [&](int r, int g, int b) { return table[r / 4 + (g / 4) * 64 + (b / 4) * 4096]; };
  EXPECT_EQ(at(0, 0, 0), 3);
  EXPECT_EQ(at(255, 0, 0), 7);
  EXPECT_EQ(at(0, 130, 0), 12);
  EXPECT_EQ(at(0, 120, 0), 12);
  EXPECT_EQ(at(255, 255, 255), 0);  // the first white entry

  // A lump of the right size is taken as it is; any other size is reported
  // and the table is built instead.
  std::vector<uint8_t> lump(PAL18TO8_SIZE, 42);
  // The filler value 42 could not come from building the table for this palette at every cell, so
  // finding it shows that the lump itself was installed.
  EXPECT_EQ(GL_PreparePal18To8(lump.data(), lump.size(), pal.data()), 1);
  EXPECT_EQ(pal18To8[1000], 42);
  testing::internal::CaptureStdout();
  EXPECT_EQ(GL_PreparePal18To8(lump.data(), 1000, pal.data()), 0);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("PAL18TO8 has 1000 bytes"), std::string::npos) << log;
  // Black maps to entry 3 again, where the accepted lump had left 42, so the rejected lump caused
  // a real rebuild.
  EXPECT_EQ(pal18To8[0], 3);

  TempDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // The dump writes to a fixed file name in the current directory, so the test moves into a
  // temporary one and returns at the end for the tests that follow.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(GL_DumpPal18To8(table.data()), 1);
  FILE* f = fopen("Pal18to8.lmp", "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  EXPECT_EQ(ftell(f), PAL18TO8_SIZE);
  fclose(f);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(TexGamma, TellingEntriesAndMonotonicLevels) {
  // The samples crowd the dark end, where the levels differ most: entry 0 runs from 1 to 16 across
  // the levels, while entry 255 stays at 255.
  const int at[] = {0, 1, 2, 3, 4, 5, 6, 7, 64, 128, 192, 255};
  const int expect[5][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 65, 128, 192, 255},
                             {2, 4, 5, 7, 8, 10, 11, 12, 77, 140, 199, 255},
                             {4, 7, 9, 11, 13, 15, 17, 19, 91, 153, 206, 255},
                             {8, 12, 16, 19, 22, 24, 27, 29, 108, 166, 214, 255},
                             {16, 23, 28, 32, 36, 39, 42, 45, 128, 181, 221, 255}};
  for (int level = 0; level < 5; level++) {
    const uint8_t* t = GL_GammaTable(level);
    for (int k = 0; k < 12; k++) EXPECT_EQ(t[at[k]], expect[level][k]) << "level " << level << " entry " << at[k];
    for (int v = 1; v < 256; v++) EXPECT_GE(t[v], t[v - 1]) << "level " << level << " entry " << v;
    // A higher level must not darken any entry. Level 0 has no predecessor to compare with, and
    // entry 255 is already pinned by the exact values above.
    if (level) {
      for (int v = 0; v < 255; v++) EXPECT_GE(t[v], GL_GammaTable(level - 1)[v]);
    }
  }
}

// A renderer library that records the images it is given.
struct Recorded {
  int format, width, height, mipmap;
  std::vector<uint8_t> data;
};
// The library hooks below are lambdas without captures, so what they record and the switches that
// steer them live in globals, reset before each test.
std::vector<Recorded> g_images;
int g_refuse = 0;
int g_libraryMips = 0;

class TexUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    g_images.clear();
    g_refuse = 0;
    g_libraryMips = 0;
    qgl = QglTable{};
    qgl.QG_NewTexture = []() -> unsigned { return 7; };
    qgl.QG_TexImage = [](int format, int w, int h, int mip, const void* data) -> int {
      // The byte count of the copy depends on the format: 4 for RGBA, 3 for RGB, 2 for index with
      // alpha, 1 for anything else. A format missing here would be copied short.
      size_t comps = format == QGL_RGBA ? 4 : format == QGL_RGB ? 3 : format == QGL_COLOR_INDEX_ALPHA ? 2 : 1;
      const auto* p = static_cast<const uint8_t*>(data);
      // The pixels are copied during the call, so the checks do not depend on how long the
      // uploader keeps its buffer.
      g_images.push_back({format, w, h, mip, std::vector<uint8_t>(p, p + size_t(w) * h * comps)});
      return g_refuse ? 0 : 1;
    };
    qgl.QG_Palette = [](int, const void*) {};
    qgl.QG_GetIntegerv = [](int name, int* v) -> int {
      if (name == QGL_PALETTED_GENMIPS) *v = g_libraryMips;
      return 1;
    };
    glMaxTexSize = 2048;
    glRatioLimit = 0;
    texQuality = 8;
    texGamma = 0;
    std::vector<uint8_t> pal(768);
    // A grey ramp makes palette index i the colour (i, i, i), so expected texels can be read
    // straight from the indexes.
    for (int i = 0; i < 256; i++) pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = uint8_t(i);
    GL_SetGamePalette(pal.data());
  }
  void TearDown() override {
    qgl = QglTable{};
    // SetUp leaves this flag alone, so it has to be cleared here or a paletted test would change
    // the upload path of the next one.
    glPalettedMode = false;
  }
};

TEST_F(TexUpload, NoScaleImageSitsTopLeftOnAClearCanvas) {
  std::vector<uint8_t> rgba(200 * 100 * 4, 200);
  UploadImage img{rgba.data(), 200, 100, 1, 0, 1, 1};
  EXPECT_EQ(GL_UploadTexture(&img), 7u);
  ASSERT_EQ(g_images.size(), 1u);
  const Recorded& r = g_images[0];
  EXPECT_EQ(r.format, QGL_RGBA);
  EXPECT_EQ(r.width, 256);
  EXPECT_EQ(r.height, 128);
  EXPECT_EQ(r.mipmap, 0);
  // Offsets use the canvas width of 256, not the image width of 200; the + 3 picks the alpha byte
  // of the texel.
  EXPECT_EQ(r.data[(99 * 256 + 199) * 4 + 3], 200);  // last image pixel
  EXPECT_EQ(r.data[(99 * 256 + 200) * 4 + 3], 0);    // right margin
  EXPECT_EQ(r.data[(100 * 256 + 0) * 4 + 3], 0);     // bottom margin
}

TEST_F(TexUpload, IndexesGoThroughPaletteGammaAndAlphaPlane) {
  texGamma = 4;
  // Four palette indexes are followed by a separate plane of four alpha bytes. The upload
  // interleaves them, so the second alpha value lands in byte 7 and the fourth in byte 15.
  uint8_t pixels[] = {0, 64, 255, 128, /* alpha */ 255, 0, 255, 10};
  UploadImage img{pixels, 2, 2, 1, 1, 0, 0};
  GL_UploadTexture(&img);
  ASSERT_EQ(g_images.size(), 1u);
  const Recorded& r = g_images[0];
  EXPECT_EQ(r.format, QGL_RGBA);
  EXPECT_EQ(r.mipmap, 1);
  EXPECT_EQ(r.data[0], 16);   // level 4 of 0
  EXPECT_EQ(r.data[4], 128);  // level 4 of 64
  EXPECT_EQ(r.data[7], 0);    // alpha of the second pixel
  EXPECT_EQ(r.data[15], 10);
}

TEST_F(TexUpload, PalettedMipmapChainOfAOnePixelWideImage) {
  glPalettedMode = true;
  std::vector<uint8_t> pal(768, 0);
  for (int i = 0; i < 256; i++) pal[i * 3] = uint8_t(i);
  GL_SetGamePalette(pal.data());
  // The smaller levels are averaged as colours and then mapped back to palette indexes through
  // this table, so it must match the palette before the upload.
  GL_BuildPal18To8(pal.data(), pal18To8);
  uint8_t pixels[] = {0, 40, 80, 120};  // 1 x 4, red ramp
  UploadImage img{pixels, 1, 4, 0, 1, 0, 0};
  GL_UploadTexture(&img);
  ASSERT_EQ(g_images.size(), 3u);  // 1x4, 1x2, 1x1
  // Levels uploaded one by one carry their level number negated, while a value of 1 asks the
  // library to build the whole chain.
  int expectMip[] = {0, -1, -2};
  int expectH[] = {4, 2, 1};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(g_images[i].format, QGL_COLOR_INDEX);
    EXPECT_EQ(g_images[i].width, 1);
    EXPECT_EQ(g_images[i].height, expectH[i]);
    EXPECT_EQ(g_images[i].mipmap, expectMip[i]);
  }
  // The averages are 20 and 100 for the 1 x 2 level, then 60 for the last. These are multiples of
  // 4, so the table's six-bit components lose nothing.
  EXPECT_EQ(g_images[1].data[0], 20);  // (0 + 40) / 2, nearest palette entry
  EXPECT_EQ(g_images[2].data[0], 60);

  // When the library makes the levels, one upload asks it to.
  g_images.clear();
  g_libraryMips = 1;
  GL_UploadTexture(&img);
  ASSERT_EQ(g_images.size(), 1u);
  EXPECT_EQ(g_images[0].mipmap, 1);
}

TEST_F(TexUpload, RefusedImageIsFatal) {
  g_refuse = 1;
  uint8_t pixels[4] = {};
  UploadImage img{pixels, 2, 2, 0, 0, 0, 0};
  EXPECT_FATAL(GL_UploadTexture(&img), "GL_UploadTexture: TexImage failed (2 x 2), alpha:0");
  // The paletted path has its own failure message, so the refusal is tried in both modes.
  glPalettedMode = true;
  EXPECT_FATAL(GL_UploadTexture(&img), "GL_UploadTexture: TexImage failed (2 x 2) as 8-bit, alpha:0");
}

TEST_F(TexUpload, MipmapCommandWithoutArgumentChangesNothing) {
  texMipmapMode = 3;
  char cmd[] = "mipmap";
  char* argv[] = {cmd};
  testing::internal::CaptureStdout();
  // An argument count of 1 means only the command name was given; the usage text is printed and
  // the command still returns 1.
  EXPECT_EQ(CCmdMipMap(1, argv), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Usage: mipmap (0-5)\n0 = GL_NEAREST\n1 = GL_LINEAR\n2 = GL_NEAREST_MIPMAP_NEAREST\n"
            "3 = GL_LINEAR_MIPMAP_NEAREST\n4 = GL_NEAREST_MIPMAP_LINEAR\n5 = GL_LINEAR_MIPMAP_LINEAR\n");
  EXPECT_EQ(texMipmapMode, 3);
}

// Clearing deletes every tracked texture and tells its owner; filters go to
// the right sets.
unsigned g_deleted[8];
// This doubles as the write index into the eight slots above, so the test resets it before any
// deletion.
int g_deletedCount = 0;
std::vector<std::pair<unsigned, int>> g_params;  // (bound, value)
unsigned g_bound = 0;

TEST_F(TexUpload, TrackedTexturesAreRefilteredAndCleared) {
  g_deletedCount = 0;
  g_params.clear();
  qgl.QG_DeleteTextures = [](int n, const unsigned* names) {
    for (int i = 0; i < n; i++) g_deleted[g_deletedCount++] = names[i];
  };
  // Filter calls carry no texture name and act on the bound one, so the last bind is remembered to
  // tell which texture each value went to.
  qgl.QG_Bind = [](unsigned name) { g_bound = name; };
  qgl.QG_TexParameter = [](int pname, int value) {
    if (pname == QGL_MIN_FILTER) g_params.push_back({g_bound, value});
  };
  std::vector<uint8_t> pal(768, 0);
  GL_StartTextureManager(pal.data(), nullptr, 0);  // builds the 18-to-8 table
  ASSERT_TRUE(GL_TextureManagerStarted());
  unsigned wall = 11, raw = 12, skin = 13, light = 14;
  // Tracking keeps the address of the owner's variable, which is how clearing can set it to 0. The
  // variable must therefore outlive its tracking.
  GL_TrackTexture(TEXSET_WORLD, &wall);
  GL_TrackTexture(TEXSET_RAW, &raw);
  GL_TrackTexture(TEXSET_OTHER, &skin);
  GL_TrackTexture(TEXSET_SYSTEM, &light);
  GL_SetMipmapMode(5);
  EXPECT_EQ(texMipmapMode, 5);
  // Four textures are tracked but just one minifying filter is set: the mipmap mode reaches the
  // world set and leaves the raw, other and system sets alone.
  ASSERT_EQ(g_params.size(), 1u);
  EXPECT_EQ(g_params[0], (std::pair<unsigned, int>{11, QGL_LINEAR_MIPMAP_LINEAR}));

  GL_ClearTextureMemory();
  EXPECT_EQ(g_deletedCount, 3);
  EXPECT_EQ(wall, 0u);
  EXPECT_EQ(raw, 0u);
  EXPECT_EQ(skin, 0u);
  EXPECT_EQ(light, 14u);  // system textures stay until deleted apart
  GL_ClearAllTextures();
  EXPECT_EQ(light, 0u);
  EXPECT_EQ(g_deletedCount, 4);

  // A stopped manager clears nothing.
  GL_ShutdownTextureManager();
  unsigned late = 21;
  // Tracking still registers the texture while the manager is stopped. The clear that follows
  // leaves it at 21, and the one after the restart finds it and sets it to 0.
  GL_TrackTexture(TEXSET_WORLD, &late);
  GL_ClearTextureMemory();
  EXPECT_EQ(late, 21u);
  GL_StartTextureManager(pal.data(), nullptr, 0);
  GL_ClearAllTextures();
  EXPECT_EQ(late, 0u);
  GL_ShutdownTextureManager();
}

}  // namespace
