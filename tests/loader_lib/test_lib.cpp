// A library for the loader test: calls engine exports through the table.
#include "kv/imports.h"

extern "C" __attribute__((visibility("default"))) int TestLib_ArgCount() { return ArgCount(); }

extern "C" __attribute__((visibility("default"))) void* TestLib_Alloc(int size) {
  return Z_Malloc(static_cast<size_t>(size), 1, nullptr);
}

extern "C" __attribute__((visibility("default"))) void TestLib_Log(const char* text, int number) {
  Con_Log("%s %d\n", text, number);
}

extern "C" __attribute__((visibility("default"))) void TestLib_CallOrdinal(int ordinal) {
  reinterpret_cast<void (*)()>(kv_engine_exports->fn[ordinal])();
}
