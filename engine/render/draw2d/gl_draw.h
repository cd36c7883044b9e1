// The 2D drawing interface on the 320 x 200 virtual screen: patches, raw
// full-screen pictures, coloured lines and rectangles, tiled fills and the
// screen colour filter.
//
// Exports declared in kv/engine_exports.h: GL_SetPaletteColor (113),
// GL_SetColorRGBA (114), GL_DrawPatchPlain (120) to GL_DrawTiledRectCutOut
// (130), GL_DrawSprite2D (131), GL_SetScreenFilter (132),
// GL_DrawPatchFullScreen (235).
#pragma once

#include <cstdint>

#include "kv/engine_exports.h"

// The four corners of a textured quad inside a QG_Begin(QGL_QUADS) ...
// QG_End pair: screen (x1, y1)-(x2, y2), texture (s1, t1)-(s2, t2).
void GL_QuadVertices(float x1, float y1, float x2, float y2, float s1, float t1, float s2, float t2);

// When on (the start), GL_DrawPatchCurrentColor moves patches by their offsets.
void GL_UsePatchOffsets(int on);
// Draws the screen filter, or the tint of the view's sector when the filter
// is 0; 1 when something was drawn.
int GL_DrawScreenFilter();
uint32_t GL_ScreenFilter();
// The packed tint of the sector the view is in (0 none), given by the world renderer.
extern uint32_t (*glViewTint)();
