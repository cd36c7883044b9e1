// Drawing the console panel: background, text lines and the input line, in
// the console's font.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/ui/con_draw.h"

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/console/con_main.h"
#include "engine/core/ui/ui_main.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"

namespace {

struct LineColor {
  int bit;
  float r, g, b;
};
// A line can carry several of these bits; Con_SetLineColor averages the entries that match.
const LineColor kColors[] = {{0x1, 0, 0, 0},    {0x2, 0, 0, 1}, {0x4, 0, 1, 0},       {0x8, 0, 1, 1},
                             {0x10, 1, 0, 0},   {0x20, 1, 0, 1}, {0x40, 1, 0.85f, 0.3f}, {0x80, 1, 1, 1}};

// Draws a text through the font's filter, or with a shadow when the
// console wants one; the colour for the text itself is set by the caller.
template <typename SetColor>
void DrawText(char* text, float x, float y, float shadowOffset, float alpha, SetColor setColor) {
  if (conFont.filterText) {
    // The filter gets the text itself and may change it, so callers pass a writable copy. A
    // filtered text gets no shadow.
    conFont.filterText(text);
  } else if (conTextShadow) {
    qgl.QG_Color4f(0, 0, 0, alpha);
    conFont.drawText(text, static_cast<int>(x + shadowOffset), static_cast<int>(y + shadowOffset));
  }
  // Called after the shadow, which leaves black as the current colour.
  setColor();
  conFont.drawText(text, static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

// With no colour bit set the sum stays black and the division is skipped. 0x10 | 0x4 averages red
// and green to (0.5, 0.5, 0). 0x100 then moves the result halfway to white, so 0x2 | 0x100 turns
// blue into (0.5, 0.5, 1).
void Con_SetLineColor(int flags, float alpha) {
  float r = 0, g = 0, b = 0;
  int n = 0;
  for (const LineColor& c : kColors)
    if (flags & c.bit) {
      r += c.r;
      g += c.g;
      b += c.b;
      n++;
    }
  if (n) {
    r /= n;
    g /= n;
    b /= n;
  }
  if (flags & 0x100) {
    r += (1 - r) * 0.5f;
    g += (1 - g) * 0.5f;
    b += (1 - b) * 0.5f;
  }
  qgl.QG_Color4f(r, g, b, alpha);
}

void Con_Drawer() {
  if (conPanel.height <= 0) return;
  float W = static_cast<float>(screenWidth), H = static_cast<float>(screenHeight);
  // Pixels per console unit, with the screen 200 units high: at 480 pixels S is 2.4, and a panel
  // height of 90 puts the bottom edge B at pixel 216.
  float S = H * 0.005f;
  if (!conFont.drawText) FR_DefaultConsoleFont(&conFont);
  float L = conFont.height * conFont.sizeY;
  conPanel.lineHeight = L / S;
  // Both scales are divided by below, so a scale of 0 counts as 1.
  float sx = conFont.sizeX ? conFont.sizeX : 1, sy = conFont.sizeY ? conFont.sizeY : 1;

  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PushMatrix();
  qgl.QG_LoadIdentity();
  qgl.QG_Ortho(0, 0, W, H, -1, 1);
  GL_RequestUpdate(1);

  // While fading, opacity follows how far the panel is open: 45 of 90 gives 0.5. The check on
  // openHeight keeps the division from meeting 0.
  float f = conPanel.fading && conPanel.openHeight > 0 ? conPanel.height / conPanel.openHeight : 1;
  float grey = conLight * 0.01f;
  float B = conPanel.height * S;

  // Background, moving down with the bottom edge: the game module's texture
  // and tile size, or plain grey.
  qgl.QG_Color4f(grey, grey, grey, conAlpha * f * 0.01f);
  int tileWidth = 64, tileHeight = 64;
  // The game's function can replace the 64 x 64 tile size; without one, texture 0 leaves the plain
  // grey.
  if (gx.ConsoleBackground) gx.ConsoleBackground(&tileWidth, &tileHeight);
  else GL_BindTexture(0);
  {
    float a = conPanel.bgAngle;
    qgl.QG_MatrixMode(QGL_TEXTURE);
    // The drift and turn apply to the background alone; the matrix is popped before text is drawn,
    // or the glyphs' texture coordinates would move as well.
    qgl.QG_PushMatrix();
    qgl.QG_LoadIdentity();
    qgl.QG_Translatef(2 * std::sin(a * 0.25f), 2 * std::cos(a * 0.25f), 0);
    qgl.QG_Rotatef(a * 3, 0, 0, 1);
    int bottom = static_cast<int>(std::trunc(conPanel.height) * S) + 4;
    // The negative height draws upward from the bottom edge, so the pattern travels with the
    // panel.
    GL_DrawTiledRect(0, bottom, screenWidth, -(screenHeight + 4), tileWidth, tileHeight);
    qgl.QG_PopMatrix();
  }
  GL_DrawColorRect(0, std::trunc(conPanel.height) * S + 3, W, 2, 0, 0, 0, f);

  qgl.QG_MatrixMode(QGL_MODELVIEW);
  qgl.QG_PushMatrix();
  qgl.QG_LoadIdentity();
  // From here on, positions are divided by sx and sy to cancel the scale: with a width of 640 and
  // sx 2, the right edge is at 320.
  qgl.QG_Scalef(sx, sy, 1);

  // The game's version in the top row, right-aligned.
  float y = B - 2 * L;
  char buf[256];
  const char* version = gx.G_GetValue ? reinterpret_cast<const char*>(gx.G_GetValue(13)) : nullptr;
  if (version && y > -L) {
    snprintf(buf, sizeof(buf), "%s", version);
    float vx = W / sx - conFont.textWidth(buf);
    if (conFont.filterText) {
      conFont.filterText(buf);
    } else if (conTextShadow) {
      qgl.QG_Color4f(0, 0, 0, f);
      conFont.drawText(buf, static_cast<int>(vx - 2), static_cast<int>(y / sy + 1));
    }
    qgl.QG_Color4f(1, 0.85f, 0.3f, f);
    conFont.drawText(buf, static_cast<int>(vx - 3), static_cast<int>(y / sy));
  }

  // Text lines from the newest up.
  qgl.QG_Color4f(1, 1, 1, f);
  for (int i = Con_CurrentLine() - conPanel.scroll - 1; i >= 0 && i < Con_LineCount() && y > -L; i--, y -= L) {
    ConLine* line = Con_GetLine(i);
    if (line->flags & 0x200) {
      Con_DrawRuler(y / sy, conFont.height, f, static_cast<int>(W / sx));
      continue;
    }
    snprintf(buf, sizeof(buf), "%s", line->text ? line->text : "");
    // 0x400 centres the line: 320 wide with a text of 100 starts at 110. Other lines start 2 from
    // the left.
    float x = line->flags & 0x400 ? (W / sx - conFont.textWidth(buf)) / 2 : 2;
    int flags = line->flags;
    DrawText(buf, x, y / sy, 2, f, [&] {
      // Line colours are used just for a font with flag 1; other fonts draw white.
      if (conFont.flags & 1) Con_SetLineColor(flags, f);
      else qgl.QG_Color4f(1, 1, 1, f);
    });
  }

  // The input line with its cursor.
  snprintf(buf, sizeof(buf), ">%s%s", Con_CommandLine(), conPanel.blink & 0x10 ? "_" : "");
  float iy = (B - L) / sy;
  DrawText(buf, 2, iy, 2, f, [&] {
    if (conFont.flags & 1) qgl.QG_Color4f(1, 0.85f, 0.3f, f);
    else qgl.QG_Color4f(1, 1, 1, f);
  });

  qgl.QG_MatrixMode(QGL_MODELVIEW);
  qgl.QG_PopMatrix();
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PopMatrix();
  qgl.QG_MatrixMode(QGL_MODELVIEW);
}

// font (cmd) (args): the console's font and its scales.
int CCmdFont(int argc, char** argv) {
  if (argc == 1 || argc > 3) {
    Con_Print("Usage: %s (cmd) (args)\n", argv[0]);
    Con_Print("Commands: default, name, size, xsize, ysize.\n");
    Con_Print("Names: Fixed, Fixed12, System, System12, Large, Small7, Small8, Small10.\n");
    Con_Print("Size 1.0 is normal.\n");
    return 1;
  }
  if (!strcasecmp(argv[1], "default")) {
    FR_DeleteFont(FR_CurrentFontId());
    FR_PrepareFont("Fixed");
    ConsoleFont font;
    FR_DefaultConsoleFont(&font);
    Con_SetFontRecord(&font);
  } else if (!strcasecmp(argv[1], "name")) {
    FR_DeleteFont(FR_CurrentFontId());
    // A missing name or a font that can't be prepared falls back to Fixed, since the current font
    // has already been deleted.
    if (argc < 3 || !FR_PrepareFont(argv[2])) FR_PrepareFont("Fixed");
    // Measured again because Con_Drawer spaces its rows by this height.
    conFont.height = FR_StringHeight("Con");
  } else if (argc == 3) {
    float v = static_cast<float>(strtod(argv[2], nullptr));
    // Written this way round to catch NaN as well as zero and negative sizes. Text that is no
    // number reads as 0, so "font size abc" gives 1.
    if (!(v > 0)) v = 1;
    if (!strcasecmp(argv[1], "size")) conFont.sizeX = conFont.sizeY = v;
    else if (!strcasecmp(argv[1], "xsize")) conFont.sizeX = v;
    else if (!strcasecmp(argv[1], "ysize")) conFont.sizeY = v;
  }
  return 1;
}
