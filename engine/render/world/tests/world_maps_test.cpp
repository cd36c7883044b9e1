// Every map of the real IWADs drawn at 640 x 480 from its player 1 start and
// from eight more points inside its sectors, over a marker colour that no
// texture gives: no pixel of the marker may be left (no holes in the world),
// and where a sky ceiling is in view the sky is drawn over it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/sky/r_sky.h"
#include "engine/render/world/rend_world.h"
#include "kv/tables.h"
#include "kv/world.h"
#include "frame_dump.h"
#include "kv_display.h"
#include "kv_test.h"
#include "map_fixture.h"
#include "view_harness.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr fixed_t U = 0x10000;
constexpr uint8_t kMarker[3] = {255, 0, 255};

struct View {
  fixed_t x, y;
  angle_t angle;
  float look;
  std::string what;
};

class WorldMaps : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    data = GameDataDir();
    if (data.empty()) {
      if (getenv("CI") && std::string(getenv("CI")) == "true") FAIL() << "game data not found (set KV_GAME_DATA)";
      GTEST_SKIP() << "game data not found; set KV_GAME_DATA to the data folder";
    }
    REQUIRE_DISPLAY();
    std::string base = data + "/iwad/" + GetParam();
    testing::internal::CaptureStdout();
    // The sky flat as the game module names it.
    bool ok = view.Start(kW, kH, KV_RUN_DIR, {base + ".wad", base + ".gwa"}, "F_SKY1");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    started = true;
  }
  void TearDown() override {
    if (started) view.Stop();
  }

  // Draws the view over the marker colour; sky off draws the sky layers not
  // at all, so that the marker stays where the sky shows.
  std::vector<uint8_t> Frame(const View& v, bool skyOn, int* skyBits) {
    EnginePlayer* p = view.Place(v.x, v.y, v.angle, 41, v.look);
    skyLayers[0].flags = skyOn ? skyLayers[0].flags | SLF_ACTIVE : skyLayers[0].flags & ~SLF_ACTIVE;
    int activeBefore = skyActiveLayers;
    skyActiveLayers = skyOn ? 1 : 0;
    GL_Restore2DState(1);
    qgl.QG_Disable(QGL_TEXTURING);
    qgl.QG_Disable(QGL_BLENDING);
    qgl.QG_Color3ub(kMarker[0], kMarker[1], kMarker[2]);
    qgl.QG_Begin(QGL_QUADS);
    qgl.QG_Vertex2f(0, 0);
    qgl.QG_Vertex2f(320, 0);
    qgl.QG_Vertex2f(320, 200);
    qgl.QG_Vertex2f(0, 200);
    qgl.QG_End();
    qgl.QG_Enable(QGL_BLENDING);
    qgl.QG_Enable(QGL_TEXTURING);
    std::vector<uint8_t> f = view.Draw(p);
    *skyBits = rlSkyVisible;
    skyActiveLayers = activeBefore;
    return f;
  }
  static long MarkerPixels(const std::vector<uint8_t>& f, std::vector<uint8_t>* mask = nullptr) {
    long n = 0;
    if (mask) mask->assign(size_t(kW) * kH, 0);
    for (size_t i = 0; i < size_t(kW) * kH; i++)
      if (f[i * 3] == kMarker[0] && f[i * 3 + 1] == kMarker[1] && f[i * 3 + 2] == kMarker[2]) {
        n++;
        if (mask) (*mask)[i] = 1;
      }
    return n;
  }

  // Each map of the IWAD, built and prepared for drawing, with the view
  // from its player 1 start; gives the number of maps.
  template <typename F>
  int ForEachMap(F&& each) {
    int maps = 0;
    for (int i = 0; i < numlumps; i++) {
      char name[9] = {};
      memcpy(name, lumpinfo[i].name, 8);
      if (!IsMapLumpName(name)) continue;
      int gl = W_FindNumForName(("GL_" + std::string(name)).c_str());
      EXPECT_GE(gl, 0) << name;
      if (gl < 0) continue;
      FixtureMap map;
      map.BuildFromLumps(ReadMapLumps(i, gl), true);
      testing::internal::CaptureStdout();
      ViewHarness::Prepare(map, name);
      testing::internal::GetCapturedStdout();
      maps++;
      std::vector<View> views;
      for (const auto& t : map.things)
        if (t[3] == 1) {
          views.push_back({t[0] * U, t[1] * U, static_cast<angle_t>(ANG45 / 45 * t[2]), 0, "player 1 start"});
          break;
        }
      EXPECT_FALSE(views.empty()) << name << ": no player 1 start";
      if (!views.empty()) each(name, views);
    }
    return maps;
  }

  std::string data;
  ViewHarness view;
  bool started = false;
};

// Whether a player could stand there: the subsector's midpoint at least
// 20 units (more than a player's radius) from every edge of its polygon.
bool RoomToStand(const Subsector& s) {
  if (s.numVerts < 3 || s.sector->ceilingHeight - s.sector->floorHeight < 56 * U) return false;
  const float* v = s.verts;
  float mx = s.midPoint[0], my = s.midPoint[1];
  for (int i = 0; i < s.numVerts; i++) {
    int j = (i + 1) % s.numVerts;
    float ex = v[2 * j] - v[2 * i], ey = v[2 * j + 1] - v[2 * i + 1];
    float len = std::sqrt(ex * ex + ey * ey);
    if (len > 0 && std::fabs((mx - v[2 * i]) * ey - (my - v[2 * i + 1]) * ex) / len < 20) return false;
  }
  return true;
}

