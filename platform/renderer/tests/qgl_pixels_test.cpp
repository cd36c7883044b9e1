// Pixel tests of the renderer library: draw, then read the frame back.
#include "qgl_test_support.h"

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

using QglPixels = QglFrame;

TEST_F(QglPixels, TwoDimensionalOriginIsTopLeftWithYDown) {
  g.QG_Disable(QGL_TEXTURING);
  Rect(0, 0, 16, 8, kRed);  // top-left corner
  EXPECT_RGB_NEAR(At(2, 2), kRed, 0);
  EXPECT_RGB_NEAR(At(15, 7), kRed, 0);
  EXPECT_RGB_NEAR(At(16, 2), kBlack, 0);
  EXPECT_RGB_NEAR(At(2, 8), kBlack, 0);
  EXPECT_RGB_NEAR(At(2, H - 2), kBlack, 0);
  // ReadPixels gives the same frame with its rows top-down.
  uint8_t rgba[4 * 2] = {};
  ASSERT_EQ(g.QG_ReadPixels(15, 7, 2, 1, QGL_RGBA, rgba), 1);
  EXPECT_RGB_NEAR((Rgb{rgba[0], rgba[1], rgba[2]}), kRed, 0);
  EXPECT_RGB_NEAR((Rgb{rgba[4], rgba[5], rgba[6]}), kBlack, 0);
}

TEST_F(QglPixels, GrabGivesRowsBottomUp) {
  g.QG_Disable(QGL_TEXTURING);
  Rect(0, H - 1, W, 1, kBlue);  // the bottom row of the frame
  Rect(0, 0, W, 1, kRed);       // the top row
  std::vector<uint8_t> buf = Grab();
  EXPECT_RGB_NEAR((Rgb{buf[0], buf[1], buf[2]}), kBlue, 0);
  const uint8_t* last = &buf[(H - 1) * W * 3];
  EXPECT_RGB_NEAR((Rgb{last[0], last[1], last[2]}), kRed, 0);

  // A region: x, y from the top left, its bottom row first.
  uint8_t region[2 * 2 * 3];
  ASSERT_EQ(g.QG_Grab(4, H - 2, 2, 2, QGL_RGB, region), 1);
  EXPECT_RGB_NEAR((Rgb{region[0], region[1], region[2]}), kBlue, 0);
  EXPECT_RGB_NEAR((Rgb{region[6], region[7], region[8]}), kBlack, 0);
}

TEST_F(QglPixels, ViewportAndScissorCountFromTopLeft) {
  g.QG_Disable(QGL_TEXTURING);
  // The viewport maps the whole 2D projection into its rectangle.
  g.QG_Viewport(8, 4, 16, 12);
  Rect(0, 0, W, H, kGreen);
  g.QG_Viewport(0, 0, W, H);
  EXPECT_RGB_NEAR(At(8, 4), kGreen, 0);
  EXPECT_RGB_NEAR(At(23, 15), kGreen, 0);
  EXPECT_RGB_NEAR(At(7, 4), kBlack, 0);
  EXPECT_RGB_NEAR(At(8, 3), kBlack, 0);
  EXPECT_RGB_NEAR(At(24, 15), kBlack, 0);
  EXPECT_RGB_NEAR(At(8, 16), kBlack, 0);

  g.QG_Clear(QGL_COLOR_BUFFER);
  g.QG_Scissor(40, 30, 10, 6);
  ASSERT_EQ(g.QG_Enable(QGL_SCISSOR_TEST), 1);
  int box[4] = {}, on = 0;
  g.QG_GetIntegerv(QGL_SCISSOR_BOX, box);
  g.QG_GetIntegerv(QGL_SCISSOR_TEST, &on);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(box[0], 40);
  EXPECT_EQ(box[1], 30);
  EXPECT_EQ(box[2], 10);
  EXPECT_EQ(box[3], 6);
  Rect(0, 0, W, H, kRed);
  g.QG_Disable(QGL_SCISSOR_TEST);
  EXPECT_RGB_NEAR(At(40, 30), kRed, 0);
  EXPECT_RGB_NEAR(At(49, 35), kRed, 0);
  EXPECT_RGB_NEAR(At(39, 30), kBlack, 0);
  EXPECT_RGB_NEAR(At(40, 36), kBlack, 0);
}

struct BlendCase {
  const char* use;
  int src, dst;
  Rgb under;
  Rgb over;
  int overAlpha;
  Rgb expected;
};

void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.use; }

class QglBlend : public QglFrame, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(QglBlend, PairGivesItsColour) {
  const BlendCase& c = GetParam();
  g.QG_Disable(QGL_TEXTURING);
  Rect(0, 0, W, H, c.under);
  ASSERT_EQ(g.QG_Enable(QGL_BLENDING), 1);
  g.QG_Func(QGL_BLENDING, c.src, c.dst);
  Rect(0, 0, W, H, c.over, c.overAlpha);
  EXPECT_RGB_NEAR(At(10, 10), c.expected, 2) << c.use;
}

