#include "engine/render/r_frame.h"

#include <cstdlib>

#include "engine/core/bw_game.h"
#include "engine/core/bw_links.h"
#include "engine/core/bw_values.h"
#include "engine/core/bw_loop.h"
#include "engine/core/def_main.h"
#include "engine/render/r_data.h"
#include "engine/render/r_view.h"

// The refresh's start-up: the renderer's data (textures, flats, lump
// textures), the view window, the sky flat and the 21 colour translation
// tables, which the game module then fills; the view border and the detail
// textures of the definitions.
__attribute__((weak)) void R_Init() {
  R_InitData();
  R_SetViewWindow(0, 0, 320, 200);
  BW_NotInBuild("R_Init", "sprites and models");
  R_InitSkyFlat();
  R_InitTranslationTables();
  bw_translationTables = translationtables;
  bw_translationSize = translationtables ? 21 * 256 : 0;
  if (gx.InitTranslation) gx.InitTranslation();
  BW_NotInBuild("R_Init", "the world renderer");
  bw_tics.fps = 0;
  R_InitViewBorder();
  Def_BuildDetailTable();
}

__attribute__((weak)) void R_FreeModels() {}

__attribute__((weak)) int GL_DrawScreenFilter() { return 0; }
