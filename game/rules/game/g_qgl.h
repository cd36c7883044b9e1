// The game module's own copy of the renderer library's entry points,
// fetched by name through the engine.
#pragma once

#include "kv/qgl.h"

// The 51 entry points the game draws with; QG_Init, QG_Shutdown and
// QG_ZBias stay NULL.
extern QglTable gqgl;

// Fetches them through BW_GetQGLProc. Returns NULL when all were found,
// else the name of the first missing one.
const char* G_FetchRendererEntries();
