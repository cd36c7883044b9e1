// Fuzz target: PNAMES, TEXTURE1 and TEXTURE2. Whatever the lumps hold, the
// reader stays inside them and either builds textures whose patch
// placements name patches that exist, or ends through the fatal error path
// with its message, as the engine does for a broken texture directory.
// fuzz-sources: -DKV_ENGINE=1 engine/render/data/r_data.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/textures/gl_patch.h"
#include "engine/render/data/r_data.h"
#include "zone_stubs.h"
#define KV_FUZZ_NO_OPTIONS
#define KV_FUZZ_NO_LUMPS
#define KV_FUZZ_NO_CLOCK
#define KV_FUZZ_NO_PROGRESS
#include "absent_engine.h"

namespace {
struct Fatal {};
constexpr int kPatchLumps = 1000;
}  // namespace

// What the reader's file uses of the rest of the engine; the texture reader
// itself calls none of the functions.
extern "C" void Con_Log(const char*, ...) {}
extern "C" void Con_FatalError(const char*, ...) { throw Fatal{}; }
void GL_BindTexture(unsigned) { abort(); }
void R_PrecacheObjects(void (*)(int)) { abort(); }
void GL_ClearTextureMemory() { abort(); }
unsigned GL_PrepareFlat(int) { abort(); }
unsigned GL_PrepareTexture(int) { abort(); }
int R_ReadPatchHeader(const uint8_t*, size_t, PatchHeader*) { abort(); }
void Cl_ResetLumpTranslation() { abort(); }
extern "C" void Z_FreeTagRange(int, int) { abort(); }
extern "C" void* Z_Resize(void*, size_t, int) { abort(); }
BwMapData bw_map;
char bw_skyFlatName[9];
int bw_translationSize;
uint8_t* bw_translationTables;
BwValues bw_values;
GameApiTable gx;
int numlumps;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > (1 << 20)) return 0;
  // The first four bytes give the lengths of PNAMES and TEXTURE1; the fifth
  // whether TEXTURE2 follows; then the three lumps, each an exact-size copy.
  size_t body = size - 5;
  size_t pnLength = (data[0] | data[1] << 8) % (body + 1);
  size_t t1Length = (data[2] | data[3] << 8) % (body - pnLength + 1);
  size_t t2Length = body - pnLength - t1Length;
  bool hasTexture2 = data[4] & 1;
  const uint8_t* p = data + 5;
  std::unique_ptr<uint8_t[]> pnames(new uint8_t[pnLength + 1]), tex1(new uint8_t[t1Length + 1]),
      tex2(new uint8_t[t2Length + 1]);
  memcpy(pnames.get(), p, pnLength);
  memcpy(tex1.get(), p + pnLength, t1Length);
  memcpy(tex2.get(), p + pnLength + t1Length, t2Length);
  // A patch name that begins with "-" is not among the lumps.
  auto lookup = [](const char* name) { return name[0] == '-' ? -1 : static_cast<unsigned char>(name[1]) % kPatchLumps; };
  try {
    R_ReadTextures(pnames.get(), pnLength, tex1.get(), t1Length, hasTexture2 ? tex2.get() : nullptr, t2Length, lookup);
    for (int i = 0; i < numtextures; i++) {
      const WallTexture* t = textures[i];
      if (!t || t->patchCount < 0) abort();
      for (int k = 0; k < t->patchCount; k++)
        if (t->patches[k].lump < 0 || t->patches[k].lump >= kPatchLumps) abort();
    }
    if (textures[numtextures] || texturetranslation[numtextures] != numtextures) abort();
  } catch (const Fatal&) {
  }
  Z_FreeAll();
  return 0;
}
