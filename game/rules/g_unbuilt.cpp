// Stand-ins for the game's parts that are not written yet (see
// g_unbuilt.h). Each says once that it is not built yet.
#include "game/rules/g_unbuilt.h"
#include "game/ui/m_local.h"
#include "game/mapfix/mapfix.h"
#include "game/rules/level/p_setup.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/specials/p_spec.h"
#include "kv/event.h"
#include "kv/imports.h"
#include "kv/values.h"

int menuRedraw = 0;

void G_NotBuilt(const char* what) {
  static std::set<std::string> told;
  if (told.insert(what).second) Con_Log("%s: not built yet.\n", what);
}

void SV_InitSaveDirs() { G_NotBuilt("SV_InitSaveDirs"); }
void SV_SaveGameFileName(int slot, char* dest, size_t size) {
  G_NotBuilt("SV_SaveGameFileName");
  snprintf(dest, size, "PellSav%i.ksg", slot);
}
int SV_LoadGame(const char* path) {
  Con_Log("SV_LoadGame: loading games is not built yet; back to the title loop.\n");
  return 0;
}
int SV_SaveGame(const char* path, const char* description) {
  Con_Log("SV_SaveGame: saving games is not built yet; nothing was written.\n");
  return 0;
}

int SV_GetSaveDescription(const char* path, char* description) {
  G_NotBuilt("SV_GetSaveDescription");
  return 0;
}

void SV_SaveClient(uint32_t gameId) { G_NotBuilt("SV_SaveClient"); }
void SV_LoadClient(uint32_t gameId) { G_NotBuilt("SV_LoadClient"); }

