// Model drawing over the recording renderer stand-in: the sample model of
// the model writer drawn at a known place with its skin, interpolated,
// blended, lit as one colour, shiny, and a frame past the model's refused.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

#include "engine/render/model/rend_model.h"
#include "engine/render/lighttex/gl_skins.h"
#include "engine/render/world/rend_view.h"
#include "image_fixtures.h"
#include "refresh_fixture.h"
#include "tools/modelwriter/model_writer.h"

namespace {

struct Drawn {
  std::vector<float> translate;  // every QG_Translatef, three floats each
  std::vector<int> funcs;        // QG_Func: selector, first, second
  std::vector<float> vertices;   // QG_Vertex3fv, three each
  std::vector<float> colors;     // QG_Color4fv / QG_Color4f, four each
  int color4ub = 0;
  std::vector<unsigned> stripTextures;  // the texture bound at each QG_Begin
};
Drawn g_drawn;

class ModelDrawing : public RefreshFixture {
 protected:
  void SetUp() override {
    RefreshFixture::SetUp();
    wad::Writer w;
    w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
    w.add("P_SMALL", wad::patch(wad::Picture::solid(8, 8, 10)));
    w.add("PNAMES", PNames({"P_SMALL"}));
    w.add("TEXTURE1", TextureLump({{"DUMMY", 8, 8, 0, 0, 0, {{0, 0, 0}}}}));
    Load(w);
    testing::internal::CaptureStdout();
    R_InitModels();  // no definitions; the image loader learns the model path
    testing::internal::GetCapturedStdout();
    // The sample model with its skin beside it: a red 2 x 2 picture.
    modelwriter::Model model = modelwriter::SampleModel();
    WriteBytes(dir.file("thing.qmd"), modelwriter::WriteQmd(model));
    std::vector<uint8_t> red = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    WriteBytes(dir.file("skin.png"), MakePNG(2, 2, PNG_COLOR_TYPE_RGB, 8, red));
    WriteBytes(dir.file("shine.png"), MakePNG(2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(12, 200)));
    index = R_LoadModel(dir.file("thing.qmd").c_str());
    ASSERT_GT(index, 0);
    ASSERT_GE(R_ModelForIndex(index)->skins[0].id, 0);

    def = ModelDef{};
    md = StateModel{};
    md.def = &def;
    md.skinTics = 1;
    md.interRange[1] = 1;
    for (float& s : md.scale) s = 1;
    md.sub[0].model = static_cast<int16_t>(index);
    md.sub[0].frameRange = md.sub[0].skinRange = 1;
    md.sub[0].shinySkin = -1;
    next = md;
    next.sub[0].frame = 1;

    spr = VisSprite{};
    spr.type = VSPR_MAP_OBJECT;
    spr.distance = 100;
    VisSpriteObject& o = spr.data.mo;
    o.gx = 100 << 16, o.gy = 200 << 16, o.gz = 16 << 16, o.gzt = 48 << 16;
    o.lightLevel = -1;
    o.alpha = -1;
    o.inter = -1;
    o.mf = &md;

    g_drawn = Drawn{};
    qgl.QG_Translatef = [](float x, float y, float z) { g_drawn.translate.insert(g_drawn.translate.end(), {x, y, z}); };
    qgl.QG_Rotatef = [](float, float, float, float) {};
    qgl.QG_Scalef = [](float, float, float) {};
    qgl.QG_Func = [](int f, int a, int b) { g_drawn.funcs.insert(g_drawn.funcs.end(), {f, a, b}); };
    qgl.QG_Vertex3fv = [](const float* v) { g_drawn.vertices.insert(g_drawn.vertices.end(), v, v + 3); };
    qgl.QG_TexCoord2fv = [](const float*) {};
    qgl.QG_Color4fv = [](const float* c) { g_drawn.colors.insert(g_drawn.colors.end(), c, c + 4); };
    qgl.QG_Color4f = [](float r, float g, float b, float a) { g_drawn.colors.insert(g_drawn.colors.end(), {r, g, b, a}); };
    qgl.QG_Color4ub = [](uint8_t, uint8_t, uint8_t, uint8_t) { g_drawn.color4ub++; };
    qgl.QG_Begin = [](int mode) {
      EXPECT_EQ(mode, QGL_TRIANGLE_STRIP);
      g_drawn.stripTextures.push_back(fakeQgl.bound);
    };
    modelTriCount = 0;
  }
  void TearDown() override {
    R_FreeModels();
    GL_ShutdownTextureManager();
    GL_ClearSkinRegistry();
    modelInter = 1;
    modelLights = 4;
    RefreshFixture::TearDown();
  }
  const ModelVertex& Vertex(int frame, int v) { return R_ModelForIndex(index)->frames[frame].vertices[v]; }
  int index = 0;
  ModelDef def;
  StateModel md, next;
  VisSprite spr;
};

TEST_F(ModelDrawing, DrawnAtItsPlaceWithItsSkin) {
  Rend_RenderSubmodel(&spr, 0);
  // Moved to (x, z, y) of the object.
  ASSERT_GE(g_drawn.translate.size(), 3u);
  EXPECT_EQ(g_drawn.translate[0], 100);
  EXPECT_EQ(g_drawn.translate[1], 16);
  EXPECT_EQ(g_drawn.translate[2], 200);
  // One strip per triangle of the command list, with the skin bound.
  ASSERT_EQ(g_drawn.stripTextures.size(), 4u);
  EXPECT_EQ(modelTriCount, 4);
  const FakeTexture& skin = fakeQgl.textures[g_drawn.stripTextures[0]];
  ASSERT_FALSE(skin.data.empty());
  EXPECT_EQ(skin.data[0], 255);  // red
  EXPECT_EQ(skin.data[1], 0);
  // Full bright: one colour, white; vertices are the frame's (x, z, y).
  ASSERT_EQ(g_drawn.colors.size(), 4u);
  EXPECT_EQ(g_drawn.colors[0], 1);
  const ModelVertex& top = Vertex(0, 3);
  bool found = false;
  for (size_t i = 0; i + 2 < g_drawn.vertices.size(); i += 3)
    found |= g_drawn.vertices[i] == top.xyz[0] && g_drawn.vertices[i + 1] == top.xyz[2] && g_drawn.vertices[i + 2] == top.xyz[1];
  EXPECT_TRUE(found);
}

TEST_F(ModelDrawing, InterpolatedTowardsTheNextFrame) {
  spr.data.mo.nextmf = &next;
  spr.data.mo.inter = 0.25f;
  const float from = Vertex(0, 3).xyz[0], to = Vertex(1, 3).xyz[0];
  ASSERT_NE(from, to);
  auto xsOfTop = [&]() {
    std::vector<float> xs;
    for (size_t i = 0; i < g_drawn.vertices.size(); i += 3)
      if (g_drawn.vertices[i + 1] == Vertex(0, 3).xyz[2]) xs.push_back(g_drawn.vertices[i]);
    return xs;
  };
  Rend_RenderSubmodel(&spr, 0);
  for (float x : xsOfTop()) EXPECT_FLOAT_EQ(x, from + 0.25f * (to - from));
  // Without interpolation it shows its own frame.
  g_drawn = Drawn{};
  modelInter = 0;
  Rend_RenderSubmodel(&spr, 0);
  for (float x : xsOfTop()) EXPECT_EQ(x, from);
}

TEST_F(ModelDrawing, AlphaAndBlending) {
  struct Case {
    int ddflags, subFlags;
    float alpha;
    int blendSecond;  // the second factor set before drawing, 0 none
  } cases[] = {
      {0, 0, 1, 0},
      {0x2, 0, 0.2f, 0},
      {0x4, 0, 0.62f, 0},
      {0x2 | 0x8, 0, 0.8f, QGL_ONE},  // additive wins over the shadow
      {0, MFF_BRIGHTSHADOW2, 1, QGL_ONE},
      {0, MFF_DARKSHADOW, 1, QGL_ONE_MINUS_SRC_ALPHA},
  };
  for (const Case& c : cases) {
    g_drawn = Drawn{};
    spr.data.mo.flags = c.ddflags;
    md.sub[0].flags = c.subFlags;
    Rend_RenderSubmodel(&spr, 0);
    ASSERT_FALSE(g_drawn.colors.empty());
    EXPECT_FLOAT_EQ(g_drawn.colors[3], c.alpha) << c.ddflags << "/" << c.subFlags;
    if (c.blendSecond) {
      ASSERT_GE(g_drawn.funcs.size(), 6u);
      EXPECT_EQ(g_drawn.funcs[2], c.blendSecond);
      // Put back afterwards.
      EXPECT_EQ(g_drawn.funcs[g_drawn.funcs.size() - 1], QGL_ONE_MINUS_SRC_ALPHA);
      EXPECT_EQ(g_drawn.funcs[g_drawn.funcs.size() - 2], QGL_SRC_ALPHA);
    }
  }
  // The vissprite's own alpha multiplies; none left draws nothing.
  g_drawn = Drawn{};
  spr.data.mo.flags = 0;
  md.sub[0].flags = 0;
  spr.data.mo.alpha = 0;
  Rend_RenderSubmodel(&spr, 0);
  EXPECT_TRUE(g_drawn.stripTextures.empty());
}

TEST_F(ModelDrawing, OneColourWithoutModelLights) {
  spr.data.mo.lightLevel = 200;
  modelLights = 0;
  Rend_RenderSubmodel(&spr, 0);
  EXPECT_EQ(g_drawn.color4ub, 1);
  EXPECT_TRUE(g_drawn.colors.empty());
  // With model lights each vertex has its own colour.
  g_drawn = Drawn{};
  modelLights = 4;
  Rend_RenderSubmodel(&spr, 0);
  EXPECT_EQ(g_drawn.colors.size(), 4 * g_drawn.vertices.size() / 3);
}

TEST_F(ModelDrawing, ShininessByDistance) {
  def.sub[0].shiny = 1;
  md.sub[0].shinySkin = static_cast<int16_t>(GL_SkinIndex(dir.file("shine.png").c_str()));
  spr.distance = 5000;
  Rend_RenderSubmodel(&spr, 0);
  // Only the shiny pass, whatever the distance, with the shiny skin.
  ASSERT_EQ(g_drawn.stripTextures.size(), 4u);
  EXPECT_EQ(fakeQgl.textures[g_drawn.stripTextures[0]].data[0], 200);
  // 0.5 at 625 (between 500 and 750): 0.25, in the shiny pass's colour.
  g_drawn = Drawn{};
  def.sub[0].shiny = 0.5f;
  spr.distance = 625;
  Rend_RenderSubmodel(&spr, 0);
  EXPECT_EQ(g_drawn.stripTextures.size(), 8u);  // both passes
  EXPECT_FLOAT_EQ(g_drawn.colors.back(), 0.25f);
}

TEST_F(ModelDrawing, FramePastTheModelIsFatal) {
  md.sub[0].frame = 1;
  md.sub[0].frameRange = 3;
  md.flags = MFF_IDFRAME;
  spr.data.mo.id = 2;  // frame 1 + 2 % 3 = 3 of 2
  EXPECT_FATAL(Rend_RenderSubmodel(&spr, 0), "R_GetVisibleFrame: Frame index out of bounds.");
}

}  // namespace
