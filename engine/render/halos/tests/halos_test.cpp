// Halos: the distance fade, the step of fade when a light is hidden or seen
// again, which textures and how many flares are drawn, and flareconfig.
#include <gtest/gtest.h>

#include "engine/render/halos/rend_halo.h"
#include "engine/render/view/r_view.h"
#include "engine/render/lighttex/gl_lighttex.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "engine/world/thinkers/p_think.h"
#include "refresh_fixture.h"

namespace {

float g_alpha;
std::vector<float> g_alphas;  // of each quad

class Halos : public RefreshFixture {
 protected:
  void SetUp() override {
    RefreshFixture::SetUp();
    wad::Writer w;
    w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
    w.add("DLIGHT", wad::Bytes(64 * 64, 200));
    w.add("FLARE", wad::Bytes(64 * 64, 1));
    w.add("BRFLARE", wad::Bytes(64 * 64, 2));
    w.add("BIGFLARE", wad::Bytes(128 * 128, 3));
    w.add("P_SMALL", wad::patch(wad::Picture::solid(8, 8, 10)));
    w.add("PNAMES", PNames({"P_SMALL"}));
    w.add("TEXTURE1", TextureLump({{"DUMMY", 8, 8, 0, 0, 0, {{0, 0, 0}}}}));
    Load(w);
    qgl.QG_Color4fv = [](const float* c) { g_alpha = c[3]; };
    qgl.QG_Begin = [](int mode) {
      fakeQgl.primitives.push_back(FakePrimitive{mode, fakeQgl.bound, {}, {}, {}});
      g_alphas.push_back(g_alpha);
    };
    qgl.QG_Vertex3f = [](float x, float y, float) {
      fakeQgl.primitives.back().xy.push_back(x);
      fakeQgl.primitives.back().xy.push_back(y);
    };
    qgl.QG_TexCoord2f = [](float, float) {};
    qgl.QG_Translatef = [](float, float, float) {};
    qgl.QG_Rotatef = [](float, float, float, float) {};
    qgl.QG_Func = [](int, int, int) {};
    g_alphas.clear();
    // The viewer at the origin looking north (+y): renderer space is (x, height, y).
    rendView = {};
    const float front[3] = {0, 0, 1}, up[3] = {0, 1, 0}, side[3] = {1, 0, 0};
    for (int i = 0; i < 3; i++) viewFrontVec[i] = front[i], viewUpVec[i] = up[i], viewSideVec[i] = side[i];
    rendHalo = 5;
    haloDimStart = 0;  // no dimming, so that the fade alone shows
    lum = LuminousObject{};
    lum.thing = &mo;
    lum.flareSize = 30;
    lum.rgb[0] = lum.rgb[1] = lum.rgb[2] = 255;
    mo = MobjBase{};
    mo.halo = 0x80 | 127;
  }
  void TearDown() override {
    haloFadeNear = haloFadeFar = 0;
    haloDimStart = 10;
    rendHalo = 5;
    RestoreFlares();
    RefreshFixture::TearDown();
  }
  static void RestoreFlares() {
    const FlareEntry table[NUM_FLARES] = {
        {0, 1, 1, 0}, {1, 0.41f, 0.5f, 0}, {1.5f, 0.29f, 0.333f, 1}, {-0.6f, 0.24f, 0.333f, 0}, {0.4f, 0.29f, 0.25f, 0}};
    for (int i = 0; i < NUM_FLARES; i++) flares[i] = table[i];
  }
  // Draws at the distance (straight ahead); the quads drawn.
  size_t Draw(float distance, int primary) {
    fakeQgl.primitives.clear();
    g_alphas.clear();
    HaloSource src{{0, distance, 0}, {0, 0, 0}, distance, &lum};
    Rend_DrawHaloAt(src, primary);
    return fakeQgl.primitives.size();
  }
  MobjBase mo;
  LuminousObject lum;
};

TEST_F(Halos, DistanceFade) {
  // White light, full intensity: alpha = (fade + 0.2) x rend-halo-bright x 0.008.
  struct Case {
    float near, far, distance, alpha;  // alpha -1: nothing drawn
  } cases[] = {
      {0, 0, 150, 0.48f},      // no fading
      {100, 200, 150, 0.28f},  // half way: half of the fading term
      {100, 200, 90, 0.48f},   // nearer than the start
      {100, 200, 250, -1},     // beyond the end
      {200, 200, 150, 0.48f},  // start and end equal: no fading before the end
  };
  for (const Case& c : cases) {
    haloFadeNear = c.near;
    haloFadeFar = c.far;
    size_t quads = Draw(c.distance, 1);
    if (c.alpha < 0) {
      EXPECT_EQ(quads, 0u) << c.distance;
      continue;
    }
    ASSERT_EQ(quads, 1u) << c.distance;
    EXPECT_NEAR(g_alphas[0], c.alpha, 1e-5) << c.near << ".." << c.far << " at " << c.distance;
  }
}

TEST_F(Halos, HiddenAndSeenAgainStepOnce) {
  struct Case {
    bool hidden;
    uint8_t before, after;
    bool drawn;
  } cases[] = {
      {true, 0x80 | 127, 127 - 48, true},   // just hidden: one step down, the rest per tic
      {true, 0x80 | 30, 0, false},          // reaches 0: nothing
      {true, 40, 40, true},                 // hidden before: the tics fade it
      {false, 0, 0x80 | 48, true},          // seen again: drawn at once, one step up
      {false, 100, 0x80 | 127, true},       // at most 127
      {false, 0x80 | 60, 0x80 | 60, true},  // still seen
  };
  for (const Case& c : cases) {
    mo.halo = c.before;
    lum.flags = c.hidden ? LUMF_CLIPPED : 0;
    EXPECT_EQ(Draw(100, 1) > 0, c.drawn) << int(c.before);
    EXPECT_EQ(mo.halo, c.after) << int(c.before);
  }
  // The intensity shows in the alpha: (o + 0.2) x 0.4 with o = (48 / 127 + 1) / 2.
  mo.halo = 0;
  lum.flags = 0;
  Draw(100, 1);
  EXPECT_NEAR(g_alphas[0], ((48 / 127.0f + 1) / 2 + 0.2f) * 0.4f, 1e-5);
}

TEST_F(Halos, FlaresByCountTextureAndSize) {
  // Secondary flares: entries 1 .. rend-halo - 1.
  EXPECT_EQ(Draw(100, 0), 4u);
  rendHalo = 3;
  EXPECT_EQ(Draw(100, 0), 2u);
  rendHalo = 1;
  EXPECT_EQ(Draw(100, 0), 0u);
  EXPECT_EQ(Draw(100, 1), 1u);
  rendHalo = 0;
  EXPECT_EQ(Draw(100, 1), 0u);
  rendHalo = 5;
  // A halo of a small or dim light uses the dynamic light texture, of a
  // big one (or a bright one above 20) the big flare at 0.65 of its size.
  lum.rgb[0] = lum.rgb[1] = lum.rgb[2] = 102;  // brightness (3 x 0.4 + 1) / 4 = 0.55
  Draw(100, 1);
  EXPECT_EQ(fakeQgl.primitives[0].texture, GL_SetLightTexture());
  const float smallWidth = fakeQgl.primitives[0].xy[2] - fakeQgl.primitives[0].xy[0];
  lum.flareSize = 60;
  lum.rgb[0] = lum.rgb[1] = lum.rgb[2] = 255;
  Draw(100, 1);
  EXPECT_EQ(fakeQgl.primitives[0].texture, GL_PrepareFlareTexture(2));
  const float bigWidth = fakeQgl.primitives[0].xy[2] - fakeQgl.primitives[0].xy[0];
  // size = (1 - B / 3) x s0 + d / 100: 25.5 for the dim 30, 41 x 0.65 for
  // the white 60; quads are 2 x size wide.
  EXPECT_NEAR(smallWidth, 2 * 25.5f, 1e-3);
  EXPECT_NEAR(bigWidth, 2 * 41 * 0.65f, 1e-3);
  // No halo for a light that says so, or at distance 0.
  lum.flags = LUMF_NOHALO;
  EXPECT_EQ(Draw(100, 1), 0u);
  lum.flags = 0;
  EXPECT_EQ(Draw(0, 1), 0u);
}

TEST_F(Halos, FlareConfig) {
  auto run = [](std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return CCmdFlareConfig(static_cast<int>(argv.size()), argv.data());
  };
  EXPECT_EQ(run({"flareconfig", "5", "pos", "1"}), 0);
  EXPECT_EQ(run({"flareconfig", "-1", "pos", "1"}), 0);
  EXPECT_EQ(run({"flareconfig", "1", "TEX", "2.7"}), 1);
  EXPECT_EQ(flares[1].texture, 2);
  EXPECT_EQ(run({"flareconfig", "2", "size", "0.5"}), 1);
  EXPECT_EQ(flares[2].size, 0.5f);
  EXPECT_EQ(run({"flareconfig", "2", "colour", "9"}), 1);  // unknown: nothing changes
  EXPECT_EQ(flares[2].size, 0.5f);
  EXPECT_EQ(flares[2].pos, 1.5f);
}

}  // namespace
