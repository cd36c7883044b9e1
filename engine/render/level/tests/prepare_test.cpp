// The renderer's level preparation: the link structures alone, and the full
// preparation with and without the map's information.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/level/r_prepare.h"
#include "engine/render/sky/r_sky.h"
#include "map_fixture.h"
#include "refresh_fixture.h"

namespace {

// DUMMY comes first so that no sky texture gets number 0, which conventionally means no texture.
// SKY1 is the name R_SetupSky asks for when there is no map information.
wad::Writer SkyWad() {
  wad::Writer w;
  w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
  w.add("P_SMALL", wad::patch(wad::Picture::solid(8, 8, 10)));
  w.add("PNAMES", PNames({"P_SMALL"}));
  w.add("TEXTURE1", TextureLump({{"DUMMY", 8, 8, 0, 0, 0, {{0, 0, 0}}},
                                 {"SKY1", 8, 8, 0, 0, 0, {{0, 0, 0}}},
                                 {"SKY3", 8, 8, 0, 0, 0, {{0, 0, 0}}}}));
  w.add("F_SKY", wad::flat(7));
  return w;
}

// The rooms share the edge x = 256 and differ in floor and ceiling height. The second reaches x =
// 512, the bound that a test below expects in sectorInfo[1].
wad::MapDesc TwoRooms() {
  wad::MapDesc m;
  m.rooms.push_back(wad::Room::rect(0, 0, 256, 256, 0, 128));
  m.rooms.push_back(wad::Room::rect(256, 0, 512, 256, 24, 100));
  return m;
}

// Each test starts with a built and published map, an initialised sky and no map information, then
// calls Prepare with the flags under test.
class Preparation : public RefreshFixture {
 protected:
  void SetUp() override {
    RefreshFixture::SetUp();
    BW_ResetValues();
    Load(SkyWad());
    Rend_InitSky();
    map.Build(TwoRooms(), false);
    // 12345 matches no height in the map, so a test can tell whether the preparation touched the
    // targets.
    for (Sector& s : map.sectors) s.planes[0].target = s.planes[1].target = 12345;
    map.Publish();
    // 4 x 2 makes the 8 cells that the link test walks through.
    bw_map.blockmapWidth = 4;
    bw_map.blockmapHeight = 2;
  }
  void TearDown() override {
    // A test may have pointed defs at an array on its own stack, so the pointers are dropped
    // before the rest is shut down.
    defs.mapInfo = nullptr;
    defs.count[DEFK_MAPINFO].num = 0;
    defCurrentMapInfo = nullptr;
    Rend_ShutdownSky();
    BW_ResetValues();
    RefreshFixture::TearDown();
  }
  // The parameter hides the fixture's map member inside this function. Output is captured to keep
  // the progress text out of the test log.
  void Prepare(const char* map, int flags) {
    testing::internal::CaptureStdout();
    R_PrepareLevel(map, flags);
    testing::internal::GetCapturedStdout();
  }
  FixtureMap map;
};

TEST_F(Preparation, LinkStructuresAlone) {
  // RPL_POLYGONS is passed as well to show that the links flag returns before it is looked at.
  Prepare("MAP01", RPL_LINKS_ONLY | RPL_POLYGONS);
  ASSERT_NE(bw_map.polyBlockmap, nullptr);
  for (int i = 0; i < 8; i++) EXPECT_EQ(bw_map.polyBlockmap[i], nullptr);
  EXPECT_GE(mobjLinkPile.count, 256);
  EXPECT_GE(lineLinkPile.count, bw_map.numLines + 1000);
  ASSERT_NE(lineLinkRoots, nullptr);
  for (int i = 0; i < bw_map.numLines; i++) {
    ASSERT_GT(lineLinkRoots[i], 0);
    EXPECT_EQ(lineLinkPile.nodes[lineLinkRoots[i]].ptr, reinterpret_cast<void*>(intptr_t(-1)));
  }
  // Nothing else: no polygons, plane targets untouched.
  EXPECT_EQ(bw_map.subsectors[0].numVerts, 0);
  EXPECT_EQ(bw_map.sectors[1].planes[0].target, 12345);
}

TEST_F(Preparation, WithoutMapInformationTheDefaultsApply) {
  // A value other than the default, so that the check on gravity proves it was set again.
  BW_SetValue(EV_GRAVITY, 5);
  ArgInit("Kelvarne -sky240");  // needs map information to matter
  // 13 is 0x01 | 0x04 | 0x08: polygons and acoustics are on and RPL_GL_NODES is off, so the
  // polygons come from the BSP.
  Prepare("MAP01", 13);
  EXPECT_EQ(bw_values.gravity, 0x10000);
  EXPECT_NEAR(skyHeightAngle, 0.666667 * M_PI / 2, 1e-5);
  EXPECT_EQ(skyLayers[0].flags & SLF_ACTIVE, SLF_ACTIVE);
  EXPECT_EQ(skyLayers[0].texture, R_TextureNumForName("SKY1"));
  EXPECT_EQ(skyLayers[0].flags & SLF_MASKED, 0);
  EXPECT_EQ(skyLayers[1].flags & SLF_ACTIVE, 0);
  // The polygons, sector boxes and plane targets of the full preparation.
  EXPECT_EQ(bw_map.subsectors[1].numVerts, 4);
  ASSERT_NE(sectorInfo, nullptr);
  EXPECT_FLOAT_EQ(sectorInfo[1].bounds[2], 512);
  for (const Sector& s : map.sectors) {
    EXPECT_EQ(s.planes[0].target, s.floorHeight);
    EXPECT_EQ(s.planes[1].target, s.ceilingHeight);
  }
  sectorInfo[0].flags = SIF_VISIBLE;
  R_ClearSectorFlags();
  EXPECT_EQ(sectorInfo[0].flags, 0);
}

TEST_F(Preparation, TheMapsInformationAndTheDefaultEntry) {
  // The default entry stands first, so finding MAP02 shows that an exact name beats "*" whatever
  // the order.
  MapInfoDef infos[2] = {};
  snprintf(infos[0].id, sizeof(infos[0].id), "*");
  infos[0].gravity = 0.5f;
  infos[0].skyHeight = 0.25f;
  snprintf(infos[1].id, sizeof(infos[1].id), "MAP02");
  infos[1].gravity = 2;
  infos[1].skyHeight = 0.5f;
  infos[1].horizonOffset = 0.125f;
  defs.mapInfo = infos;
  defs.count[DEFK_MAPINFO].num = 2;

  // Lower case on purpose: the identifier must match MAP02 regardless of case.
  Prepare("map02", 13);
  EXPECT_EQ(defCurrentMapInfo, &infos[1]);
  EXPECT_EQ(bw_values.gravity, 0x20000);
  EXPECT_NEAR(skyHeightAngle, 0.5 * M_PI / 2, 1e-6);
  EXPECT_NEAR(skyHorizonOffset, 0.125 * M_PI / 2, 1e-6);
  // No layer is enabled by its flags text.
  EXPECT_EQ(skyLayers[0].flags & SLF_ACTIVE, 0);

  Prepare("MAP07", 13);  // no entry of its own: the default one
  EXPECT_EQ(defCurrentMapInfo, &infos[0]);
  EXPECT_EQ(bw_values.gravity, 0x8000);

  ArgInit("Kelvarne -sky240");
  // The entry's own height is 0.25, so 0.8 can come from the option alone.
  Prepare("MAP07", 13);
  EXPECT_NEAR(skyHeightAngle, 0.8 * M_PI / 2, 1e-6);
}

}  // namespace
