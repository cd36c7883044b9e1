// The sound environment of sectors, and positioned sound from the world's
// own facts about its map objects, heard on the built-in driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/audio/sfx/sfx_openal.h"
#include "engine/audio/environ/s_environ.h"
#include "engine/audio/sfx/sfx_local.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/render/bsp/r_subsector.h"
#include "kv/game_api.h"
#include "sfx_fixture.h"

namespace {

void MobjThinkerOfTheTest(void*) {}

MobjBase MakeMobj(float x, float y) {
  MobjBase m{};
  m.thinker.function = MobjThinkerOfTheTest;
  m.x = static_cast<fixed_t>(x * 65536);
  m.y = static_cast<fixed_t>(y * 65536);
  return m;
}

class PositionedSound : public SfxTest {
 protected:
  void SetUp() override {
    SfxTest::SetUp();
    sfxEmitterFactsHook = nullptr;  // the world's own facts
    gx.MobjThinker = MobjThinkerOfTheTest;
    listener = MakeMobj(0, 0);  // facing +x: +y is to its left
    BW_GetPlayerRecord(0)->mo = &listener;
  }
  void TearDown() override {
    gx.MobjThinker = nullptr;
    BW_GetPlayerRecord(0)->mo = nullptr;
    SfxTest::TearDown();
  }
  // Left and right levels of ms of output.
  void Render(int ms, double* left, double* right) {
    std::vector<int16_t> block(static_cast<size_t>(2 * 44100 * ms / 1000));
    QS_DSoundRender(block.data(), static_cast<int>(block.size() / 2));
    double l = 0, r = 0;
    for (size_t i = 0; i + 1 < block.size(); i += 2) {
      l += static_cast<double>(block[i]) * block[i];
      r += static_cast<double>(block[i + 1]) * block[i + 1];
    }
    *left = std::sqrt(l / (block.size() / 2.0));
    *right = std::sqrt(r / (block.size() / 2.0));
  }
  void Hear(MobjBase* emitter, double* left, double* right) {
    std::vector<uint8_t> data(11025);
    for (size_t i = 0; i < data.size(); i++) data[i] = (i / 25) % 2 ? 200 : 56;
    SfxSample req{3, data.data(), 11025, 11025, 1, 11025, 0};
    Sfx_PlaySample(&req, 1, 1, emitter, nullptr, PLAYF_LOOP);
    // The start commits the first half of the quarter-second ring; with the
    // refresh thread held off the render hears only that, however the
    // threads are scheduled on a busy machine.
    Sfx_SetRefreshAllowed(0);
    Render(100, left, right);
    Sfx_SetRefreshAllowed(1);
    Sfx_StopMatching(3, nullptr);
    double l, r;
    Render(100, &l, &r);
  }
  MobjBase listener;
};

TEST_F(PositionedSound, FarLeftIsLouderLeftAndQuieterThanNear) {
  Sfx_UseDriver(nullptr);
  QS_DSoundUseLoopback(44100);
  ASSERT_EQ(Start("Kelvarne -noeax -sfxchan 4").find("failed"), std::string::npos);
  ASSERT_TRUE(sfx.available);
  sfx.listener = &listener;
  MobjBase far = MakeMobj(0, 1500), near = MakeMobj(0, 300);
  double farL, farR, nearL, nearR;
  Hear(&far, &farL, &farR);
  Hear(&near, &nearL, &nearR);
  EXPECT_GT(farL, 2 * farR + 1) << "a source to the left is heard on the left";
  EXPECT_GT(nearL + nearR, 1.5 * (farL + farR)) << "farther away is quieter";
  Log([] { Sfx_Terminate(); });
  QS_DSoundUseLoopback(0);
}

TEST_F(PositionedSound, FactsOfAMapObjectAndOfASectorOrigin) {
  Sector sec{};
  sec.reverb[SRD_SPACE] = 0.5f;
  Subsector ss{};
  ss.sector = &sec;
  MobjBase mo = MakeMobj(10, 20);
  mo.subsector = &ss;
  mo.momx = 3 * 65536;
  SfxEmitterFacts f;
  ASSERT_EQ(P_SoundEmitterFacts(&mo, &f), 1);
  EXPECT_EQ(f.isMobj, 1);
  EXPECT_EQ(f.pos[1], 20 * 65536);
  EXPECT_EQ(f.mom[0], 3 * 65536);
  EXPECT_EQ(f.sector, &sec);
  EXPECT_EQ(f.reverb[SRD_SPACE], 0.5f);
  EXPECT_EQ(Sfx_EmitterDistance(&listener, &mo, nullptr), 20 + 10 / 2);
  // A sector's sound origin is a point in its sector.
  Sector sectors[2] = {};
  sectors[1].reverb[SRD_VOLUME] = 0.7f;
  sectors[1].soundOrg.x = 64 * 65536;
  BwMapData saved = bw_map;
  int32_t savedSize = gx.sectorSize;
  bw_map.sectors = sectors;
  bw_map.numSectors = 2;
  gx.sectorSize = sizeof(Sector);
  ASSERT_EQ(P_SoundEmitterFacts(reinterpret_cast<MobjBase*>(&sectors[1].soundOrg), &f), 1);
  EXPECT_EQ(f.isMobj, 0);
  EXPECT_EQ(f.pos[0], 64 * 65536);
  EXPECT_EQ(f.sector, &sectors[1]);
  EXPECT_EQ(f.reverb[SRD_VOLUME], 0.7f);
  bw_map = saved;
  gx.sectorSize = savedSize;
}

// Across a large map the offsets on both axes add up past the 16.16 range:
// the distance is the largest there is, not a wrapped one.
TEST_F(PositionedSound, DistanceAcrossTheWholeMapDoesNotWrap) {
  listener = MakeMobj(-30000, -30000);
  MobjBase far = MakeMobj(30000, 30000);
  EXPECT_GT(Sfx_EmitterDistance(&listener, &far, nullptr), 32767.0f);
  MobjBase near = MakeMobj(-29900, -30000);
  EXPECT_EQ(Sfx_EmitterDistance(&listener, &near, nullptr), 100);
}

const char* TestTextureName(int texture);

// A map of rooms side by side, each one sector and one subsector whose
// segs all carry the same wall texture.
class SectorAcoustics : public testing::Test {
 protected:
  struct Room {
    float x0, y0, x1, y1;
    int height;
    int texture;  // 0: walls without a middle texture
    bool sky;
  };
  void Build(const std::vector<Room>& rooms) {
    size_t n = rooms.size();
    sectors.assign(n, Sector{});
    subsectors.assign(n, Subsector{});
    info.assign(n, SectorInfo{});
    sides.assign(n, Side{});
    lines.assign(n, Line{});
    segs.clear();
    for (size_t i = 0; i < n; i++) {
      const Room& r = rooms[i];
      sectors[i].floorHeight = 0;
      sectors[i].ceilingHeight = r.height * 65536;
      sectors[i].ceilingPic = r.sky ? 7 : 1;
      sides[i].midTexture = static_cast<int16_t>(r.texture);
      subsectors[i].sector = &sectors[i];
      subsectors[i].firstSeg = static_cast<uint16_t>(segs.size());
      subsectors[i].segCount = 4;
      subsectors[i].bbox[0] = r.x0;
      subsectors[i].bbox[1] = r.y0;
      subsectors[i].bbox[2] = r.x1;
      subsectors[i].bbox[3] = r.y1;
      subsectors[i].midPoint[0] = (r.x0 + r.x1) / 2;
      subsectors[i].midPoint[1] = (r.y0 + r.y1) / 2;
      info[i].bounds[0] = r.x0;
      info[i].bounds[1] = r.y0;
      info[i].bounds[2] = r.x1;
      info[i].bounds[3] = r.y1;
      for (int k = 0; k < 4; k++) {
        Seg s{};
        s.line = &lines[i];
        s.side = &sides[i];
        s.length = (k % 2 ? r.y1 - r.y0 : r.x1 - r.x0);
        segs.push_back(s);
      }
    }
    saved = bw_map;
    savedGx = gx;
    bw_map.sectors = sectors.data();
    bw_map.numSectors = static_cast<int32_t>(n);
    bw_map.subsectors = subsectors.data();
    bw_map.numSubsectors = static_cast<int32_t>(n);
    bw_map.segs = segs.data();
    bw_map.numSegs = static_cast<int32_t>(segs.size());
    gx.sectorSize = sizeof(Sector);
    gx.subsectorSize = sizeof(Subsector);
    gx.segSize = sizeof(Seg);
    sectorInfo = info.data();
    numSectorInfo = static_cast<int>(n);
    bw_values.skyFlatNum = 7;
  }
  void SetUp() override {
    Z_InitWithSize(1 << 20);
    S_TextureNameOf = TestTextureName;
  }
  void TearDown() override {
    S_TextureNameOf = savedNameOf;
    bw_map = saved;
    gx = savedGx;
    sectorInfo = nullptr;
    numSectorInfo = 0;
    defs.textureEnv = savedEnv;
    defs.count[DEFK_TEXTUREENV].num = savedEnvCount;
    Z_Shutdown();
  }
  // Texture 1 is "METALWAL", listed as Metal; texture 2 "PLAIN" is listed nowhere.
  void UseMaterials() {
    savedEnv = defs.textureEnv;
    savedEnvCount = defs.count[DEFK_TEXTUREENV].num;
    strcpy(env.id, "metal");
    env.count = 1;
    env.textures = names;
    strcpy(names[0], "MetalWal");
    defs.textureEnv = &env;
    defs.count[DEFK_TEXTUREENV].num = 1;
  }
  const float* Reverb(int i) { return sectors[static_cast<size_t>(i)].reverb; }

