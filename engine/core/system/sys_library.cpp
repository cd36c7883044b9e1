/*
 * Maps Windows-style library names to shared objects beside the program, opens them, and offers
 * the engine's export table to those that have the entry symbol. The program directory is detected
 * on first use unless it was set before, and the text of the last failed load is kept until
 * another failure replaces it.
 */
#include "engine/core/system/sys_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "kv/export_table.h"

namespace {
std::string g_programDir;
std::string g_lastError;

std::string DetectProgramDir() {
  char buf[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "./";
  buf[n] = '\0';
  std::string path(buf);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}
}  // namespace

const std::string& Sys_ProgramDir() {
  if (g_programDir.empty()) g_programDir = DetectProgramDir();
  return g_programDir;
}

void Sys_SetProgramDir(const std::string& dir) {
  g_programDir = dir;
  if (!g_programDir.empty() && g_programDir.back() != '/') g_programDir += '/';
}

std::string Sys_LibraryPath(const char* name) {
  std::string n(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  size_t len = n.size();
  // The ending is matched in any case, and names with another ending keep it.
  if (len >= 4 && strcasecmp(n.c_str() + len - 4, ".dll") == 0) n = n.substr(0, len - 4) + ".so";
  if (!n.empty() && n[0] == '/') return n;
  return Sys_ProgramDir() + n;
}

void* Sys_LoadLibrary(const char* name) {
  std::string path = Sys_LibraryPath(name);
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* err = dlerror();
    g_lastError = err ? err : "unknown error";
    return nullptr;
  }
  auto entry = reinterpret_cast<KvLibraryEntryFn>(dlsym(lib, KV_LIBRARY_ENTRY));
  // A library without the entry is accepted as it is. One whose entry returns zero is closed
  // again.
  if (entry && !entry(BW_ExportTable())) {
    g_lastError = path + ": the library refused the engine's export table";
    dlclose(lib);
    return nullptr;
  }
  return lib;
}

void* Sys_GetProcAddress(void* library, const char* symbol) {
  return library ? dlsym(library, symbol) : nullptr;
}

void Sys_FreeLibrary(void* library) {
  if (library) dlclose(library);
}

const char* Sys_LibraryError() { return g_lastError.c_str(); }
