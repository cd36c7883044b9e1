// The masked pass drawn through the renderer library stand-in: order far to
// near, sprite alpha and blending, placement in the sector, the light of
// nearby sources on the two edges, masked walls, and the weapon sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/base/m_tables.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/masked/rend_masked.h"
#include "engine/render/view/r_view.h"
#include "engine/render/sprites/r_project.h"
#include "engine/render/sprites/r_vissprite.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "fake_qgl.h"
#include "kv/defs.h"
#include "kv/qgl.h"
#include "kv/world.h"
#include "../../sprites/tests/sprite_fixture.h"

namespace {

// One map unit in fixed point.
constexpr fixed_t U = 0x10000;

// Each test gets a new zone, a recording fake of the renderer library and four one-picture
// sprites. Tests fill vissprites by hand, run the pass and read the recorded primitives.
class Masked : public testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(8 << 20);
    ArgInit("Kelvarne");
    M_InitAtanTable();
    BW_ResetValues();
    InstallFakeQgl();
    R_ResetSpriteReports();
    // The list starts empty, so the primitives a test counts come from its own sprites.
    R_ClearVisSprites();
    rendView = {};
    // The viewer stands at the origin and looks east along +x.
    rendView.viewCos = 1;
    for (int i = 0; i < 4; i++) {
      // Pictures are 32 wide and 64 high with left offset 16 and top offset 60; the placement and
      // weapon tests rely on these numbers.
      SpriteFrame f = SpriteTablesFixture::OnePicture(tables.Lump(32, 64, 16, 60));
      tables.Sprite({f});
    }
    tables.Publish();
    // Each lump record has a texture of its own: its index + 100.
    for (int i = 0; i < 4; i++) spritelumps[i].tex = 100 + i;
    // These settings are globals that tests change, so TearDown puts them back for the tests that
    // follow.
    savedLit = rendSpriteLit;
    savedBlend = rendSpriteBlend;
  }
  void TearDown() override {
    rendSpriteLit = savedLit;
    rendSpriteBlend = savedBlend;
    // Empties the function table, so nothing keeps pointing at the fake after the test.
    qgl = QglTable{};
    Z_Shutdown();
    ArgShutdown();
  }
  // A sprite vissprite of lump `patch` at the given depth, lit by level 255.
  VisSprite* Sprite(int patch, float distance) {
    VisSprite* v = R_NewVisSprite();
    v->type = VSPR_MAP_OBJECT;
    v->distance = distance;
    VisSpriteObject& o = v->data.mo;
    o.patch = patch;
    // The sprite stands due east of the viewer, so its x is also its depth.
    o.gx = static_cast<fixed_t>(distance * U);
    o.gz = 0;
    // With the 64 high picture the bottom would be at -4, so the fit to the floor lifts the sprite
    // to 0..64.
    o.gzt = 60 * U;
    o.secFloor = 0;
    o.secCeil = 128;
    // A negative level gives plain white, which keeps shading and nearby lights out of tests that
    // don't set it.
    o.lightLevel = -1;
    o.alpha = -1;
    o.v1[0] = o.v2[0] = distance;
    // v1 is the north end, on the viewer's left, and v2 the south end; the billboard faces the
    // viewer squarely.
    o.v1[1] = 16;
    o.v2[1] = -16;
    memset(o.rgb, 255, 3);
    return v;
  }
  // Textures in drawing order. As lump n has texture 100 + n, this shows which sprite was drawn
  // when.
  std::vector<unsigned> DrawnTextures() {
    std::vector<unsigned> t;
    for (const FakePrimitive& p : fakeQgl.primitives) t.push_back(p.texture);
    return t;
  }
  SpriteTablesFixture tables;
  int savedLit = 1, savedBlend = 1;
};

TEST_F(Masked, FarthestFirstAndLaterOfEqualDepthFirst) {
  Sprite(0, 100);
  Sprite(1, 400);
  Sprite(2, 100);
  Sprite(3, 250);
  Rend_DrawMasked();
  // Depth 400 is lump 1 and 250 is lump 3; of the two at 100, lump 2 was added later and comes
  // before lump 0.
  EXPECT_EQ(DrawnTextures(), (std::vector<unsigned>{101, 103, 102, 100}));
}

