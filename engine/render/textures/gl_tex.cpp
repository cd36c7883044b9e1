// Texture upload and filtering.
#include "engine/render/textures/gl_tex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/console/con_msg.h"
#include "engine/render/textures/gl_hires.h"
#include "engine/render/fonts/gl_print.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/particles/rend_particle.h"
#include "engine/render/lighttex/gl_lighttex.h"
#include "kv/zone_tags.h"

// Turns images in memory into renderer textures and manages their lifetime. GL_UploadTexture picks
// the sides with GL_TextureSize, expands palette indexes to RGB(A), scales or places the picture,
// and hands it to the library as colours or, in paletted mode, as indexes found through pal18To8.
// The bind cache g_lastBound and the registered name addresses in g_sets are shared by the filter,
// delete and console functions. GL_StartTextureManager has to run first: the clearing and
// system-loading functions do nothing until it has set g_managerStarted.
int texQuality = 8;
int texMipmapMode = 3;
int texFilterRaw = 1;
int texFilterSprite = 1;
uint8_t texPaletted = 0;
int texGamma = 0;

int glMaxTexSize = 256;
int glRatioLimit = 0;
bool glPalettedMode = false;

uint8_t pal18To8[PAL18TO8_SIZE];
const int mipmapFilters[6] = {QGL_NEAREST, QGL_LINEAR, QGL_NEAREST_MIPMAP_NEAREST,
                              QGL_LINEAR_MIPMAP_NEAREST, QGL_NEAREST_MIPMAP_LINEAR, QGL_LINEAR_MIPMAP_LINEAR};

int GL_MipmapFilter(int mode) { return mipmapFilters[mode < 0 ? 0 : mode > 5 ? 5 : mode]; }

namespace {

// Level 0 is almost the identity; each higher level lifts the dark values
// more. Between the fixed entries the values are interpolated.
struct GammaPoint {
  int at, value;
};
const GammaPoint kGammaPoints[4][12] = {
    {{0, 2}, {1, 4}, {2, 5}, {3, 7}, {4, 8}, {5, 10}, {6, 11}, {7, 12}, {64, 77}, {128, 140}, {192, 199}, {255, 255}},
    {{0, 4}, {1, 7}, {2, 9}, {3, 11}, {4, 13}, {5, 15}, {6, 17}, {7, 19}, {64, 91}, {128, 153}, {192, 206}, {255, 255}},
    {{0, 8}, {1, 12}, {2, 16}, {3, 19}, {4, 22}, {5, 24}, {6, 27}, {7, 29}, {64, 108}, {128, 166}, {192, 214}, {255, 255}},
    {{0, 16}, {1, 23}, {2, 28}, {3, 32}, {4, 36}, {5, 39}, {6, 42}, {7, 45}, {64, 128}, {128, 181}, {192, 221}, {255, 255}},
};

struct GammaTables {
  uint8_t t[5][256];
  // Fills the five levels during static initialisation. Level 0 adds 1 up to 127, so 127 and 128
  // both give 128.
  GammaTables() {
    for (int v = 0; v < 256; v++) t[0][v] = static_cast<uint8_t>(v <= 127 ? v + 1 : v);
    for (int level = 1; level < 5; level++) {
      const GammaPoint* p = kGammaPoints[level - 1];
      for (int k = 0; k + 1 < 12; k++) {
        int span = p[k + 1].at - p[k].at;
        // Both ends are included, so an inner fixed point is written twice with the same value.
        // Level 1 at 35, between {7, 12} and {64, 77}: 12 + 65 * 28 / 57 = 43.
        for (int v = p[k].at; v <= p[k + 1].at; v++)
          t[level][v] = static_cast<uint8_t>(p[k].value + (p[k + 1].value - p[k].value) * (v - p[k].at) / span);
      }
    }
  }
};
const GammaTables kGamma;

uint8_t g_palette[768];
// The one bind cache: the texture the library has bound, or kUnknownBind
// when that is not known (a texture was deleted, or a bind went around it).
constexpr unsigned kUnknownBind = ~0u;
unsigned g_lastBound = kUnknownBind;

int ClampLevel(int level) { return level < 0 ? 0 : level > 4 ? 4 : level; }

}  // namespace


