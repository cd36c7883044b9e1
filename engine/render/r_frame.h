// What start-up, the main loop and shutdown call of the renderer: refresh
// and graphics start-up, the frame's update requests and presentation, the
// screen filter, shutdown. The forms here are weak: the renderer's own
// definitions take their place when they are in the program.
#pragma once

#include <cstdint>

#include "kv/engine_exports.h"

void R_Init();
void R_FreeModels();
void GL_Init();
void GL_InitTexturing();
int GL_IsStarted();
void GL_Shutdown();
// 1 when it drew a filter over the view.
int GL_DrawScreenFilter();
// The pending update bits that GL_PresentFrame shows.
extern int gl_updateBits;
