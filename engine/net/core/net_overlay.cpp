// The on-screen network overlay: the recording indicator of the demos, the
// development lines of net-dev and the frame rate of con-fps, drawn over
// the game's frame.
#include <cstdio>
#include <string>

#include "engine/core/console/con_main.h"
#include "kv/engine_exports.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/ui/ui_main.h"
#include "engine/net/core/net_main.h"
#include "engine/net/demo/demo.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"

namespace {
// "[0:REC,2:-P-]": every recording player in the game, blinking every 8 tics.
void DrawRecordingIndicator(bool anyRecording) {
  // Bit 3 of the game tic does the blinking: tics 8 to 15 show the text, 16 to 23 hide it.
  if (!anyRecording || !(bw_values.gameTic & 8)) return;
  std::string text = "[";
  for (int i = 0; i < MAXPLAYERS; i++) {
    if (!BW_GetPlayerRecord(i)->inGame || !Demo_IsRecording(i)) continue;
    if (text.size() > 1) text += ",";
    text += std::to_string(i) + ":" + (Demo_IsPaused(i) ? "-P-" : "REC");
  }
  text += "]";
  // The white text ends 10 pixels from the right edge; the black copy goes first, 2 pixels right
  // and down, so that the white one lies over it as over a shadow.
  int x = screenWidth - FR_StringWidth(text.c_str());
  qgl.QG_Color3f(0, 0, 0);
  FR_DrawString(text.c_str(), x - 8, 12);
  qgl.QG_Color3f(1, 1, 1);
  FR_DrawString(text.c_str(), x - 10, 10);
}
}  // namespace

void Net_DrawOverlay() {
  bool anyRecording = false;
  for (int i = 0; i < MAXPLAYERS; i++)
    if (BW_GetPlayerRecord(i)->inGame && Demo_IsRecording(i)) anyRecording = true;
  // Leaves before the matrix is pushed, so the push below still meets its pop.
  if (!netDev && !conFps && !anyRecording) return;
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PushMatrix();
  qgl.QG_LoadIdentity();
  qgl.QG_Ortho(0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight), -1, 1);
  DrawRecordingIndicator(anyRecording);
  char text[160];
  if (netDev) {
    qgl.QG_Color3f(1, 1, 1);
    snprintf(text, sizeof text, "G%i", bw_values.gameTic);
    FR_DrawString(text, 10, 10);
    for (int i = 0; i < MAXPLAYERS; i++) {
      EnginePlayer* p = BW_GetPlayerRecord(i);
      if (!p->inGame) continue;
      const NetClient& c = netClients[i];
      snprintf(text, sizeof text, "%02i:%+04i[%+03i](%02d/%03i) pf:%x", i, c.lag, c.stress, c.queued, c.lastStamp,
               p->flags);
      // The row follows the player number, not the count of lines drawn: player 3 stands at y 50
      // even when 1 and 2 are absent.
      FR_DrawString(text, 10, 20 + 10 * i);
    }
  }
  if (conFps) {
    snprintf(text, sizeof text, "%i FPS", BW_FrameRate());
    int h = FR_StringHeight(text) + 16;
    // The frame spans 70 pixels from screenWidth - 80, so its middle is screenWidth - 45, where
    // the text is placed.
    UI_DrawShadedFrame(screenWidth - 80, 30, 70, h, 1, &uiColors[UIC_BGMED], &uiColors[UIC_BGLIGHT],
                       &uiColors[UIC_BGDARK], 0.7f);
    UI_DrawShadowedText(text, screenWidth - 45, 30 + h / 2, 1, 1, &uiColors[UIC_TEXT], 1);
  }
  // The pop acts on the selected matrix stack, so projection is selected again in case the drawing
  // above changed the mode.
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PopMatrix();
}
