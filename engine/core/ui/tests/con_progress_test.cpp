// The progress bar drawn in a real window.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/console/con_main.h"
#include "engine/core/ui/con_progress.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/ui/ui_main.h"
#include "engine/render/main/gl_main.h"
#include "kv_display.h"

namespace {

int shows = 0;
void (*realShow)() = nullptr;

TEST(ProgressBar, DrawsAtItsStepsAndFillsTowardsTheMaximum) {
  REQUIRE_DISPLAY();
  ArgInit("Kelvarne -window -width 320 -height 240");
  Sys_SetProgramDir(KV_RUN_DIR);
  ASSERT_EQ(BW_InitQGL(), 1);
  BW_InitConsole();
  testing::internal::CaptureStdout();
  GL_Init();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(GL_IsStarted());
  realShow = qgl.QG_Show;
  qgl.QG_Show = [] {
    shows++;
    realShow();
  };

  std::vector<uint8_t> frame(320 * 240 * 3);
  // The fill's right end at the maximum: (320 - 30 - 22) + 6 pixels from x 23, at y 240 - 31.
  auto fillEnd = [&] {
    qgl.QG_Grab(0, 0, 320, 240, QGL_RGB, frame.data());
    const uint8_t* p = &frame[((239 - 212) * 320 + 294) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };

  Con_BeginProgress("Loading", 100);
  EXPECT_EQ(shows, 1);  // drawn at the start
  struct {
    int amount, flags, shows;
  } steps[] = {
      {3, 4, 1},  // 3 is not more than 5 past 0
      {3, 4, 2},  // 6 is
      {1, 4, 2},
      {1, 0, 3},  // without flag 4 every step draws
      {200, 4, 4},  // the maximum always draws
      {0, 0x10, 4},  // drawn, not presented
  };
  for (auto& s : steps) {
    Con_AdvanceProgress(s.amount, s.flags);
    EXPECT_EQ(shows, s.shows) << s.amount << " " << s.flags;
  }
  std::vector<int> full = fillEnd();
  Con_AdvanceProgress(50, 2 | 0x10);
  std::vector<int> half = fillEnd();
  EXPECT_NE(full, half);  // at half the fill no longer reaches the right end
  Con_EndProgress();

  // With con-progress 0 nothing is drawn.
  Con_ExecuteLine("con-progress 0", 1);
  Con_BeginProgress("Off", 10);
  Con_AdvanceProgress(10, 0);
  EXPECT_EQ(shows, 4);
  Con_ExecuteLine("con-progress 1", 1);

  qgl.QG_Show = realShow;
  GL_Shutdown();
  Con_Shutdown();
  BW_ShutdownQGL();
  ArgShutdown();
}

}  // namespace
