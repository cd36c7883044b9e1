// Particles drawn through the renderer library stand-in: only those of
// generators seen this frame in sectors in view, the nearest when they are
// limited, their depth, the line of one tic of movement, the square flat
// on a floor, and the link store of one frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/particles/rend_particle.h"
#include "engine/render/view/r_view.h"
#include "engine/world/particles/pg_main.h"
#include "fake_qgl.h"
#include "kv/defs.h"
#include "kv/qgl.h"
#include "kv_test.h"

namespace {

constexpr fixed_t U = 0x10000;

class ParticleDrawing : public testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(8 << 20);
    ArgInit("Kelvarne");
    InstallFakeQgl();
    GL_ForgetBoundTexture();
    for (int i = 0; i < 2; i++) {
      sectors[i] = Sector{};
      sectors[i].ceilingHeight = 128 * U;
      sectors[i].lightLevel = 255;
      info[i] = SectorInfo{};
    }
    bw_map = BwMapData{};
    bw_map.sectors = sectors;
    bw_map.numSectors = 2;
    sectorInfo = info;
    numSectorInfo = 2;
    info[0].flags = SIF_VISIBLE;  // sector 1 is out of view
    // The viewer at the origin looking east.
    viewer = Viewer{};
    viewSin = 0;
    viewCos = U;
    const float up[3] = {0, 1, 0}, side[3] = {0, 0, 1};
    memcpy(viewUpVec, up, sizeof up);
    memcpy(viewSideVec, side, sizeof side);
    for (ParticleGen*& g : activePtcGens) g = nullptr;
    PG_InitLinksForLevel();
    particleMax = 0;
    particleDiffuse = 0;
    particleNearLimit = 0;
  }
  void TearDown() override {
    for (ParticleGen*& g : activePtcGens) g = nullptr;
    bw_map = BwMapData{};
    sectorInfo = nullptr;
    numSectorInfo = 0;
    PG_InitLinksForLevel();
    qgl = QglTable{};
    Z_Shutdown();
    ArgShutdown();
  }
  // A generator in slot `slot` of `count` particles of stage type `type`.
  ParticleGen* Generator(int slot, int count, int type, int stageFlags = 0) {
    Gen& g = gens[slot];
    g.def = GeneratorDef{};
    g.def.stages[0].tics = 10;
    g.def.stages[0].radius = 2;
    for (float& c : g.def.stages[0].color) c = 1;
    g.gen = ParticleGen{};
    g.gen.def = &g.def;
    g.gen.stages[0].type = static_cast<int16_t>(type);
    g.gen.stages[0].flags = static_cast<int16_t>(stageFlags);
    g.particles.assign(count, Particle{});
    for (Particle& p : g.particles) {
      p.stage = 0;
      p.tics = 10;
      p.sector = &sectors[0];
      p.pos[2] = 40 * U;
    }
    g.gen.count = count;
    g.gen.ptcs = g.particles.data();
    activePtcGens[slot] = &g.gen;
    return &g.gen;
  }
  // The frame's drawing: links, the sectors in view, then the particles.
  void DrawFrame(std::initializer_list<int> seenSectors) {
    PG_InitForNewFrame();
    for (int s : seenSectors) PG_SectorVisible(s);
    PG_Render();
  }
  int VerticesDrawn() {
    size_t n = 0;
    for (const FakePrimitive& p : fakeQgl.primitives) n += p.xyz.size() / 3;
    return static_cast<int>(n);
  }
  struct Gen {
    GeneratorDef def;
    ParticleGen gen;
    std::vector<Particle> particles;
  } gens[3];
  Sector sectors[2];
  SectorInfo info[2];
};

