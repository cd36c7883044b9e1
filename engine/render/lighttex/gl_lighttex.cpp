// Light, glow, flare and detail textures.
#include "engine/render/lighttex/gl_lighttex.h"

#include <cstdint>
#include <vector>

#include "engine/core/console/con_main.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/images/img_files.h"
#include "kv/qgl.h"
#include "kv/zone_tags.h"

namespace {

// Makes textures from lumps on first use and remembers their GL names. The light, glow and flare
// images are described by static records and go through one routine, which uploads when needed and
// then publishes the image's size in glTex. Detail textures keep their names in the run-time
// detail table instead, where records naming the same lump share one texture. There glTex is -1
// before a load is tried, 0 after one that gave nothing, and positive for a real name.
struct LumpTex {
  const char* lump;
  int side, height;
  int minify, magnify, wrapS, wrapT;
  int set;  // the texture manager's set that clears it
  unsigned name;
};

LumpTex g_light{"DLIGHT", 64, 64, QGL_LINEAR, QGL_LINEAR, QGL_CLAMP, QGL_CLAMP, TEXSET_SYSTEM, 0};
// Repeats along S but clamps along T, so the strip tiles sideways while its 32 rows never wrap.
LumpTex g_glow{"WDLIGHT", 4, 32, QGL_LINEAR, QGL_LINEAR, QGL_REPEAT, QGL_CLAMP, TEXSET_SYSTEM, 0};
LumpTex g_flares[3] = {
    {"FLARE", 64, 64, QGL_NEAREST, QGL_LINEAR, QGL_CLAMP, QGL_CLAMP, TEXSET_OTHER, 0},
    {"BRFLARE", 64, 64, QGL_NEAREST, QGL_LINEAR, QGL_CLAMP, QGL_CLAMP, TEXSET_OTHER, 0},
    {"BIGFLARE", 128, 128, QGL_NEAREST, QGL_LINEAR, QGL_CLAMP, QGL_CLAMP, TEXSET_OTHER, 0},
};

void Facts(float w, float h) {
  glTex.width = w;
  glTex.height = h;
  glTex.masked = 0;
  glTex.detail = nullptr;
}

// A new texture with the bytes as they are (no mipmaps), left bound.
unsigned UploadRaw(int format, int w, int h, int mipmap, const void* bytes) {
  unsigned name = qgl.QG_NewTexture();
  GL_ForgetBoundTexture();
  GL_BindTexture(name);
  if (!qgl.QG_TexImage(format, w, h, mipmap, bytes)) return 0;
  return name;
}

// Acts on the texture bound at the moment, so it must directly follow the upload.
void Params(int minify, int magnify, int wrapS, int wrapT) {
  qgl.QG_TexParameter(QGL_MIN_FILTER, minify);
  qgl.QG_TexParameter(QGL_MAG_FILTER, magnify);
  qgl.QG_TexParameter(QGL_WRAP_S, wrapS);
  qgl.QG_TexParameter(QGL_WRAP_T, wrapT);
}

unsigned Prepare(LumpTex& t) {
  // A name of 0 means not made. GL_TrackTexture is given the address of this field, so the records
  // must stay at a fixed place in memory.
  if (!t.name) {
    const int lump = W_GetNumForName(t.lump);
    const size_t need = static_cast<size_t>(t.side) * t.height;
    const auto* bytes = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE));
    // A lump shorter than the texture would be read past its end.
    std::vector<uint8_t> pixels(need, 0);
    const size_t have = static_cast<size_t>(W_LumpLength(lump));
    // A 1000-byte lump for a 64x64 image fills the first 1000 of 4096 pixels and the rest stay 0;
    // bytes beyond the need are ignored.
    for (size_t i = 0; i < need && i < have; i++) pixels[i] = bytes[i];
    t.name = UploadRaw(QGL_LUMINANCE, t.side, t.height, 0, pixels.data());
    Params(t.minify, t.magnify, t.wrapS, t.wrapT);
    W_SetLumpCacheTag(lump, ZONE_CACHE);
    GL_TrackTexture(t.set, &t.name);
  }
  // Done on every call, not just after an upload, because glTex is shared and may describe another
  // texture.
  Facts(static_cast<float>(t.side), static_cast<float>(t.height));
  return t.name;
}

// Every record of the run-time detail table.
std::vector<DetailInfo*> Records() {
  std::vector<DetailInfo*> out;
  for (int i = 0; i < countDetails.num; i++) out.push_back(&details[i]);
  return out;
}

// Searches from the end, so the later of two records for one number wins; -1 when there is none.
int FindRecord(int number, int byTexture) {
  for (int i = countDetails.num - 1; i >= 0; i--)
    if ((byTexture ? details[i].wallTexture : details[i].flatLump) == number) return i;
  return -1;
}

}  // namespace

