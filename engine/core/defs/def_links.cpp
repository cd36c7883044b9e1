// What the definitions ask of the WAD layer, the file layer, the renderer,
// the plug-in hooks and the game module, in one place.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/modules/bw_game.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/files/f_path.h"
#include "engine/core/files/f_stream.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_hooks.h"
#include "engine/render/model/r_model.h"



namespace {

// Adapts the definitions code to the rest of the engine: each function forwards to a WAD, file,
// renderer, hook or game call and settles details such as empty names and buffer sizes. Two of the
// links are function pointers that can be replaced, and the game link gives 0 while the module has
// no value query.
intptr_t GameValueThroughTable(int id) { return gx.G_GetValue ? gx.G_GetValue(id) : 0; }

int CallHooksThroughExport(int type) {
  // Set before the call so that the hooks find the main database.
  bw_hookDefs = &defs;
  return BW_CallHooks(type);
}

}  // namespace

intptr_t (*defGameGetValue)(int id) = GameValueThroughTable;
int (*defCallHooks)(int type) = CallHooksThroughExport;

bool Def_Verbose() { return ArgPresent("-verbose") != 0; }

int DefL_LumpNumForName(const char* name) {
  if (!name || !name[0]) return -1;
  return W_FindNumForName(name);
}

int DefL_LumpCount() { return numlumps; }

int DefL_TextureNum(const char* name) { return R_LookupTextureNum(name); }

void DefL_ResolvePath(const char* path, char* dest, size_t size) {
  char buf[M_PATH_MAX + 1];
  // The resolver is given no size, so it gets a full-length buffer and the result is cut to the
  // caller's size afterwards.
  M_ResolvePath(path, buf);
  snprintf(dest, size, "%s", buf);
}

// False covers two cases, readable as named and found in neither place; dest is left untouched in
// both.
bool DefL_FindInBaseDir(const char* path, char* dest, size_t size) {
  if (M_FileReadable(path)) return false;
  char buf[M_PATH_MAX + 1];
  M_PrefixBaseDir(path, buf);
  if (!M_FileReadable(buf)) return false;
  snprintf(dest, size, "%s", buf);
  return true;
}

// The caller owns the malloc'd buffer. A NUL follows the data but is not counted in length, so an
// empty file gives length 0.
bool DefL_ReadFile(const char* path, char** data, size_t* length) {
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

void DefL_ForAll(const char* directory, const char* pattern, int (*callback)(const char*, void*), void* parm) {
  std::string dir = directory;
  // "Defs" and "*.qed" become "Defs\*.qed"; an empty directory leaves the pattern as it is.
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '\\';
  F_ForAll((dir + pattern).c_str(), parm, callback);
}

void DefL_ResetFileGuard() { M_ResetCheckedFiles(); }

int DefL_FileGuard(const char* path) { return CheckFile(path); }

void DefL_AddModelPath(const char* dir, int atEnd) {
  R_AddModelPath(dir, atEnd);
}

void DefL_ClearModelPath() {
  R_ClearModelPath();
}