TEST_F(ParticleDrawing, OnlyParticlesInSectorsInViewOfGeneratorsSeen) {
  ParticleGen* g = Generator(0, 4, PTC_POINT);
  for (int i = 0; i < 4; i++) g->ptcs[i].pos[0] = (100 + 10 * i) * U;
  g->ptcs[3].sector = &sectors[1];  // linked, but its sector is out of view
  g->ptcs[2].stage = -1;            // dead
  ParticleGen* unseen = Generator(1, 3, PTC_POINT);
  unseen->ptcs[0].sector = unseen->ptcs[1].sector = unseen->ptcs[2].sector = &sectors[1];
  DrawFrame({0});
  EXPECT_EQ(VerticesDrawn(), 2 * 4) << "two quads";
  // Not reached by the walk this frame: nothing, though sector 0 is in view.
  InstallFakeQgl();
  DrawFrame({});
  EXPECT_EQ(VerticesDrawn(), 0);
}

TEST_F(ParticleDrawing, NearestOnesWhenLimitedAndFarthestFirst) {
  ParticleGen* g = Generator(0, 50, PTC_LINE);
  for (int i = 0; i < 50; i++) g->ptcs[i].pos[0] = (10 + 7 * ((i * 17) % 50)) * U;
  particleMax = 10;
  DrawFrame({0});
  ASSERT_EQ(fakeQgl.primitives.size(), 1u);
  const std::vector<float>& v = fakeQgl.primitives[0].xyz;
  ASSERT_EQ(v.size(), 10u * 2 * 3);
  for (int k = 0; k < 10; k++) EXPECT_FLOAT_EQ(v[k * 6], 10 + 7 * (9 - k)) << k;
}

TEST_F(ParticleDrawing, DepthAlongTheViewAtLeastOne) {
  Particle p{};
  p.pos[0] = 0;
  p.pos[1] = 50 * U;  // straight to the side
  EXPECT_EQ(PG_ParticleDepth(&p), 1);
  p.pos[0] = -30 * U;  // behind: the depth is its size
  EXPECT_EQ(PG_ParticleDepth(&p), 30 * U);
}

TEST_F(ParticleDrawing, LineOfOneTicAndSquareFlatOnTheFloor) {
  ParticleGen* lines = Generator(0, 1, PTC_LINE);
  lines->ptcs[0].pos[0] = 100 * U;
  lines->ptcs[0].mov[0] = 3 * U;
  lines->ptcs[0].mov[2] = -U;
  ParticleGen* flat = Generator(1, 1, PTC_TEXTURE + 4, PTCF_PLANE_FLAT);
  flat->ptcs[0].pos[0] = 200 * U;
  flat->ptcs[0].pos[1] = 8 * U;
  flat->ptcs[0].pos[2] = PTC_ON_FLOOR;
  DrawFrame({0});
  ASSERT_EQ(fakeQgl.primitives.size(), 2u);
  EXPECT_EQ(fakeQgl.primitives[0].mode, QGL_LINES);
  EXPECT_EQ(fakeQgl.primitives[0].xyz, (std::vector<float>{100, 40, 0, 97, 41, 0}));
  EXPECT_EQ(fakeQgl.primitives[1].mode, QGL_QUADS);
  EXPECT_EQ(fakeQgl.primitives[1].texture, ptctexname[5]);
  // A horizontal square of side 2 x size at the floor's resting height.
  EXPECT_EQ(fakeQgl.primitives[1].xyz, (std::vector<float>{198, 2, 6, 202, 2, 6, 202, 2, 10, 198, 2, 10}));
}

TEST_F(ParticleDrawing, FullLinkStoreFailsQuietlyOrWithVerbose) {
  std::vector<Sector> many(400);
  bw_map.sectors = many.data();
  bw_map.numSectors = 400;
  PG_InitLinksForLevel();
  ParticleGen* g = Generator(0, 385, PTC_POINT);
  for (int i = 0; i < 385; i++) g->ptcs[i].sector = &many[i];
  testing::internal::CaptureStdout();
  PG_InitForNewFrame();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  PG_SectorVisible(383);
  EXPECT_TRUE(g->flags & 0x1000000);
  g->flags = 0;
  PG_SectorVisible(384);
  EXPECT_FALSE(g->flags & 0x1000000) << "the 385th link was not made";
  ArgInit("Kelvarne -verbose");
  testing::internal::CaptureStdout();
  PG_InitForNewFrame();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("PG_GetLink: Out of PGen store."), std::string::npos);
}

}  // namespace
