// The refresh start-up and its rebuild after data files change.
#pragma once

#include <cstdint>

#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "kv/engine_exports.h"

// Refresh start-up: the refresh data, sprites, models, the sky flat, the
// colour translation tables (with the game module's), the detail table.
void R_Init();
// Registers the renderer's console commands and variables (r_console.cpp).
void R_Register();
// After data files were loaded or unloaded: the same again from the current
// lumps, the definitions re-read. Nothing before R_Init has run.
void R_UpdateResources();
