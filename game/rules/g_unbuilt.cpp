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
