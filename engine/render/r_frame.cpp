#include "engine/render/r_frame.h"

#include <cstdlib>

#include "engine/core/bw_game.h"
#include "engine/core/bw_links.h"
#include "engine/core/bw_values.h"

int gl_updateBits = 0;

namespace {
// Three player colour translation tables of 256 bytes.
constexpr int TRANSLATION_TABLES = 3;
uint8_t g_translation[TRANSLATION_TABLES * 256];
bool g_glStarted = false;
}  // namespace

__attribute__((weak)) void R_Init() {
  bw_translationTables = g_translation;
  bw_translationSize = sizeof(g_translation);
  for (int t = 0; t < TRANSLATION_TABLES; t++)
    for (int i = 0; i < 256; i++) g_translation[t * 256 + i] = static_cast<uint8_t>(i);
  if (gx.InitTranslation) gx.InitTranslation();
  BW_NotInBuild("R_Init", "the refresh (textures, flats, sprites, models, sky)");
}

__attribute__((weak)) void R_FreeModels() {}

__attribute__((weak)) void GL_Init() { BW_NotInBuild("GL_Init", "graphics start-up (the renderer)"); }

__attribute__((weak)) void GL_InitTexturing() {
  BW_NotInBuild("GL_InitTexturing", "the texture manager (the renderer)");
}

__attribute__((weak)) int GL_IsStarted() { return g_glStarted ? 1 : 0; }

__attribute__((weak)) void GL_Shutdown() { g_glStarted = false; }

__attribute__((weak)) int GL_DrawScreenFilter() { return 0; }

extern "C" __attribute__((weak)) void GL_RequestUpdate(int flags) {
  if (flags & 0x10) gl_updateBits |= 1;
  if (flags & 0x20) gl_updateBits |= 2;
  if (flags & 0x40) gl_updateBits |= 4;
  if (flags & 0x80) gl_updateBits |= 8;
}

extern "C" __attribute__((weak)) void GL_PresentFrame() {
  // Nothing is shown until graphics start-up is in the program.
  gl_updateBits = 0;
}