INSTANTIATE_TEST_SUITE_P(
    PairsTheCallersUse, QglBlend,
    ::testing::Values(
        BlendCase{"translucency", QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA, {200, 0, 100}, {0, 200, 100}, 64, {150, 50, 100}},
        BlendCase{"additive", QGL_SRC_ALPHA, QGL_ONE, {100, 100, 0}, {200, 0, 200}, 128, {200, 100, 100}},
        BlendCase{"colour kept", QGL_ZERO, QGL_ONE, {10, 20, 30}, {255, 255, 255}, 255, {10, 20, 30}},
        BlendCase{"multiply", QGL_ZERO, QGL_SRC_COLOR, {200, 100, 50}, {128, 255, 0}, 255, {100, 100, 0}},
        BlendCase{"darken", QGL_ZERO, QGL_ONE_MINUS_SRC_COLOR, {200, 100, 50}, {128, 255, 0}, 255, {100, 0, 50}},
        BlendCase{"lights added", QGL_ONE, QGL_ONE, {100, 50, 200}, {100, 50, 100}, 0, {200, 100, 255}},
        BlendCase{"inverting tint", QGL_ONE_MINUS_DST_COLOR, QGL_ONE_MINUS_SRC_COLOR, {255, 0, 0}, {255, 255, 255}, 255,
                  {0, 255, 255}},
        BlendCase{"fog layer", QGL_SRC_ALPHA, QGL_SRC_ALPHA, {200, 100, 0}, {100, 100, 100}, 128, {150, 100, 50}},
        BlendCase{"dest colour", QGL_DST_COLOR, QGL_ONE_MINUS_SRC_ALPHA, {200, 100, 0}, {128, 128, 128}, 255,
                  {100, 50, 0}}),
    [](const ::testing::TestParamInfo<BlendCase>& info) {
      std::string name = info.param.use;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(QglPixels, DetailModeModulatesTheFrameTwice) {
  g.QG_Disable(QGL_TEXTURING);
  Rect(0, 0, W, H, {100, 100, 100});
  g.QG_Enable(QGL_BLENDING);
  ASSERT_EQ(g.QG_Enable(QGL_DETAIL_TEXTURE_MODE), 1);
  Rect(0, 0, W, H, {192, 128, 64});  // 0.75, 0.5, 0.25 of grey -> x1.5, x1, x0.5
  g.QG_Disable(QGL_DETAIL_TEXTURE_MODE);
  EXPECT_RGB_NEAR(At(5, 5), (Rgb{150, 100, 50}), 2);
  // Leaving the mode puts the caller's factors back.
  Rect(0, 0, W, H, kRed, 0);
  EXPECT_RGB_NEAR(At(5, 5), (Rgb{150, 100, 50}), 2);
}

TEST_F(QglPixels, AlphaTestDropsTransparentTexels) {
  // Left column opaque red, right column transparent red.
  std::vector<uint8_t> rgba = {255, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0};
  unsigned tex = Texture(QGL_RGBA, 2, 2, rgba);
  g.QG_Enable(QGL_TEXTURING);
  g.QG_Enable(QGL_DEPTH_TEST);
  g.QG_Enable(QGL_ALPHA_TEST);
  struct {
    int func;
    Rgb right;
  } cases[] = {{QGL_GREATER, kBlack}, {QGL_GEQUAL, kRed}};
  for (auto& c : cases) {
    g.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
    g.QG_Func(QGL_ALPHA_TEST, c.func, 0);
    g.QG_Bind(tex);
    Rect(0, 0, W, H, kWhite);
    EXPECT_RGB_NEAR(At(W / 4, H / 2), kRed, 0) << std::hex << c.func;
    EXPECT_RGB_NEAR(At(3 * W / 4, H / 2), c.right, 0) << std::hex << c.func;
  }
  // A dropped texel writes no depth either: a farther green quad still shows there.
  g.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
  g.QG_Func(QGL_ALPHA_TEST, QGL_GREATER, 0);
  Rect(0, 0, W, H, kWhite, 255, 0.5f);
  g.QG_Bind(0);
  Rect(0, 0, W, H, kGreen, 255, 0.0f);
  EXPECT_RGB_NEAR(At(3 * W / 4, H / 2), kGreen, 0);
  EXPECT_RGB_NEAR(At(W / 4, H / 2), kRed, 0);
}

// The library leaves the alpha test off for a draw it cannot change; where
// it can, dropped fragments still write no depth: a near white quad drawn
// under GREATER 0, then a farther green one, shows green where the white
// one's fragments were dropped.
TEST_F(QglPixels, AlphaTestKeptForDrawsItChanges) {
  const std::vector<uint8_t> opaque(2 * 2 * 3, 200), clear(2 * 2 * 4, 0);
  struct {
    const char* what;
    const std::vector<uint8_t>* image;  // nullptr: no texture
    const std::vector<uint8_t>* then;   // replaces the image when given
    int vertexAlpha;
    bool dropped;
  } cases[] = {
      {"opaque texture, full vertex alpha", &opaque, nullptr, 255, false},
      {"opaque texture, vertex alpha 0", &opaque, nullptr, 0, true},
      {"no texture, vertex alpha 0", nullptr, nullptr, 0, true},
      {"opaque image replaced by a clear one", &opaque, &clear, 255, true},
  };
  g.QG_Enable(QGL_DEPTH_TEST);
  g.QG_Enable(QGL_ALPHA_TEST);
  g.QG_Func(QGL_ALPHA_TEST, QGL_GREATER, 0);
  for (auto& c : cases) {
    g.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
    unsigned tex = 0;
    if (c.image) {
      tex = Texture(QGL_RGB, 2, 2, *c.image);
      if (c.then) EXPECT_EQ(g.QG_TexImage(QGL_RGBA, 2, 2, 0, c.then->data()), 1);
    }
    g.QG_Enable(QGL_TEXTURING);
    g.QG_Bind(tex);
    Rect(0, 0, W, H, kWhite, c.vertexAlpha, 0.5f);
    g.QG_Bind(0);
    Rect(0, 0, W, H, kGreen, 255, 0.0f);
    if (c.dropped)
      EXPECT_RGB_NEAR(At(W / 2, H / 2), kGreen, 0) << c.what;
    else
      EXPECT_RGB_NEAR(At(W / 2, H / 2), (Rgb{200, 200, 200}), 1) << c.what;
    if (tex) g.QG_DeleteTextures(1, &tex);
  }
}

// Small clamped textures of one level share the library's texture pages;
// each must still show its own texels only, at its edges too.
class QglPages : public QglFrame {
 protected:
  // A 2 x 2 texture of four colours (top left, top right, bottom left, bottom right), clamped.
  unsigned Clamped(const std::array<Rgb, 4>& texels, int magnify = QGL_NEAREST) {
    std::vector<uint8_t> image;
    for (const Rgb& c : texels)
      for (int v : c) image.push_back(uint8_t(v));
    unsigned tex = Texture(QGL_RGB, 2, 2, image);
    g.QG_TexParameter(QGL_MAG_FILTER, magnify);
    g.QG_TexParameter(QGL_WRAP_S, QGL_CLAMP);
    g.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
    return tex;
  }
  // A square of 16 pixels at (x, 0) with texture coordinates s0-s1, t0-t1.
  void Square(float x, float s0, float s1, float t0 = 0, float t1 = 1) {
    g.QG_Color4ub(255, 255, 255, 255);
    g.QG_Begin(QGL_QUADS);
    g.QG_TexCoord2f(s0, t0);
    g.QG_Vertex2f(x, 0);
    g.QG_TexCoord2f(s1, t0);
    g.QG_Vertex2f(x + 16, 0);
    g.QG_TexCoord2f(s1, t1);
    g.QG_Vertex2f(x + 16, 16);
    g.QG_TexCoord2f(s0, t1);
    g.QG_Vertex2f(x, 16);
    g.QG_End();
  }
  const std::array<Rgb, 4> a_{kRed, kGreen, kBlue, kWhite};
  const std::array<Rgb, 4> b_{Rgb{10, 20, 30}, Rgb{40, 50, 60}, Rgb{70, 80, 90}, Rgb{100, 110, 120}};
  void SetUp() override {
    QglFrame::SetUp();
    g.QG_Enable(QGL_TEXTURING);
  }
};

// Magnified with a linear filter, the corners of each square are its
// texture's corner texels: sampled past the edge, a page without borders
// would blend in its neighbour's texels.
TEST_F(QglPages, TexturesDrawnInARowShowTheirOwnTexelsToTheirEdges) {
  for (int magnify : {QGL_NEAREST, QGL_LINEAR}) {
    g.QG_Clear(QGL_COLOR_BUFFER);
    unsigned t[3] = {Clamped(a_, magnify), Clamped(b_, magnify), Clamped(a_, magnify)};
    for (int i = 0; i < 3; i++) {
      g.QG_Bind(t[i]);
      Square(16.0f * i, 0, 1);
    }
    for (int i = 0; i < 3; i++) {
      const auto& c = i == 1 ? b_ : a_;
      const int x = 16 * i;
      EXPECT_RGB_NEAR(At(x, 0), c[0], 2) << i << " filter " << magnify;
      EXPECT_RGB_NEAR(At(x + 15, 0), c[1], 2) << i << " filter " << magnify;
      EXPECT_RGB_NEAR(At(x, 15), c[2], 2) << i << " filter " << magnify;
      EXPECT_RGB_NEAR(At(x + 15, 15), c[3], 2) << i << " filter " << magnify;
    }
    g.QG_DeleteTextures(3, t);
  }
}

// What the texture alone would give where a page cannot stand in for it:
// coordinates past its edges, a texture matrix that moves them, an image
// or a wrap changed after the texture was drawn.
TEST_F(QglPages, DrawsThatAPageCannotTakeGiveWhatTheTextureGives) {
  struct {
    const char* what;
    float s0, s1;
    std::array<Rgb, 2> expected;  // at the square's left edge and at its middle, top row
    int step;  // 0 plain, 1 texture matrix moved by half, 2 new image, 3 wrap set to repeat
  } cases[] = {
      {"coordinates past the edge clamp", -1, 2, {kRed, kGreen}, 0},
      {"the texture matrix moves them", 0, 1, {kGreen, kGreen}, 1},
      {"a new image shows", 0, 1, {b_[0], b_[1]}, 2},
      {"a wrap set to repeat repeats", 0, 2, {kRed, kRed}, 3},
  };
  for (auto& c : cases) {
    g.QG_Clear(QGL_COLOR_BUFFER);
    unsigned other = Clamped(b_), tex = Clamped(a_);
    // Both on a page, side by side, before the case.
    g.QG_Bind(other);
    Square(32, 0, 1);
    g.QG_Bind(tex);
    Square(0, 0, 1);
    if (c.step == 2) {
      std::vector<uint8_t> image;
      for (const Rgb& k : b_)
        for (int v : k) image.push_back(uint8_t(v));
      EXPECT_EQ(g.QG_TexImage(QGL_RGB, 2, 2, 0, image.data()), 1);
    } else if (c.step == 3) {
      g.QG_TexParameter(QGL_WRAP_S, QGL_REPEAT);
    }
    g.QG_Bind(other);
    Square(32, 0, 1);
    g.QG_Bind(tex);
    if (c.step == 1) {
      g.QG_MatrixMode(QGL_TEXTURE);
      g.QG_PushMatrix();
      g.QG_Translatef(0.5f, 0, 0);
    }
    Square(0, c.s0, c.s1);
    if (c.step == 1) {
      g.QG_PopMatrix();
      g.QG_MatrixMode(QGL_MODELVIEW);
    }
    EXPECT_RGB_NEAR(At(0, 0), c.expected[0], 2) << c.what;
    EXPECT_RGB_NEAR(At(8, 0), c.expected[1], 2) << c.what;
    EXPECT_RGB_NEAR(At(32, 0), b_[0], 2) << c.what;  // the other texture is untouched
    unsigned both[2] = {other, tex};
    g.QG_DeleteTextures(2, both);
  }
}

// Textures drawn in one batch from a page: the alpha test is kept when any
// of them has transparent texels.
TEST_F(QglPages, AlphaTestKeptWhenOneTextureOfTheBatchIsTransparent) {
  std::vector<uint8_t> clear(2 * 2 * 4, 0);
  unsigned opaque = Clamped(a_);
  unsigned transparent = Texture(QGL_RGBA, 2, 2, clear);
  g.QG_TexParameter(QGL_WRAP_S, QGL_CLAMP);
  g.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
  g.QG_Bind(0);
  Rect(0, 0, W, H, kBlue);
  g.QG_Enable(QGL_ALPHA_TEST);
  g.QG_Func(QGL_ALPHA_TEST, QGL_GREATER, 0);
  g.QG_Bind(opaque);
  Square(0, 0, 1);
  g.QG_Bind(transparent);
  Square(16, 0, 1);
  EXPECT_RGB_NEAR(At(0, 0), kRed, 2);
  EXPECT_RGB_NEAR(At(20, 4), kBlue, 0);
}

TEST_F(QglPixels, DepthBiasPutsTheBiasedSurfaceBehind) {
  g.QG_Disable(QGL_TEXTURING);
  g.QG_MatrixMode(QGL_PROJECTION);
  g.QG_LoadIdentity();
  g.QG_Perspective(90, float(W) / H, 1.0f, 16500.0f);
  g.QG_MatrixMode(QGL_MODELVIEW);
  g.QG_Enable(QGL_DEPTH_TEST);
  g.QG_Enable(QGL_DEPTH_WRITE);
  auto plane = [&](Rgb c) {  // a floor-like slanted plane seen from above
    g.QG_Color3ub(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
    g.QG_Begin(QGL_TRIANGLE_FAN);
    g.QG_Vertex3f(-400, -50, -10);
    g.QG_Vertex3f(400, -50, -10);
    g.QG_Vertex3f(400, -50, -900);
    g.QG_Vertex3f(-400, -50, -900);
    g.QG_End();
  };
  // A biased surface lies behind: drawn first, a later plain surface in
  // its place passes over it (the lights over the world's lit surfaces) ...
  g.QG_ZBias(2);
  plane(kGreen);
  g.QG_ZBias(0);
  plane(kRed);
  EXPECT_RGB_NEAR(At(W / 2, H - 4), kRed, 0);
  // ... and drawn second it stays behind the plain one.
  g.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
  plane(kRed);
  g.QG_ZBias(2);
  plane(kGreen);
  g.QG_ZBias(0);
  EXPECT_RGB_NEAR(At(W / 2, H - 4), kRed, 0);
  // Without bias a coplanar later surface passes the depth test (multi-pass drawing).
  plane(kBlue);
  g.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
  plane(kRed);
  plane(kBlue);
  EXPECT_RGB_NEAR(At(W / 2, H - 4), kBlue, 0);
}

TEST_F(QglPixels, PlanarLuminanceAlphaUpload) {
  // 2x2: luminance plane 255, 128, 0, 255; alpha plane 255, 255, 255, 0.
  std::vector<uint8_t> planes = {255, 128, 0, 255, 255, 255, 255, 0};
  unsigned tex = Texture(QGL_LUMINANCE_ALPHA, 2, 2, planes);
  g.QG_Disable(QGL_TEXTURING);
  Rect(0, 0, W, H, kBlue);
  g.QG_Enable(QGL_TEXTURING);
  g.QG_Enable(QGL_BLENDING);
  g.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
  g.QG_Bind(tex);
  Rect(0, 0, W, H, kWhite);
  EXPECT_RGB_NEAR(At(W / 4, H / 4), kWhite, 1);
  EXPECT_RGB_NEAR(At(3 * W / 4, H / 4), (Rgb{128, 128, 128}), 1);
  EXPECT_RGB_NEAR(At(W / 4, 3 * H / 4), kBlack, 1);
  EXPECT_RGB_NEAR(At(3 * W / 4, 3 * H / 4), kBlue, 1);  // transparent texel
}

TEST_F(QglPixels, IndexedImagesTakeThePaletteColours) {
  std::vector<uint8_t> palette(768, 0);
  palette[3 * 1 + 1] = 255;    // 1 green
  palette[3 * 2 + 2] = 255;    // 2 blue
  g.QG_Palette(QGL_RGB, palette.data());
  // Indexes 1 2 / 2 1, then the alpha plane: all opaque but the last.
  std::vector<uint8_t> indexes = {1, 2, 2, 1, 255, 255, 255, 0};
  unsigned tex = Texture(QGL_COLOR_INDEX_ALPHA, 2, 2, indexes);
  g.QG_Enable(QGL_TEXTURING);
  g.QG_Enable(QGL_BLENDING);
  g.QG_Bind(tex);
  Rect(0, 0, W, H, kWhite);
  EXPECT_RGB_NEAR(At(W / 4, H / 4), kGreen, 0);
  EXPECT_RGB_NEAR(At(3 * W / 4, H / 4), kBlue, 0);
  EXPECT_RGB_NEAR(At(3 * W / 4, 3 * H / 4), kBlack, 0);
}

TEST_F(QglPixels, TextureNameZeroDrawsPlainColour) {
  std::vector<uint8_t> red = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  Texture(QGL_RGB, 2, 2, red);
  g.QG_Enable(QGL_TEXTURING);
  g.QG_Bind(0);
  Rect(0, 0, W, H, kGreen);
  EXPECT_RGB_NEAR(At(5, 5), kGreen, 0);
}

TEST_F(QglPixels, ImageSidesMustBePowersOfTwoWithinTheLargestSide) {
  int largest = 0;
  g.QG_GetIntegerv(QGL_MAX_TEXTURE_SIZE, &largest);
  ASSERT_GE(largest, 256);
  std::vector<uint8_t> pixels(size_t(largest) * 2 * 4 * 4, 255);
  g.QG_NewTexture();
  struct {
    int w, h, result;
  } cases[] = {{3, 4, 0}, {4, 6, 0}, {0, 4, 0}, {-4, 4, 0}, {largest * 2, 1, 0}, {1, 1, 1}, {4, largest, 1}};
  for (auto& c : cases)
    EXPECT_EQ(g.QG_TexImage(QGL_RGBA, c.w, c.h, 0, pixels.data()), c.result) << c.w << " x " << c.h;
  // Without a texture of ours made current, nothing is loaded.
  g.QG_Bind(0);
  EXPECT_EQ(g.QG_TexImage(QGL_RGBA, 4, 4, 0, pixels.data()), 0);
}

TEST_F(QglPixels, LibraryMadeMipmapsSampleTheImage) {
  // A 4x4 all-green image with mipmaps drawn small uses a smaller level.
  std::vector<uint8_t> green(4 * 4 * 3);
  for (size_t i = 0; i < green.size(); i += 3) green[i + 1] = 255;
  unsigned tex = Texture(QGL_RGB, 4, 4, green, 1);
  g.QG_TexParameter(QGL_MIN_FILTER, QGL_LINEAR_MIPMAP_LINEAR);
  int filter = 0;
  g.QG_GetTexParameterv(QGL_MIN_FILTER, &filter);
  EXPECT_EQ(filter, QGL_LINEAR_MIPMAP_LINEAR);
  g.QG_Enable(QGL_TEXTURING);
  g.QG_Bind(tex);
  Rect(0, 0, 1, 1, kWhite);
  EXPECT_RGB_NEAR(At(0, 0), kGreen, 1);
  // A single level with a mipmap filter still draws its image.
  unsigned one = Texture(QGL_RGB, 4, 4, green, 0);
  g.QG_TexParameter(QGL_MIN_FILTER, QGL_NEAREST_MIPMAP_NEAREST);
  g.QG_Bind(one);
  Rect(2, 0, 1, 1, kWhite);
  EXPECT_RGB_NEAR(At(2, 0), kGreen, 1);
}

TEST_F(QglPixels, LibraryMadeLevelsAreTheMeansOfTheLevelAbove) {
  // 4x2 -> 2x1 -> 1x1: a texel of each level is the mean of those it covers.
  const std::vector<uint8_t> image = {
      0,   0,   0,  40,  80,  120, 200, 0,   0,   0,   0,   255,  // row 0
      100, 200, 0,  40,  0,   120, 0,   100, 60,  255, 255, 255,  // row 1
  };
  unsigned tex = Texture(QGL_RGB, 4, 2, image, 1);
  g.QG_TexParameter(QGL_MIN_FILTER, QGL_NEAREST_MIPMAP_NEAREST);
  g.QG_Enable(QGL_TEXTURING);
  g.QG_Bind(tex);
  Rect(0, 0, 2, 1, kWhite);  // level 1
  Rect(4, 0, 1, 1, kWhite);  // level 2
  EXPECT_RGB_NEAR(At(0, 0), (Rgb{45, 70, 60}), 1);
  EXPECT_RGB_NEAR(At(1, 0), (Rgb{114, 89, 143}), 1);
  EXPECT_RGB_NEAR(At(4, 0), (Rgb{80, 80, 102}), 1);
}

using QglWindow = QglWindowFrame;

TEST_F(QglWindow, FrameSurvivesTwoPresentationsWithoutRedraw) {
  g.QG_Disable(QGL_TEXTURING);
  Rect(0, 0, W / 2, H, kRed);
  g.QG_Show();
  g.QG_Show();
  EXPECT_RGB_NEAR(At(3, 3), kRed, 0);
  EXPECT_RGB_NEAR(At(W - 3, 3), kBlack, 0);
  EXPECT_RGB_NEAR(Shown(3, 3), kRed, 0);
  EXPECT_RGB_NEAR(Shown(W - 3, 3), kBlack, 0);
}

// A frame is shown while the next one is drawn into the same frame texture.
// What the next frame draws must not reach the frame being shown, also when
// a call in the middle of the next frame makes OpenGL draw what it holds.
TEST_F(QglWindow, TheNextFramesDrawingNeverReachesTheFrameBeingShown) {
  const std::vector<uint8_t> white(16 * 16 * 3, 255);
  struct {
    const char* what;
    int reload;  // 0 nothing, 1 the texture drawn loaded again, 2 the same with its mipmaps made
  } cases[] = {{"nothing in between", 0}, {"the texture drawn loaded again", 1}, {"with mipmaps", 2}};
  for (auto& c : cases) {
    g.QG_Disable(QGL_TEXTURING);
    Rect(0, 0, W, H, kRed);
    g.QG_Show();
    unsigned tex = Texture(QGL_RGB, 16, 16, white);
    g.QG_Enable(QGL_TEXTURING);
    g.QG_Bind(tex);
    Rect(0, 0, W, H, kGreen);
    if (c.reload) EXPECT_EQ(g.QG_TexImage(QGL_RGB, 16, 16, c.reload == 2 ? 1 : 0, white.data()), 1);
    EXPECT_RGB_NEAR(Shown(5, 5), kRed, 0) << c.what;
    EXPECT_RGB_NEAR(At(5, 5), kGreen, 0) << c.what;
    g.QG_Show();
    EXPECT_RGB_NEAR(Shown(5, 5), kGreen, 0) << c.what;
    g.QG_DeleteTextures(1, &tex);
  }
}

// Full screen: the window covers the display (also without a window
// manager) and shows the whole frame scaled to it at its own proportions.
TEST_F(QglWindow, FullScreenShowsTheWholeFrameAtTheDisplaySize) {
  g.QG_Shutdown();
  ASSERT_EQ(g.QG_Init(W, H, 0, 1), 1);
  EXPECT_EQ(g.QG_GetInteger(QGL_FULLSCREEN), 1);
  g.QG_MatrixMode(QGL_PROJECTION);
  g.QG_LoadIdentity();
  g.QG_Ortho(0, 0, W, H, -1, 1);
  g.QG_Disable(QGL_TEXTURING);
  g.QG_Disable(QGL_BLENDING);
  const Rgb kYellow{255, 255, 0};
  Rect(0, 0, W / 2, H / 2, kRed);
  Rect(W / 2, 0, W / 2, H / 2, kGreen);
  Rect(0, H / 2, W / 2, H / 2, kBlue);
  Rect(W / 2, H / 2, W / 2, H / 2, kYellow);
  g.QG_Show();
  SDL_Rect display;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
  XSync(info.info.x11.display, False);
  XWindowAttributes a;
  ASSERT_NE(XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a), 0);
  EXPECT_EQ(a.width, display.w);
  EXPECT_EQ(a.height, display.h);
  // Where the frame lies in the window, and its four quarters there.
  int shownW = a.width, shownH = a.height;
  if (long(a.width) * H > long(a.height) * W) shownW = int(long(a.height) * W / H);
  else shownH = int(long(a.width) * H / W);
  int left = (a.width - shownW) / 2, top = (a.height - shownH) / 2;
  auto at = [&](double fx, double fy) { return Shown(left + int(fx * shownW), top + int(fy * shownH)); };
  EXPECT_RGB_NEAR(at(0.1, 0.1), kRed, 0);
  EXPECT_RGB_NEAR(at(0.9, 0.1), kGreen, 0);
  EXPECT_RGB_NEAR(at(0.1, 0.9), kBlue, 0);
  EXPECT_RGB_NEAR(at(0.9, 0.9), kYellow, 0);
  EXPECT_RGB_NEAR(Shown(a.width - 1, a.height - 1), (shownW < a.width || shownH < a.height) ? kBlack : kYellow, 0);
}

TEST_F(QglWindow, GammaChangesTheWindowButNotGrab) {
  g.QG_Disable(QGL_TEXTURING);
  Rect(0, 0, W, H, {64, 128, 200});
  g.QG_Show();
  EXPECT_RGB_NEAR(Shown(5, 5), (Rgb{64, 128, 200}), 0);  // the identity ramp at start

  std::vector<uint16_t> ramp(768);
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 256; i++) ramp[c * 256 + i] = uint16_t(c == 0 ? 65535 - i * 256 : (i / 2) * 256);
  ASSERT_EQ(g.QG_SetInteger(QGL_GAMMA_RAMP, reinterpret_cast<intptr_t>(ramp.data())), 1);
  std::vector<int> back(768);
  g.QG_GetIntegerv(QGL_GAMMA_RAMP, back.data());
  EXPECT_EQ(back[0], 65535);
  EXPECT_EQ(back[256 + 255], 127 * 256);
  g.QG_Show();
  EXPECT_RGB_NEAR(Shown(5, 5), (Rgb{191, 64, 100}), 0);
  EXPECT_RGB_NEAR(At(5, 5), (Rgb{64, 128, 200}), 0);
}

TEST_F(QglPixels, TriangleCountOfTheFrame) {
  struct {
    int mode;
    int vertices;
    int triangles;
  } cases[] = {{QGL_TRIANGLES, 7, 2},  {QGL_TRIANGLE_FAN, 6, 4}, {QGL_TRIANGLE_STRIP, 5, 3},
               {QGL_QUADS, 9, 4},      {QGL_QUAD_STRIP, 6, 4},   {QGL_LINES, 4, 0}};
  g.QG_Begin(QGL_SEQUENCE);
  int total = 0;
  for (auto& c : cases) {
    g.QG_Begin(c.mode);
    for (int i = 0; i < c.vertices; i++) g.QG_Vertex2f(float(i), float(i % 2));
    g.QG_End();
    total += c.triangles;
    EXPECT_EQ(g.QG_GetInteger(QGL_TRIANGLES_DRAWN), total) << std::hex << c.mode;
  }
  g.QG_End();
  EXPECT_EQ(g.QG_GetInteger(QGL_TRIANGLES_DRAWN), total);  // still readable after the bracket
  g.QG_Begin(QGL_SEQUENCE);
  EXPECT_EQ(g.QG_GetInteger(QGL_TRIANGLES_DRAWN), 0);  // a new frame starts again
  g.QG_End();
}

TEST_F(QglPixels, QuadStripAndStripCoverTheirArea) {
  g.QG_Disable(QGL_TEXTURING);
  g.QG_Color3ub(0, 255, 0);
  g.QG_Begin(QGL_QUAD_STRIP);  // two quads side by side over the top half
  g.QG_Vertex2f(0, 0);
  g.QG_Vertex2f(0, H / 2);
  g.QG_Vertex2f(W / 2, 0);
  g.QG_Vertex2f(W / 2, H / 2);
  g.QG_Vertex2f(W, 0);
  g.QG_Vertex2f(W, H / 2);
  g.QG_End();
  g.QG_Color3ub(0, 0, 255);
  g.QG_Begin(QGL_TRIANGLE_STRIP);  // the bottom half
  g.QG_Vertex2f(0, H / 2);
  g.QG_Vertex2f(0, H);
  g.QG_Vertex2f(W, H / 2);
  g.QG_Vertex2f(W, H);
  g.QG_End();
  for (int x : {2, W / 2 - 2, W / 2 + 2, W - 2}) {
    EXPECT_RGB_NEAR(At(x, 2), kGreen, 0) << x;
    EXPECT_RGB_NEAR(At(x, H / 2 - 2), kGreen, 0) << x;
    EXPECT_RGB_NEAR(At(x, H - 2), kBlue, 0) << x;
  }
}

TEST_F(QglPixels, CurrentColourQueries) {
  g.QG_Color4f(1.0f, 0.5f, 0.0f, 0.25f);
  int rgb[3] = {}, alpha = 0;
  g.QG_GetIntegerv(QGL_CURRENT_COLOR, rgb);
  g.QG_GetIntegerv(QGL_CURRENT_ALPHA, &alpha);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 128);
  EXPECT_EQ(rgb[2], 0);
  EXPECT_EQ(alpha, 64);
  // The one-value form answers every query, the many-valued ones with their first value.
  EXPECT_EQ(g.QG_GetInteger(QGL_CURRENT_COLOR), 255);
  EXPECT_EQ(g.QG_GetInteger(QGL_CURRENT_ALPHA), 64);
  EXPECT_EQ(g.QG_GetInteger(QGL_GAMMA_RAMP), 0);
  EXPECT_EQ(g.QG_GetInteger(QGL_SCISSOR_BOX), 0);
  EXPECT_GE(g.QG_GetInteger(QGL_MAX_TEXTURE_SIZE), 256);
  EXPECT_EQ(g.QG_GetInteger(QGL_FRAME_WIDTH), W);
}

