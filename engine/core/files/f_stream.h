// File streams over disk files and over private copies of lumps, and the
// BW_DIREC mappings from file paths to lumps.
#pragma once

#include <cstdint>

#include "engine/core/files/f_path.h"

enum : uint8_t {
  FSF_OPEN = 0x1,       // the slot is in use
  FSF_REAL_FILE = 0x2,  // a disk file (clear: a lump copy)
  FSF_END = 0x4,        // a read asked for more than was left
};

constexpr int F_MAX_STREAMS = 64;
constexpr int F_MAX_DIRECS = 1024;

struct FileStream {
  uint8_t flags;
  int size;        // length of a lump copy
  void* data;      // the FILE* of a disk file, the zone block of a lump copy
  uint8_t* cursor; // into the lump copy
};

FileStream* F_OpenStream(const char* path, const char* mode);
void F_CloseStream(FileStream* stream);
int F_ReadStream(void* dest, int count, FileStream* stream);
int F_GetCStream(FileStream* stream);
int F_TellStream(FileStream* stream);
int F_SeekStream(FileStream* stream, int offset, int origin);
void F_RewindStream(FileStream* stream);
int F_FileExists(const char* path);

// Rebuilds the mappings from every BW_DIREC lump of the directory.
void F_InitDirec();
// Frees every mapping and closes every open stream.
void F_ShutdownDirec();
void F_AddDirec(const char* lumpName, const char* path);
void F_ParseDirecLump(const char* text);
// The mapping of an absolute path (compared ignoring case), or -1.
int F_FindDirecPath(const char* absolutePath);

// The mappings in table order.
int F_DirecCount();
const char* F_DirecPath(int index);
const char* F_DirecLump(int index);

// Reads one line into the zero-filled buffer: carriage returns are dropped,
// the line feed ends the line and is not stored, at most size - 1
// characters (the rest of a longer line is the next read). At the end of the
// stream its end flag is set.
void M_ReadLine(char* buffer, int size, FileStream* stream);
