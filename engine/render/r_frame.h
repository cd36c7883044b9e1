// What start-up, the main loop and shutdown call of the renderer that the
// renderer does not have yet: the refresh start-up, freeing the models and
// the screen filter. The forms here are weak: the renderer's own
// definitions take their place when they are in the program.
#pragma once

#include <cstdint>

#include "engine/render/gl_main.h"
#include "engine/render/gl_tex.h"
#include "kv/engine_exports.h"

void R_Init();
void R_FreeModels();
// 1 when it drew a filter over the view.
int GL_DrawScreenFilter();
