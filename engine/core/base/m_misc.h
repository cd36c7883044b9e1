// File utilities: the base-directory rule for paths, whole-file reading and
// writing, directory creation, the 8-character base name of a file, the
// registry of files already accepted for reading, and heap blocks.
//
// Exports declared in kv/engine_exports.h: M_LoadFileZone (133),
// M_LoadFileHeap (134), M_SaveFile (135), M_FileBaseName (136),
// M_LowerExtension (137), M_MakeDirectories (138), M_FileReadable (139),
// M_ResolvePath (140), M_SaveScreenshotTGA (210).
#pragma once

#include <cstddef>

#include "kv/engine_exports.h"

// Paths are at most this many characters after resolution (longer ones are
// cut); destinations of the path functions hold M_PATH_MAX + 1 bytes.
constexpr int M_PATH_MAX = 255;

// The most files CheckFile keeps.
constexpr int M_MAX_CHECKED_FILES = 500;

// Base directory + path unless the path is absolute.
void M_PrefixBaseDir(const char* path, char* dest);

// 1 when the file has not been accepted before (and now is), 0 when it was,
// when it cannot be found, or when the registry is full.
int CheckFile(const char* path);
// Forgets every accepted file (a new reading of the definitions).
void M_ResetCheckedFiles();

void* M_HeapAlloc(size_t size);
void* M_HeapCalloc(size_t size);
void M_HeapFree(void* ptr);
