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

  // Ordinal 28 is Z_CheckHeap; an ordinal without code reaches the trap.
  int unused = 0;
  for (int ord = 1; ord <= KV_EXPORT_MAX; ord++)
    if (BW_ExportIsTrap(ord)) { unused = ord; break; }
  if (unused == 0) GTEST_SKIP() << "every export has its code in the program: no trap to reach";
  EXPECT_FATAL(callOrdinal(unused), "Engine export " + std::to_string(unused) + " is not available");
}

TEST(Loader, MissingLibraryReportsError) {
  Sys_SetProgramDir("/nonexistent");
  EXPECT_EQ(Sys_LoadLibrary("nothing.dll"), nullptr);
  EXPECT_NE(std::string(Sys_LibraryError()), "");
}

}  // namespace
