// WAD files and the lump directory: every lump of every loaded file in one
// ordered list, looked up by name from the last loaded lump backwards, read
// and cached in zone memory. The exported functions (W_FindNumForName ...)
// are declared in kv/engine_exports.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kv/engine_exports.h"
#include "kv/wad.h"

constexpr int WAD_PATH_MAX = 200;

// One loaded file, in load order. The path comes first: W_LumpSourceWAD
// hands the record out as the path text.
struct WadFile {
  char path[WAD_PATH_MAX];  // as opened, backslashes turned into slashes
  int lumpCount;            // lumps this file put into the directory
  int addedAfterStartup;    // 1 for a file added outside the start-up load
  int handle;               // open for reading while the file is loaded
  uint8_t iwad;             // magic "IWAD" and a path ending in "wad"
};

// The directory, read in place by the engine (engine value 50 is numlumps).
extern LumpInfo* lumpinfo;
extern int numlumps;

// Loads the start-up files: a NULL-terminated list of paths, IWADs first.
void W_InitMultipleFiles(const char* const* list);
// Makes sure an IWAD is loaded, trying the IWAD candidates.
void W_CheckIWAD();
// 1 when the file was added (also for an empty path, which adds nothing),
// 0 when it could not be opened or was refused.
int W_AddFile(const char* path);
// 1 when a loaded file of that path was removed.
int W_RemoveFile(const char* path);
// Removes every file added after start-up.
void W_Reset();
void W_ReadLumpSection(int lump, void* dest, int offset, int length);
uint32_t W_FileIdentification(int fileIndex);
int W_IsIWADFile(const char* path);

// The loaded files.
int W_FileCount();
const WadFile* W_File(int index);

// The IWAD candidates tried by W_CheckIWAD when no IWAD was loaded; a
// NULL-terminated list kept by the caller.
void W_SetIWADCandidates(const char* const* list);

// -dumpwaddir: "Lumps (%d total):" and one line per lump.
void W_PrintDirectory(FILE* out);

// Drops every file and lump (each file handle closed, cached copies left to
// the zone), as before the start-up load.
void W_Shutdown();

// Registers the console commands over the directory.
void W_Register();
// What runs after load, unload or reset changed the files (the engine's
// update of everything made from the lumps); without it only the lump
// mappings are rebuilt.
void W_SetUpdateState(void (*afterChange)());
// Console commands over the directory (argument 0 is the command word).
int CCmdLoadFile(int argc, char** argv);
int CCmdUnloadFile(int argc, char** argv);
int CCmdResetLumps(int argc, char** argv);
int CCmdListFiles(int argc, char** argv);
int CCmdDumpLump(int argc, char** argv);
