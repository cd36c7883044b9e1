// Map objects turned into vissprites: the rotation shown, a frame outside
// the sprite's tables, the billboard, light, translucency and the
// translation class, and one projection per sector and frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/base/m_args.h"
#include "engine/core/base/m_tables.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/view/r_view.h"
#include "engine/render/sprites/r_project.h"
#include "engine/render/sprites/r_vissprite.h"
#include "engine/render/world/rend_view.h"
#include "kv/world.h"
#include "sprite_fixture.h"

namespace {

// Checks how a map object becomes a vissprite: which of eight views a frame shows, then the record
// that R_ProjectSprite fills from the object, its sector and the sprite tables. The fixture puts
// the viewer at the origin looking along +x, with one sector and one sprite of two frames; a test
// places objects, projects them and reads the record array. That array is a global, so it is
// emptied before each fixture test and again wherever a case needs record 0 for itself.
constexpr fixed_t U = 0x10000;
constexpr angle_t ANG45 = 0x20000000;

struct RotationCase {
  const char* what;
  angle_t toObject;  // from the viewer
  angle_t facing;    // the object's angle
  int rotation;      // entry 0..7 (rotation 1..8)
};

TEST(SpriteRotation, EntryShownByTheAngleBetweenViewerAndObject) {
  // The expected entries agree with (toObject - facing + 0x90000000) >> 29 in wrapping 32-bit
  // arithmetic. Turned 45 degrees anticlockwise, that is 0 - 0xA0000000 + 0x90000000 = 0xF0000000,
  // which gives 7. The front sector reaches 0x10000000, or 22.5 degrees, to each side, and the
  // last two cases lie one step inside and one step beyond that edge.
  const RotationCase cases[] = {
      {"faces the viewer", 0, 0x80000000u, 0},
      {"faces the viewer, seen from the north", 0x40000000, 0xC0000000u, 0},
      {"turned 45 degrees anticlockwise", 0, 0x80000000u + ANG45, 7},
      {"turned 45 degrees clockwise", 0, 0x80000000u - ANG45, 1},
      {"faces north, seen from the west", 0, 0x40000000, 2},
      {"faces south, seen from the west", 0, 0xC0000000u, 6},
      {"seen from behind", 0, 0, 4},
      {"just inside the front sector", 0, 0x80000000u + 0x0FFFFFFF, 0},
      {"just past the front sector", 0, 0x80000000u + 0x10000001, 7},
  };
  int lumps[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  bool flips[8] = {};
  SpriteFrame eight = SpriteTablesFixture::Rotations(lumps, flips);
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(R_SpriteRotation(&eight, c.toObject, c.facing, 0), c.rotation);
    // One picture for all directions, or a model: always the first entry.
    EXPECT_EQ(R_SpriteRotation(&eight, c.toObject, c.facing, 1), 0);
    // Lump 3 fills all eight entries, so a result of 0 is an entry and not a lump number.
    SpriteFrame one = SpriteTablesFixture::OnePicture(3);
    EXPECT_EQ(R_SpriteRotation(&one, c.toObject, c.facing, 0), 0);
  }
}

class Projection : public testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(8 << 20);
    ArgInit("Kelvarne");
    M_InitAtanTable();
    BW_ResetValues();
    R_ResetSpriteReports();
    R_ClearVisSprites();
    // The viewer at the origin looking east.
    rendView = {};
    // With cosine 1 and the other view fields reset, an object's depth is simply its x coordinate.
    rendView.viewCos = 1;
    viewer = Viewer{};
    sector = Sector{};
    sector.floorHeight = 0;
    sector.ceilingHeight = 128 * U;
    sector.lightLevel = 160;
    sector.rgb[0] = sector.rgb[1] = sector.rgb[2] = 255;
    subsector = Subsector{};
    subsector.sector = &sector;
    // Both left offsets are half the width, which centres the billboards on the object. The
    // records get indexes 0 and 1, the same numbers as the frames of sprite 0 that show them.
    int front = tables.Lump(40, 56, 20, 52);
    int side = tables.Lump(30, 56, 15, 52);
    tables.Sprite({SpriteTablesFixture::OnePicture(front), SpriteTablesFixture::OnePicture(side, true)});
    // Publish stores raw pointers into the fixture's vectors, so it has to follow the last Lump
    // and Sprite call; a later one could move the storage.
    tables.Publish();
  }
  void TearDown() override {
    Z_Shutdown();
    ArgShutdown();
  }
  // The sprite number stays 0, the fixture's own sprite. The subsector pointer leads into the
  // fixture, so the object must not outlive it.
  MobjBase Object(fixed_t x, fixed_t y, int frame) {
    MobjBase mo{};
    mo.x = x;
    mo.y = y;
    mo.frame = frame;
    mo.subsector = &subsector;
    mo.thinker.id = 7;
    return mo;
  }
  Sector sector;
  Subsector subsector;
  SpriteTablesFixture tables;
};

