// The console with every service's commands and variables, the links the
// console has to the services above it, and the engine's own commands.
#include <cstdio>

#include "engine/audio/s_main.h"
#include "engine/core/console/con_main.h"
#include "engine/core/files/f_stream.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/input/i_input.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/ui/ui_main.h"
#include "engine/net/core/net_cmds.h"
#include "engine/net/clworld/cl_reload.h"
#include "engine/net/clworld/cl_world_vars.h"
#include "engine/net/cmds/n_cmds.h"
#include "engine/net/deltas/sv_delta_vars.h"
#include "engine/net/deltas/sv_reload.h"
#include "engine/net/demo/demo.h"
#include "engine/net/frontend/n_frontend.h"
#include "engine/net/server/sv_main.h"
#include "engine/render/level/r_prepare.h"
#include "engine/render/main/r_frame.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/particles/pg_main.h"
#include "kv/version.h"
#include "platform/transport/transport.h"

namespace {

// The files the engine loads at start-up besides those of the command line.
char* fileStartup = nullptr;

// version: the program's, the renderer library's and the transport's.
int CCmdVersion(int, char**) {
  Con_Print("  Kelvarne.exe : Ostyl.dll " KV_GAME_MODULE_VERSION "  (02:44:12)\n");
  Con_Print("  Kelvarne.exe is based on Brimwold %s\n", KV_BASE_VERSION_TEXT);
  const char* renderer = qgl.QG_GetString ? qgl.QG_GetString(QGL_VERSION) : nullptr;
  Con_Print("  %s\n", renderer ? renderer : "");
  const char* transport = Tp_GetText(TP_VERSION_TEXT);
  Con_Print("  %s\n", transport ? transport : "");
  return 1;
}

int CCmdQuit(int, char**) {
  Sys_Exit();
  return 1;
}

const Ccmd engineCCmds[] = {
    {"quit!", CCmdQuit, "Exit the game immediately."},
    {"version", CCmdVersion, "Show detailed version information."},
    {nullptr, nullptr, nullptr}};

const Cvar engineCVars[] = {{"file-startup", 0, CVT_CHARPTR, &fileStartup, 0, 0, nullptr},
                            {nullptr, 0, 0, nullptr, 0, 0, nullptr}};

}  // namespace

// After data files were added or removed (load, unload, reset): the lump
// mappings, the game around the renderer's rebuild, and side textures that
// the new data no longer have. What the engine itself holds of the old
// definitions goes over with the game's objects: the world deltas' and the
// world copy's states become indexes and pointers again, the running
// particle generators are dropped and the level's own started anew.
void Con_UpdateState() {
  Con_Log("Updating state...\n");
  F_InitDirec();
  if (gx.G_UpdateState) gx.G_UpdateState(11);
  Sv_DeltaStatesToIndexes();
  Cl_StatesToIndexes();
  PG_DestroyAll();
  R_UpdateResources();
  P_ValidateSideTextures();
  Sv_DeltaStatesFromIndexes();
  Cl_StatesFromIndexes();
  R_PrepareAfterReload();
  if (gx.G_UpdateState) gx.G_UpdateState(12);
}

void BW_InitConsole() {
  Con_Init();
  Con_SetGameIdentification(BW_GameIdentification);
  W_SetUpdateState(Con_UpdateState);
  W_Register();
  I_Register();
  UI_Register();
  R_Register();
  S_Register();
  Net_Register();
  PG_Register();
  N_Register();
  N_RegisterCommands();
  Sv_Register();
  Sv_RegisterDeltas();
  Cl_RegisterWorld();
  Demo_Register();
  Con_RegisterCommands(engineCCmds);
  Con_RestrictCommand("quit!");  // the quit writes the configuration
  Con_RegisterVariables(engineCVars);
}
