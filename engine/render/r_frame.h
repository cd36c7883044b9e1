// The refresh start-up and its rebuild after data files change; freeing the
// models and the screen filter, in weak forms that the renderer's own
// definitions replace when they are in the program.
#pragma once

#include <cstdint>

#include "engine/render/gl_main.h"
#include "engine/render/gl_tex.h"
#include "kv/engine_exports.h"

// Refresh start-up: the refresh data, sprites, models, the sky flat, the
// colour translation tables (with the game module's), the detail table.
void R_Init();
// Registers the renderer's console commands and variables (r_console.cpp).
void R_Register();
// After data files were loaded or unloaded: the same again from the current
// lumps, the definitions re-read. Nothing before R_Init has run.
void R_UpdateResources();
void R_FreeModels();
// 1 when it drew a filter over the view.
int GL_DrawScreenFilter();
