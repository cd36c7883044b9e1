// The progress bar shown during long loading steps: a box at the bottom of
// the window with a text and a growing fill, drawn over the start-up screen
// or the current frame.
#include "engine/core/ui/con_progress.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/console/con_main.h"
#include "engine/core/system/sys_startwin.h"
#include "engine/core/ui/con_startup.h"
#include "engine/core/ui/ui_main.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"


namespace {
bool g_active = false;
char g_text[64] = "";
// g_max stays above 0, because DrawBox divides by it; a maximum of 0 is stored as 1.
int g_max = 1, g_current = 0, g_lastDrawn = 0;

bool Enabled() { return !bw_values.dedicated && conProgress; }

void Strip(int value) {
  SW_SetProgress(value);
}

void DrawBox() {
  int W = screenWidth, H = screenHeight;
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PushMatrix();
  qgl.QG_LoadIdentity();
  qgl.QG_Ortho(0, 0, static_cast<float>(W), static_cast<float>(H), -1, 1);
  // Leaves 15 pixels on each side up to a width of 610: a 320 pixel window gets 290.
  int bw = W < 80 ? 50 : std::min(W - 30, 610);
  int th = FR_StringHeight("A");
  // y + bh comes to H - 15, so the box keeps the same distance from the bottom whatever the font's
  // height.
  int x = (W - bw) / 2, y = H - th - 44, bh = th + 29;
  const UIColor* c = uiColors;
  UI_DrawVerticalGradient(x + 4, y + 4, bw, bh, &c[UIC_SHADOW], nullptr, 1, 1);
  UI_DrawShadedFrame(x, y, bw, bh, 2, &c[UIC_BRD_HI], &c[UIC_BRD_MED], &c[UIC_BRD_LOW], 1);
  UI_DrawVerticalGradient(x + 2, y + 2, bw - 4, th + 25, &c[UIC_BGMED], &c[UIC_BGLIGHT], 1, 1);
  static const UIColor black{0, 0, 0}, white{1, 1, 1};
  UI_SetColorA(&black, 0.5f);
  FR_DrawString(g_text, x + 9, y + 9);
  UI_SetColorA(&white, 1);
  FR_DrawString(g_text, x + 7, y + 7);
  UI_DrawVerticalGradient(x + 7, H - 32, bw - 14, 10, &c[UIC_SHADOW], nullptr, 0.5f, 0.5f);
  // The fill is 6 pixels wide at 0 and grows to bw - 16: with bw at 610, half way gives 588 / 2 +
  // 6 = 300.
  UI_DrawShadedFrame(x + 8, H - 31, (bw - 22) * g_current / g_max + 6, 8, 4, &c[UIC_TEXT], &c[UIC_BGDARK],
                     &c[UIC_BGLIGHT], 1);
}
}  // namespace

void Con_BeginProgress(const char* text, int maximum) {
  if (bw_values.dedicated || !conProgress) return;
  SW_SetProgressMax(maximum);
  snprintf(g_text, sizeof g_text, "%s", text ? text : "");
  // A negative maximum reaches the start-up window and replaces the text, but starts no bar here.
  if (maximum < 0) return;
  g_active = true;
  g_current = g_lastDrawn = 0;
  g_max = maximum ? maximum : 1;
  Con_AdvanceProgress(0, 1);
}

// Flag 2 takes amount as the new value instead of adding it, 8 keeps the frame already drawn, and
// 0x10 leaves showing it to the caller.
void Con_AdvanceProgress(int amount, int flags) {
  if (!g_active || !Enabled()) return;
  g_current = std::clamp((flags & 2) ? amount : g_current + amount, 0, g_max);
  // Comes before the renderer check, so the start-up window follows the progress even when nothing
  // can be drawn here.
  Strip(g_current);
  if (!GL_IsStarted()) return;
  // Flag 4 saves redraws: after a drawing at 20, 25 is skipped and 26 is drawn. The full value is
  // let through.
  if ((flags & 4) && g_current < g_max && g_current <= g_lastDrawn + 5) return;
  g_lastDrawn = g_current;
  if (!(flags & 8)) {
    Con_DrawStartupScreen(0);
    if (UI_IsActive()) UI_Drawer();
  }
  DrawBox();
  if (!(flags & 0x10)) qgl.QG_Show();
  qgl.QG_MatrixMode(QGL_PROJECTION);
  // Undoes the push made in DrawBox, so the two must stay paired.
  qgl.QG_PopMatrix();
}

// g_current is kept, so Con_ProgressValue still gives the last value afterwards.
void Con_EndProgress() {
  g_active = false;
  SW_SetProgressMax(0);
}

// The progress bar's state, for the start-up screen and for tests.
int Con_ProgressActive() { return g_active; }
int Con_ProgressValue() { return g_current; }
