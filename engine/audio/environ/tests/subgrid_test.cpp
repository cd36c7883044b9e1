// The grid of subsector middle points answers which subsectors lie inside a
// box as a walk of every subsector does: the same ones, in index order, for
// boxes across cells, on middle points and cell lines, outside the map, and
// with middle points and boxes that are not finite numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/audio/environ/s_subgrid.h"
#include "engine/world/map/p_mapdata.h"

namespace {

class SubsectorGridTest : public testing::Test {
 protected:
  void SetUp() override {
    saved = bw_map;
    savedGx = gx;
    // Scattered middle points, some on 256-unit lines and some repeated.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 400; i++) {
      Subsector s{};
      s.midPoint[0] = static_cast<float>(static_cast<int>(next() >> 8) % 9000 - 3000) + (i % 3) * 0.5f;
      s.midPoint[1] = static_cast<float>(static_cast<int>(next() >> 8) % 7000 - 2000);
      if (i % 17 == 0) s.midPoint[0] = 256.0f * (i % 5);
      if (i % 29 == 0 && i) s.midPoint[1] = subsectors[i - 1].midPoint[1];
      subsectors.push_back(s);
    }
    subsectors[7].midPoint[0] = std::numeric_limits<float>::quiet_NaN();
    subsectors[11].midPoint[1] = std::numeric_limits<float>::infinity();
    bw_map.subsectors = subsectors.data();
    bw_map.numSubsectors = static_cast<int32_t>(subsectors.size());
    gx.subsectorSize = sizeof(Subsector);
  }
  void TearDown() override {
    bw_map = saved;
    gx = savedGx;
  }
  static std::vector<int> Walk(const float box[4]) {
    std::vector<int> out;
    for (int i = 0; i < bw_map.numSubsectors; i++) {
      const float* m = P_SubsectorAt(i)->midPoint;
      if (m[0] <= box[0] || m[0] >= box[2] || m[1] <= box[1] || m[1] >= box[3]) continue;
      out.push_back(i);
    }
    return out;
  }
  std::vector<Subsector> subsectors;
  BwMapData saved;
  GameApiTable savedGx;
};

TEST_F(SubsectorGridTest, FindsWhatAWalkOfEverySubsectorFinds) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float m0x = subsectors[3].midPoint[0], m0y = subsectors[3].midPoint[1];
  const struct {
    const char* what;
    float box[4];
  } cases[] = {
      {"one cell", {10, 10, 200, 200}},
      {"across cells", {-1000, -500, 1500, 2600}},
      {"edges on cell lines", {0, 0, 512, 768}},
      {"edges on a middle point", {m0x, m0y - 300, m0x + 300, m0y + 300}},
      {"a middle point's own box", {m0x - 1, m0y - 1, m0x + 1, m0y + 1}},
      {"the whole map and more", {-1e6f, -1e6f, 1e6f, 1e6f}},
      {"endless", {-inf, -inf, inf, inf}},
      {"outside the map", {20000, 20000, 30000, 30000}},
      {"left of the map", {-9000, -100, -5000, 100}},
      {"empty", {500, 500, 500, 900}},
      {"inverted", {900, 900, 100, 100}},
      {"not a number", {nan, 0, 100, 100}},
  };
  const SubsectorGrid grid;
  std::vector<int> found;
  for (const auto& c : cases) {
    grid.Inside(c.box, &found);
    EXPECT_EQ(found, Walk(c.box)) << c.what;
  }
  // Boxes in a sweep over the map, as the sectors' boxes lie.
  for (float x = -3500; x < 6500; x += 613)
    for (float y = -2500; y < 5500; y += 577) {
      const float box[4] = {x, y, x + 700, y + 450};
      grid.Inside(box, &found);
      ASSERT_EQ(found, Walk(box)) << x << " " << y;
    }
}

TEST_F(SubsectorGridTest, NoSubsectorsNothingInside) {
  bw_map.numSubsectors = 0;
  const SubsectorGrid grid;
  std::vector<int> found{1};
  const float box[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
  grid.Inside(box, &found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
