// Fuzz target: whole key map files, read by the "keymap" command through
// the file streams. Whatever the file holds, reading it stays inside its
// buffers and gives maps that "dumpkeymap" writes and "keymap" reads back
// unchanged.
// fuzz-sources: -DKV_ENGINE=1 -I/usr/include/SDL2 engine/core/input/i_keymap.cpp engine/core/input/i_keyline.cpp engine/core/files/f_stream.cpp engine/core/files/f_path.cpp engine/core/base/m_misc.cpp platform/fs/fs_path.cpp platform/lzss/lzss.cpp
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/files/w_wad.h"
#include "engine/core/input/i_input.h"
#include "fuzz_temp.h"
#define KV_FUZZ_NO_OPTIONS
#define KV_FUZZ_NO_LUMPS
#define KV_FUZZ_NO_SCREEN
#define KV_FUZZ_FATAL_ABORTS
#include "absent_engine.h"
#include "zone_stubs.h"

// What the command uses of the rest of the engine: no lumps stand for files.
bool shiftDown = false, altDown = false;
LumpInfo* lumpinfo = nullptr;
int numlumps = 0;
extern "C" void Con_Print(const char*, ...) {}
extern "C" void Con_Log(const char*, ...) {}
const char* Con_ConfigPath() { return "Ostyl.cfg"; }  // no mapping stands in for it

namespace {
bool Run(int (*command)(int, char**), const std::string& path) {
  std::string name = "keymap", file = path;
  char* argv[] = {name.data(), file.data()};
  return command(2, argv) == 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::string input = FuzzWriteFile("input", data, size), output = FuzzTempDir() + "/output";
  if (!Run(CCmdKeyMap, input)) abort();
  uint8_t maps[3][256];
  memcpy(maps[0], keyMapPlain, 256);
  memcpy(maps[1], keyMapShift, 256);
  memcpy(maps[2], keyMapAlt, 256);
  // The dump is written inside the user folder: the temporary folder is
  // current while it is written.
  static char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(FuzzTempDir().c_str()) != 0) abort();
  bool dumped = Run(CCmdDumpKeyMap, "output");
  if (chdir(cwd) != 0 || !dumped || !Run(CCmdKeyMap, output)) abort();
  if (memcmp(maps[0], keyMapPlain, 256) || memcmp(maps[1], keyMapShift, 256) || memcmp(maps[2], keyMapAlt, 256)) abort();
  return 0;
}