// The bright-shadow rows also carry the shadow flag, to show which flag wins: 204 with blending
// on, 51 once it is off. The alpha rows show truncation, as 255 * 0.5 gives 127.
TEST_F(Masked, AlphaAndBlendingOfObjectFlags) {
  struct Case {
    const char* what;
    int flags;
    int blend;
    float alpha;
    uint8_t byte;
    bool additive;
  } cases[] = {
      {"opaque", 0, 1, -1, 255, false},
      {"shadow", DDMF_SHADOW_FLAG, 1, -1, 51, false},
      {"alternate shadow", DDMF_ALTSHADOW_FLAG, 1, -1, 160, false},
      {"bright shadow, blending on", DDMF_BRIGHTSHADOW_FLAG | DDMF_SHADOW_FLAG, 1, -1, 204, true},
      {"bright shadow, blending off", DDMF_BRIGHTSHADOW_FLAG | DDMF_SHADOW_FLAG, 0, -1, 51, false},
      {"translucent by the selector", 0, 1, 0.5f, 127, false},
      {"alternate shadow, half", DDMF_ALTSHADOW_FLAG, 1, 0.5f, 80, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fake for each row, so that calls recorded for one row can't satisfy the next.
    InstallFakeQgl();
    R_ClearVisSprites();
    rendSpriteBlend = c.blend;
    VisSprite* v = Sprite(0, 100);
    v->data.mo.flags = c.flags;
    v->data.mo.alpha = c.alpha;
    Rend_DrawMasked();
    ASSERT_EQ(fakeQgl.primitives.size(), 1u);
    EXPECT_EQ(fakeQgl.primitives[0].color[3], c.byte);
    bool additive = false;
    // Looks through every recorded state call, since the blending is set back before the pass
    // ends.
    for (auto& f : fakeQgl.funcs) additive |= f[0] == QGL_BLENDING && f[2] == QGL_ONE;
    EXPECT_EQ(additive, c.additive);
    if (c.additive) {
      ASSERT_FALSE(fakeQgl.funcs.empty());
      // The last state call must restore normal blending, or whatever follows would be drawn
      // additively.
      EXPECT_EQ(fakeQgl.funcs.back(), (std::array<int, 3>{QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA}));
    }
  }
}

// The sprite is 64 high in every row. With its top at 40 the bottom would be at -24, so it is
// lifted to a top of 64; in an opening of 50 it does not fit and stays at 40.
TEST_F(Masked, PlacementInTheSectorOpening) {
  struct Case {
    const char* what;
    float top, floor, ceiling, clip;
    int flags;
    float expectTop;
  } cases[] = {
      {"standing in the room", 70, 0, 128, 0, 0, 70},
      {"below the floor: lifted", 40, 0, 128, 0, 0, 64},
      {"below the floor, told not to fit", 40, 0, 128, 0, DDMF_NOFITBOTTOM_FLAG, 40},
      {"above the ceiling: stays without the flag", 150, 0, 128, 0, 0, 150},
      {"above the ceiling: comes down", 150, 0, 128, 0, DDMF_FITTOP_FLAG, 128},
      {"taller than the opening: neither", 150, 0, 50, 0, DDMF_FITTOP_FLAG, 150},
      {"taller than the opening, below the floor", 40, 0, 50, 0, 0, 40},
      {"sunk by its floor clip", 70, 0, 128, 10, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VisSpriteObject o{};
    o.gzt = static_cast<fixed_t>(c.top * U);
    o.secFloor = c.floor;
    o.secCeil = c.ceiling;
    o.floorClip = static_cast<fixed_t>(c.clip * U);
    o.flags = c.flags;
    float top, bottom;
    Rend_SpriteHeights(o, 64, &top, &bottom);
    EXPECT_FLOAT_EQ(top, c.expectTop);
    // Top and bottom move together: fitting shifts the sprite and does not squash it.
    EXPECT_FLOAT_EQ(bottom, c.expectTop - 64);
  }
}

TEST_F(Masked, QuadSpansTheBillboardWithItsTextureExtents) {
  spritelumps[0].texS = 0.5f;
  spritelumps[0].texT = 0.75f;
  VisSprite* v = Sprite(0, 100);
  // Mirrored, so s starts at 0.5 on the v1 side and ends at 0 on the v2 side.
  v->data.mo.flip = 1;
  Rend_DrawMasked();
  ASSERT_EQ(fakeQgl.primitives.size(), 1u);
  const FakePrimitive& p = fakeQgl.primitives[0];
  EXPECT_EQ(p.mode, QGL_QUADS);
  // (x1, bottom, y1), (x1, top, y1), (x2, top, y2), (x2, bottom, y2); mirrored.
  EXPECT_EQ(p.xyz, (std::vector<float>{100, 0, 16, 100, 64, 16, 100, 64, -16, 100, 0, -16}));
  EXPECT_EQ(p.st, (std::vector<float>{0.5f, 0.75f, 0.5f, 0, 0, 0, 0, 0.75f}));
}

TEST_F(Masked, LightNearTheSpriteColoursTheEdgesByItsSide) {
  // The viewer looks east at a sprite at (100, 0), middle height 20; edge 1
  // is its left (north) end. A light of radius 200 and colour (200, 100, 0).
  struct Case {
    const char* what;
    float lx, ly, lz;
    int red1, red2;  // the edges' red after the light, from black
  } cases[] = {
      {"in front, to the right", 50, -20, 20, 160, 173},
      {"in front, to the left", 50, 20, 20, 173, 160},
      {"behind, to the left", 140, 30, 20, 105, 0},
      {"behind, to the right", 140, -30, 20, 0, 105},
      {"straight behind", 150, 0, 20, 0, 0},
      {"too far below", 100, 40, 20 - 300, 0, 0},
      {"beyond twice its radius", 100, 401, 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VisSpriteObject o{};
    o.gx = 100 * U;
    // gz stays 0, so the middle height is 20, level with most of the lights in the table.
    o.gzt = 40 * U;
    SpriteLighting lit;
    const uint8_t black[3] = {0, 0, 0};
    Rend_StartSpriteLighting(o, black, &lit);
    SpriteLightSource light{{c.lx, c.ly, c.lz}, 200, {200, 100, 0}};
    // The distance is horizontal only; height is judged separately inside. For the first row it is
    // about 53.9, so the light keeps 1 - 53.9 / 400 = 0.865 of its strength: 173 on the right
    // edge, and 160 on the left after the factor dot of 0.93.
    EXPECT_EQ(Rend_SpriteLighter(&lit, light, std::hypot(100 - c.lx, c.ly)), 1);
    EXPECT_EQ(lit.rgb[0][0], c.red1);
    // For a light behind and to the left, at distance 50, the left edge gets 200 * 0.6 * 0.875 =
    // 105 and this one gets nothing.
    EXPECT_EQ(lit.rgb[1][0], c.red2);
    // The light has no blue, so none may appear.
    EXPECT_EQ(lit.rgb[0][2], 0);
  }
}

TEST_F(Masked, LightSearchStopsWhenBothEdgesAreWhite) {
  VisSpriteObject o{};
  o.gx = 100 * U;
  SpriteLighting lit;
  const uint8_t white[3] = {255, 255, 255};
  Rend_StartSpriteLighting(o, white, &lit);
  SpriteLightSource light{{50, 0, 0}, 200, {10, 10, 10}};
  // The distance must not be 0 here, as that case returns 1 before the colours are looked at.
  EXPECT_EQ(Rend_SpriteLighter(&lit, light, 50), 0);
}

TEST_F(Masked, FullBrightSpriteIsOneWhiteColour) {
  rendSpriteLit = 1;
  VisSprite* v = Sprite(0, 100);
  // Lighting is on, yet the negative level must still skip it.
  v->data.mo.lightLevel = -1;
  Rend_DrawMasked();
  ASSERT_EQ(fakeQgl.primitives.size(), 1u);
  const std::vector<uint8_t>& c = fakeQgl.primitives[0].rgba;
  // Four corners of four bytes each, alpha included.
  ASSERT_EQ(c.size(), 16u);
  for (size_t i = 0; i < c.size(); i++) EXPECT_EQ(c[i], 255) << i;
}

// The wrap mode may be touched only for a masked wall with holes. The other rows run past the
// texture as well, to show that the coordinates alone don't cause it.
TEST_F(Masked, MaskedWallWrapsOnlyWhenItsCoordinatesLeaveTheTexture) {
  struct Case {
    const char* what;
    int kind, holes;
    float s0, s1;
    int wrap;  // 0: untouched
  } cases[] = {
      {"with holes, inside", VSPR_MASKED_WALL, 1, 0, 1, QGL_CLAMP},
      {"with holes, repeated", VSPR_MASKED_WALL, 1, 0.5f, 1.5f, QGL_REPEAT},
      {"without holes", VSPR_MASKED_WALL, 0, 0.5f, 1.5f, 0},
      {"translucent", VSPR_TRANSLUCENT_WALL, 1, 0.5f, 1.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallFakeQgl();
    // The fake is new for this row, so the remembered binding is dropped with it and texture 9
    // gets bound afresh.
    GL_ForgetBoundTexture();
    R_ClearVisSprites();
    VisSprite* v = R_NewVisSprite();
    v->type = c.kind;
    v->distance = 10;
    VisSpriteWall& w = v->data.wall;
    w.texture = 9;
    w.masked = c.holes;
    w.top = 128;
    w.bottom = 0;
    w.texc[0][0] = c.s0;
    w.texc[1][0] = c.s1;
    w.texc[1][1] = 1;
    w.rgba1[3] = w.rgba2[3] = 0x8E;
    Rend_DrawMasked();
    ASSERT_EQ(fakeQgl.primitives.size(), 1u);
    EXPECT_EQ(fakeQgl.primitives[0].texture, 9u);
    auto& params = fakeQgl.textures[9].params;
    if (c.wrap)
      EXPECT_EQ(params[QGL_WRAP_S], c.wrap);
    else
      EXPECT_EQ(params.count(QGL_WRAP_S), 0u);
    // Corner order is bottom and top at v1, then top and bottom at v2, with t 1 at the bottom.
    EXPECT_EQ(fakeQgl.primitives[0].st, (std::vector<float>{c.s0, 1, c.s0, 0, c.s1, 0, c.s1, 1}));
  }
}

// Sector red is 204, or 0.8, so light 0.5 gives 0.4 and light 2.5 is cut to 1. The bright row has
// light 0.1 and still reaches 1, while its alpha of 0.5 is kept.
TEST(WeaponColor, FactorsAreClampedToTheRendererRange) {
  struct Case {
    const char* what;
    float light, alpha;
    int bright;
    float r, a;
  } cases[] = {
      {"lit by the sector", 0.5f, 1, 0, 0.4f, 1},
      {"light above 1", 2.5f, 1, 0, 1, 1},
      {"negative light", -1, 1, 0, 0, 1},
      {"alpha above 1", 1, 3, 0, 0.8f, 1},
      {"negative alpha", 1, -0.5f, 0, 0.8f, 0},
      {"bright frame", 0.1f, 0.5f, 1, 1, 0.5f},
  };
  const uint8_t sector[3] = {204, 255, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnginePlayerSprite psp{};
    psp.light = c.light;
    psp.alpha = c.alpha;
    float out[4];
    Rend_WeaponColor(psp, c.bright, sector, out);
    EXPECT_FLOAT_EQ(out[0], c.r);
    EXPECT_FLOAT_EQ(out[3], c.a);
    // Covers green and blue too, which have no expected values of their own.
    for (float f : out) {
      EXPECT_GE(f, 0);
      EXPECT_LE(f, 1);
    }
  }
}

// The weapon has a good frame and the flash a bad one. Two frames are drawn to show that the
// weapon appears in both while the bad frame is reported once.
TEST_F(Masked, WeaponSpritesDrawnOnceAndNotForABadFrame) {
  State states[3] = {};
  states[0].sprite = 2;  // frame 0: good
  states[1].sprite = 1;
  states[1].frame = 4;   // the sprite has one frame
  states[2].sprite = 3;
  EnginePlayer* player = BW_GetPlayerRecord(0);
  MobjBase mo{};
  // This object has no subsector, so the weapon takes the white fallback for the sector colour.
  player->mo = &mo;
  viewPlayer = player;
  EnginePlayerSprite& weapon = player->psprites[0];
  EnginePlayerSprite& flash = player->psprites[1];
  weapon = EnginePlayerSprite{};
  weapon.state = &states[0];
  weapon.light = weapon.alpha = 1;
  weapon.x = 1;
  weapon.y = 32;
  flash = weapon;
  flash.state = &states[1];
  testing::internal::CaptureStdout();
  for (int frame = 0; frame < 2; frame++) {
    InstallFakeQgl();
    GL_ForgetBoundTexture();
    // Drawing sets the flag, so without clearing it the second round would draw nothing.
    weapon.flags = flash.flags = 0;
    Rend_DrawPlayerSprites();
    ASSERT_EQ(fakeQgl.primitives.size(), 1u) << "the weapon only";
    EXPECT_EQ(fakeQgl.primitives[0].texture, 102u);
    // At (x - left offset, y - top offset) in the view's 2D space.
    EXPECT_FLOAT_EQ(fakeQgl.primitives[0].xy[0], 1 - 16);
    EXPECT_FLOAT_EQ(fakeQgl.primitives[0].xy[1], 32 - 60);
  }
  std::string log = testing::internal::GetCapturedStdout();
  size_t at = log.find("sprite 1 has no frame 4");
  EXPECT_NE(at, std::string::npos) << log;
  // A second search from just past the first hit must find nothing.
  EXPECT_EQ(log.find("sprite 1 has no frame 4", at + 1), std::string::npos) << log;
  // Drawn already (as a model, say): not again in 2D.
  InstallFakeQgl();
  weapon.flags = 1;
  // This state has a good frame, so only the flag can keep the flash from being drawn.
  flash.state = &states[2];
  flash.flags = 1;
  Rend_DrawPlayerSprites();
  EXPECT_TRUE(fakeQgl.primitives.empty());
  // The player record and viewPlayer outlive the test, while mo is a local that is about to go.
  player->mo = nullptr;
  viewPlayer = nullptr;
}

}  // namespace
