// The view window, the view border around a smaller window, and the player
// view. Exports: R_DrawPlayerView (91), R_SetViewWindow (92),
// R_SetViewBorderPatches (93).
#pragma once

#include <cstdint>

#include "engine/render/main/gl_main.h"
#include "kv/engine_exports.h"
#include "kv/game_api.h"

// The camera of one frame.
struct Viewer {
  fixed_t x, y, z;
  angle_t angle;
  float pitch;  // the look direction
};

// The current frame's viewer, the player seen from, the fixed-point sine
// and cosine of the view angle, the view vectors in renderer space (x map
// x, y height, z map y) and the frame counter.
extern Viewer viewer;
extern EnginePlayer* viewPlayer;
extern fixed_t viewSin, viewCos;
extern float viewFrontVec[3], viewUpVec[3], viewSideVec[3];
extern int frameCount;
// rend-camera-smooth, rend-info-tris.
extern int cameraSmooth;
extern uint8_t infoTris;

void R_SetupFrame(EnginePlayer* player);
void R_ResetViewer();
void R_DrawViewBorder();
void R_DrawViewBorderTop();

// The nine border lumps, in this order.
enum ViewBorderPart {
  BORDER_BACKGROUND,  // a flat tiled around the window
  BORDER_TOP,
  BORDER_RIGHT,
  BORDER_BOTTOM,
  BORDER_LEFT,
  BORDER_TOP_LEFT,
  BORDER_TOP_RIGHT,
  BORDER_BOTTOM_RIGHT,
  BORDER_BOTTOM_LEFT,
  NUM_BORDER_PARTS
};

// Names of at most 8 characters; "-" where the game gave none.
extern char viewBorderNames[NUM_BORDER_PARTS][9];
// The height of the top edge patch; 0 until a top patch is known.
extern int viewBorderSize;

// The fractional tic time from which frame interpolation is measured.
extern double R_TicTimeBase;

// The border size from the top edge patch, when its lump exists.
void R_InitViewBorder();
