// Preparing and binding the textures of wall textures, flats, patches and
// raw screens, the facts published after each, the one bind cache, and the
// 2D drawing of patches and raw screens.
#include <png.h>

#include <cstring>

#include "engine/render/draw2d/gl_draw.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/sprites/r_sprite.h"
#include "image_fixtures.h"
#include "refresh_fixture.h"

namespace {

wad::Writer PictureWad() {
  wad::Writer w;
  w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
  w.add("P_SMALL", wad::patch(wad::Picture::solid(8, 8, 10)));
  wad::Picture holed = wad::Picture::solid(16, 8, 30);
  holed.transparent = 0;
  holed.pixels[5] = 0;
  w.add("P_HOLED", wad::patch(holed));
  wad::Picture wide = wad::Picture::solid(320, 10, 20);
  wide.leftOffset = 5;
  wide.topOffset = 3;
  w.add("P_WIDE", wad::patch(wide));
  wad::Picture title = wad::Picture::solid(64, 40, 40);
  title.leftOffset = -2;
  w.add("P_TITLE", wad::patch(title));
  w.add("P_EMPTY", wad::patch(wad::Picture{}));
  w.add("P_BAD", wad::Bytes{4, 0, 4, 0, 0, 0, 0, 0, 99, 0, 0, 0});
  wad::Picture sky = wad::Picture::solid(8, 240, 70);
  for (int x = 0; x < 8; x++) sky.pixels[x] = uint8_t(x < 4 ? 20 : 40);  // the top row
  sky.transparent = 0;
  sky.pixels[8 * 5 + 2] = 0;
  w.add("P_SKY", wad::patch(sky));
  w.add("PNAMES", PNames({"P_SMALL", "P_HOLED", "P_SKY"}));
  w.add("TEXTURE1", TextureLump({{"DUMMY", 8, 8, 0, 0, 0, {{0, 0, 0}}},
                                 {"WALL1", 8, 8, 0, 0, 0, {{0, 0, 0}}},
                                 {"WALL2", 16, 8, 1, 0, 0, {{0, 0, 1}}},
                                 {"SKY1", 8, 128, 0, 0, 0, {{0, 0, 2}}}}));
  w.add("FLOOR1", wad::flat([](int x, int) { return uint8_t(x < 32 ? 100 : 200); }));
  w.add("SHORT", wad::Bytes(4095, 1));
  w.add("F_SKY", wad::flat(7));
  wad::Bytes raw(320 * 200);
  for (size_t i = 0; i < raw.size(); i++) raw[i] = uint8_t(i % 320 < 256 ? 60 : 90);
  w.add("RAWSCR", raw);
  wad::Picture dim = wad::Picture::solid(20, 10, 100);
  dim.transparent = 0;
  dim.pixels[0] = 0;
  w.add("SPRDIM", wad::patch(dim));
  wad::Picture lit = wad::Picture::solid(4, 2, 100);
  lit.pixels[3] = lit.pixels[7] = 230;  // the right column is bright
  w.add("SPRLIT", wad::patch(lit));
  w.add("TALLRAW", wad::Bytes(320 * 300, 1));
  w.add("NORAW", wad::Bytes());
  return w;
}

class TexturePrep : public RefreshFixture {
 protected:
  void SetUp() override {
    RefreshFixture::SetUp();
    Load(PictureWad());
    skyflatnum = W_GetNumForName("F_SKY");
    fakeQgl.primitives.clear();
  }
  int Lump(const char* name) { return W_GetNumForName(name); }
  FakeTexture& Tex(unsigned name) { return fakeQgl.textures[name]; }
};

TEST_F(TexturePrep, WallTexturesComposedMaskedAndTranslated) {
  unsigned wall2 = GL_PrepareTexture(2);
  ASSERT_NE(wall2, 0u);
  EXPECT_EQ(Tex(wall2).format, QGL_RGBA);  // masked: uploaded with alpha
  EXPECT_EQ(Tex(wall2).width, 16);
  EXPECT_EQ(Tex(wall2).data[5 * 4 + 3], 0);  // the hole
  EXPECT_EQ(Tex(wall2).data[6 * 4], 31);  // grey 30 through gamma level 0
  EXPECT_EQ(Tex(wall2).params[QGL_WRAP_T], QGL_CLAMP);
  EXPECT_EQ(Tex(wall2).params[QGL_MIN_FILTER], mipmapFilters[texMipmapMode]);
  EXPECT_EQ(textures[2]->holed, 1);
  EXPECT_EQ(glTex.width, 16);
  EXPECT_EQ(glTex.height, 8);
  EXPECT_EQ(glTex.masked, 1);

  unsigned wall1 = GL_PrepareTexture(1);
  EXPECT_EQ(Tex(wall1).format, QGL_RGB);
  EXPECT_EQ(glTex.masked, 0);
  EXPECT_EQ(GL_PrepareTexture(1), wall1);  // made once

  // Texture 0 is no texture; a translation draws another texture in its place.
  EXPECT_EQ(GL_PrepareTexture(0), 0u);
  EXPECT_EQ(glTex.width, 1);
  R_SwapTextureTranslation(1, 2);
  EXPECT_EQ(GL_PrepareTexture(1), wall2);
  GL_BindWallTexture(1);
  EXPECT_EQ(fakeQgl.bound, wall2);
}

TEST_F(TexturePrep, HighResolutionFileReplacesTheComposedTexture) {
  TempDir files;
  WriteBytes(files.file("WALL1.png"), MakePNG(2, 1, PNG_COLOR_TYPE_RGB, 8, {9, 8, 7, 6, 5, 4}));
  texDir = files.path() + "/";
  unsigned wall1 = GL_PrepareTexture(1);
  EXPECT_EQ(Tex(wall1).format, QGL_RGB);
  EXPECT_EQ(Tex(wall1).width, 2);
  EXPECT_EQ(Tex(wall1).data[0], 9);
  EXPECT_EQ(glTex.width, 8);  // the facts keep the WAD graphic's size
}

TEST_F(TexturePrep, FlatsAndTheirFacts) {
  unsigned floor1 = GL_PrepareFlat(Lump("FLOOR1"));
  ASSERT_NE(floor1, 0u);
  EXPECT_EQ(Tex(floor1).width, 64);
  EXPECT_EQ(glTex.width, 64);
  EXPECT_EQ(glTex.masked, 0);
  // Mean of 100 and 200 (through the grey palette) is 150, scaled to 255.
  uint8_t rgb[3];
  GL_GetFlatColor(Lump("FLOOR1"), rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[2], 255);

  EXPECT_EQ(GL_PrepareFlat(Lump("SHORT")), 0u);  // fewer than 4096 bytes
  GL_BindFlat(Lump("FLOOR1"));
  EXPECT_EQ(fakeQgl.bound, floor1);
  EXPECT_EQ(GL_PrepareFlat(skyflatnum), 0u);  // the sky flat binds nothing
  EXPECT_EQ(fakeQgl.bound, 0u);
}

TEST_F(TexturePrep, AMipmapModeForcedPastItsRangeTakesTheNearestFilter) {
  const struct {
    int mode, filter;
  } cases[] = {{6, mipmapFilters[5]}, {INT32_MAX, mipmapFilters[5]},
               {-1, mipmapFilters[0]}, {INT32_MIN, mipmapFilters[0]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    GL_ClearTextureMemory();
    texMipmapMode = c.mode;
    unsigned floor1 = GL_PrepareFlat(Lump("FLOOR1"));
    ASSERT_NE(floor1, 0u);
    EXPECT_EQ(Tex(floor1).params[QGL_MIN_FILTER], c.filter);
  }
  texMipmapMode = 3;
}

TEST_F(TexturePrep, WidePatchesAreDrawnInTwoParts) {
  int wide = Lump("P_WIDE");
  GL_DrawPatchPlain(100, 50, wide);
  const LumpTexture& rec = lumptexinfo[wide];
  ASSERT_NE(rec.tex[1], 0u);
  EXPECT_EQ(Tex(rec.tex[0]).width, 256);
  EXPECT_EQ(Tex(rec.tex[1]).width, 64);
  EXPECT_EQ(rec.offX, -5);
  EXPECT_EQ(rec.offY, -3);
  ASSERT_EQ(fakeQgl.primitives.size(), 2u);
  const FakePrimitive& a = fakeQgl.primitives[0];
  const FakePrimitive& b = fakeQgl.primitives[1];
  EXPECT_EQ(a.texture, rec.tex[0]);
  EXPECT_EQ(b.texture, rec.tex[1]);
  // Moved by the offsets: 256 units, then 64.
  EXPECT_EQ(a.xy[0], 95);
  EXPECT_EQ(a.xy[1], 47);
  EXPECT_EQ(a.xy[2], 95 + 256);
  EXPECT_EQ(b.xy[0], 95 + 256);
  EXPECT_EQ(b.xy[2], 95 + 320);
  EXPECT_EQ(b.xy[5], 47 + 10);

  // The view border turns the offsets off.
  fakeQgl.primitives.clear();
  GL_UsePatchOffsets(0);
  GL_DrawPatchPlain(100, 50, wide);
  GL_UsePatchOffsets(1);
  EXPECT_EQ(fakeQgl.primitives[0].xy[0], 100);
}

TEST_F(TexturePrep, EmptyAndBrokenPatchesMakeNothing) {
  testing::internal::CaptureStdout();
  GL_DrawPatchPlain(0, 0, Lump("P_EMPTY"));
  GL_DrawPatchPlain(0, 0, Lump("P_BAD"));
  GL_DrawPatchCurrentColor(0, 0, numlumps);
  GL_DrawPatchFullScreen(Lump("P_EMPTY"));
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log, "GL_BindPatch: P_BAD is not a valid patch.\n");
  EXPECT_TRUE(fakeQgl.primitives.empty());
  EXPECT_EQ(lumptexinfo[Lump("P_EMPTY")].tex[0], 0u);
}

// A picture drawn every tic that cannot be drawn is reported once, and
// again after the data changed.
TEST_F(TexturePrep, AFailingPictureIsReportedOnceUntilTheDataChanges) {
  struct Case {
    const char* name;
    void (*draw)(int lump);
    const char* log;
  } cases[] = {
      {"P_BAD", [](int lump) { GL_DrawPatchPlain(0, 0, lump); }, "GL_BindPatch: P_BAD is not a valid patch.\n"},
      {"NORAW", [](int lump) { GL_BindRawScreen(lump, 1); }, "GL_BindRawScreen: NORAW is not a raw screen (0 bytes).\n"},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 2; round++) {
      if (round) R_UpdateData();  // the data changes
      testing::internal::CaptureStdout();
      for (int tic = 0; tic < 5; tic++) c.draw(Lump(c.name));
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log) << c.name << " round " << round;
    }
  }
}

