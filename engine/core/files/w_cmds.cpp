// Console commands over the loaded data files: load, unload, reset,
// listfiles and dump.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/files/f_stream.h"
#include "engine/core/console/con_main.h"
#include "kv/console.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "platform/fs/fs_path.h"

namespace {

// What runs after the files changed (W_SetUpdateState).
void (*updateState)() = nullptr;

void Print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1023 characters is cut off. The result goes on through "%s", so a percent sign in a
// path or lump name is not taken as a format again.
void Print(const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  Con_Print("%s", text);
}

// After files were added or removed; without the engine's full update, the
// part this layer owns: the lump mappings.
void UpdateState() {
  if (updateState) updateState();
  else F_InitDirec();
}

// The common body of load and unload. Each file is handled on its own and reports OK or Failed!,
// so one failure does not stop the rest, and the command returns 1 either way.
int LoadOrUnload(int argc, char** argv, bool load) {
  if (argc == 1) {
    Print(load ? "Usage: load (file) ...\n" : "Usage: unload (file) ...\n");
    return 1;
  }
  bool changed = false;
  for (int i = 1; i < argc; ++i) {
    Con_Log(load ? "Loading %s...\n" : "Unloading %s...\n", argv[i]);
    const int ok = load ? W_AddFile(argv[i]) : W_RemoveFile(argv[i]);
    Con_Log(ok ? "OK\n" : "Failed!\n");
    // One success is enough: a good file followed by a missing one still leaves this true.
    changed |= ok != 0;
  }
  // The update runs once after the last file, not once for each, and not at all when every file
  // failed.
  if (changed) UpdateState();
  return 1;
}

}  // namespace

int CCmdLoadFile(int argc, char** argv) { return LoadOrUnload(argc, argv, true); }
int CCmdUnloadFile(int argc, char** argv) { return LoadOrUnload(argc, argv, false); }

// Updates the state every time, even if there was no run-time file to remove.
int CCmdResetLumps(int argc, char** argv) {
  GL_SetScreenFilter(0);
  W_Reset();
  Con_Log("Only startup files remain.\n");
  UpdateState();
  return 1;
}

int CCmdListFiles(int argc, char** argv) {
  int total = 0;
  for (int i = 0; i < W_FileCount(); ++i) {
    const WadFile* f = W_File(i);
    Print("%s (%d lump%s%s)", f->path, f->lumpCount, f->lumpCount == 1 ? "" : "s",
          f->addedAfterStartup ? "" : ", startup");
    // Only IWADs show their identification, as eight hexadecimal digits on the same line.
    if (f->iwad) Print(" [%08x]", W_FileIdentification(i));
    Print("\n");
    total += f->lumpCount;
  }
  Print("Total: %d lumps in %d files.\n", total, W_FileCount());
  return 1;
}

int CCmdDumpLump(int argc, char** argv) {
  if (argc != 2) {
    Print("Usage: dump (name)\n");
    Print("Writes out the specified lump to (name).dum.\n");
    return 1;
  }
  const int lump = W_FindNumForName(argv[1]);
  if (lump < 0) {
    Print("No such lump.\n");
    return 0;
  }
  // The static tag keeps the zone from purging the data while it is written out.
  void* data = W_CacheLumpNum(lump, ZONE_STATIC);
  // A lump name may fill all 8 bytes without a terminator; the ninth byte stays 0 and ends the
  // string.
  char name[9] = {};
  memcpy(name, W_LumpName(lump), 8);
  // Ample room: at most 8 characters, ".dum" and the terminator make 13 bytes.
  char path[32];
  snprintf(path, sizeof path, "%s.dum", name);
  // The name is the WAD's: it may hold separators or dots.
  const char* why = nullptr;
  if (!FS_UserPathAllowed(path, &why)) {
    Print("dump: \"%s\" is refused: %s.\n", path, why);
    return 0;
  }
  int result = 0;
  if (FILE* f = FS_Open(path, "wb")) {
    fwrite(data, 1, static_cast<size_t>(W_LumpLength(lump)), f);
    fclose(f);
    Print("%s dumped to %s.\n", name, path);
    result = 1;
  } else {
    Print("Couldn't open %s for writing. %s\n", path, strerror(errno));
  }
  Z_ChangeTag(data, ZONE_CACHE);
  return result;
}

// Passing null brings back the fallback in UpdateState, F_InitDirec.
void W_SetUpdateState(void (*afterChange)()) { updateState = afterChange; }

void W_Register() {
  // The entry of null pointers marks the end of the table, so new commands go before it.
  static const Ccmd commands[] = {
      {"dump", CCmdDumpLump, "Dump a data lump currently loaded in memory."},
      {"listfiles", CCmdListFiles, "List all the loaded data files and show information about them."},
      {"load", CCmdLoadFile, "Load a data file (a WAD or a lump)."},
      {"reset", CCmdResetLumps, "Reset the data files into what they were at startup."},
      {"unload", CCmdUnloadFile, "Unload a data file from memory."},
      {nullptr, nullptr, nullptr}};
  Con_RegisterCommands(commands);
  Con_RestrictCommand("dump");
}
