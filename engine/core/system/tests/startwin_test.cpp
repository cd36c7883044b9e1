// The start-up message window: closed without a display; with one, the
// console's lines and the progress strip drawn into it.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/console/con_main.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/system/sys_startwin.h"
#include "engine/core/system/sys_window.h"
#include "engine/core/ui/con_progress.h"
#include "kv_display.h"

namespace {

const char kOpened[] = "SW_Init: Startup message window opened.\n";

bool PixelIs(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t rgb[3];
  return SW_ReadPixel(x, y, rgb) && rgb[0] == r && rgb[1] == g && rgb[2] == b;
}

TEST(StartupWindow, StaysClosedWithoutADisplay) {
  Sys_ShutdownVideo();
  testing::internal::CaptureStdout();
  SW_Init();
  Con_Print("a line\n");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(SW_IsOpen(), 0);
  EXPECT_EQ(SW_Text(), "");
  EXPECT_EQ(out.find("SW_Init"), std::string::npos) << out;
  EXPECT_NE(out.find("a line\n"), std::string::npos) << "the line still reaches the log";
}

class OpenStartupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    ASSERT_EQ(Sys_InitVideo(), 1);
    testing::internal::CaptureStdout();
    SW_Init();
    SW_Init();  // once only
    opened_ = testing::internal::GetCapturedStdout();
    ASSERT_EQ(SW_IsOpen(), 1);
  }
  void TearDown() override {
    SW_Shutdown();
    EXPECT_EQ(SW_IsOpen(), 0);
    Sys_ShutdownVideo();
  }
  std::string opened_;
};

TEST_F(OpenStartupWindow, ShowsEveryConsoleLineInTextColourOnBlack) {
  EXPECT_EQ(opened_, kOpened);
  EXPECT_EQ(SW_Text(), kOpened);  // its own line is the first it shows
  testing::internal::CaptureStdout();
  Con_Print("one\ntwo");
  Con_Print(" more\n");
  Con_Log("tab\tstop\r\n");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(SW_Text(), std::string(kOpened) + "one\ntwo more\ntab     stop\n");

  // The text area: black with light blue text in it.
  SwRect area = SW_TextRect();
  int text = 0, black = 0;
  for (int y = area.y; y < area.y + area.h; y++)
    for (int x = area.x; x < area.x + area.w; x++) {
      if (PixelIs(x, y, 0xC0, 0xC0, 0xFF)) text++;
      else if (PixelIs(x, y, 0, 0, 0)) black++;
    }
  EXPECT_GT(text, 50);
  EXPECT_EQ(text + black, area.w * area.h);

  // A long text is cut; after many lines the last ones are in view at the bottom.
  SW_Print("%s", std::string(2000, 'x').c_str());
  EXPECT_EQ(SW_Text().size(), std::string(kOpened).size() + 26 + 1023);
  for (int i = 0; i < 200; i++) SW_Print("line %d\n", i);
  EXPECT_EQ(SW_Text().substr(SW_Text().size() - 9), "line 199\n");
}

TEST_F(OpenStartupWindow, StripFillsFromTheLeftUpToValueOverMaximum) {
  SwRect strip = SW_StripRect();
  ASSERT_GT(strip.w, 100);
  int mid = strip.y + strip.h / 2;
  // The fill's right end: the last filled column, or -1 for an empty strip.
  auto fillEnd = [&] {
    int end = -1;
    for (int x = strip.x; x < strip.x + strip.w; x++)
      if (PixelIs(x, mid, 0x80, 0x80, 0xC0)) end = x - strip.x;
      else EXPECT_TRUE(PixelIs(x, mid, 0, 0, 0)) << "column " << x - strip.x;
    return end;
  };
  EXPECT_EQ(fillEnd(), -1);
  struct {
    const char* what;
    int maximum, value;  // maximum -1: left as it was
    int filled;          // columns
  } steps[] = {
      {"half", 10, 5, strip.w / 2},
      {"full", -1, 10, strip.w},
      {"beyond the maximum", -1, 30, strip.w},
      {"a new maximum clears it", 20, -1, 0},
      {"a quarter of it", -1, 5, strip.w / 4},
      {"no maximum, no fill", 0, 5, 0},
  };
  for (const auto& s : steps) {
    if (s.maximum >= 0) SW_SetProgressMax(s.maximum);
    if (s.value >= 0) SW_SetProgress(s.value);
    EXPECT_EQ(fillEnd() + 1, s.filled) << s.what;
  }
  // The progress bar of long steps passes its value to the strip, and its
  // end clears it.
  Con_BeginProgress("Loading", 4);
  Con_AdvanceProgress(2, 0);
  EXPECT_EQ(fillEnd() + 1, strip.w / 2);
  Con_EndProgress();
  EXPECT_EQ(fillEnd(), -1);
}

}  // namespace
