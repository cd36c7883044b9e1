// The view window and border, and the angle from one point to another.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/modules/bw_values.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/bsp/r_bsp.h"
#include "engine/render/view/r_view.h"
#include "kv_test.h"

namespace {

// A PWAD with one lump: a patch header of the given height.
void WriteBorderWad(const std::string& path, const char* name, int height) {
  std::vector<uint8_t> w = {'P', 'W', 'A', 'D', 1, 0, 0, 0, 20, 0, 0, 0};
  const uint8_t patch[8] = {16, 0, static_cast<uint8_t>(height), 0, 0, 0, 0, 0};
  w.insert(w.end(), patch, patch + 8);
  const uint8_t entry[8] = {12, 0, 0, 0, 8, 0, 0, 0};
  w.insert(w.end(), entry, entry + 8);
  char n[8] = {};
  strncpy(n, name, sizeof(n));
  w.insert(w.end(), n, n + 8);
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(w.data(), 1, w.size(), f);
  fclose(f);
}

class ViewBorder : public testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(1 << 20);
    WriteBorderWad(dir.file("border.wad"), "BRDR_T", 5);
    testing::internal::CaptureStdout();
    ASSERT_EQ(W_AddFile(dir.file("border.wad").c_str()), 1);
    testing::internal::GetCapturedStdout();
    viewBorderSize = 0;
  }
  void TearDown() override {
    W_Shutdown();
    Z_Shutdown();
  }
  TempDir dir;
};

TEST_F(ViewBorder, NamesKeptAndSizeFromTopPatch) {
  const char* names[9] = {"FLOOR7_2", "brdr_t", nullptr, "brdr_b", "LONGNAME_X",
                          "brdr_tl", "brdr_tr", "brdr_br", "brdr_bl"};
  R_SetViewBorderPatches(names);
  const char* kept[9] = {"FLOOR7_2", "brdr_t", "-", "brdr_b", "LONGNAME",
                         "brdr_tl", "brdr_tr", "brdr_br", "brdr_bl"};
  for (int i = 0; i < NUM_BORDER_PARTS; i++) EXPECT_STREQ(viewBorderNames[i], kept[i]) << i;
  EXPECT_EQ(viewBorderSize, 5);  // found without regard to case

  // No top patch, or one whose lump is missing: the size stays.
  names[BORDER_TOP] = nullptr;
  R_SetViewBorderPatches(names);
  EXPECT_STREQ(viewBorderNames[BORDER_TOP], "-");
  EXPECT_EQ(viewBorderSize, 5);
  names[BORDER_TOP] = "NOSUCH";
  R_SetViewBorderPatches(names);
  EXPECT_EQ(viewBorderSize, 5);
}

TEST(ViewWindow, StoredAndSeenAsEngineValues) {
  R_SetViewWindow(16, 8, 288, 160);
  EXPECT_EQ(BW_GetValue(EV_VIEWWINDOW_X), 16);
  EXPECT_EQ(BW_GetValue(EV_VIEWWINDOW_Y), 8);
  EXPECT_EQ(BW_GetValue(EV_VIEWWINDOW_WIDTH), 288);
  EXPECT_EQ(BW_GetValue(EV_VIEWWINDOW_HEIGHT), 160);
  R_SetViewWindow(0, 0, 320, 200);
  EXPECT_EQ(viewWindow.width, 320);
  R_DrawPlayerView(nullptr);  // draws nothing, and does not touch the player
}

TEST(TanToAngle, KnownEntriesAndSlopeDiv) {
  EXPECT_EQ(tantoangle[0], 0u);
  EXPECT_EQ(tantoangle[1], 333772u);
  EXPECT_EQ(tantoangle[2], 667544u);
  EXPECT_NEAR(static_cast<double>(tantoangle[1024]), 316933408.0, 17);
  EXPECT_EQ(tantoangle[2048], 0x20000000u);
  EXPECT_EQ(R_SlopeDiv(0xFFFFFFFFu, 511), 2048);
  EXPECT_EQ(R_SlopeDiv(1 << 16, 2 << 16), 1024);
  EXPECT_EQ(R_SlopeDiv(3 << 16, 2 << 16), 2048);  // steeper than 45 degrees
}

struct AngleCase {
  fixed_t x1, y1, x2, y2;
  angle_t expected;
};

TEST(AngleBetweenPoints, EveryOctantAndTheViewOrigin) {
  constexpr fixed_t U = 1 << 16;
  const angle_t t1024 = tantoangle[1024];
  const AngleCase cases[] = {
      {0, 0, 0, 0, 0},                                      // the same point
      {5 * U, 5 * U, 9 * U, 5 * U, 0},                      // east
      {0, 0, 0, 3 * U, 0x3FFFFFFFu},                        // north
      {0, 0, 0, 511, 0x3FFFFFFFu - 0x20000000u},            // north, too close for the table
      {0, 0, -3 * U, 0, 0x7FFFFFFFu},                       // west
      {0, 0, 0, -3 * U, 0xC0000000u},                       // south
      {0, 0, 4 * U, 4 * U, 0x3FFFFFFFu - 0x20000000u},      // north-east diagonal
      {0, 0, 2 * U, U, t1024},                              // x > y > 0
      {0, 0, U, 2 * U, 0x3FFFFFFFu - t1024},                // y > x > 0
      {0, 0, 2 * U, -U, 0u - t1024},                        // x > -y
      {0, 0, U, -2 * U, 0xC0000000u + t1024},               // -y >= x
      {0, 0, -2 * U, U, 0x7FFFFFFFu - t1024},               // -x > y
      {0, 0, -U, 2 * U, 0x40000000u + t1024},               // y >= -x
      {0, 0, -2 * U, -U, 0x80000000u + t1024},              // -x > -y
      {0, 0, -U, -2 * U, 0xBFFFFFFFu - t1024},              // -y >= -x
      {0x7FFF0000, 0, -0x7FFF0000, 0, 0},                   // the difference wraps: 2 units east
  };
  for (const AngleCase& c : cases) {
    EXPECT_EQ(R_AngleBetweenPoints(c.x1, c.y1, c.x2, c.y2), c.expected)
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    EXPECT_EQ(bw_values.viewX, c.x1);
    EXPECT_EQ(bw_values.viewY, c.y1);
  }
  // Later point-to-angle questions measure from the first point.
  R_AngleBetweenPoints(5 * U, 5 * U, 0, 0);
  EXPECT_EQ(R_PointToAngle(5 * U, 9 * U), 0x3FFFFFFFu);
  bw_values.viewX = bw_values.viewY = 0;
}

}  // namespace
