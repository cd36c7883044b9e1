#include "engine/render/r_frame.h"

#include <cstdlib>

#include "engine/core/bw_game.h"
#include "engine/core/bw_links.h"
#include "engine/core/bw_values.h"

namespace {
// Three player colour translation tables of 256 bytes.
constexpr int TRANSLATION_TABLES = 3;
uint8_t g_translation[TRANSLATION_TABLES * 256];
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

__attribute__((weak)) int GL_DrawScreenFilter() { return 0; }
