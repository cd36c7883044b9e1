// What the definitions ask of the WAD layer, the file layer, the renderer,
// the plug-in hooks and the game module, in one place.
#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/def_main.h"
#include "engine/core/m_misc.h"
#include "platform/fs/fs_path.h"

// The renderer's model search path (present once the renderer is in the program).
void R_AddModelPath(const char* dir, int atEnd) __attribute__((weak));
void R_ClearModelPath() __attribute__((weak));

// The file streams (BW_DIREC mappings apply), the walk over mapped paths and
// files, and the lump count of the WAD layer. While these are not in the
// program, files are read through the path layer and no lumps exist.
struct FileStream;
FileStream* F_OpenStream(const char* path, const char* mode) __attribute__((weak));
void F_CloseStream(FileStream* stream) __attribute__((weak));
int F_ReadStream(void* dest, int count, FileStream* stream) __attribute__((weak));
int F_ForAll(const char* pattern, void* parameter, int (*callback)(const char* path, void* parameter))
    __attribute__((weak));
extern int numlumps __attribute__((weak));

namespace {

int CallHooksThroughExport(int type) { return BW_CallHooks ? BW_CallHooks(type) : 0; }

}  // namespace

intptr_t (*defGameGetValue)(int id) = nullptr;
int (*defCallHooks)(int type) = CallHooksThroughExport;

bool Def_Verbose() { return ArgPresent("-verbose") != 0; }

int DefL_LumpNumForName(const char* name) {
  if (!W_FindNumForName || !name || !name[0]) return -1;
  return W_FindNumForName(name);
}

int DefL_LumpCount() { return &numlumps ? numlumps : 0; }

int DefL_TextureNum(const char* name) { return R_LookupTextureNum ? R_LookupTextureNum(name) : -1; }

void DefL_ResolvePath(const char* path, char* dest, size_t size) {
  char buf[1024];
  const char* from = path;
  if (M_ResolvePath) {
    M_ResolvePath(path, buf);
    from = buf;
  }
  snprintf(dest, size, "%s", from);
}

bool DefL_ReadFile(const char* path, char** data, size_t* length) {
  if (F_OpenStream && F_ReadStream && F_CloseStream) {
    FileStream* s = F_OpenStream(path, "rb");
    if (!s) return false;
    std::string text;
    char chunk[8192];
    for (int n; (n = F_ReadStream(chunk, sizeof(chunk), s)) > 0;) text.append(chunk, static_cast<size_t>(n));
    F_CloseStream(s);
    *length = text.size();
    *data = static_cast<char*>(malloc(text.size() + 1));
    memcpy(*data, text.c_str(), text.size() + 1);
    return true;
  }
  FILE* f = FS_Open(path, "rb");
  if (!f) return false;
  std::string text;
  char chunk[8192];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, n);
  fclose(f);
  *length = text.size();
  *data = static_cast<char*>(malloc(text.size() + 1));
  memcpy(*data, text.c_str(), text.size() + 1);
  return true;
}

void DefL_ForAll(const char* directory, const char* pattern, int (*callback)(const char*, void*), void* parm) {
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '\\';
  if (F_ForAll) {
    F_ForAll((dir + pattern).c_str(), parm, callback);
    return;
  }
  if (!strpbrk(pattern, "*?")) {
    std::string path = dir + pattern;
    if (FS_Exists(path.c_str())) callback(path.c_str(), parm);
    return;
  }
  std::string native = FS_FindPath(dir.empty() ? "." : dir.c_str());
  DIR* d = opendir(native.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    if (fnmatch(pattern, e->d_name, FNM_CASEFOLD) == 0) names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (!callback((dir + name).c_str(), parm)) return;
}

void DefL_ResetFileGuard() { M_ResetCheckedFiles(); }

int DefL_FileGuard(const char* path) { return CheckFile(path); }

void DefL_AddModelPath(const char* dir, int atEnd) {
  if (R_AddModelPath) R_AddModelPath(dir, atEnd);
}

void DefL_ClearModelPath() {
  if (R_ClearModelPath) R_ClearModelPath();
}
