// Sound driver libraries: "qs<name>" loaded from the program's directory,
// its operations fetched by name into the one driver table.
#include <cstdio>

#include "engine/audio/sfx/sfx_driver.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/system/sys_library.h"
#include "kv/engine_exports.h"

namespace {

SfxDriver g_driver;
void* g_library = nullptr;
void (*g_libraryShutdown)() = nullptr;

const char* const kSlotNames[] = {KV_SFX_DRIVER_NAMES};
constexpr int kSlots = sizeof(kSlotNames) / sizeof(kSlotNames[0]);
static_assert(kSlots * sizeof(void (*)()) == sizeof(SfxDriver), "one name for each slot");

void (**Slots(SfxDriver& d))() { return reinterpret_cast<void (**)()>(&d); }

// Slot 1 of a library's table: the library shuts down, then it is unloaded.
void QS_ShutdownAndUnload() {
  if (g_libraryShutdown) g_libraryShutdown();
  g_libraryShutdown = nullptr;
  Sys_FreeLibrary(g_library);
  g_library = nullptr;
}

}  // namespace

SfxDriver* QS_LoadDriver(const char* name) {
  // One library at a time: one still loaded is shut down and unloaded first.
  if (g_library) QS_ShutdownAndUnload();
  g_driver = SfxDriver{};

  char file[256];
  snprintf(file, sizeof(file), "qs%s.dll", name ? name : "");
  void* library = Sys_LoadLibrary(file);
  void (**slots)() = Slots(g_driver);
  bool complete = library != nullptr;
  for (int i = 0; library && i < kSlots; ++i) {
    slots[i] = reinterpret_cast<void (*)()>(Sys_GetProcAddress(library, kSlotNames[i]));
    // QS_Getv, the last slot, is never called and drivers leave it out.
    if (!slots[i] && i < kSlots - 1) complete = false;
  }
  if (!complete) {
    // A library without every operation the engine calls is refused as if
    // it had not loaded.
    if (library) Sys_FreeLibrary(library);
    else BW_VerboseError("QS_LoadDriver: %s\n", Sys_LibraryError());
    g_driver = SfxDriver{};
    Con_Log("QS_Load: Loading of %s failed.\n", Sys_LibraryPath(file).c_str());
    return nullptr;
  }
  g_library = library;
  g_libraryShutdown = g_driver.Shutdown;
  g_driver.Shutdown = QS_ShutdownAndUnload;
  return &g_driver;
}

SfxDriver* QS_StartDriver(const char* name) {
  SfxDriver* driver = QS_LoadDriver(name);
  if (!driver || driver->Init()) return driver;
  // A library that cannot start is not kept loaded: unloaded without its
  // shutdown, as it never started.
  Sys_FreeLibrary(g_library);
  g_library = nullptr;
  g_libraryShutdown = nullptr;
  g_driver = SfxDriver{};
  return nullptr;
}