TEST_P(WorldMaps, NoHolesAndTheSkyWhereItShows) {
  int skyViews = 0;
  const int maps = ForEachMap([&](const char* name, std::vector<View>& views) {
    // Eight more: the midpoints of subsectors spread over the map whose
    // sectors leave room for the eye, facing eight ways.
    int n = bw_map.numSubsectors, picked = 0;
    for (int k = 0; k < n && picked < 8; k++) {
      const Subsector& s = bw_map.subsectors[(k * 7919L) % n];
      if (!RoomToStand(s)) continue;
      fixed_t x = static_cast<fixed_t>(s.midPoint[0] * 65536), y = static_cast<fixed_t>(s.midPoint[1] * 65536);
      if (R_SubsectorAtPoint(x, y) != &s) continue;
      views.push_back({x, y, static_cast<angle_t>(picked * ANG45), 0, "subsector midpoint"});
      picked++;
    }
    // A view up into a sky ceiling, when the map has one.
    for (int k = 0; k < n; k++) {
      const Subsector& s = bw_map.subsectors[k];
      if (s.sector->ceilingPic != skyflatnum || !RoomToStand(s)) continue;
      fixed_t x = static_cast<fixed_t>(s.midPoint[0] * 65536), y = static_cast<fixed_t>(s.midPoint[1] * 65536);
      if (R_SubsectorAtPoint(x, y) != &s) continue;
      views.push_back({x, y, 0, 90, "up into the sky"});
      break;
    }

    for (const View& v : views) {
      int skyBits = 0, noSkyBits = 0;
      std::vector<uint8_t> frame = Frame(v, true, &skyBits);
      long holes = MarkerPixels(frame);
      EXPECT_EQ(holes, 0) << GetParam() << " " << name << " " << v.what << " at " << v.x / U << "," << v.y / U;
      if (holes || getenv("KV_DUMP_ALL")) DumpFrame(frame, kW, kH, std::string(GetParam()) + "-" + name + "-" + std::to_string(v.x / U) + "-" + std::to_string(v.y / U) + "-" + std::to_string(v.angle >> 29));
      if (!(skyBits & 1)) {
        EXPECT_NE(v.what, "up into the sky") << name << ": the sky ceiling overhead was not seen";
        continue;
      }
      // Where the sky shows: the marker stays there without the sky layers.
      std::vector<uint8_t> mask;
      long skyPixels = MarkerPixels(Frame(v, false, &noSkyBits), &mask);
      if (v.what == "up into the sky") {
        EXPECT_GT(skyPixels, 0) << name << ": no sky in view overhead";
        skyViews++;
      }
      long drawn = 0;
      for (size_t p = 0; p < mask.size(); p++)
        if (mask[p] && !(frame[p * 3] == kMarker[0] && frame[p * 3 + 1] == kMarker[1] && frame[p * 3 + 2] == kMarker[2]))
          drawn++;
      EXPECT_EQ(drawn, skyPixels) << name << " " << v.what;
    }
  });
  EXPECT_GT(maps, 0);
  EXPECT_GT(skyViews, 0);
  RecordProperty("maps", maps);
}

// The walk passes by BSP children whose polygons lie in hidden directions:
// the views of every map are the same, pixel for pixel, as when it walks
// every subsector.
TEST_P(WorldMaps, PassingHiddenChildrenByLeavesTheViewsAsTheyAre) {
  const int maps = ForEachMap([&](const char* name, std::vector<View>& views) {
    int n = bw_map.numSubsectors, picked = 0;
    for (int k = 0; k < n && picked < 3; k++) {
      const Subsector& s = bw_map.subsectors[(k * 104729L) % n];
      if (!RoomToStand(s)) continue;
      fixed_t x = static_cast<fixed_t>(s.midPoint[0] * 65536), y = static_cast<fixed_t>(s.midPoint[1] * 65536);
      if (R_SubsectorAtPoint(x, y) != &s) continue;
      views.push_back({x, y, static_cast<angle_t>(picked * 3 * ANG45), picked == 1 ? -30.0f : 0.0f, "subsector midpoint"});
      picked++;
    }
    for (const View& v : views) {
      int bits = 0;
      rendCullHidden = false;
      const std::vector<uint8_t> every = Frame(v, true, &bits);
      rendCullHidden = true;
      const std::vector<uint8_t> passed = Frame(v, true, &bits);
      long differ = 0;
      for (size_t p = 0; p < every.size(); p++) differ += every[p] != passed[p];
      EXPECT_EQ(differ, 0) << GetParam() << " " << name << " " << v.what << " at " << v.x / U << "," << v.y / U;
    }
  });
  EXPECT_GT(maps, 0);
}

INSTANTIATE_TEST_SUITE_P(IWADs, WorldMaps, ::testing::Values("Vorn", "Vorn2", "Arena"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
