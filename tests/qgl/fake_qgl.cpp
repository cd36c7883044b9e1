// Stand-in renderer libraries for the loader's tests: every entry point
// does nothing, and QG_GetInteger reports FAKE_QGL_VERSION. A version
// script can hide entry points to make an incomplete library.
#include <cstring>

#include "kv/qgl.h"

namespace {
template <typename T>
T FakeResult(const char*) {
  return T();
}
template <>
int FakeResult<int>(const char* name) {
  return strcmp(name, "QG_GetInteger") == 0 ? FAKE_QGL_VERSION : 0;
}
}  // namespace

#define FAKE_ENTRY(ret, name, params, game) \
  extern "C" __attribute__((visibility("default"))) ret name params { return FakeResult<ret>(#name); }
QGL_ENTRY_POINTS(FAKE_ENTRY)
#undef FAKE_ENTRY
