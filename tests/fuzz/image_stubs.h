// What the image decoders use of the engine, for the fuzz targets: messages
// are dropped and no file is ever opened.
#pragma once

#include <cstdarg>

#include "engine/core/files/f_stream.h"
#include "kv/engine_exports.h"

extern "C" void Con_Log(const char*, ...) {}
FileStream* F_OpenStream(const char*, const char*) { return nullptr; }
void F_CloseStream(FileStream*) {}
int F_ReadStream(void*, int, FileStream*) { return 0; }
