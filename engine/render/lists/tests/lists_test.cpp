// The render lists: which list a polygon goes to, the shading of its
// vertices, plane polygons with a midpoint fan, and the fog command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/lists/rl_main.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "fake_qgl.h"
#include "kv/qgl.h"
#include "kv_test.h"

namespace {

class Lists : public testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(32 << 20);
    ArgInit("Kelvarne");
    InstallFakeQgl();
    // What the passes call besides the recorded entries.
    qgl.QG_Vertex3f = [](float, float, float) {};
    qgl.QG_Func = [](int, int, int) {};
    qgl.QG_ZBias = [](int) {};
    qgl.QG_Color3ubv = [](const uint8_t*) {};
    qgl.QG_Color3fv = [](const float*) {};
    qgl.QG_Color3f = [](float, float, float) {};
    RL_InitAllLists();
    rendView = {};
    rendView.viewCos = 1;
    rlExtraLight = rlFixedColormap = 0;
  }
  void TearDown() override {
    RL_FreeAllLists();
    Z_Shutdown();
    ArgShutdown();
    qgl = QglTable{};
  }
  static SurfacePoly Wall(float x1, float y1, float x2, float y2, float dist) {
    SurfacePoly p{};
    p.type = RP_QUAD;
    p.numvertices = 2;
    p.vertices[0] = {{x1, y1}, {0, 0, 0, 0}, dist};
    p.vertices[1] = {{x2, y2}, {0, 0, 0, 0}, dist};
    p.length = std::hypot(x2 - x1, y2 - y1);
    p.top = 128;
    return p;
  }
};

TEST_F(Lists, ShadingByLightLevelDirectionAndDistance) {
  const uint8_t rgb[3] = {200, 100, 50};
  struct Case {
    int light;
    float y2, dist;
    int fixedColormap;
    double expected;  // of the red byte
  } cases[] = {
      {255, 64, 2000, 0, 200},                             // full light: the sector colour at any depth
      {100, 64, 32, 0, 200 * (118 / 255.0)},               // a wall running +y: 18 levels more
      {100, -64, 32, 0, 200 * (82 / 255.0)},               // running -y: 18 less
      {100, 64, 544, 0, 200 * (118 / 255.0 - 0.5 * (1 - 118 / 255.0))},  // 512 units deeper
      {0, 64, 5000, 0, 0},                                 // no light: the floor value 0 (clamped)
      {0, 64, 0, 1, 255},                                  // light amplification: white near the eye
  };
  for (const Case& c : cases) {
    SurfacePoly p = Wall(0, 0, 0, c.y2, c.dist);
    rlFixedColormap = c.fixedColormap;
    RL_ShadeVertices(&p, static_cast<int16_t>(c.light), rgb);
    double floorValue = 0;
    double l = std::clamp(c.light + 18 * c.y2 / 64, 0.0f, 255.0f) / 255.0;
    floorValue = l * l + (l - 0.63) * 0.5;
    double want = c.expected;
    if (c.fixedColormap == 0 && want < 200 * floorValue) want = 200 * std::min(1.0, floorValue);
    EXPECT_NEAR(p.vertices[0].color[0], want, 1.0) << "light " << c.light << " dist " << c.dist;
    EXPECT_EQ(p.vertices[0].color[0], p.vertices[1].color[0]);
  }
}

TEST_F(Lists, PolygonsGoToListsByTextureAndKind) {
  SurfacePoly wall = Wall(0, 0, 64, 0, 100);
  wall.tex = 5;
  RL_StorePoly(&wall);
  RL_StorePoly(&wall);
  EXPECT_EQ(RL_TextureListCount(), 1);
  SurfacePoly plane{};
  plane.type = RP_FLAT;
  plane.tex = 5;
  plane.numvertices = 3;
  RL_StorePoly(&plane);  // the same texture, but a plane
  EXPECT_EQ(RL_TextureListCount(), 2);
  SurfacePoly sky = wall;
  sky.tex = 99;
  sky.flags = RPF_SKY_MASK;
  RL_StorePoly(&sky);  // the sky mask has its own list
  EXPECT_EQ(RL_TextureListCount(), 2);
  for (int t = 0; t < RL_MAX_TEXTURE_LISTS + 5; t++) {
    wall.tex = 1000 + t;
    RL_StorePoly(&wall);
  }
  EXPECT_EQ(RL_TextureListCount(), RL_MAX_TEXTURE_LISTS);  // the rest share the last list
  RL_BeginFrame();
  EXPECT_EQ(RL_TextureListCount(), RL_MAX_TEXTURE_LISTS);  // kept until the lists are freed
  RL_FreeAllLists();
  EXPECT_EQ(RL_TextureListCount(), 0);
}

