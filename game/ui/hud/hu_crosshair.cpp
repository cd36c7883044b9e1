// The crosshair: line shapes drawn in window pixels at the centre of the
// view window, and the crosshair command.
#include <strings.h>

#include <cstdint>
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/game/g_qgl.h"
#include "game/ui/hud/hu_local.h"
#include "kv/imports.h"
#include "kv/qgl.h"
#include "kv/values.h"

namespace {

// Draws the crosshair chosen in cfg as GL lines in window pixels, and lets a console command
// change it. Each shape is a constant list of segments around (0, 0), which the drawing call
// scales by the configured size and moves to the centre of the view. Command and drawing share
// only the cfg fields for number, size and colour, so a change shows at the next draw.
enum { NUM_XHAIRS = 6, XHAIR_LINES = 16 };

struct CrosshairShape {
  int32_t count;
  int32_t lines[XHAIR_LINES][4];  // x1, y1, x2, y2 in shape units, y down
};

const CrosshairShape kShapes[NUM_XHAIRS] = {
    {4, {{-5, 0, -2, 0}, {0, -5, 0, -2}, {5, 0, 2, 0}, {0, 5, 0, 2}}},
    {4, {{-7, -5, -2, 0}, {-7, 5, -2, 0}, {7, -5, 2, 0}, {7, 5, 2, 0}}},
    {4, {{-3, -3, -3, 3}, {-3, 3, 3, 3}, {3, 3, 3, -3}, {3, -3, -3, -3}}},
    {8,
     {{-4, -4, -4, -2}, {-4, 2, -4, 4}, {-4, 4, -2, 4}, {2, 4, 4, 4}, {4, 4, 4, 2}, {4, -2, 4, -4}, {4, -4, 2, -4},
      {-2, -4, -4, -4}}},
    {4, {{0, -3, 3, 0}, {3, 0, 0, 3}, {0, 3, -3, 0}, {-3, 0, 0, -3}}},
    {2, {{-4, -4, 0, 0}, {0, 0, 4, -4}}},
};

}  // namespace

void HU_DrawCrosshair() {
  // Numbers start at 1 and 0 means off, hence the index of xhair - 1 below. Only QG_Begin is
  // tested; the other GL entries are called on the strength of it.
  if (cfg.xhair < 1 || cfg.xhair > NUM_XHAIRS || !gqgl.QG_Begin) return;
  const CrosshairShape& shape = kShapes[cfg.xhair - 1];
  int width = static_cast<int>(BW_GetValue(EV_SCREEN_WIDTH));
  int height = static_cast<int>(BW_GetValue(EV_SCREEN_HEIGHT));
  float cx = static_cast<float>(width / 2);
  // The window's y plus 2 is scaled from 200 units to pixels, then half the view height is added.
  // With a 480-pixel screen, y 0 and view height 480 this is 4.8 + 240, cut to 244.
  float cy = static_cast<float>(static_cast<int>((BW_GetValue(EV_VIEWWINDOW_Y) + 2) * height * 0.005 +
                                                 BW_GetValue(EV_VIEWHEIGHT) * 0.5));
  // Size 0 halves the shape, size 1 draws one pixel per unit and size 3 doubles it.
  float s = (cfg.xhairSize + 1) * 0.5f;

  gqgl.QG_Disable(QGL_TEXTURING);
  gqgl.QG_MatrixMode(QGL_MODELVIEW);
  gqgl.QG_PushMatrix();
  gqgl.QG_LoadIdentity();
  gqgl.QG_MatrixMode(QGL_PROJECTION);
  gqgl.QG_PushMatrix();
  gqgl.QG_LoadIdentity();
  gqgl.QG_Ortho(0, 0, static_cast<float>(width), static_cast<float>(height), -1, 1);

  gqgl.QG_Color3ub(cfg.xhairColor[0], cfg.xhairColor[1], cfg.xhairColor[2]);
  gqgl.QG_Begin(QGL_LINES);
  for (int i = 0; i < shape.count; i++) {
    const int32_t* l = shape.lines[i];
    gqgl.QG_Vertex2f(cx + l[0] * s, cy + l[1] * s);
    gqgl.QG_Vertex2f(cx + l[2] * s, cy + l[3] * s);
  }
  gqgl.QG_End();

  gqgl.QG_Enable(QGL_TEXTURING);
  // Projection is still the current matrix mode, so its stack is popped first; modelview follows
  // and stays current for later drawing.
  gqgl.QG_PopMatrix();
  gqgl.QG_MatrixMode(QGL_MODELVIEW);
  gqgl.QG_PopMatrix();
}

int CCmdCrosshair(int argc, char** argv) {
  if (argc == 1) {
    Con_Log("Usage:\n  crosshair (num)\n");
    Con_Log("  crosshair size (size)\n");
    Con_Log("  crosshair color (r) (g) (b)\n");
    Con_Log("Num: 0=no crosshair, 1-%d: use crosshair 1...%d\n", NUM_XHAIRS, NUM_XHAIRS);
    Con_Log("Size: 1=normal\n");
    Con_Log("R, G, B: 0-255\n");
    Con_Log("Current values: xhair=%d, size=%d, color=(%d, %d, %d)\n", cfg.xhair, cfg.xhairSize, cfg.xhairColor[0],
            cfg.xhairColor[1], cfg.xhairColor[2]);
    return 1;
  }
  if (argc == 2) {
    long type = strtol(argv[1], nullptr, 0);
    // A number outside the range also switches the crosshair off, yet returns 0 as a failure. Text
    // that is no number parses as 0 and selects "off" with success.
    if (type < 0 || type > NUM_XHAIRS) {
      cfg.xhair = 0;
      return 0;
    }
    cfg.xhair = static_cast<int32_t>(type);
    Con_Log("Crosshair %d selected.\n", cfg.xhair);
    return 1;
  }
  if (argc == 3 && !strcasecmp(argv[1], "size")) {
    long size = strtol(argv[2], nullptr, 0);
    cfg.xhairSize = static_cast<int32_t>(size < 0 ? 0 : size > INT32_MAX ? INT32_MAX : size);
    Con_Log("Crosshair size set to %d.\n", cfg.xhairSize);
    return 1;
  }
  if (argc == 5 && !strcasecmp(argv[1], "color")) {
    for (int i = 0; i < 3; i++) {
      // Capped before narrowing to a byte, so 300 gives 255; -1 wraps to a huge unsigned value and
      // gives 255 too.
      uint32_t v = static_cast<uint32_t>(strtoul(argv[2 + i], nullptr, 0));
      cfg.xhairColor[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    Con_Log("Crosshair color set to (%d, %d, %d).\n", cfg.xhairColor[0], cfg.xhairColor[1], cfg.xhairColor[2]);
    return 1;
  }
  return 0;
}
