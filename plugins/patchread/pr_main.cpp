// The plug-in's entry, its definition hook and the choice of patches: the
// SNAPWELT lumps of the loaded WADs and the files named after -swt.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "kv/hooks.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "platform/fs/fs_path.h"
#include "plugins/patchread/patchread.h"

namespace {

constexpr int PATCH_LUMP_TAG = 101;
constexpr int PATH_ROOM = 256;  // the engine's path functions write this much

bool HasFolder(const char* name) { return strchr(name, '\\') || strchr(name, '/'); }

// Goes down from the highest lump number, so without -allswts the one patch applied is the
// SNAPWELT lump with the highest number. With the switch the walk goes on, and a lower-numbered
// lump, applied later, overwrites values that both set.
void ApplyPatchLumps() {
  bool all = ArgPresent("-allswts");
  int count = static_cast<int>(BW_GetValue(EV_NUMLUMPS));
  for (int lump = count - 1; lump >= 0; lump--) {
    if (strncasecmp(W_LumpName(lump), "SNAPWELT", 8) != 0) continue;
    ApplyPatchLump(lump);
    if (!all) break;
  }
}

void ApplyPatchFiles() {
  int at = ArgFindWithParams("-swt", 1);
  if (!at) return;
  // The names run up to the next switch or the end of the arguments and are applied in that order.
  for (int p = at + 1; p < ArgCount() && !ArgIsSwitch(p); p++) {
    const char* name = Argv(p);
    char path[PATH_ROOM + 1] = {};
    int udir = 0;
    // The -udir folder is tried for a bare name that is not readable as it stands. A name with a
    // slash or backslash goes straight to M_ResolvePath.
    if (!HasFolder(name) && !M_FileReadable(name) && (udir = ArgFindWithParams("-udir", 1))) {
      std::string inDir = std::string(".\\") + Argv(udir + 1) + "\\pwads\\" + name;
      if (!M_FileReadable(inDir.c_str())) {
        Con_Log("UDIR: %s not found\nEntry ignored\n", inDir.c_str());
        continue;
      }
      snprintf(path, sizeof path, "%s", inDir.c_str());
    } else {
      M_ResolvePath(name, path);
    }
    if (M_FileReadable(path)) ApplyPatchFile(path);
  }
}

}  // namespace

PatchReader patch;

extern "C" int KV_LibraryInit() {
  BW_RegisterHook(HOOK_DEFS, PatchDefsHook);
  return 1;
}

// The database pointer is stored before a patch is read, since the section handlers use it without
// a null test. Lumps go before files, so a -swt file wins where both set the same value.
int PatchDefsHook(int, int, void* parameter) {
  patch.verbose = ArgPresent("-verbose");
  patch.db = static_cast<DefDatabase*>(parameter);
  if (!patch.db) return 1;
  ApplyPatchLumps();
  ApplyPatchFiles();
  return 1;
}

void ApplyPatchLump(int lump) {
  Con_Log("Applying Snapwelt: lump %i...\n", lump);
  int length = W_LumpLength(lump);
  if (length < 0) return;
  const void* data = W_CacheLumpNum(lump, PATCH_LUMP_TAG);
  // The reader cuts lines by writing zeros into the text, so it gets its own copy and not the
  // cached lump. The extra byte is needed because ReadPatch writes a terminator at text[length].
  char* text = static_cast<char*>(calloc(static_cast<size_t>(length) + 1, 1));
  if (!text) {
    Con_Log("Out of memory.\n");
    return;
  }
  if (data) memcpy(text, data, static_cast<size_t>(length));
  ReadPatch(text, static_cast<size_t>(length));
  free(text);
}

bool LoadPatchText(const char* path, char** text, size_t* length) {
  char resolved[PATH_ROOM + 1] = {};
  M_ResolvePath(path, resolved);
  // Only a regular file is read: a device would never end, and opening a
  // pipe waits for a writer.
  struct stat st;
  if (stat(FS_FindPath(resolved).c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    if (!S_ISDIR(st.st_mode)) Con_Log("%s is not a file; not read.\n", path);
    return false;
  }
  FILE* f = FS_Open(resolved, "rb");
  if (!f) return false;
  std::string data;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, got);
  fclose(f);
  // Read as text: a carriage return before a newline goes.
  std::string lines;
  lines.reserve(data.size());
  // A carriage return that no newline follows stays in the text.
  for (size_t i = 0; i < data.size(); i++)
    if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) lines += data[i];
  // The zeroed extra byte terminates the text, even for an empty file. The outputs are set on
  // success alone, and the caller then releases the buffer with free.
  char* out = static_cast<char*>(calloc(lines.size() + 1, 1));
  if (!out) return false;
  memcpy(out, lines.data(), lines.size());
  *text = out;
  *length = lines.size();
  return true;
}

void ApplyPatchFile(const char* path) {
  Con_Log("Applying Snapwelt: %s...\n", path);
  char* text = nullptr;
  size_t length = 0;
  if (!LoadPatchText(path, &text, &length)) return;
  ReadPatch(text, length);
  free(text);
}