TEST_F(Lists, MidpointFanOfTheLargestPolygonAndListGrowth) {
  Sector sector{};
  sector.rgb[0] = sector.rgb[1] = sector.rgb[2] = 255;
  std::vector<float> verts(2 * MAX_POLY_VERTICES);
  for (int i = 0; i < MAX_POLY_VERTICES; i++) {
    double a = -2 * M_PI * i / MAX_POLY_VERTICES;
    verts[2 * i] = float(100 * std::cos(a));
    verts[2 * i + 1] = float(100 * std::sin(a));
  }
  Subsector s{};
  s.sector = &sector;
  s.numVerts = MAX_POLY_VERTICES;
  s.verts = verts.data();
  s.midPoint[0] = s.midPoint[1] = 0;
  s.analysisFlags = SSF_MIDPOINT_FAN;
  static SurfacePoly plane;
  for (int reverse = 0; reverse < 2; reverse++) {
    plane = SurfacePoly{};
    plane.vertices[0].color[0] = 200;
    plane.tex = 3;
    RL_BuildPlanePoly(&plane, 0, nullptr, reverse, &s);
    ASSERT_EQ(plane.numvertices, MAX_POLY_VERTICES + 2);
    EXPECT_EQ(plane.vertices[0].pos[0], 0);  // the midpoint first
    int from = reverse ? MAX_POLY_VERTICES - 1 : 0;
    EXPECT_EQ(plane.vertices[1].pos[0], verts[2 * from]);
    EXPECT_EQ(plane.vertices[MAX_POLY_VERTICES + 1].pos[0], plane.vertices[1].pos[0]);  // closed
  }
  // Many of the largest entries: each list buffer grows as it must.
  for (int i = 0; i < 600; i++) RL_StorePoly(&plane);
  SurfacePoly wall = Wall(0, 0, 64, 0, 10);
  wall.type = RP_DIVQUAD;
  wall.divs[0].num = wall.divs[1].num = RL_MAX_DIVISIONS;
  for (int i = 0; i < 600; i++) RL_StorePoly(&wall);
  RL_DrawAll();  // walks every entry it wrote
}

TEST_F(Lists, FogCommand) {
  static std::vector<std::pair<int, float>> fog;
  static uint8_t color[4];
  fog.clear();
  qgl.QG_Fog = [](int name, float value) { fog.push_back({name, value}); };
  qgl.QG_Fogv = [](int, const void* data) { memcpy(color, data, 4); };
  auto run = [](std::vector<const char*> words) {
    std::vector<char*> argv;
    for (const char* w : words) argv.push_back(const_cast<char*>(w));
    return CCmdFog(static_cast<int>(argv.size()), argv.data());
  };
  EXPECT_EQ(run({"fog", "color", "255", "0", "0"}), 1);
  EXPECT_EQ(color[0], 255);
  EXPECT_EQ(color[1], 0);
  EXPECT_EQ(color[3], 1);
  EXPECT_EQ(run({"fog", "mode"}), 0);
  EXPECT_EQ(run({"fog", "mode", "fuzzy"}), 0);
  EXPECT_EQ(run({"fog", "MODE", "exp2"}), 1);
  EXPECT_EQ(run({"fog", "end", "2100"}), 1);
  ASSERT_EQ(fog.size(), 2u);
  EXPECT_EQ(fog[0], (std::pair<int, float>{QGL_FOG_MODE, 61458.0f}));
  EXPECT_EQ(fog[1], (std::pair<int, float>{QGL_FOG_END, 2100.0f}));
  EXPECT_EQ(run({"fog", "nonsense"}), 0);
}

}  // namespace
