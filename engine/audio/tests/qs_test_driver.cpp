// A sound driver library for the loader's tests: each operation logs its
// name through the engine, and the library logs when it is unloaded.
// TEST_DRIVER_NO_REFRESH leaves QS_Refresh out; with TEST_DRIVER_INIT_FAILS
// in the environment QS_Init fails.
#include <cstdlib>

#include "kv/imports.h"
#include "kv/sound_driver.h"

#define QS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
SfxBuffer g_buffer;
__attribute__((destructor)) void Unloaded() {
  if (kv_engine_exports) Con_Log("test driver unloaded\n");
}
}  // namespace

QS_EXPORT int QS_Init() {
  Con_Log("QS_Init\n");
  return getenv("TEST_DRIVER_INIT_FAILS") ? 0 : 1;
}
QS_EXPORT void QS_Shutdown() { Con_Log("QS_Shutdown\n"); }
QS_EXPORT SfxBuffer* QS_CreateBuffer(int flags, int bits, int rate) {
  Con_Log("QS_CreateBuffer %d %d %d\n", flags, bits, rate);
  return &g_buffer;
}
QS_EXPORT void QS_DestroyBuffer(SfxBuffer*) { Con_Log("QS_DestroyBuffer\n"); }
QS_EXPORT void QS_Load(SfxBuffer*, SfxSample*) { Con_Log("QS_Load\n"); }
QS_EXPORT void QS_Reset(SfxBuffer*) { Con_Log("QS_Reset\n"); }
QS_EXPORT void QS_Play(SfxBuffer*) { Con_Log("QS_Play\n"); }
QS_EXPORT void QS_Stop(SfxBuffer*) { Con_Log("QS_Stop\n"); }
#ifndef TEST_DRIVER_NO_REFRESH
QS_EXPORT void QS_Refresh(SfxBuffer*) { Con_Log("QS_Refresh\n"); }
#endif
QS_EXPORT void QS_Event(int event) { Con_Log("QS_Event %d\n", event); }
QS_EXPORT void QS_Set(SfxBuffer*, int property, float value) { Con_Log("QS_Set %d %g\n", property, value); }
QS_EXPORT void QS_Setv(SfxBuffer*, int property, float* v) { Con_Log("QS_Setv %d %g\n", property, v[0]); }
QS_EXPORT void QS_Listener(int property, float value) { Con_Log("QS_Listener %d %g\n", property, value); }
QS_EXPORT void QS_Listenerv(int property, float* v) { Con_Log("QS_Listenerv %d %g\n", property, v[0]); }