// A bind skipped by the cache must never leave another texture bound: the
// library binds every texture it makes, and the cache knows it.
TEST_F(TexturePrep, TheBindCacheFollowsUploadsAndDirectBinds) {
  int title = Lump("P_TITLE");
  GL_BindPatch(title);
  unsigned patchTex = lumptexinfo[title].tex[0];
  ASSERT_EQ(fakeQgl.bound, patchTex);
  GL_PrepareFlat(Lump("FLOOR1"));  // made and left bound by the library
  GL_BindPatch(title);
  EXPECT_EQ(fakeQgl.bound, patchTex);
  GL_BindWallTexture(1);  // made, then bound through the cache
  unsigned wall1 = textures[1]->tex;
  GL_BindRawScreen(Lump("RAWSCR"), 0);
  GL_BindWallTexture(1);
  EXPECT_EQ(fakeQgl.bound, wall1);
  GL_UnbindTexture();
  EXPECT_EQ(fakeQgl.bound, 0u);
  GL_BindWallTexture(1);
  EXPECT_EQ(fakeQgl.bound, wall1);
  int binds = fakeQgl.binds;
  GL_BindWallTexture(1);
  EXPECT_EQ(fakeQgl.binds, binds);  // a repeated bind is skipped
}

TEST_F(TexturePrep, RawScreensInTwoTextures) {
  int raw = Lump("RAWSCR");
  int binds = fakeQgl.binds;
  GL_BindRawScreen(raw, 3);
  GL_BindRawScreen(raw, -1);
  EXPECT_EQ(lumptexinfo[raw].tex[0], 0u);
  EXPECT_EQ(fakeQgl.binds, binds);

  GL_BindRawScreen(raw, 1);
  const LumpTexture& rec = lumptexinfo[raw];
  ASSERT_NE(rec.tex[1], 0u);
  EXPECT_EQ(Tex(rec.tex[0]).width, 256);
  EXPECT_EQ(Tex(rec.tex[0]).height, 256);
  EXPECT_EQ(Tex(rec.tex[1]).width, 64);
  // Palette indexes through gamma level 0 (v + 1 below 128).
  EXPECT_EQ(Tex(rec.tex[0]).data[255 * 3], 61);
  EXPECT_EQ(Tex(rec.tex[1]).data[0], 91);
  EXPECT_EQ(Tex(rec.tex[1]).data[64 * 200 * 3], 1);  // rows below the picture are index 0
  EXPECT_EQ(Tex(rec.tex[0]).params[QGL_MAG_FILTER], QGL_LINEAR);
  EXPECT_EQ(rec.height, 200);
  GL_BindRawScreen(raw, 2);
  EXPECT_EQ(fakeQgl.bound, rec.tex[1]);

  // A first bind of part 0 makes no second texture, and later binds do not add it.
  int tall = Lump("TALLRAW");
  testing::internal::CaptureStdout();
  GL_BindRawScreen(tall, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GL_BindRawScreen: TALLRAW is not a raw screen (96000 bytes).\n");
  EXPECT_EQ(lumptexinfo[tall].tex[0], 0u);

  GL_DeleteRawScreens();
  EXPECT_EQ(rec.tex[0], 0u);
  GL_BindRawScreen(raw, 0);
  EXPECT_NE(rec.tex[0], 0u);
  EXPECT_EQ(rec.tex[1], 0u);
  GL_BindRawScreen(raw, 1);
  EXPECT_EQ(rec.tex[1], 0u);
}

TEST_F(TexturePrep, RawScreenOverTheWholeWindow) {
  screenWidth = 640;
  screenHeight = 480;
  GL_DrawRawScreenLump(Lump("RAWSCR"));
  ASSERT_EQ(fakeQgl.primitives.size(), 2u);
  const FakePrimitive& a = fakeQgl.primitives[0];
  const FakePrimitive& b = fakeQgl.primitives[1];
  EXPECT_EQ(a.xy[2], 512);  // 256 x 640 / 320
  EXPECT_EQ(a.xy[5], 480);
  EXPECT_FLOAT_EQ(a.st[5], 200 / 256.0f);
  EXPECT_EQ(b.xy[0], 511);
  EXPECT_EQ(b.xy[2], 640);
  EXPECT_EQ(b.texture, lumptexinfo[Lump("RAWSCR")].tex[1]);
}

TEST_F(TexturePrep, FullScreenPatchesAndColours) {
  int title = Lump("P_TITLE");
  GL_SetColorRGBA(1, 0, 0, 0.5f);
  GL_DrawPatchFullScreen(title);
  ASSERT_EQ(fakeQgl.primitives.size(), 1u);
  const FakePrimitive& p = fakeQgl.primitives[0];
  // Stretched to 320 x 200 from the negated offsets, in white.
  EXPECT_EQ(p.xy[0], 2);
  EXPECT_EQ(p.xy[4], 322);
  EXPECT_EQ(p.xy[5], 200);
  EXPECT_EQ(p.color[0], 255);
  EXPECT_EQ(p.color[1], 255);
  EXPECT_EQ(p.color[3], 255);

  fakeQgl.primitives.clear();
  GL_SetPaletteColor(-1);
  GL_DrawPatchCurrentColor(0, 0, title);
  EXPECT_EQ(std::vector<int>(fakeQgl.primitives[0].color, fakeQgl.primitives[0].color + 4), (std::vector<int>{0, 0, 0, 0}));
  GL_SetPaletteColor(128);  // grey 128 through gamma level 0
  GL_DrawPatchCurrentColor(0, 0, title);
  EXPECT_EQ(fakeQgl.primitives[1].color[0], 128);
  EXPECT_EQ(fakeQgl.primitives[1].color[3], 255);
  GL_DrawPatchDropShadow(10, 10, title);
  ASSERT_EQ(fakeQgl.primitives.size(), 4u);
  EXPECT_EQ(fakeQgl.primitives[2].color[3], 102);
  EXPECT_EQ(fakeQgl.primitives[2].xy[0], fakeQgl.primitives[3].xy[0] + 2);

  // Wider than a texture side: drawn as the two parts at 0, 0.
  fakeQgl.primitives.clear();
  GL_DrawPatchFullScreen(Lump("P_WIDE"));
  ASSERT_EQ(fakeQgl.primitives.size(), 2u);
  EXPECT_EQ(fakeQgl.primitives[0].xy[2] - fakeQgl.primitives[0].xy[0], 256);

  // The current colour is the renderer library's: one set there directly,
  // as the game module does for its texts, is the one a patch takes.
  fakeQgl.primitives.clear();
  GL_SetColorRGBA(1, 1, 1, 1);
  qgl.QG_Color4ub(200, 0, 0, 255);
  GL_DrawPatchCurrentColor(0, 0, title);
  ASSERT_EQ(fakeQgl.primitives.size(), 1u);
  EXPECT_EQ(std::vector<int>(fakeQgl.primitives[0].color, fakeQgl.primitives[0].color + 4),
            (std::vector<int>{200, 0, 0, 255}));
}

TEST_F(TexturePrep, SkyTexturesTakeTheirTallPatch) {
  // One patch taller than the texture: its rows up to 200 are uploaded.
  unsigned sky = GL_PrepareSky(3, 0);
  ASSERT_NE(sky, 0u);
  EXPECT_EQ(Tex(sky).height, 256);  // 200 rows, rounded up
  EXPECT_EQ(Tex(sky).format, QGL_RGB);
  EXPECT_EQ(glTex.height, 128);
  EXPECT_EQ(GL_GetSkyTextureName(3), sky);
  EXPECT_EQ(GL_PrepareSky(numtextures, 0), 0u);
  // The top row's plain mean: 30 through the grey palette.
  uint8_t rgb[3];
  GL_GetSkyColor(3, rgb);
  EXPECT_EQ(rgb[0], 30);
  GL_GetSkyColor(numtextures, rgb);
  EXPECT_EQ(rgb[0], 0);
  // A masked sky layer keeps index 0 transparent and goes up with alpha.
  GL_DeleteWallTexture(3);
  unsigned masked = GL_PrepareSky(3, 1);
  EXPECT_EQ(Tex(masked).format, QGL_RGBA);
  EXPECT_EQ(textures[3]->holed, 1);
}

TEST_F(TexturePrep, SpritesAnalysedAndTranslated) {
  int dim = R_NewSpriteLump(Lump("SPRDIM")), lit = R_NewSpriteLump(Lump("SPRLIT"));
  unsigned dimTex = GL_PrepareSprite(dim);
  ASSERT_NE(dimTex, 0u);
  const SpriteLump& d = spritelumps[dim];
  // Nothing above 192: the colour of the other opaque texels, scaled; no light.
  EXPECT_EQ(d.color[0], 255);
  EXPECT_EQ(d.lightSize, 0);
  EXPECT_FLOAT_EQ(d.lightX, 10);
  EXPECT_FLOAT_EQ(d.lightY, 5);
  // Uploaded unscaled into a power-of-two canvas: the image's extents in it.
  EXPECT_FLOAT_EQ(d.texS, 20 / 32.0f);
  EXPECT_FLOAT_EQ(d.texT, 10 / 16.0f);
  EXPECT_EQ(Tex(dimTex).width, 32);
  EXPECT_EQ(Tex(dimTex).format, QGL_RGBA);
  EXPECT_EQ(Tex(dimTex).data[3], 0);     // the hole
  EXPECT_EQ(Tex(dimTex).data[20 * 4 + 3], 0);  // the canvas margin

  GL_PrepareSprite(lit);
  const SpriteLump& l = spritelumps[lit];
  EXPECT_FLOAT_EQ(l.lightX, 3);
  EXPECT_FLOAT_EQ(l.lightY, 0.5f);
  EXPECT_FLOAT_EQ(l.lightSize, 6 / 210.0f);
  uint8_t rgb[3];
  GL_GetSpriteColor(lit, rgb);
  EXPECT_EQ(rgb[1], 255);

  // A translation makes its own texture, once per table; its analysis is kept in the record.
  uint8_t darker[256];
  for (int i = 0; i < 256; i++) darker[i] = uint8_t(i / 2);
  unsigned t1 = GL_PrepareTranslatedSprite(lit, darker);
  EXPECT_NE(t1, l.tex);
  EXPECT_EQ(GL_PrepareTranslatedSprite(lit, darker), t1);
  EXPECT_EQ(l.lightSize, 0);  // 115 is not bright
  GL_BindTranslatedSprite(lit, darker);
  EXPECT_EQ(fakeQgl.bound, t1);

  // Drawn in 2D at its size times the scale; mirrored, the right edge is at x.
  fakeQgl.primitives.clear();
  GL_DrawSprite2D(10, 20, 2, 1, dim);
  ASSERT_EQ(fakeQgl.primitives.size(), 1u);
  const FakePrimitive& p = fakeQgl.primitives[0];
  EXPECT_EQ(p.texture, dimTex);
  EXPECT_EQ(p.xy[2], 50);
  EXPECT_EQ(p.xy[5], 40);
  EXPECT_FLOAT_EQ(p.st[0], 20 / 32.0f);
  EXPECT_FLOAT_EQ(p.st[2], 0);

  GL_ClearTextureMemory();
  EXPECT_EQ(spritelumps[dim].tex, 0u);
  EXPECT_EQ(fakeQgl.textures.count(t1), 0u);
}

}  // namespace

