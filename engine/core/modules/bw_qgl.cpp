// The renderer library loader.
#include "engine/core/modules/bw_qgl.h"

#include <cerrno>

#include "engine/core/main/bw_main.h"
#include "engine/core/system/sys_library.h"

QglTable qgl;

namespace {
void* g_library = nullptr;
}

int BW_InitQGL() {
  const char* name = "qrKVOpenGL.dll";
  if (ArgFindWithParams("-gl", 1)) name = ArgNextParam();
  // Cleared so that the error box does not show a code left by an earlier call.
  errno = 0;
  void* lib = Sys_LoadLibrary(name);
  if (!lib) {
    int code = errno;
    BW_ErrorBox(1, "BW_InitQGL: Loading of %s failed (error %i).\n", name, code);
    if (ArgPresent("-verbose")) fprintf(stderr, "BW_InitQGL: %s\n", Sys_LibraryError());
    return 0;
  }
  // Stored before the checks below, so that BW_ShutdownQGL can also free a library that fails
  // them.
  g_library = lib;
  // A result other than null means the fetch failed. The version test has to follow, because it
  // calls through the fetched table.
  if (QGL_FetchTable(&qgl, [lib](const char* n) { return Sys_GetProcAddress(lib, n); }, false)) {
    BW_ErrorBox(1, "BW_InitQGL: Rendering DLL %s is incompatible.\n", name);
    return 0;
  }
  int version = qgl.QG_GetInteger(QGL_VERSION);
  if (version < QGL_REQUIRED_VERSION) {
    BW_ErrorBox(1, "BW_InitQGL: Version %i renderer found. Version %i is required.\n", version,
                QGL_REQUIRED_VERSION);
    return 0;
  }
  return 1;
}

void* BW_GetQGLProc(const char* name) {
  if (!g_library || !name) return nullptr;
  return Sys_GetProcAddress(g_library, name);
}

void BW_ShutdownQGL() {
  Sys_FreeLibrary(g_library);
  g_library = nullptr;
  // The old entry points lead into the unloaded library, so they are cleared with it.
  qgl = QglTable{};
}
