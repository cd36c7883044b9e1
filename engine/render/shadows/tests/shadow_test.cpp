// Object shadows: which objects cast one, how dark and how wide, and the
// square each visible one hands to the shadow pass.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/lists/rl_main.h"
#include "engine/render/shadows/rend_shadow.h"
#include "engine/render/world/rend_view.h"
#include "fake_qgl.h"
#include "kv/qgl.h"
#include "kv/world.h"
#include "../../sprites/tests/sprite_fixture.h"

namespace {

// One map unit in 16.16 fixed point.
constexpr fixed_t U = 0x10000;

// Sets up two sprites whose pictures are 60 and 240 wide. The cases expect a radius of 30 for the
// first, and for the second the limit shadowMaxRad, 80. The shadow variables keep their defaults,
// which the expected numbers rely on.
class Shadows : public testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(8 << 20);
    ArgInit("Kelvarne");
    rendView = {};
    // With the rest of the view zeroed, the viewer stands at the origin looking along x, so an
    // object's x is also its depth.
    rendView.viewCos = 1;
    tables.Sprite({SpriteTablesFixture::OnePicture(tables.Lump(60, 56, 30, 52))});
    tables.Sprite({SpriteTablesFixture::OnePicture(tables.Lump(240, 56, 120, 52))});
    tables.Publish();
    for (Sector& s : sectors) {
      s = Sector{};
      s.lightLevel = 255;
      s.ceilingHeight = 128 * U;
    }
  }
  // The globals point into the fixture's sectors and into a test's local array, so they are
  // cleared before those go away.
  void TearDown() override {
    bw_map = BwMapData{};
    sectorInfo = nullptr;
    numSectorInfo = 0;
    qgl = QglTable{};
    Z_Shutdown();
    ArgShutdown();
  }
  // The object is 56 units high with y and floorz left at 0; a test that needs another floor sets
  // it afterwards.
  static MobjBase Object(float x, float z, int sprite = 0) {
    MobjBase mo{};
    mo.x = static_cast<fixed_t>(x * U);
    mo.z = static_cast<fixed_t>(z * U);
    mo.height = 56 * U;
    mo.sprite = sprite;
    return mo;
  }
  SpriteTablesFixture tables;
  Sector sectors[2];
};