TEST(Drawing2D, RectanglesLinesAndTheScreenFilter) {
  InstallFakeQgl();
  GL_DrawTiledRectCutOut(0, 0, 320, 200, 64, 64, 0, 0, 320, 200);
  EXPECT_TRUE(fakeQgl.primitives.empty());  // the window covers it all
  GL_DrawTiledRectCutOut(0, 0, 320, 200, 64, 64, 10, 20, 300, 100);
  ASSERT_EQ(fakeQgl.primitives.size(), 1u);
  const FakePrimitive& bands = fakeQgl.primitives[0];
  ASSERT_EQ(bands.xy.size(), 4u * 4 * 2);  // top, left, right and bottom bands
  EXPECT_EQ(bands.xy[8 + 2], 10);          // the left band ends at the window
  EXPECT_FLOAT_EQ(bands.st[24 + 1], 120 / 64.0f);  // the bottom band starts below it

  fakeQgl.primitives.clear();
  GL_DrawTiledRect(0, 0, 128, 32, 64, 64);
  EXPECT_FLOAT_EQ(fakeQgl.primitives[0].st[4], 2);
  EXPECT_FLOAT_EQ(fakeQgl.primitives[0].st[5], 0.5f);
  GL_DrawColorLine(1, 2, 3, 4, 0, 1, 0, 1);
  EXPECT_EQ(fakeQgl.primitives[1].mode, QGL_LINES);
  EXPECT_EQ(fakeQgl.primitives[1].color[1], 255);

  fakeQgl.primitives.clear();
  GL_SetScreenFilter(0);
  EXPECT_EQ(GL_DrawScreenFilter(), 0);
  EXPECT_TRUE(fakeQgl.primitives.empty());
  GL_SetScreenFilter(0x80FF0000u);
  EXPECT_EQ(GL_DrawScreenFilter(), 1);
  EXPECT_EQ(fakeQgl.primitives[0].color[2], 255);
  EXPECT_EQ(fakeQgl.primitives[0].color[3], 0x80);
  GL_SetScreenFilter(0);
  qgl = QglTable{};
}
