// The real program and game module in a window under Xvfb: a menu page
// opened by its hotkey command shows its title in font B and its item
// labels in font A, tinted the menu's red, over the fog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

constexpr int kW = 640, kH = 480;

bool Red(const uint8_t* p) { return p[0] > 140 && p[1] < 90 && p[2] < 90; }

// The runs of frame rows (first, last) that hold some of the menu's red.
std::vector<std::pair<int, int>> RedRows(const Image& image, int y0, int y1) {
  std::vector<std::pair<int, int>> runs;
  for (int y = y0; y < y1; y++) {
    int red = 0;
    for (int x = 0; x < image.width; x++) red += Red(image.at(x, y));
    if (red < 3) continue;
    if (!runs.empty() && runs.back().second == y - 1) runs.back().second = y;
    else runs.emplace_back(y, y);
  }
  return runs;
}

TEST(MenuFonts, PageTitleInFontBAndItemsInFontA) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 60;
  run.args = {"-width", std::to_string(kW), "-height", std::to_string(kH), "-command", "after 40 soundmenu",
              "after 80 screenshot", "after 85 quit!"};
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(log.find("W_AddFile: ERROR"), std::string::npos) << log;
  // Nothing of the menu or the HUD fonts is missing.
  for (const char* part : {"\nM_", "\nHU_"})
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) {
      std::string line = log.substr(at + 1, log.find('\n', at + 1) - at - 1);
      EXPECT_EQ(line.find("not found"), std::string::npos) << line;
    }

  Image menu;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &menu)) << log;
  ASSERT_EQ(menu.width, kW);
  ASSERT_EQ(menu.height, kH);

  // The OTHER OPTIONS page, scaled by 0.9 about the screen's centre: the
  // title in font B (14 units high) at y 20, then three labels in font A
  // (7 units) a line of 8 units apart from y 40. The fog darkens the red
  // of the title page, so the menu's red is the text alone; nothing is red
  // in the lower half.
  std::vector<std::pair<int, int>> runs = RedRows(menu, 0, kH / 2);
  ASSERT_EQ(runs.size(), 4u) << "rows of red text";
  auto height = [](const std::pair<int, int>& run) { return run.second - run.first + 1; };
  EXPECT_GE(height(runs[0]), 22) << "the title's glyphs";
  EXPECT_LE(height(runs[0]), 32) << "the title's glyphs";
  for (int i = 1; i < 4; i++) {
    EXPECT_GE(height(runs[i]), 11) << "label " << i;
    EXPECT_LE(height(runs[i]), 18) << "label " << i;
    EXPECT_NEAR(runs[i].first - runs[i - 1].first, i == 1 ? 43 : 17, 3) << "label " << i;
  }
  EXPECT_TRUE(RedRows(menu, kH / 2, kH).empty()) << "red below the page";
}

}  // namespace
