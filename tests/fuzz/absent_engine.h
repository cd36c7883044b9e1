// The parts of the engine that lie around the code a fuzz target runs and
// that the target goes without: no command-line options, no lump directory,
// no clock, no progress bar, no sound, no screen. A target defines the macro
// of each group it needs before it includes this header.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "kv/engine_exports.h"

#ifdef KV_FUZZ_NO_OPTIONS
extern "C" int ArgPresent(const char*) { return 0; }
extern "C" int ArgFind(const char*) { return 0; }
extern "C" const char* ArgNextParam() { return nullptr; }
#endif

#ifdef KV_FUZZ_NO_LUMPS
extern "C" int W_FindNumForName(const char*) { return -1; }
extern "C" int W_GetNumForName(const char*) { abort(); }
extern "C" void* W_CacheLumpNum(int, int) { return nullptr; }
extern "C" int W_LumpLength(int) { return -1; }
extern "C" const char* W_LumpSourceWAD(int) { return ""; }
extern "C" void W_SetLumpCacheTag(int, int) {}
#endif

#ifdef KV_FUZZ_NO_CLOCK
extern "C" double Sys_ElapsedSeconds() { return 0; }
#endif

#ifdef KV_FUZZ_NO_PROGRESS
void Con_BeginProgress(const char*, int) {}
void Con_AdvanceProgress(int, int) {}
void Con_EndProgress() {}
#endif

#ifdef KV_FUZZ_NO_SOUND
extern "C" void S_LocalSound(int, MobjBase*, const float*, float) {}
extern "C" void S_PlaySoundLocalAtVolume(int, MobjBase*, float) {}
extern "C" void S_StopMatchingSounds(int, MobjBase*) {}
#endif

#ifdef KV_FUZZ_NO_SCREEN
extern "C" intptr_t BW_GetValue(int) { return 0; }
extern "C" uint8_t* GL_GrabScreenRGB() { return nullptr; }
extern "C" int saveTGA24_rgb888(const char*, int, int, const uint8_t*) { return 0; }
extern "C" int saveTGA16_rgb888(const char*, int, int, const uint8_t*) { return 0; }
#endif

#ifdef KV_FUZZ_QUIET_CONSOLE
extern "C" void Con_Print(const char*, ...) {}
extern "C" void Con_RegisterVariables(const Cvar*) {}
#endif

#ifdef KV_FUZZ_FATAL_ABORTS
extern "C" void Con_FatalError(const char*, ...) { abort(); }
#endif
