// The sky sphere's settings, layers and vertex table as the level
// preparation configures them.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/modules/bw_values.h"
#include "engine/render/sky/r_sky.h"
#include "kv_test.h"

namespace {

class Sky : public testing::Test {
 protected:
  void SetUp() override {
    BW_ResetValues();
    skyDetail = 6;
    skyRows = 3;
    skyHeightAngle = static_cast<float>(M_PI / 3);
    skyHorizonOffset = 0;
    for (SkyLayer& l : skyLayers) l = {};
    Rend_InitSky();
  }
  void TearDown() override {
    Rend_ShutdownSky();
    BW_ResetValues();
  }
  static float Y(int row, int column) { return skyVertices[(row * skyColumns + column) * 3 + 1]; }
};

TEST_F(Sky, DefaultSphereAndItsRebuilds) {
  EXPECT_EQ(skyColumns, 24);
  ASSERT_EQ(skyVertices.size(), 4u * 24 * 3);
  EXPECT_NEAR(Y(0, 5), std::sin(M_PI / 3), 1e-6);  // the top ring, 60 degrees up
  EXPECT_NEAR(Y(3, 5), 0, 1e-6);                   // the horizon
  EXPECT_NEAR(skyVertices[0], std::cos(M_PI / 3), 1e-6);  // column 0 lies along x

  R_ConfigureSky(-1, 8, 6.9f);  // detail, truncated
  EXPECT_EQ(skyDetail, 6);
  R_ConfigureSky(-1, 9, 5);  // rows
  EXPECT_EQ(skyVertices.size(), 6u * 24 * 3);
  R_ConfigureSky(-1, 7, 0.5f);  // height: a quarter of a right angle per half
  EXPECT_NEAR(Y(0, 0), std::sin(M_PI / 4), 1e-6);
  R_ConfigureSky(-1, 26, 0.1f);  // the horizon moves up too
  EXPECT_NEAR(Y(5, 0), std::sin(0.1 * M_PI / 2), 1e-6);

  Rend_SkyDetail(0, 0);  // below 1 is taken as 1
  EXPECT_EQ(skyColumns, 4);
  EXPECT_EQ(skyVertices.size(), 2u * 4 * 3);
}

// The commands and the map's sky settings keep detail and rows within the
// bounds of their console variables (at least 1, as the commands always
// took): a number above them is refused with a message and the sphere
// stays as it was.
TEST_F(Sky, DetailAndRowsStayWithinTheirBounds) {
  struct Case {
    const char* command;
    const char* value;
    int result, detail, rows;
    const char* message;
  } cases[] = {
      {"skydetail", "7", 1, 7, 3, ""},
      {"skydetail", "8", 0, 6, 3, "skydetail: (num) is at most 7.\n"},
      {"skydetail", "2147483647", 0, 6, 3, "skydetail: (num) is at most 7.\n"},
      {"skydetail", "99999999999", 0, 6, 3, "skydetail: (num) is at most 7.\n"},
      {"skydetail", "-2147483648", 1, 1, 3, ""},
      {"skyrows", "8", 1, 6, 8, ""},
      {"skyrows", "100000000", 0, 6, 3, "skyrows: (num) is at most 8.\n"},
      {"skyrows", "-1", 1, 6, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.value);
    Rend_SkyDetail(6, 3);
    char* argv[] = {const_cast<char*>(c.command), const_cast<char*>(c.value)};
    testing::internal::CaptureStdout();
    int result = c.command[3] == 'd' ? CCmdSkyDetail(2, argv) : CCmdSkyRows(2, argv);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(skyDetail, c.detail);
    EXPECT_EQ(skyRows, c.rows);
    EXPECT_EQ(skyColumns, 4 * c.detail);
    EXPECT_EQ(skyVertices.size(), static_cast<size_t>(c.rows + 1) * skyColumns * 3);
    if (*c.message) EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  R_ConfigureSky(-1, 8, 1e9f);  // the map's settings are kept inside too
  R_ConfigureSky(-1, 9, 1e9f);
  EXPECT_EQ(skyDetail, SKY_DETAIL_MAX);
  EXPECT_EQ(skyRows, SKY_ROWS_MAX);
}

TEST_F(Sky, LayersAndWhatIsIgnored) {
  EXPECT_EQ(skyLayers[0].texture, -1);
  R_ConfigureSky(1, 1, 0);
  EXPECT_EQ(skyFirstLayer, 1);
  EXPECT_EQ(skyActiveLayers, 1);
  R_ConfigureSky(-1, 1, 0);  // other parameters of layer -1 go to both layers
  EXPECT_EQ(skyFirstLayer, 0);
  EXPECT_EQ(skyActiveLayers, 2);
  R_ConfigureSky(0, 2, 3);
  EXPECT_TRUE(skyLayers[0].flags & SLF_MASKED);
  R_ConfigureSky(0, 2, 4);
  EXPECT_FALSE(skyLayers[0].flags & SLF_MASKED);
  R_ConfigureSky(0, 5, 12.7f);
  R_ConfigureSky(0, 6, 33);
  R_ConfigureSky(0, 10, 0.5f);
  EXPECT_EQ(skyLayers[0].texture, 12);
  EXPECT_FLOAT_EQ(skyLayers[0].offset, 33);
  EXPECT_FLOAT_EQ(skyLayers[0].colorLimit, 0.5f);
  EXPECT_EQ(skyLayers[0].fadeFlag, 0);  // no texture colour to fade to in this build
  R_ConfigureSky(0, 0, 0);
  R_ConfigureSky(1, 0, 0);
  EXPECT_EQ(skyFirstLayer, -1);
  EXPECT_EQ(skyActiveLayers, 0);

  R_ConfigureSky(2, 1, 0);  // no such layer
  R_ConfigureSky(-2, 1, 0);
  EXPECT_EQ(skyActiveLayers, 0);
  bw_values.dedicated = 1;  // a dedicated server has no sky
  R_ConfigureSky(0, 1, 0);
  R_ConfigureSky(-1, 8, 3);
  EXPECT_EQ(skyActiveLayers, 0);
  EXPECT_EQ(skyDetail, 6);
  R_ConfigureSky(0, 3, 0);  // not even a bad parameter is looked at
}

TEST_F(Sky, BadParameterIsFatal) {
  EXPECT_FATAL(R_ConfigureSky(0, 3, 0), "R_SkyParams: Bad parameter (3).");
  EXPECT_FATAL(R_ConfigureSky(-1, 4, 0), "R_SkyParams: Bad parameter (4).");
}

}  // namespace
