// The export table reaches a library opened through the engine's loader.
#include <gtest/gtest.h>

#include "engine/core/modules/exports.h"
#include "engine/core/system/sys_library.h"
#include "kv_test.h"

namespace {

struct LoadedLib {
  void* handle = nullptr;
  LoadedLib() {
    Sys_SetProgramDir(std::string(KV_BINARY_DIR) + "/tests");
    handle = Sys_LoadLibrary("kvtestlib.dll");
  }
  ~LoadedLib() { Sys_FreeLibrary(handle); }
  template <typename F>
  F proc(const char* name) {
    return reinterpret_cast<F>(Sys_GetProcAddress(handle, name));
  }
};

TEST(Loader, WindowsNameFindsSharedObjectInProgramDir) {
  Sys_SetProgramDir("/opt/kv");
  EXPECT_EQ(Sys_LibraryPath("qsKVCompat.dll"), "/opt/kv/qsKVCompat.so");
  EXPECT_EQ(Sys_LibraryPath("Ostyl.DLL"), "/opt/kv/Ostyl.so");
  EXPECT_EQ(Sys_LibraryPath("/abs/lib.so"), "/abs/lib.so");
}

TEST(Loader, LibraryCallsExportThroughTable) {
  LoadedLib lib;
  ASSERT_NE(lib.handle, nullptr) << Sys_LibraryError();
  auto callOrdinal = lib.proc<void (*)(int)>("TestLib_CallOrdinal");
  ASSERT_NE(callOrdinal, nullptr);
  // The library's only visible symbols are the entry and its own functions.
  EXPECT_EQ(lib.proc<void*>("kv_engine_exports"), nullptr);

  // Slot 0 lies outside the list of exports: a call through it reaches the trap.
  EXPECT_FATAL(callOrdinal(0), "Engine export 0 is not available");
}

TEST(Loader, MissingLibraryReportsError) {
  Sys_SetProgramDir("/nonexistent");
  EXPECT_EQ(Sys_LoadLibrary("nothing.dll"), nullptr);
  EXPECT_NE(std::string(Sys_LibraryError()), "");
}

}  // namespace