TEST_F(QglPixels, FogTintsFarSurfaces) {
  g.QG_Disable(QGL_TEXTURING);
  g.QG_Fog(QGL_FOG_MODE, float(QGL_LINEAR));
  g.QG_Fog(QGL_FOG_START, 0.0f);
  g.QG_Fog(QGL_FOG_END, 1.0f);
  uint8_t grey[4] = {138, 138, 138, 1};
  g.QG_Fogv(QGL_FOG_COLOR, grey);
  ASSERT_EQ(g.QG_Enable(QGL_FOG), 1);
  // Orthographic 2D: eye depth 0.5 is halfway through the fog.
  Rect(0, 0, W, H, kBlack, 255, -0.5f);
  EXPECT_RGB_NEAR(At(5, 5), (Rgb{69, 69, 69}), 3);
  g.QG_Disable(QGL_FOG);
}

// The calls are carried out in the order made, also when the library hands
// them to its drawing thread: each draw samples the image its texture had
// when the draw was made, and a deleted name given out again is a new texture.
TEST_F(QglPixels, DrawsSampleTheImageTheirTextureHadWhenMade) {
  auto plain = [](Rgb c) {
    std::vector<uint8_t> image;
    for (int i = 0; i < 4; i++) image.insert(image.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    return image;
  };
  g.QG_Enable(QGL_TEXTURING);
  unsigned first = Texture(QGL_RGB, 2, 2, plain(kRed));
  Rect(0, 0, 8, 8, kWhite);
  EXPECT_EQ(g.QG_TexImage(QGL_RGB, 2, 2, 0, plain(kGreen).data()), 1);
  Rect(8, 0, 8, 8, kWhite);
  g.QG_DeleteTextures(1, &first);
  unsigned second = Texture(QGL_RGB, 2, 2, plain(kBlue));
  g.QG_Bind(second);
  Rect(16, 0, 8, 8, kWhite);
  EXPECT_RGB_NEAR(At(3, 3), kRed, 0);
  EXPECT_RGB_NEAR(At(11, 3), kGreen, 0);
  EXPECT_RGB_NEAR(At(19, 3), kBlue, 0);
}

TEST(QglLibrary, ReportsVersionAndRefusesCallsBeforeInit) {
  const QglTable& g = Qgl();
  ASSERT_NE(g.QG_GetInteger, nullptr);
  EXPECT_GE(g.QG_GetInteger(QGL_VERSION), 14);
  // Without a context every call is harmless and loads nothing.
  EXPECT_EQ(g.QG_NewTexture(), 0u);
  uint8_t px[3];
  EXPECT_EQ(g.QG_Grab(0, 0, 1, 1, QGL_RGB, px), 0);
  g.QG_Begin(QGL_QUADS);
  g.QG_Vertex2f(0, 0);
  g.QG_End();
  g.QG_Show();
}

}  // namespace
