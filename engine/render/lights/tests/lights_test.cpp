// Dynamic lights over a fixture room: the luminous objects of a frame from
// the light definitions and sprites, the nearest ones kept, the box and
// radius searches, and which planes and walls a light touches.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kv/defs.h"

#include "engine/core/base/m_tables.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/lights/lum_main.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/view/r_view.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "map_fixture.h"
#include "refresh_fixture.h"

namespace {

constexpr fixed_t U = 0x10000;

wad::Writer RoomWad() {
  wad::Writer w;
  w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
  w.add("P_SMALL", wad::patch(wad::Picture::solid(8, 8, 10)));
  w.add("PNAMES", PNames({"P_SMALL"}));
  w.add("TEXTURE1", TextureLump({{"DUMMY", 8, 8, 0, 0, 0, {{0, 0, 0}}}, {"WALL", 8, 8, 0, 0, 0, {{0, 0, 0}}}}));
  w.add("F_START");
  w.add("FLOOR", wad::flat(1));
  w.add("CEIL", wad::flat(200));
  w.add("F_SKY", wad::flat(3));
  w.add("F_END");
  return w;
}

std::vector<SurfacePoly> g_stored;

class Lights : public RefreshFixture {
 protected:
  void SetUp() override {
    RefreshFixture::SetUp();
    Load(RoomWad());
    skyflatnum = W_GetNumForName("F_SKY");
    M_InitAtanTable();
    wad::MapDesc desc;
    desc.rooms.push_back(wad::Room::rect(0, 0, 256, 256, 0, 128));
    map.Build(desc, false);
    map.Publish();
    R_PolygonsFromSegs();
    Lum_StartMap();
    // One sprite of one frame: 10 x 20, its bright centre 4 texels down.
    lump = SpriteLump{};
    lump.width = 10, lump.height = 20, lump.offY = 20;
    lump.lightX = 5, lump.lightY = 4, lump.lightSize = 0.5f;
    lump.tex = 1;  // prepared
    lump.color[0] = 10, lump.color[1] = 20, lump.color[2] = 30;
    spritelumps = &lump;
    numspritelumps = 1;
    frame = SpriteFrame{};
    set = SpriteSet{1, &frame, 0};
    sprites = &set;
    numsprites = 1;
    viewer = Viewer{};
    viewer.x = 128 * U, viewer.y = 200 * U;
    rendView = {};
    rendView.viewX = 128, rendView.viewY = 200, rendView.viewZ = 64;
    rendEyeZ = 64 * U;
    lumStorePoly = [](SurfacePoly* p) { g_stored.push_back(*p); };
    g_stored.clear();
    lumRadiusScale = 2.5f;
  }
  void TearDown() override {
    lumStorePoly = RL_StorePoly;
    lumRadiusScale = 3;
    lumMaxNum = 0;
    lumClip = 1;
    sprites = nullptr, numsprites = 0;
    spritelumps = nullptr, numspritelumps = 0;
    Lum_ClearAll();
    RefreshFixture::TearDown();
  }
  // A bright object of the room at (x, y, z) with a light definition.
  MobjBase* Add(int x, int y, int z, float size = 1, int ddflags = 0x40) {
    auto mo = std::make_unique<MobjBase>();
    auto st = std::make_unique<State>();
    auto def = std::make_unique<LightDef>();
    def->size = size;
    def->yOffset = 20;  // the light at the object's z
    def->color[0] = def->color[1] = def->color[2] = 1;
    st->light = def.get();
    mo->state = st.get();
    mo->x = x * U, mo->y = y * U, mo->z = z * U;
    mo->frame = 0x8000;
    mo->ddflags = ddflags;
    mo->subsector = &map.subsectors[0];
    mo->snext = map.sectors[0].thingList;
    map.sectors[0].thingList = mo.get();
    MobjBase* p = mo.get();
    objects.push_back(std::move(mo));
    statesKept.push_back(std::move(st));
    defsKept.push_back(std::move(def));
    return p;
  }
  void LightRoom() {
    g_stored.clear();
    Lum_BeginFrame();
    map.subsectors[0].analysisFlags = 0;
    for (Seg& s : map.segs) s.renderFlags = 0;
    SurfacePoly poly{};
    Lum_LightSubsector(&poly, &map.sectors[0], &map.subsectors[0]);
  }
  std::vector<SurfacePoly> Stored(bool walls) {
    std::vector<SurfacePoly> out;
    for (const SurfacePoly& p : g_stored)
      if ((p.type == RP_QUAD) == walls) out.push_back(p);
    return out;
  }
  FixtureMap map;
  SpriteLump lump;
  SpriteFrame frame;
  SpriteSet set;
  std::vector<std::unique_ptr<MobjBase>> objects;
  std::vector<std::unique_ptr<State>> statesKept;
  std::vector<std::unique_ptr<LightDef>> defsKept;
};

TEST_F(Lights, RadiusColourAndHeightFromTheDefinitions) {
  struct Case {
    float size, color[3];
    int ddflags;
    int radius, flare;
    uint8_t rgb[3];
    float center;
  } cases[] = {
      {0.2f, {1, 0.5f, 0}, 0x40, 32, 12, {255, 127, 0}, 0},  // 3 x 0.2 x 40 = 24, raised to 32
      {0.6f, {0, 0, 0}, 0x40, 72, 36, {10, 20, 30}, 0},     // no colour: the sprite's
      {0.6f, {1, 1, 1}, 0x140, 36, 36, {255, 255, 255}, 0}, // engine flags 0x100: half the radius
      {5, {1, 1, 1}, 0x40, 256, 300, {255, 255, 255}, 0},   // the radius limit
  };
  lumRadiusScale = 3;
  for (const Case& c : cases) {
    map.sectors[0].thingList = nullptr;
    MobjBase* mo = Add(128, 128, 30, c.size, c.ddflags);
    for (int k = 0; k < 3; k++) defsKept.back()->color[k] = c.color[k];
    Lum_BeginFrame();
    ASSERT_EQ(numLuminous, 1);
    const LuminousObject* l = static_cast<LuminousObject*>(mo->lumObj);
    ASSERT_EQ(l, &luminousList[0]);
    EXPECT_EQ(l->radius, c.radius) << c.size;
    EXPECT_EQ(l->flareSize, c.flare) << c.size;  // (rend-halo-size + 50) x size x 0.6
    for (int k = 0; k < 3; k++) EXPECT_EQ(l->rgb[k], c.rgb[k]) << c.size << " component " << k;
    EXPECT_EQ(l->center, c.center);
    EXPECT_TRUE(l->flags & LUMF_CLIPPED);
  }
  // Sizes forced past their ranges: a halo of 0 to 100, a radius to its limit.
  const struct {
    int halo;
    float scale;
    int radius, flare;
  } forced[] = {{INT32_MAX, 3, 72, 54}, {INT32_MIN, 3, 72, 18}, {50, 1e30f, 256, 36}};
  for (const auto& c : forced) {
    map.sectors[0].thingList = nullptr;
    Add(128, 128, 30, 0.6f, 0x40);
    haloSize = c.halo;
    lumRadiusScale = c.scale;
    Lum_BeginFrame();
    ASSERT_EQ(numLuminous, 1);
    EXPECT_EQ(luminousList[0].radius, c.radius) << c.halo << " " << c.scale;
    EXPECT_EQ(luminousList[0].flareSize, c.flare) << c.halo << " " << c.scale;
  }
  haloSize = 50;
  lumRadiusScale = 3;
  // Without the light definition's offsets: the sprite's bright centre.
  map.sectors[0].thingList = nullptr;
  MobjBase* plain = Add(128, 128, 30, 0.5f, 0x40);
  *defsKept.back() = LightDef{};
  Lum_BeginFrame();
  EXPECT_EQ(static_cast<LuminousObject*>(plain->lumObj)->center, 20 - 4);
  EXPECT_EQ(static_cast<LuminousObject*>(plain->lumObj)->xOff, 0);
  // A light below the floor is raised to it, unless the object says no.
  plain->z = -10 * U;
  plain->ddflags = 0;
  Lum_BeginFrame();
  EXPECT_EQ(static_cast<LuminousObject*>(plain->lumObj)->center, 16 + 10);
  // Objects without a bright frame give no light.
  plain->frame = 0;
  Lum_BeginFrame();
  EXPECT_EQ(numLuminous, 0);
  EXPECT_EQ(plain->lumObj, nullptr);
}

TEST_F(Lights, OnlyTheNearestWhenLimited) {
  MobjBase* far = Add(128, 10, 30);
  MobjBase* nearest = Add(128, 190, 30);
  MobjBase* middle = Add(128, 100, 30);
  lumMaxNum = 2;
  Lum_BeginFrame();
  EXPECT_EQ(numLuminous, 2);
  EXPECT_EQ(far->lumObj, nullptr);
  EXPECT_NE(nearest->lumObj, nullptr);
  EXPECT_NE(middle->lumObj, nullptr);
  EXPECT_EQ(Lum_SubsectorList(0)->ssNext->ssNext, nullptr);
}

TEST_F(Lights, WhichPlanesALightTouches) {
  // Floor 0, ceiling 128, radius 100 (q = 25); rend-light-bright 0.6.
  struct Case {
    int z;
    int floor, ceiling;  // colour byte of the plane's light, -1 not lit
  } cases[] = {
      {118, -1, 153},  // 10 below the ceiling: 1.5 - 0.15, at most 1
      {64, 82, 82},    // 64 from both: 1.5 - 0.96 = 0.54
      {-10, 137, -1},  // 10 below the floor: 1 - 10 / 25 of 1.5
      {-30, -1, -1},   // 30 below the floor: more than q
      {140, -1, 119},  // 12 above the ceiling: factor 1 - 12 / 25 of 1.5 (0.78)
  };
  for (const Case& c : cases) {
    map.sectors[0].thingList = nullptr;
    Add(128, 128, c.z);
    LightRoom();
    int floor = -1, ceiling = -1;
    for (const SurfacePoly& p : Stored(false)) {
      EXPECT_EQ(p.flags, RPF_LIGHT);
      EXPECT_NE(p.light.lum, nullptr);
      (p.top == 0 ? floor : ceiling) = p.vertices[0].color[0];
    }
    EXPECT_EQ(floor, c.floor) << "z " << c.z;
    EXPECT_EQ(ceiling, c.ceiling) << "z " << c.z;
    EXPECT_EQ((map.subsectors[0].analysisFlags & 0x1) != 0, c.floor >= 0) << c.z;
    EXPECT_EQ((map.subsectors[0].analysisFlags & 0x2) != 0, c.ceiling >= 0) << c.z;
  }
}

TEST_F(Lights, PlaneLightClippedToTheLightsSquare) {
  Add(128, 128, 64);
  LightRoom();
  std::vector<SurfacePoly> planes = Stored(false);
  ASSERT_EQ(planes.size(), 2u);
  for (int i = 0; i < planes[0].numvertices; i++) {
    EXPECT_GE(planes[0].vertices[i].pos[0], 28 - 0.01f);
    EXPECT_LE(planes[0].vertices[i].pos[0], 228 + 0.01f);
  }
  lumClip = 0;
  LightRoom();
  planes = Stored(false);
  ASSERT_EQ(planes.size(), 2u);
  float maxX = 0;
  for (int i = 0; i < planes[0].numvertices; i++) maxX = std::max(maxX, planes[0].vertices[i].pos[0]);
  EXPECT_EQ(maxX, 256);  // the whole subsector
}

TEST_F(Lights, WhichWallsALightTouches) {
  // The light 40 units north of the south wall (y = 0); the other walls
  // are more than the radius away.
  Add(128, 40, 64);
  LightRoom();
  std::vector<SurfacePoly> walls = Stored(true);
  ASSERT_EQ(walls.size(), 1u);
  const SurfacePoly& w = walls[0];
  EXPECT_EQ(w.vertices[0].pos[1], 0);
  EXPECT_EQ(w.vertices[1].pos[1], 0);
  EXPECT_EQ(w.length, 200);  // the square 2r wide, centred on the light
  EXPECT_NEAR(std::min(w.vertices[0].pos[0], w.vertices[1].pos[0]), 28, 0.01f);
  EXPECT_EQ(w.vertices[0].color[0], 137);  // 1.5 - 1.5 x 40 / 100 = 0.9
  EXPECT_EQ(w.top, 128);                   // the square's top is above the ceiling
  int lit = 0;
  for (const Seg& s : map.segs) lit += s.renderFlags & 0x1;
  EXPECT_EQ(lit, 1);
  // A line of glow class 0 gets no wall light.
  for (Line& l : map.lines) l.glowClass = 0;
  LightRoom();
  EXPECT_TRUE(Stored(true).empty());
}

TEST_F(Lights, GlowingCeilingLightsTheWalls) {
  const int ceil = W_GetNumForName("CEIL");
  R_SetGlowFlag(0x10000 | static_cast<uint32_t>(ceil));
  LightRoom();  // no objects: only the glow
  std::vector<SurfacePoly> walls = Stored(true);
  ASSERT_EQ(walls.size(), 4u);
  for (const SurfacePoly& w : walls) {
    EXPECT_EQ(w.flags, RPF_LIGHT | RPF_WALL_GLOW);
    EXPECT_FLOAT_EQ(w.top, 128 - lumShrink);
    EXPECT_FLOAT_EQ(w.bottom, 28 + lumShrink);
    EXPECT_EQ(w.texoffx, 100);
    EXPECT_EQ(w.vertices[0].color[0], 153);  // the flat's colour (grey 200 scaled to 255) x 0.6
  }
  for (Line& l : map.lines) l.glowClass = 0;
  LightRoom();
  EXPECT_TRUE(Stored(true).empty());
}

TEST_F(Lights, BoxAndRadiusSearches) {
  Add(10, 10, 30);
  Add(120, 10, 30);
  Add(250, 250, 30);
  Lum_BeginFrame();
  auto inBox = [](int x0, int y0, int x1, int y1) {
    const fixed_t box[4] = {x0 * U, y0 * U, x1 * U, y1 * U};
    int count = 0;
    Lum_ForEachInBox(box, &count, [](LuminousObject*, void* d) { return ++*static_cast<int*>(d), 1; });
    return count;
  };
  EXPECT_EQ(inBox(0, 0, 100, 100), 1);   // (120, 10) shares the border cell but lies outside
  EXPECT_EQ(inBox(0, 0, 256, 256), 3);
  EXPECT_EQ(inBox(-900, -900, -500, -500), 0);  // wholly outside the grid
  static int near;
  near = 0;
  Lum_ForEachNear(0, 0, 30 * U, [](LuminousObject*, fixed_t d) {
    EXPECT_LE(d, 30 * U);
    return ++near, 1;
  });
  EXPECT_EQ(near, 1);
  // A callback that stops the walk.
  const fixed_t all[4] = {0, 0, 256 * U, 256 * U};
  EXPECT_EQ(Lum_ForEachInBox(all, nullptr, [](LuminousObject*, void*) { return 0; }), 0);
}

}  // namespace