int CeilPow2(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The largest power of two not above n: 100 gives 64, 64 stays 64, and 0 gives 0.
int FloorPow2(int n) {
  int c = CeilPow2(n);
  return n < c ? c >> 1 : c;
}

// Rounds up only when n exceeds the lower power by more than the threshold share of it. With 0.5,
// 100 is 36 / 64 = 0.56 above 64 and becomes 128, while 90 (0.41) becomes 64.
int WeightedPow2(int n, float threshold) {
  int f = FloorPow2(n);
  if (f <= 0) return 1;
  return static_cast<float>(n - f) / static_cast<float>(f) > threshold ? f * 2 : f;
}

void GL_TextureSize(int width, int height, int* outWidth, int* outHeight, int* noScale) {
  int w, h;
  if (*noScale) {
    w = CeilPow2(width);
    h = CeilPow2(height);
    if (w > glMaxTexSize || h > glMaxTexSize) *noScale = 0;
  } else if (texQuality >= 8) {
    w = CeilPow2(width);
    h = CeilPow2(height);
  } else if (texQuality <= 0) {
    w = FloorPow2(width);
    h = FloorPow2(height);
  } else {
    float threshold = 1.0f - static_cast<float>(texQuality) * 0.125f;
    w = WeightedPow2(width, threshold);
    h = WeightedPow2(height, threshold);
  }
  if (w > glMaxTexSize) w = glMaxTexSize;
  if (h > glMaxTexSize) h = glMaxTexSize;
  // Lengthens the short side of too narrow a texture: with a limit of 8, 256 x 16 becomes 256 x
  // 32. It runs after the cut, so the ratio is taken from the final long side.
  if (glRatioLimit) {
    if (w > h) {
      if (h < w / glRatioLimit) h = w / glRatioLimit;
    } else if (w < h / glRatioLimit) {
      w = h / glRatioLimit;
    }
  }
  *outWidth = w;
  *outHeight = h;
}

// Resamples one row or column; the strides are in bytes, which lets GL_ScaleImage use it in both
// directions. An empty source or target leaves dst untouched.
void GL_ScaleLine(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int dstCount, int srcCount,
                  int comps) {
  if (dstCount <= 0 || srcCount <= 0) return;
  if (dstCount == srcCount) {
    for (int i = 0; i < dstCount; i++) memcpy(dst + i * dstStride, src + i * srcStride, comps);
    return;
  }
  if (dstCount > srcCount) {
    if (dstCount == 1) {
      memcpy(dst, src, comps);
      return;
    }
    // 16.16 fixed point, spread so that the first and last pixels of both lines coincide. Growing
    // 2 pixels to 4 gives a step of 21845, and values 0 and 255 become 0, 84, 169, 255.
    int step = ((srcCount * 65536) - 65536) / (dstCount - 1);
    memcpy(dst, src, comps);
    memcpy(dst + (dstCount - 1) * dstStride, src + (srcCount - 1) * srcStride, comps);
    int pos = step;
    for (int i = 1; i < dstCount - 1; i++, pos += step) {
      int p = pos >> 16, f = pos & 0xFFFF;
      const uint8_t* a = src + p * srcStride;
      const uint8_t* b = p + 1 < srcCount ? a + srcStride : a;
      for (int c = 0; c < comps; c++)
        dst[i * dstStride + c] = static_cast<uint8_t>((f * b[c] + (65536 - f) * a[c]) >> 16);
    }
    return;
  }
  // Minifying: each target pixel averages the source pixels that fall in it.
  float ratio = static_cast<float>(dstCount) / static_cast<float>(srcCount);
  // Sums and counts are kept per target pixel: shrinking 4 pixels to 2 puts sources 0 and 1 in the
  // first, 2 and 3 in the second.
  std::vector<int> sums(static_cast<size_t>(dstCount) * comps, 0), counts(dstCount, 0);
  for (int j = 0; j < srcCount; j++) {
    int t = static_cast<int>(static_cast<float>(j) * ratio);
    if (t >= dstCount) t = dstCount - 1;
    counts[t]++;
    for (int c = 0; c < comps; c++) sums[t * comps + c] += src[j * srcStride + c];
  }
  for (int i = 0; i < dstCount; i++)
    for (int c = 0; c < comps; c++)
      dst[i * dstStride + c] = static_cast<uint8_t>(counts[i] ? sums[i * comps + c] / counts[i] : 0);
}

// Scales the rows first, into a newWidth x height buffer, then its columns. dst must hold newWidth
// * newHeight * comps bytes.
void GL_ScaleImage(const uint8_t* src, int width, int height, uint8_t* dst, int newWidth, int newHeight, int comps) {
  std::vector<uint8_t> rows(static_cast<size_t>(newWidth) * height * comps);
  for (int y = 0; y < height; y++)
    GL_ScaleLine(src + static_cast<size_t>(y) * width * comps, comps, rows.data() + static_cast<size_t>(y) * newWidth * comps,
                 comps, newWidth, width, comps);
  for (int x = 0; x < newWidth; x++)
    GL_ScaleLine(rows.data() + x * comps, newWidth * comps, dst + x * comps, newWidth * comps, newHeight, height, comps);
}

// Halves the image in place. A target pixel lies at or before the sources it is made from, and
// later targets read further on, so no unread source is overwritten. An odd last row or column is
// dropped; a 1 x 1 image is left alone.
void GL_DownMipmap(uint8_t* pixels, int width, int height, int comps) {
  if (width <= 1 && height <= 1) return;
  if (width > 1 && height > 1) {
    int nw = width / 2, nh = height / 2;
    for (int y = 0; y < nh; y++)
      for (int x = 0; x < nw; x++)
        for (int c = 0; c < comps; c++) {
          const uint8_t* row0 = pixels + (static_cast<size_t>(y) * 2 * width + x * 2) * comps;
          const uint8_t* row1 = row0 + static_cast<size_t>(width) * comps;
          int sum = row0[c] + row0[comps + c] + row1[c] + row1[comps + c];
          pixels[(static_cast<size_t>(y) * nw + x) * comps + c] = static_cast<uint8_t>(sum >> 2);
        }
    return;
  }
  // One side is 1: pairs along the other side.
  int n = width > 1 ? width : height;
  for (int i = 0; i < n / 2; i++)
    for (int c = 0; c < comps; c++)
      pixels[i * comps + c] = static_cast<uint8_t>((pixels[i * 2 * comps + c] + pixels[(i * 2 + 1) * comps + c]) >> 1);
}

void GL_BuildPal18To8(const uint8_t* palette, uint8_t* table) {
  for (int b = 0; b < 64; b++)
    for (int g = 0; g < 64; g++)
      for (int r = 0; r < 64; r++) {
        int best = 0, bestDist = 1 << 30;
        for (int i = 0; i < 256; i++) {
          int dr = palette[i * 3] - r * 4, dg = palette[i * 3 + 1] - g * 4, db = palette[i * 3 + 2] - b * 4;
          int d = dr * dr + dg * dg + db * db;
          if (d < bestDist) {
            bestDist = d;
            best = i;
            // An exact match cannot be beaten, and stopping here keeps the lowest index.
            if (d == 0) break;
          }
        }
        table[r + g * 64 + b * 4096] = static_cast<uint8_t>(best);
      }
}

int GL_PreparePal18To8(const uint8_t* lump, size_t lumpSize, const uint8_t* palette) {
  if (lump && lumpSize == PAL18TO8_SIZE) {
    memcpy(pal18To8, lump, PAL18TO8_SIZE);
    return 1;
  }
  if (lump)
    Con_Log("GL_InitTextureManager: PAL18TO8 has %zu bytes instead of %i; the table is built from the palette.\n",
            lumpSize, PAL18TO8_SIZE);
  GL_BuildPal18To8(palette, pal18To8);
  return 0;
}

int GL_DumpPal18To8(const uint8_t* table) {
  FILE* f = fopen("Pal18to8.lmp", "wb");
  if (!f) return 0;
  size_t n = fwrite(table, 1, PAL18TO8_SIZE, f);
  // fclose may still write buffered bytes, so its result counts too.
  return fclose(f) == 0 && n == PAL18TO8_SIZE;
}

const uint8_t* GL_GammaTable(int level) { return kGamma.t[ClampLevel(level)]; }

void GL_SetGamePalette(const uint8_t* palette) { memcpy(g_palette, palette, sizeof(g_palette)); }
const uint8_t* GL_GamePalette() { return g_palette; }

void GL_GetPaletteColor(const uint8_t* palette, int index, uint8_t* rgb) {
  const uint8_t* g = GL_GammaTable(texGamma);
  for (int c = 0; c < 3; c++) rgb[c] = g[palette[(index & 0xFF) * 3 + c]];
}

// Sends the palette with the gamma already applied; textures uploaded as indexes get their gamma
// this way.
void GL_LoadPalette() {
  if (!g_palette) return;  // no texture manager (a dedicated server)
  uint8_t pal[768];
  for (int i = 0; i < 256; i++) GL_GetPaletteColor(g_palette, i, pal + i * 3);
  if (qgl.QG_Palette) qgl.QG_Palette(QGL_RGB, pal);
}

// The mode counts as on only if the library reports it after being asked. It must be settled
// before textures are uploaded, as GL_UploadTexture chooses the format by it.
void GL_StartPalettedMode() {
  glPalettedMode = false;
  if (!texPaletted && !ArgPresent("-paltex")) return;
  qgl.QG_Enable(QGL_PALETTED_TEXTURES);
  if (qgl.QG_GetInteger(QGL_PALETTED_TEXTURES)) glPalettedMode = true;
  else Con_Log("\nPaletted textures init failed!\n");
}

// The new texture is left bound, so callers can set its filters and wraps at once. The image's
// pixels are only read.
unsigned GL_UploadTexture(const UploadImage* image) {
  int noScale = image->noScale;
  int width = 0, height = 0;
  GL_TextureSize(image->width, image->height, &width, &height, &noScale);
  // Reduced to 0 or 1 because it is added to the format constants below.
  int alpha = image->isAlpha ? 1 : 0;
  int comps = alpha ? 4 : 3;
  size_t srcCount = static_cast<size_t>(image->width) * image->height;

  // The image as RGB(A).
  std::vector<uint8_t> rgb;
  const uint8_t* src = image->pixels;
  if (!image->isRGB) {
    rgb.resize(srcCount * comps);
    // Paletted uploads keep the raw palette colours for the pal18To8 lookup, and GL_LoadPalette
    // brings the gamma in. Using the gamma here as well would apply it twice.
    const uint8_t* g = GL_GammaTable(glPalettedMode ? 0 : texGamma);
    for (size_t i = 0; i < srcCount; i++) {
      const uint8_t* c = &g_palette[image->pixels[i] * 3];
      for (int k = 0; k < 3; k++) rgb[i * comps + k] = glPalettedMode ? c[k] : g[c[k]];
      if (alpha) rgb[i * comps + 3] = image->pixels[srcCount + i];
    }
    src = rgb.data();
  }

  // Zero-filled, so the part of an unscaled canvas outside the picture is black, and transparent
  // when there is alpha.
  std::vector<uint8_t> buffer(static_cast<size_t>(width) * height * comps, 0);
  if (noScale) {
    int rows = image->height < height ? image->height : height;
    int cols = image->width < width ? image->width : width;
    for (int y = 0; y < rows; y++)
      memcpy(&buffer[static_cast<size_t>(y) * width * comps], src + static_cast<size_t>(y) * image->width * comps,
             static_cast<size_t>(cols) * comps);
  } else if (width == image->width && height == image->height) {
    memcpy(buffer.data(), src, buffer.size());
  } else {
    GL_ScaleImage(src, image->width, image->height, buffer.data(), width, height, comps);
  }

  unsigned name = qgl.QG_NewTexture();
  g_lastBound = name;  // the library binds the new texture
  if (!glPalettedMode) {
    if (qgl.QG_TexImage(QGL_RGB + alpha, width, height, image->mipmap ? 1 : 0, buffer.data()) != 1)
      Con_FatalError("GL_UploadTexture: TexImage failed (%i x %i), alpha:%i\n", width, height, alpha);
    return name;
  }

  int libraryMips = 0;
  qgl.QG_GetIntegerv(QGL_PALETTED_GENMIPS, &libraryMips);
  std::vector<uint8_t> indexes;
  // A pass sends one level and halves the colour buffer for the next. The indexes are looked up
  // anew from the averaged colours, as indexes themselves cannot be averaged.
  for (int level = 0;; level++) {
    if (width == 0 && height == 0) break;
    // Halving a 4 x 1 level gives 2 x 0; the short side is held at 1.
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    size_t count = static_cast<size_t>(width) * height;
    indexes.assign(count * (alpha ? 2 : 1), 0);
    for (size_t i = 0; i < count; i++) {
      const uint8_t* p = &buffer[i * comps];
      // Six bits per component: (255, 128, 0) looks up entry 63 + 32 * 64 = 2111.
      indexes[i] = pal18To8[(p[0] >> 2) + (p[1] >> 2) * 64 + (p[2] >> 2) * 4096];
      if (alpha) indexes[count + i] = p[3];
    }
    // 0 is passed without mipmaps and 1 when the library builds them; otherwise the level goes in
    // negated, as 0, -1, -2 and so on.
    int m = !image->mipmap ? 0 : libraryMips ? 1 : -level;
    if (qgl.QG_TexImage(QGL_COLOR_INDEX + alpha, width, height, m, indexes.data()) != 1)
      Con_FatalError("GL_UploadTexture: TexImage failed (%i x %i) as 8-bit, alpha:%i\n", width, height, alpha);
    if (!image->mipmap || libraryMips) break;
    if (width > 1 || height > 1) GL_DownMipmap(buffer.data(), width, height, comps);
    else break;
    width /= 2;
    height /= 2;
  }
  return name;
}

void GL_BindTexture(unsigned name) {
  if (name == g_lastBound) return;
  g_lastBound = name;
  qgl.QG_Bind(name);
}

// Calls the library even when the cache already holds 0, so it also works while the binding is
// unknown.
void GL_UnbindTexture() {
  qgl.QG_Bind(0);
  g_lastBound = 0;
}

void GL_ForgetBoundTexture() { g_lastBound = kUnknownBind; }

unsigned GL_BoundTexture() { return g_lastBound; }

namespace {
bool g_managerStarted = false;
// Addresses of the owners' names, so a record must not move in memory while it is registered.
std::vector<unsigned*> g_sets[TEXSET_COUNT];
std::vector<void (*)()> g_systemLoaders;

// Filters apply to the bound texture, hence the bind. A minify of 0 leaves that filter as it is.
void Refilter(int set, int minify, int magnify) {
  for (unsigned* owner : g_sets[set]) {
    if (!*owner) continue;
    GL_BindTexture(*owner);
    if (minify) qgl.QG_TexParameter(QGL_MIN_FILTER, minify);
    qgl.QG_TexParameter(QGL_MAG_FILTER, magnify);
  }
}

// An owner registered twice is deleted once, since its name is 0 by the second pass. The list is
// emptied because owners register again when they prepare the texture anew.
void DeleteSet(int set) {
  for (unsigned* owner : g_sets[set]) {
    if (*owner && qgl.QG_DeleteTextures) qgl.QG_DeleteTextures(1, owner);
    *owner = 0;
  }
  g_sets[set].clear();
  g_lastBound = kUnknownBind;
}
}  // namespace

void GL_TrackTexture(int set, unsigned* owner) {
  if (set < 0 || set >= TEXSET_COUNT || !owner) return;
  g_sets[set].push_back(owner);
}

void GL_SetMipmapMode(int mode) {
  if (mode < 0) mode = 0;
  if (mode > 5) mode = 5;
  texMipmapMode = mode;
  Refilter(TEXSET_WORLD, mipmapFilters[mode], QGL_LINEAR);
  GL_SetTranslatedSpriteFilters(mipmapFilters[mode], QGL_LINEAR);
}

void GL_SetRawFilter(int on) {
  texFilterRaw = on ? 1 : 0;
  Refilter(TEXSET_RAW, 0, on ? QGL_LINEAR : QGL_NEAREST);
}

void GL_SetTextureFilters(int minify, int magnify, int textures, int lumps) {
  if (textures) {
    Refilter(TEXSET_WORLD, minify, magnify);
    GL_SetTranslatedSpriteFilters(minify, magnify);
  }
  if (lumps) {
    Refilter(TEXSET_PATCH, minify, magnify);
    Refilter(TEXSET_RAW, minify, magnify);
  }
}

void GL_SetFilterMode(int target, int value) {
  if (target == 0) GL_SetMipmapMode(value);
  else if (target == 1) GL_SetRawFilter(value);
}

// Owners find their names at 0 and prepare the textures again when next used. The system set stays
// loaded.
void GL_ClearTextureMemory() {
  if (!g_managerStarted) return;
  DeleteSet(TEXSET_WORLD);
  GL_ClearTranslatedSprites();
  DeleteSet(TEXSET_OTHER);  // model skins and flares
  GL_DeleteDetailTextures();
  GL_DeleteRawScreens();  // and their list is emptied
  // Raw screens with a single texture are not in that list and are deleted here; names already
  // zeroed are skipped.
  DeleteSet(TEXSET_RAW);
  DeleteSet(TEXSET_PATCH);
}

void GL_DeleteSystemTextures() {
  if (!g_managerStarted) return;
  DeleteSet(TEXSET_SYSTEM);
  PG_ShutdownTextures();
}

void GL_ClearAllTextures() {
  GL_ClearTextureMemory();
  GL_DeleteSystemTextures();
}

void GL_SetSystemTextureLoader(void (*loader)()) {
  for (auto l : g_systemLoaders)
    if (l == loader) return;
  g_systemLoaders.push_back(loader);
}
void GL_LoadSystemTextures() {
  if (!g_managerStarted) return;
  for (auto l : g_systemLoaders) l();
  PG_InitTextures();
}

// Gamma is worked into the colours at upload, so the textures have to be deleted and built again.
void GL_ApplyGammaToTextures() {
  GL_LoadPalette();
  GL_ClearTextureMemory();
}

int CCmdMipMap(int argc, char** argv) {
  if (argc != 2) {
    R_Print("Usage: %s (0-5)\n", argv[0]);
    R_Print("0 = GL_NEAREST\n");
    R_Print("1 = GL_LINEAR\n");
    R_Print("2 = GL_NEAREST_MIPMAP_NEAREST\n");
    R_Print("3 = GL_LINEAR_MIPMAP_NEAREST\n");
    R_Print("4 = GL_NEAREST_MIPMAP_LINEAR\n");
    R_Print("5 = GL_LINEAR_MIPMAP_LINEAR\n");
    return 1;
  }
  GL_SetMipmapMode(atoi(argv[1]));
  return 1;
}

int CCmdSmoothRaw(int argc, char** argv) {
  if (argc != 2) {
    R_Print("Usage: %s (0-1)\n", argv[0]);
    R_Print("Set the rendering mode of fullscreen images.\n");
    R_Print("0 = GL_NEAREST\n");
    R_Print("1 = GL_LINEAR\n");
    return 1;
  }
  GL_SetRawFilter(atoi(argv[1]));
  return 1;
}

// Changes existing textures and leaves texMipmapMode alone, so world textures prepared afterwards
// use the stored mode again.
int CCmdLowRes(int argc, char** argv) {
  GL_SetTextureFilters(QGL_NEAREST, QGL_NEAREST, 1, 1);
  return 1;
}

int CCmdResetTextures(int argc, char** argv) {
  GL_ClearAllTextures();
  GL_LoadSystemTextures();
  R_Print("All QGL textures deleted.\n");
  return 1;
}

bool GL_TextureManagerStarted() { return g_managerStarted; }

// The palette comes first because the dump, the library palette and the 18-to-8 table read it. The
// dump is built from the palette even when a lump is given.
void GL_StartTextureManager(const uint8_t* playpal, const uint8_t* pal18to8Lump, size_t lumpSize) {
  GL_SetGamePalette(playpal);
  if (ArgPresent("-dump_pal18to8")) {
    std::vector<uint8_t> table(PAL18TO8_SIZE);
    GL_BuildPal18To8(GL_GamePalette(), table.data());
    if (!GL_DumpPal18To8(table.data())) Con_Log("GL_InitTextureManager: Pal18to8.lmp could not be written.\n");
  }
  GL_StartPalettedMode();
  GL_LoadPalette();
  GL_PreparePal18To8(pal18to8Lump, lumpSize, GL_GamePalette());
  g_managerStarted = true;
}

void GL_InitTextureManager() {
  // The manager stays unstarted here, so the loading and clearing functions return at once.
  if (ArgPresent("-novideo") || ArgPresent("-dedicated")) return;
  // The textures directory the engine value keeps (the game module sets its own).
  GL_ReadTextureOptions(bw_texturesDir.empty() ? ">Data\\Textures\\" : bw_texturesDir.c_str());
  int playpal = W_GetNumForName("PLAYPAL");
  // 768 bytes are 256 colours of 3 components, the amount GL_SetGamePalette copies.
  if (W_LumpLength(playpal) < 768) Con_FatalError("GL_InitTextureManager: PLAYPAL is too short.\n");
  const auto* palette = static_cast<const uint8_t*>(W_CacheLumpNum(playpal, ZONE_CACHE));
  int lump = W_FindNumForName("PAL18TO8");
  const uint8_t* table = lump >= 0 ? static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE)) : nullptr;
  GL_StartTextureManager(palette, table, table ? static_cast<size_t>(W_LumpLength(lump)) : 0);
}

void GL_InitTexturing() {
  GL_InitTextureManager();
  GL_LoadSystemTextures();
}

// The flag falls last, because the clearing functions return early without it. A second call does
// nothing.
void GL_ShutdownTextureManager() {
  if (!g_managerStarted) return;
  GL_ClearAllTextures();
  GL_ClearSkyColors();
  g_managerStarted = false;
}