TEST_F(Projection, BillboardFacesTheViewerWithTheFrameShown) {
  MobjBase mo = Object(256 * U, 0, 1 | 0x8000);
  mo.z = 16 * U;
  R_ProjectSprite(&mo);
  ASSERT_EQ(R_VisSpriteCount(), 1);
  const VisSprite& v = vissprites[0];
  const VisSpriteObject& o = v.data.mo;
  EXPECT_EQ(v.type, VSPR_MAP_OBJECT);
  EXPECT_FLOAT_EQ(v.distance, 256);
  EXPECT_EQ(o.patch, 1);
  EXPECT_EQ(o.flip, 1);
  EXPECT_EQ(o.gzt, 16 * U + 52 * U);
  // Across the view, from the left offset to the right edge: the first end
  // lies 15 units to the viewer's left (north), the second 15 to the right.
  EXPECT_NEAR(o.v1[0], 256, 1e-3);
  EXPECT_NEAR(o.v1[1], 15, 1e-3);
  EXPECT_NEAR(o.v2[0], 256, 1e-3);
  EXPECT_NEAR(o.v2[1], -15, 1e-3);
  EXPECT_EQ(o.lightLevel, -1) << "a bright frame is full bright";
  EXPECT_EQ(o.alpha, -1);
  EXPECT_EQ(o.id, 7);
}

TEST_F(Projection, LightTranslucencyAndTranslationClass) {
  // A selector of 2 << 29 expects alpha 1 - 2/8 = 0.75, while opaque is -1 and not 1. The class
  // expected is the flag value shifted down by 16, so 0x20000 gives 2 and 0x10000 gives 1, but it
  // counts only when bits 26 and up are set too; 0x20000 alone gives 0.
  struct Case {
    const char* what;
    int32_t ddflags, selector, fullBright;
    int16_t light;
    float alpha;
    int pclass;
  } cases[] = {
      {"plain", 0, 0, 0, 160, -1, 0},
      {"translucency 2 of 8", 0, 2 << 29, 0, 160, 0.75f, 0},
      {"full-bright view", 0, 0, 1, -1, -1, 0},
      {"class without translation", 0x20000, 0, 0, 160, -1, 0},
      {"translated, class 2", 0x20000 | (1 << 26), 0, 0, 160, -1, 2},
      {"translated, class 1", 0x10000 | (3 << 26), 0, 0, 160, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R_ClearVisSprites();
    bw_values.fullBright = c.fullBright;
    MobjBase mo = Object(100 * U, 0, 0);
    mo.ddflags = c.ddflags;
    mo.selector = c.selector;
    R_ProjectSprite(&mo);
    ASSERT_EQ(R_VisSpriteCount(), 1);
    const VisSpriteObject& o = vissprites[0].data.mo;
    EXPECT_EQ(o.lightLevel, c.light);
    EXPECT_FLOAT_EQ(o.alpha, c.alpha);
    EXPECT_EQ(o.pclass, c.pclass);
  }
}

TEST_F(Projection, FrameOutsideTheSpriteDrawsNothingAndIsReportedOnce) {
  MobjBase bad = Object(100 * U, 0, 2);  // the sprite has frames 0 and 1
  MobjBase good = Object(120 * U, 0, 1);
  MobjBase noSprite = Object(140 * U, 0, 0);
  noSprite.sprite = 5;
  testing::internal::CaptureStdout();
  // Three passes over the same bad objects would show a report that repeats. Neither bad object
  // may take a record, so the good one, projected last, must still land in record 0.
  for (int frame = 0; frame < 3; frame++) {
    R_ClearVisSprites();
    R_ProjectSprite(&bad);
    R_ProjectSprite(&noSprite);
    R_ProjectSprite(&good);
    ASSERT_EQ(R_VisSpriteCount(), 1);
    EXPECT_EQ(vissprites[0].data.mo.patch, 1);
  }
  std::string log = testing::internal::GetCapturedStdout();
  size_t first = log.find("sprite 0 has no frame 2");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("sprite 0 has no frame", first + 1), std::string::npos) << "reported once: " << log;
  EXPECT_NE(log.find("sprite 5 has no frame 0"), std::string::npos) << log;
}

TEST_F(Projection, HiddenObjectsAndSectorsSeenTwiceInAFrame) {
  MobjBase shown = Object(100 * U, 0, 0);
  MobjBase hidden = Object(110 * U, 0, 0);
  hidden.ddflags = DDMF_DONTDRAW;
  sector.thingList = &shown;
  shown.snext = &hidden;
  // The second call with the same frameCount must add nothing. The array is not cleared before
  // frame 42, so the count grows from 1 to 2, and the hidden object adds to neither.
  frameCount = 41;
  R_AddSprites(&sector);
  R_AddSprites(&sector);
  EXPECT_EQ(R_VisSpriteCount(), 1);
  frameCount = 42;
  R_AddSprites(&sector);
  EXPECT_EQ(R_VisSpriteCount(), 2);
}

TEST_F(Projection, VisualTopAndRadius) {
  SpriteTablesFixture replaced;
  int lump = replaced.Lump(240, 90, 120, 70);
  // Sprites 0 and 1 share one lump, so only the replaced flag can cause the different tops: 8 + 56
  // = 64 against 8 + 70 = 78. The radius is half the lump's width, 240 / 2 = 120.
  replaced.Sprite({SpriteTablesFixture::OnePicture(lump)});
  replaced.Sprite({SpriteTablesFixture::OnePicture(lump)}, true);
  replaced.Publish();
  MobjBase mo = Object(0, 0, 0);
  mo.z = 8 * U;
  mo.height = 56 * U;
  EXPECT_EQ(R_MobjVisualTop(&mo), 64 * U) << "a sprite not replaced: z + height";
  mo.sprite = 1;
  EXPECT_EQ(R_MobjVisualTop(&mo), 78 * U) << "a replaced sprite: z + the lump's top offset";
  EXPECT_EQ(R_VisualRadius(&mo), 120);
}

}  // namespace
