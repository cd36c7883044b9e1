// Fuzz target: the BW_DIREC lump. Whatever the text, each mapping it gives
// has a lump name of one to eight upper-case characters and an absolute path
// that finds that mapping again; more mappings than the table holds end the
// program through the fatal error path, as the engine does.
// fuzz-sources: -DKV_ENGINE=1 engine/core/files/f_stream.cpp engine/core/files/f_path.cpp platform/fs/fs_path.cpp platform/lzss/lzss.cpp
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/files/f_stream.h"
#include "engine/core/files/w_wad.h"
#include "zone_stubs.h"
#define KV_FUZZ_NO_OPTIONS
#define KV_FUZZ_NO_LUMPS
#include "absent_engine.h"

namespace {
struct Fatal {};
}  // namespace

LumpInfo* lumpinfo = nullptr;
int numlumps = 0;
extern "C" void Con_Log(const char*, ...) {}
extern "C" void Con_FatalError(const char*, ...) { throw Fatal{}; }
const char* Con_ConfigPath() { return "Ostyl.cfg"; }  // no mapping stands in for it

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);  // the lump with its terminator
  F_ShutdownDirec();
  try {
    F_ParseDirecLump(text.c_str());
  } catch (const Fatal&) {
    if (F_DirecCount() != F_MAX_DIRECS) abort();  // only a full table ends the program
    return 0;
  }
  for (int i = 0; i < F_DirecCount(); i++) {
    const char* lump = F_DirecLump(i);
    size_t n = strnlen(lump, 9);
    if (n < 1 || n > 8) abort();
    for (size_t k = 0; k < n; k++)
      if (islower(static_cast<unsigned char>(lump[k]))) abort();
    const char* path = F_DirecPath(i);
    if (!path || (path[0] != '/' && path[0] != '\\') || F_FindDirecPath(path) != i) abort();
  }
  return 0;
}