unsigned GL_SetLightTexture() { return Prepare(g_light); }
unsigned GL_PrepareGlowTexture() { return Prepare(g_glow); }

unsigned GL_PrepareFlareTexture(int index) {
  if (index < 0 || index > 2) return 0;
  return Prepare(g_flares[index]);
}

// Tries the lump as a PCX first, then as raw grey pixels whose length alone gives the side: 16384
// bytes make 128x128.
unsigned GL_LoadDetailTexture(int lump) {
  if (lump < 0 || lump >= numlumps) return 0;
  const int length = W_LumpLength(lump);
  const auto* bytes = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE));
  unsigned name = 0;
  int w = 0, h = 0;
  if (PCX_HeaderSize(bytes, static_cast<size_t>(length), &w, &h)) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    if (PCX_MemoryLoad(bytes, length, w, h, rgb.data())) {
      name = UploadRaw(QGL_RGB, w, h, 1, rgb.data());
      if (!name) {
        char lumpName[9] = {};
        // The ninth byte stays 0 and ends a name that fills all eight.
        for (int i = 0; i < 8; i++) lumpName[i] = W_LumpName(lump)[i];
        Con_FatalError("GL_LoadDetailTexture: %-8s (%ix%i): not powers of two.\n", lumpName, w, h);
      }
    }
  }
  if (!name) {
    int side = length == 65536 ? 256 : length == 16384 ? 128 : length == 4096 ? 64 : 0;
    if (!side) {
      Con_Log("GL_LoadDetailTexture: Must be 128x128 or 64x64.\n");
      W_SetLumpCacheTag(lump, ZONE_CACHE);
      return 0;
    }
    name = UploadRaw(QGL_LUMINANCE, side, side, 1, bytes);
  }
  // This minify filter needs mipmaps, which is why both uploads above pass 1.
  Params(QGL_LINEAR_MIPMAP_LINEAR, QGL_LINEAR, QGL_REPEAT, QGL_REPEAT);
  W_SetLumpCacheTag(lump, ZONE_CACHE);
  return name;
}

unsigned GL_FindDetailTexture(int number, int byTexture, DetailDef** outDef) {
  const int i = FindRecord(number, byTexture);
  if (outDef) *outDef = nullptr;
  if (i < 0) return 0;
  // Records and definitions share their index; a record past the definitions' count has none.
  if (outDef && i < defs.count[DEFK_DETAIL].num) *outDef = &defs.details[i];
  DetailInfo& r = details[i];
  if (r.glTex == -1) {
    const int made = static_cast<int>(GL_LoadDetailTexture(r.detailLump));
    // Failure is shared too: the stored 0 keeps a bad lump from being loaded again at each lookup.
    for (DetailInfo* other : Records())
      if (other->detailLump == r.detailLump) other->glTex = made;
  }
  return r.glTex > 0 ? static_cast<unsigned>(r.glTex) : 0;
}

void GL_FillDetailInfo(DetailTexInfo* info, int number, int byTexture) {
  *info = DetailTexInfo{};
  DetailDef* def = nullptr;
  info->tex = GL_FindDetailTexture(number, byTexture, &def);
  if (!info->tex) return;
  info->width = info->height = 128;
  if (def) {
    info->strength = def->strength;
    info->scale = def->scale;
    info->maxDist = def->maxDist;
  }
}

void GL_DeleteDetailTexture(DetailInfo* record) {
  if (!record || record->glTex == -1) return;
  // Copied first, since the loop below overwrites the record's own field while still comparing.
  const int name = record->glTex;
  if (name > 0) {
    const unsigned n = static_cast<unsigned>(name);
    qgl.QG_DeleteTextures(1, &n);
    GL_ForgetBoundTexture();
  }
  for (DetailInfo* other : Records())
    if (other->glTex == name) other->glTex = -1;
  record->glTex = -1;
}

// With two records on name 7, the first deletes it and sets both to -1, so the second is not
// deleted twice.
void GL_DeleteDetailTextures() {
  for (DetailInfo* r : Records())
    if (r->glTex > 0) GL_DeleteDetailTexture(r);
    else r->glTex = -1;
}

void GL_RegisterSpecialTextures() {
  // A lump directory without the engine's own WAD (a test's) has no light
  // textures to load; their first use is then the fatal lookup.
  GL_SetSystemTextureLoader([] {
    if (W_FindNumForName(g_light.lump) >= 0) GL_SetLightTexture();
    if (W_FindNumForName(g_glow.lump) >= 0) GL_PrepareGlowTexture();
  });
}
