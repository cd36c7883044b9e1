// The view window, the view border around a smaller window, and the player
// view. Exports: R_DrawPlayerView (91), R_SetViewWindow (92),
// R_SetViewBorderPatches (93).
//
// The world renderer is not in this build: R_DrawPlayerView draws nothing
// yet (it notes so once under -verbose), so a frame of a level shows only
// what the game draws in 2D over it.
#pragma once

#include "engine/render/gl_main.h"
#include "kv/engine_exports.h"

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

// The border size from the top edge patch, when its lump exists.
void R_InitViewBorder();