  std::vector<Sector> sectors;
  std::vector<Subsector> subsectors;
  std::vector<SectorInfo> info;
  std::vector<Side> sides;
  std::vector<Line> lines;
  std::vector<Seg> segs;
  BwMapData saved;
  GameApiTable savedGx;
  TextureEnvDef env{};
  char names[1][32] = {};
  TextureEnvDef* savedEnv = nullptr;
  int savedEnvCount = 0;
  const char* (*savedNameOf)(int) = S_TextureNameOf;
};

const char* TestTextureName(int texture) { return texture == 1 ? "METALWAL" : texture == 2 ? "PLAIN" : nullptr; }

TEST_F(SectorAcoustics, MaterialClassesOfTextures) {
  UseMaterials();
  EXPECT_EQ(S_TextureMaterialClass("METALWAL"), MAT_METAL);
  EXPECT_EQ(S_TextureMaterialClass("PLAIN"), MAT_NONE);
}

TEST_F(SectorAcoustics, MetalRoomAloneAndWoodRoomAndSky) {
  UseMaterials();
  Build({{0, 0, 256, 256, 128, 1, false},        // metal walls, alone in its box
         {5000, 0, 5256, 256, 128, 2, false},    // walls in no list: wood
         {10000, 0, 10256, 256, 128, 1, true}});  // sky
  S_BuildSectorAcoustics();
  EXPECT_NEAR(Reverb(0)[SRD_DECAY], 1.0, 1e-5);
  EXPECT_NEAR(Reverb(0)[SRD_DAMPING], 25 / 255.0, 1e-5);
  double space = 256.0 * 256 * 128 / 10 / 120000000.0;  // fills its box: divisor 10
  EXPECT_NEAR(Reverb(0)[SRD_SPACE], space, 1e-6);
  EXPECT_NEAR(Reverb(0)[SRD_VOLUME], 1.0 + space * 0.25 > 1 ? 1.0 : 1.0 + space * 0.25, 1e-5);
  EXPECT_NEAR(Reverb(1)[SRD_DECAY], 50 / 255.0, 1e-5);
  EXPECT_NEAR(Reverb(1)[SRD_DAMPING], 200 / 255.0, 1e-5);
  EXPECT_FLOAT_EQ(Reverb(2)[SRD_SPACE], 1.0f);
  EXPECT_FLOAT_EQ(Reverb(2)[SRD_VOLUME], 0.5f);
}

TEST_F(SectorAcoustics, HugeSpaceStaysBelowOneAndEmptyBoxHasDefaults) {
  // A room of 8192 x 8192 x 4096 units: the products of its volume pass
  // the range of an int.
  Build({{0, 0, 8192, 8192, 4096, 2, false}, {20000, 20000, 20000, 20000, 128, 2, false}});
  subsectors[1].midPoint[0] = 90000;  // no midpoint inside its box
  S_BuildSectorAcoustics();
  EXPECT_FLOAT_EQ(Reverb(0)[SRD_SPACE], 0.99f);
  EXPECT_NEAR(Reverb(0)[SRD_DECAY], 50 / 255.0, 1e-5);
  EXPECT_FLOAT_EQ(Reverb(1)[SRD_SPACE], 0);
  EXPECT_FLOAT_EQ(Reverb(1)[SRD_VOLUME], 0.2f);
  EXPECT_FLOAT_EQ(Reverb(1)[SRD_DECAY], 0.4f);
  EXPECT_FLOAT_EQ(Reverb(1)[SRD_DAMPING], 1.0f);
  // Floor and ceiling at the two ends of the map's heights: their distance
  // passes the range of a fixed value.
  sectors[0].floorHeight = -32768 * 65536;
  sectors[0].ceilingHeight = 32767 * 65536;
  for (float& r : sectors[0].reverb) r = 0;  // the build adds to what is there
  S_BuildSectorAcoustics();
  EXPECT_FLOAT_EQ(Reverb(0)[SRD_SPACE], 0.99f);
}

}  // namespace