// Grey is light / 255 * 0.5 * 255, truncated: 127.5 gives 127 in full light, and light 102 gives
// 51. At 42 units up the fade halves the strength to 0.25, and 63.75 gives 63. The limits
// themselves still cast: depth 1000 does and 1001 does not.
TEST_F(Shadows, WhoCastsOneAndHowDarkAndWide) {
  struct Case {
    const char* what;
    float x, z, floor;
    int sprite, light;
    int grey;  // -1: no shadow
    float radius;
  } cases[] = {
      {"standing on the floor", 100, 0, 0, 0, 255, 127, 30},
      {"at the far limit", 1000, 0, 0, 0, 255, 127, 30},
      {"one unit beyond it", 1001, 0, 0, 0, 255, -1, 0},
      {"half its height up", 100, 28, 0, 0, 255, 127, 30},
      {"three quarters up: half as dark", 100, 42, 0, 0, 255, 63, 30},
      {"more than its height up", 100, 57, 0, 0, 255, -1, 0},
      {"wholly below its floor", 100, -60, 0, 0, 255, -1, 0},
      {"a wide sprite: the radius limit", 100, 0, 0, 1, 255, 127, 80},
      {"a dark sector", 100, 0, 0, 0, 0, -1, 0},
      {"a dim sector", 100, 16, 16, 0, 102, 51, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MobjBase mo = Object(c.x, c.z, c.sprite);
    mo.floorz = static_cast<fixed_t>(c.floor * U);
    sectors[0].lightLevel = static_cast<int16_t>(c.light);
    ObjectShadow s{};
    int cast = Rend_ShadowOf(&mo, &sectors[0], &s);
    EXPECT_EQ(cast, c.grey >= 0);
    // Without a shadow the record stays unfilled, so there is nothing more to compare.
    if (!cast) continue;
    EXPECT_EQ(s.grey, c.grey);
    EXPECT_FLOAT_EQ(s.radius, c.radius);
    EXPECT_FLOAT_EQ(s.height, c.floor + 0.1f);
    EXPECT_FLOAT_EQ(s.x, c.x);
  }
}

// In 32 bits these sums would wrap. INT32_MAX - INT32_MIN would come out as -1, so the object at
// the top of the range would seem to stand on its floor and cast a shadow.
TEST_F(Shadows, HeightsAtTheEdgesOfTheFixedRange) {
  const struct {
    fixed_t z, floorz;
    int cast;
  } cases[] = {
      {INT32_MAX - 65536, INT32_MAX - 10 * 65536, 1},  // nine units up, its top past the range
      {INT32_MAX, INT32_MIN, 0},                      // the whole range up
      {INT32_MIN, INT32_MAX, 0},                      // the whole range below its floor
  };
  sectors[0].lightLevel = 255;
  for (const auto& c : cases) {
    MobjBase mo = Object(100, 0);
    mo.z = c.z, mo.floorz = c.floorz;
    ObjectShadow s{};
    EXPECT_EQ(Rend_ShadowOf(&mo, &sectors[0], &s), c.cast) << c.z << " " << c.floorz;
  }
}

// Runs the whole path, from the sector lists through the render lists to the recorded primitives.
// Of five objects just one may come out as a triangle fan.
TEST_F(Shadows, VisibleSectorsHandTheirObjectsToTheShadowPass) {
  InstallFakeQgl();
  qgl.QG_ZBias = [](int) {};
  // Copies the colour bytes into the fake's current colour, so that the grey can be read back from
  // the recorded vertices below.
  qgl.QG_Color3ubv = [](const uint8_t* c) { memcpy(fakeQgl.color, c, 3); };
  qgl.QG_Color3fv = [](const float*) {};
  qgl.QG_Color3f = [](float, float, float) {};
  RL_InitAllLists();
  RL_BeginFrame();
  SectorInfo info[2] = {};
  // Only the first sector is marked as seen; the object in the second would cast a shadow if that
  // flag were ignored.
  info[0].flags = SIF_VISIBLE;
  bw_map = BwMapData{};
  bw_map.sectors = sectors;
  bw_map.numSectors = 2;
  sectorInfo = info;
  numSectorInfo = 2;
  MobjBase shown = Object(100, 0), bright = Object(110, 0), lit = Object(120, 0), hidden = Object(130, 0),
           unseen = Object(140, 0);
  // Each of the next three objects carries a different mark that rules it out. They stand in one
  // chain behind the shown object, so the walk has to pass over them one by one.
  bright.frame = 0x8000;
  lit.ddflags = 0x800000;
  hidden.ddflags = DDMF_DONTDRAW;
  sectors[0].thingList = &shown;
  shown.snext = &bright;
  bright.snext = &lit;
  lit.snext = &hidden;
  sectors[1].thingList = &unseen;
  Rend_DrawShadows();
  RL_DrawAll();
  std::vector<const FakePrimitive*> fans;
  for (const FakePrimitive& p : fakeQgl.primitives)
    if (p.mode == QGL_TRIANGLE_FAN) fans.push_back(&p);
  ASSERT_EQ(fans.size(), 1u);
  // The square around (100, 0) of radius 30 just above the floor, with
  // texture coordinates across it from its (x + r, y + r) corner.
  EXPECT_EQ(fans[0]->xyz, (std::vector<float>{70, 0.1f, 30, 130, 0.1f, 30, 130, 0.1f, -30, 70, 0.1f, -30}));
  // For a square 60 wide, s is (130 - x) / 60 and t is (30 - y) / 60, so x = 70 gives s = 1 and y
  // = -30 gives t = 1.
  EXPECT_EQ(fans[0]->st, (std::vector<float>{1, 0, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(fans[0]->rgba[0], 127);
  RL_FreeAllLists();
}

}  // namespace
