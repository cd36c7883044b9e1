// Fuzz target: the game's script reader (the animation definitions and the
// per-map link scripts). Whatever the lump holds, reading tokens, numbers
// and lists stays inside the lump and the token buffer, and a bad number or
// a missing token ends through the fatal error path with the script's name.
// fuzz-sources: tests/fuzz/game_script_reader.cpp
#undef KV_ENGINE
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/rules/g_local.h"
#include "game_exports_stub.h"

extern char scToken[64];
extern int scEnd, scLine;

namespace {
struct Fatal {};
const uint8_t* g_lump = nullptr;
size_t g_size = 0;

const char* LumpName(int) { return "ANIMDEFS"; }
int LumpLength(int) { return static_cast<int>(g_size); }
void* CacheLump(int, int) {
  void* copy = malloc(g_size ? g_size : 1);  // an exact-size copy, freed by SC_Close through Z_Free
  memcpy(copy, g_lump, g_size);
  return copy;
}
void Free(void* p) { free(p); }
void FatalError(const char* fmt, ...) {
  if (strncmp(fmt, "%s", 2) != 0) abort();  // the wrapper passes the formatted text
  throw Fatal{};
}
const char* const kWords[] = {"flat", "texture", "pic", "tics", "rand", "{", "}", nullptr};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace fuzz_exports;
  Set(ORD_W_LumpName, &LumpName);
  Set(ORD_W_LumpLength, &LumpLength);
  Set(ORD_W_CacheLumpNum, &CacheLump);
  Set(ORD_Z_Free, &Free);
  Set(ORD_Con_FatalError, &FatalError);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;
  // The first byte chooses the order of the reader's calls; the rest is the lump.
  uint8_t pattern = data[0];
  g_lump = data + 1;
  g_size = size - 1;
  SC_OpenLump(0);
  int lastLine = scLine;
  for (int step = 0; step < 100000 && !scEnd; step++) {
    try {
      switch ((pattern >> (step % 4 * 2)) & 3) {
        case 0: SC_ReadToken(); break;
        case 1: SC_GetNumber(); break;
        case 2:
          if (SC_ReadToken()) {
            SC_TokenIndex(kWords);
            SC_PushBack();
            SC_RequireToken();
          }
          break;
        case 3: SC_RequireNumber(); break;
      }
    } catch (const Fatal&) {
      SC_ReadToken();  // past the bad token
    }
    if (strnlen(scToken, sizeof scToken) >= sizeof scToken || scLine < lastLine) abort();
    lastLine = scLine;
  }
  SC_Close();
  return 0;
}
