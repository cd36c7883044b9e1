#include "engine/render/main/r_frame.h"

#include <cstdlib>

#include "engine/core/modules/bw_game.h"
#include "kv/engine_exports.h"
#include "engine/core/main/bw_loop.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/ui/con_startup.h"
#include "engine/audio/s_main.h"
#include "engine/net/demo/demo.h"
#include "engine/render/model/r_modeldefs.h"
#include "engine/render/data/r_data.h"
#include "engine/render/sky/r_sky.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/view/r_view.h"
#include "engine/render/world/rend_world.h"

namespace {

void InitSprites() {
  Z_FreeTagRange(ZONE_SPRITES, ZONE_SPRITES);
  R_ClearSpriteLumps();
  R_InitSprites();
  R_ReadSpriteLumpHeaders();
}

// The three player colour tables of the game module, over the tables just
// read.
void GameTranslation() {
  if (gx.InitTranslation) gx.InitTranslation();
}

}  // namespace

void R_Init() {
  R_InitData();
  R_SetViewWindow(0, 0, 320, 200);
  InitSprites();
  R_InitModels();
  R_InitSkyFlat();
  R_InitTranslationTables();
  GameTranslation();
  Rend_StartUp();
  bw_tics.fps = 0;
  R_InitViewBorder();
  Def_BuildDetailTable();
}

void R_UpdateResources() {
  // Files loaded before R_Init (the configuration file, "startup.cfg"):
  // there is nothing to rebuild yet, and R_Init reads the lumps as they are.
  if (!textures) return;

  Demo_EndPlayback();
  S_StopEverything();
  Con_StartupInit();
  GL_ShutdownTextureManager();
  R_UpdateData();
  R_InitSkyFlat();
  R_ResetTranslationTables();
  // The game's three tables were in the block just replaced.
  GameTranslation();
  if (GL_IsStarted()) GL_InitTexturing();
  BW_ReadDefs();
  // The sprite tables after the definitions, as at start-up: a sprite that
  // only the new definitions name gets its frames now.
  InitSprites();
  Def_BuildDetailTable();
  R_InitModels();
  // The state table was rebuilt: no weapon sprite keeps a state.
  for (int i = 0; i < MAXPLAYERS; i++)
    for (EnginePlayerSprite& psp : BW_GetPlayerRecord(i)->psprites) psp.state = nullptr;
  Con_StartupEnd();
}
