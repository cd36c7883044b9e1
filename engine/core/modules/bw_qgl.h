// Loading of the renderer library and its table of entry points.
#pragma once

#include "kv/engine_exports.h"
#include "kv/qgl.h"

// The entry points of the loaded renderer library.
extern QglTable qgl;

// Loads the library named by -gl (default "qrKVOpenGL.dll"), fetches its 54
// entry points and checks its interface version. 1 on success; otherwise
// an error box has been shown and the result is 0.
int BW_InitQGL();
// Unloads the library and forgets its handle and entry points.
void BW_ShutdownQGL();

// The message box used before the console exists (error flag, format).
void BW_ErrorBox(int error, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
