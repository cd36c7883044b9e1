// Plug-ins: every "qp*.dll" of the program directory (qp*.so here).
#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/main/bw_main.h"
#include "engine/core/system/sys_library.h"

namespace {
void* g_plugins[BW_MAX_PLUGINS] = {};
}

void BW_LoadPlugins() {
  const std::string& dir = Sys_ProgramDir();
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> matches;
  while (dirent* e = readdir(d))
    if (fnmatch("qp*.so", e->d_name, FNM_CASEFOLD) == 0) matches.push_back(e->d_name);
  closedir(d);
  for (const std::string& name : matches) {
    void** slot = std::find(g_plugins, g_plugins + BW_MAX_PLUGINS, nullptr);
    if (slot == g_plugins + BW_MAX_PLUGINS) break;
    // A plug-in that fails to load is skipped without a message.
    *slot = Sys_LoadLibrary(name.c_str());
  }
}

void BW_UnloadPlugins() {
  for (void*& p : g_plugins) {
    Sys_FreeLibrary(p);
    p = nullptr;
  }
}

int BW_PluginCount() {
  return static_cast<int>(std::count_if(g_plugins, g_plugins + BW_MAX_PLUGINS, [](void* p) { return p; }));
}
