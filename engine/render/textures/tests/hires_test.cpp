// High-resolution replacements: which file of the two directories wins,
// colour-keyed variants, refused files and -nohightex.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>

#include "engine/core/base/m_args.h"
#include "engine/render/textures/gl_hires.h"
#include "engine/render/images/img_files.h"
#include "image_fixtures.h"
#include "kv_test.h"

namespace {

class HighRes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir1 = first.path() + "/";
    dir2 = second.path() + "/";
    ArgInit("Kelvarne");
    noHighTex = false;
  }
  void TearDown() override { ArgShutdown(); }
  // The first pixel of what the search finds for the name, or -1 for nothing.
  int Found(const char* name, const char* prefix = "", int colorKeys = 1) {
    ImageFile img;
    testing::internal::CaptureStdout();
    uint8_t* p = GL_FindHighResImage(name, dir2.c_str(), dir1.c_str(), prefix, &img, colorKeys);
    testing::internal::GetCapturedStdout();
    if (!p) return -1;
    comps = img.comps;
    hasAlpha = img.hasAlpha;
    int v = p[0];
    free(p);
    return v;
  }
  // A 2 x 1 RGB picture whose first pixel is (red, 255, 255) and second (1, 2, 3).
  void Png(const std::string& path, int red) {
    WriteBytes(path, MakePNG(2, 1, PNG_COLOR_TYPE_RGB, 8, {uint8_t(red), 255, 255, 1, 2, 3}));
  }
  void Tga(const std::string& path, int red) {
    const uint8_t px[6] = {uint8_t(red), 255, 255, 1, 2, 3};
    saveTGA24_rgb888(path.c_str(), 2, 1, px);
  }
  TempDir first, second;
  std::string dir1, dir2;
  int comps = 0, hasAlpha = 0;
};

TEST_F(HighRes, ColourKeyedVariantWinsAndTurnsCyanTransparent) {
  Png(dir1 + "WALL1.png", 50);
  Png(dir1 + "WALL1-ck.png", 0);  // cyan first pixel
  EXPECT_EQ(Found("WALL1"), 0);
  EXPECT_EQ(comps, 4);
  EXPECT_EQ(hasAlpha, 1);
  // Flats look for no colour-keyed names.
  EXPECT_EQ(Found("WALL1", "", 0), 50);
  EXPECT_EQ(comps, 3);
  EXPECT_EQ(hasAlpha, 0);
}

TEST_F(HighRes, ExtensionOrderBeforeDirectoryOrder) {
  Tga(dir2 + "ROCK.tga", 60);
  Png(dir1 + "ROCK.png", 70);
  EXPECT_EQ(Found("ROCK"), 70);  // a PNG in the first directory beats a TGA in the second
  Png(dir2 + "ROCK.png", 80);
  EXPECT_EQ(Found("ROCK"), 80);
  Tga(dir1 + "Flat-FLOOR1.tga", 90);
  EXPECT_EQ(Found("FLOOR1", "Flat-", 0), 90);
  EXPECT_EQ(Found("FLOOR1"), -1);
}

TEST_F(HighRes, RefusedFilesLetTheNextCandidateIn) {
  // A top-down TGA is refused; the PCX after it is taken.
  std::vector<uint8_t> topDown(18 + 2 * 4, 0);
  topDown[2] = 2, topDown[12] = 2, topDown[14] = 1, topDown[16] = 32, topDown[17] = 0x28;
  WriteBytes(dir2 + "DOOR.tga", topDown);
  std::vector<uint8_t> pcx(128, 0);
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;  // 1 x 1 of index 2
  pcx.push_back(2);
  for (int i = 0; i < 768; i++) pcx.push_back(uint8_t(i / 3 + 10));
  WriteBytes(dir1 + "DOOR.pcx", pcx);
  EXPECT_EQ(Found("DOOR"), 12);
  EXPECT_EQ(comps, 3);
  // A PNG that is not one is passed over as well.
  WriteBytes(dir1 + "DOOR.png", std::vector<uint8_t>(40, 'x'));
  EXPECT_EQ(Found("DOOR"), 12);
}

TEST_F(HighRes, NoHighTexOpensNothing) {
  Png(dir1 + "WALL1.png", 50);
  ArgShutdown();
  ArgInit("Kelvarne -nohightex");
  GL_ReadTextureOptions(dir1.c_str());
  EXPECT_EQ(Found("WALL1"), -1);
  ArgShutdown();
  ArgInit((std::string("Kelvarne -texdir ") + dir1 + " -texdir2 " + dir2).c_str());
  GL_ReadTextureOptions(">Data\\Textures\\");
  EXPECT_FALSE(noHighTex);
  EXPECT_EQ(texDir.back(), '\\');
  EXPECT_EQ(texDir2.back(), '\\');
  ImageFile img;
  uint8_t* p = GL_LoadHighResTexture("WALL1", &img);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 50);
  free(p);
}

}  // namespace
