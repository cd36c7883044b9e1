// Texture preparation and binding.
#include "engine/render/textures/gl_texprep.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kv/engine_exports.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/console/con_msg.h"
#include "engine/render/textures/gl_hires.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/images/img_files.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/lighttex/gl_lighttex.h"
#include "kv/zone_tags.h"

// Prepares walls, flats, skies, sprites, patches and raw screens on first use and keeps the
// library's name in the picture's own record, where 0 means not prepared. The usual path takes a
// replacement file if one is looked for and found, else builds the image from lumps, uploads it,
// sets filters while it is still bound, and registers the address of the name so that the manager
// can refilter or delete it. Translated sprites are kept in g_translated instead. Wall, flat and
// sky functions also describe the picture in glTex.
TexFacts glTex = {1, 1, 0, nullptr};

namespace {


// One remembered sky colour, keyed by the texture number as the caller gave it, without
// translation.
struct SkyColor {
  int texture;
  uint8_t rgb[3];
};
std::vector<SkyColor> g_skyColors;
// Lumps that got both a left and a right texture, for GL_DeleteRawScreens.
std::vector<int> g_rawScreens;

// The address of its name is not registered with the manager: the vector holding these entries may
// move them when it grows. GL_ClearTranslatedSprites and GL_SetTranslatedSpriteFilters go through
// the vector instead.
struct TranslatedSprite {
  int sprite;
  unsigned tex;
  // Compared by address, so a table has to keep its place and contents while the entry lives.
  const uint8_t* table;
};
std::vector<TranslatedSprite> g_translated;

// The lumps already reported as pictures that cannot be drawn: a picture
// drawn every tic is reported once, and again after the data changed.
std::vector<uint8_t> g_reported;
unsigned g_reportedGeneration = 0;

// True the first time a lump is asked about. The marks start afresh when the generation or number
// of the lump records changes; a lump outside the records is not remembered and gives true again.
bool FirstReport(int lump) {
  if (g_reportedGeneration != lumptexGeneration || g_reported.size() != static_cast<size_t>(lumptexCount)) {
    g_reported.assign(static_cast<size_t>(lumptexCount), 0);
    g_reportedGeneration = lumptexGeneration;
  }
  if (lump < 0 || lump >= lumptexCount) return true;
  if (g_reported[static_cast<size_t>(lump)]) return false;
  g_reported[static_cast<size_t>(lump)] = 1;
  return true;
}

void SetFacts(float w, float h, int masked, DetailTexInfo* detail) {
  glTex.width = w;
  glTex.height = h;
  glTex.masked = masked;
  glTex.detail = detail;
}

// Acts on the bound texture, so it belongs right after an upload, before anything else can bind.
void SetFilters(int minify, int magnify) {
  qgl.QG_TexParameter(QGL_MIN_FILTER, minify);
  qgl.QG_TexParameter(QGL_MAG_FILTER, magnify);
}

void SetWraps(int s, int t) {
  qgl.QG_TexParameter(QGL_WRAP_S, s);
  qgl.QG_TexParameter(QGL_WRAP_T, t);
}

// The values are listed in the order of UploadImage's fields and must follow it.
unsigned Upload(uint8_t* pixels, int width, int height, int alpha, int mipmap, int rgb, int noScale) {
  UploadImage img{pixels, width, height, alpha, mipmap, rgb, noScale};
  return GL_UploadTexture(&img);
}

// A lump's bytes and length; NULL for a number outside the directory.
const uint8_t* LumpData(int lump, size_t* length) {
  // length is not written on this path, so callers have to test the pointer first.
  if (lump < 0 || lump >= R_LumpCount()) return nullptr;
  *length = static_cast<size_t>(W_LumpLength(lump));
  return static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE));
}

// A patch's header, reporting a lump that does not hold one.
bool PatchOf(int lump, const uint8_t** data, size_t* length, PatchHeader* header, const char* who) {
  *data = LumpData(lump, length);
  if (!*data) return false;
  if (R_ReadPatchHeader(*data, *length, header)) return true;
  if (FirstReport(lump)) Con_Log("%s: %.8s is not a valid patch.\n", who, W_LumpName(lump));
  return false;
}

// Composes the patches of a wall texture; 1 when the picture is masked.
int ComposeTexture(const WallTexture* tex, int width, int height, std::vector<uint8_t>& image, int maskZero) {
  // Two planes, indexes then alpha, both zeroed: texels that no patch covers stay transparent.
  image.assign(static_cast<size_t>(width) * height * 2, 0);
  int masked = 0;
  for (int i = 0; i < tex->patchCount; i++) {
    size_t length;
    const uint8_t* patch = LumpData(tex->patches[i].lump, &length);
    if (!patch) continue;
    // Later patches draw over earlier ones and can fill their holes, so the check is left to the
    // last one.
    masked = GL_DrawPatchInto(image.data(), width, height, patch, length, tex->patches[i].originX,
                              tex->patches[i].originY, maskZero, nullptr, i == tex->patchCount - 1);
  }
  return masked;
}

// The tallest patch of a texture that is taller than it, else 0.
int TallestPatch(const WallTexture* tex) {
  int tallest = 0;
  for (int i = 0; i < tex->patchCount; i++) {
    size_t length;
    const uint8_t* patch = LumpData(tex->patches[i].lump, &length);
    PatchHeader h;
    if (patch && R_ReadPatchHeader(patch, length, &h) && h.height > tex->height && h.height > tallest) tallest = h.height;
  }
  return tallest;
}

}  // namespace

// Divides the sums by the count, then scales the colour so that its strongest component is 255:
// averages of 100, 50, 25 become 255, 127, 63. No pixels, or pure black, gives black.
void GL_ScaledAverage(const long sums[3], long count, uint8_t* rgb) {
  long c[3] = {0, 0, 0};
  if (count > 0)
    for (int i = 0; i < 3; i++) c[i] = sums[i] / count;
  long top = std::max(c[0], std::max(c[1], c[2]));
  for (int i = 0; i < 3; i++) rgb[i] = static_cast<uint8_t>(top ? c[i] * 255 / top : 0);
}

unsigned GL_PrepareTexture(int texture) {
  if (texture <= 0 || texture > numtextures || !texturetranslation) {
    SetFacts(1, 1, 0, nullptr);
    return 0;
  }
  // The translated number picks the record, so textures that translate to the same one share its
  // upload.
  int t = texturetranslation[texture];
  if (t <= 0 || t >= numtextures) {
    SetFacts(1, 1, 0, nullptr);
    return 0;
  }
  WallTexture* tex = textures[t];
  if (!tex->tex) {
    ImageFile file;
    if (GL_LoadHighResTexture(tex->name, &file)) {
      tex->tex = Upload(file.pixels, file.width, file.height, file.comps == 4, 1, 1, 0);
      // A file with four components but no alpha below 255 is uploaded with alpha, yet not counted
      // as holed.
      tex->holed = static_cast<uint8_t>(file.hasAlpha);
      free(file.pixels);
      SetFilters(GL_MipmapFilter(texMipmapMode), QGL_LINEAR);
      // Clamping keeps the filter from mixing the opposite edge into a transparent top or bottom.
      if (file.comps == 4) qgl.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
    } else {
      if (tex->width <= 0 || tex->height <= 0 || (tex->flags & TXF_TOO_LARGE)) {
        SetFacts(1, 1, 0, nullptr);
        return 0;
      }
      std::vector<uint8_t> image;
      int masked = ComposeTexture(tex, tex->width, tex->height, image, 0);
      // With -bigmtex a masked texture grows to its tallest patch: one 72 high with a patch of 128
      // becomes 128 high, in the record too, and is composed and checked again.
      if (bigMTex && masked) {
        int tallest = TallestPatch(tex);
        if (tallest) {
          tex->height = static_cast<int16_t>(tallest);
          masked = ComposeTexture(tex, tex->width, tex->height, image, 0);
        }
      }
      tex->tex = Upload(image.data(), tex->width, tex->height, masked, 1, 0, 0);
      tex->holed = static_cast<uint8_t>(masked);
      SetFilters(GL_MipmapFilter(texMipmapMode), QGL_LINEAR);
      if (masked) qgl.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
    }
    GL_TrackTexture(TEXSET_WORLD, &tex->tex);
    GL_FillDetailInfo(&tex->detail, t, 1);
    // Makes sure the wall texture is the bound one after the detail step; the cache skips the call
    // if it still is.
    GL_BindTexture(tex->tex);
  }
  // The record's size is given, not the file's, so a replacement of higher resolution covers the
  // same area.
  SetFacts(tex->width, tex->height, tex->holed, tex->detail.tex ? &tex->detail : nullptr);
  return tex->tex;
}

void GL_BindWallTexture(int texture) { GL_BindTexture(GL_PrepareTexture(texture)); }

unsigned GL_PrepareFlat(int lump) {
  int l = R_GetFlat(lump)->translation;
  // The sky flat and numbers outside the directory or the records get no texture, only the usual
  // size of 64 x 64.
  if (l == skyflatnum || l < 0 || l >= R_LumpCount() || l >= lumptexCount) {
    GL_BindTexture(0);
    SetFacts(64, 64, 0, nullptr);
    return 0;
  }
  Flat* flat = R_GetFlat(l);
  LumpTexture& rec = lumptexinfo[l];
  if (!rec.tex[0]) {
    ImageFile file;
    long sums[3] = {0, 0, 0}, count = 0;
    if (GL_LoadHighResFlat(W_LumpName(l), &file)) {
      count = static_cast<long>(file.width) * file.height;
      for (long i = 0; i < count; i++)
        for (int c = 0; c < 3; c++) sums[c] += file.pixels[i * file.comps + c];
      rec.tex[0] = Upload(file.pixels, file.width, file.height, file.comps == 4, 1, 1, 0);
      free(file.pixels);
    } else {
      size_t length;
      const uint8_t* data = LumpData(l, &length);
      // A flat is 64 x 64 indexes; a shorter lump is refused, and of a longer one the first 4096
      // bytes are used.
      if (!data || length < 64 * 64) {
        SetFacts(64, 64, 0, nullptr);
        return 0;
      }
      std::vector<uint8_t> pixels(data, data + 64 * 64);
      const uint8_t* pal = GL_GamePalette();
      for (uint8_t index : pixels)
        for (int c = 0; c < 3; c++) sums[c] += pal[index * 3 + c];
      count = 64 * 64;
      rec.tex[0] = Upload(pixels.data(), 64, 64, 0, 1, 0, 0);
    }
    SetFilters(GL_MipmapFilter(texMipmapMode), QGL_LINEAR);
    // The colour is brightened to full strength and kept in the translated flat's record, whether
    // it came from a file or from the lump.
    GL_ScaledAverage(sums, count, flat->color);
    GL_TrackTexture(TEXSET_WORLD, &rec.tex[0]);
    GL_FillDetailInfo(&flat->detail, l, 0);
    GL_BindTexture(rec.tex[0]);
  }
  SetFacts(64, 64, 0, flat->detail.tex ? &flat->detail : nullptr);
  return rec.tex[0];
}

void GL_BindFlat(int lump) { GL_BindTexture(GL_PrepareFlat(lump)); }

// GL_PrepareFlat stores the colour, so the flat must have been prepared before. The number given
// here is not translated.
void GL_GetFlatColor(int lump, uint8_t* rgb) { memcpy(rgb, R_GetFlat(lump)->color, 3); }

// Shares the record's texture with GL_PrepareTexture, so masked counts only when this call does
// the upload; to change it, GL_DeleteWallTexture has to come first. A texture already prepared is
// returned without being bound.
unsigned GL_PrepareSky(int texture, int masked) {
  if (texture < 0 || texture >= numtextures) return 0;
  int t = texturetranslation[texture];
  if (t < 0 || t >= numtextures) return 0;
  WallTexture* tex = textures[t];
  if (!tex->tex) {
    ImageFile file;
    if (GL_LoadHighResTexture(tex->name, &file)) {
      tex->tex = Upload(file.pixels, file.width, file.height, file.comps == 4, 1, 1, 0);
      tex->holed = static_cast<uint8_t>(file.hasAlpha);
      free(file.pixels);
    } else {
      if (tex->flags & TXF_TOO_LARGE) return 0;
      int width = tex->width, height = tex->height, rows = tex->height;
      std::vector<uint8_t> image;
      // A lone patch may be taller than its texture and then gives up to 200 rows: a texture of
      // 128 with a patch of 240 is composed 240 high and uploaded with 200 rows.
      if (tex->patchCount < 2) {
        PatchHeader h{0, 0, 0, 0};
        size_t length;
        const uint8_t* patch = tex->patchCount ? LumpData(tex->patches[0].lump, &length) : nullptr;
        if (patch) R_ReadPatchHeader(patch, length, &h);
        height = std::max(height, h.height);
        if (h.height > tex->height) rows = std::min(h.height, 200);
        if (width <= 0 || height <= 0) return 0;
        image.assign(static_cast<size_t>(width) * height * 2, 0);
        if (patch) GL_DrawPatchInto(image.data(), width, height, patch, length, 0, 0, masked, nullptr, 0);
      } else {
        if (width <= 0 || height <= 0) return 0;
        ComposeTexture(tex, width, height, image, masked);
      }
      // Comes before the cut, while the alpha plane still starts where GL_BleedColors expects it
      // for this height.
      if (masked && texEdgeBleeding) GL_BleedColors(image.data(), width, height);
      // The upload takes the first rows of the picture (alpha plane after them).
      if (rows != height) {
        // The alpha plane starts after width * height indexes in the full image but after width *
        // rows in the cut one, so the planes are copied separately.
        std::vector<uint8_t> cut(static_cast<size_t>(width) * rows * 2);
        memcpy(cut.data(), image.data(), static_cast<size_t>(width) * rows);
        memcpy(cut.data() + static_cast<size_t>(width) * rows, image.data() + static_cast<size_t>(width) * height,
               static_cast<size_t>(width) * rows);
        image.swap(cut);
      }
      tex->tex = Upload(image.data(), width, rows, masked, 1, 0, 0);
      tex->holed = static_cast<uint8_t>(masked ? 1 : 0);
    }
    SetFilters(GL_MipmapFilter(texMipmapMode), QGL_LINEAR);
    GL_TrackTexture(TEXSET_WORLD, &tex->tex);
  }
  SetFacts(tex->width, tex->height, tex->holed, nullptr);
  return tex->tex;
}

// Averages the top row of the composed texture and remembers the result until GL_ClearSkyColors.
// An invalid number gives black and is not stored.
void GL_GetSkyColor(int texture, uint8_t* rgb) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (texture < 0 || texture >= numtextures) return;
  for (const SkyColor& c : g_skyColors)
    if (c.texture == texture) {
      memcpy(rgb, c.rgb, 3);
      return;
    }
  const WallTexture* tex = textures[texture];
  // Stored even for a texture that cannot be composed, so its black is remembered as well.
  SkyColor entry{texture, {0, 0, 0}};
  if (tex->width > 0 && tex->height > 0 && !(tex->flags & TXF_TOO_LARGE)) {
    std::vector<uint8_t> image;
    ComposeTexture(tex, tex->width, tex->height, image, 0);
    const uint8_t* pal = GL_GamePalette();
    long sums[3] = {0, 0, 0};
    // The first width indexes are the top row; a texel that no patch covers counts as palette
    // index 0.
    for (int x = 0; x < tex->width; x++)
      for (int c = 0; c < 3; c++) sums[c] += pal[image[x] * 3 + c];
    for (int c = 0; c < 3; c++) entry.rgb[c] = static_cast<uint8_t>(sums[c] / tex->width);
  }
  g_skyColors.push_back(entry);
  memcpy(rgb, entry.rgb, 3);
}

void GL_ClearSkyColors() { g_skyColors.clear(); }

// Does not prepare the texture, so the result is 0 until another call has done so.
unsigned GL_GetSkyTextureName(int texture) {
  if (texture < 0 || texture >= numtextures) return 0;
  return textures[texture]->tex;
}

void GL_DeleteWallTexture(int texture) {
  if (texture < 0 || texture >= numtextures || !textures[texture]->tex) return;
  qgl.QG_DeleteTextures(1, &textures[texture]->tex);
  textures[texture]->tex = 0;
  // The deleted name may be the cached one; if it were kept, GL_BindTexture could skip a bind that
  // is needed.
  GL_ForgetBoundTexture();
}

// When the lump holds no usable picture this returns early and leaves the previous binding in
// place.
void GL_BindPatch(int lump) {
  if (lump < 0 || lump >= R_LumpCount() || lump >= lumptexCount) return;
  LumpTexture& rec = lumptexinfo[lump];
  if (!rec.tex[0]) {
    const uint8_t* data;
    size_t length;
    PatchHeader h;
    if (!PatchOf(lump, &data, &length, &h, "GL_BindPatch")) return;
    if (h.width == 0 || h.height == 0) return;
    std::vector<uint8_t> image(static_cast<size_t>(h.width) * h.height * 2, 0);
    int masked = GL_DrawPatchInto(image.data(), h.width, h.height, data, length, 0, 0, 0, nullptr, 1);
    if (texEdgeBleeding) GL_BleedColors(image.data(), h.width, h.height);
    // A patch wider than the largest texture is split in two: with a limit of 256, 320 columns
    // become 256 and 64. A second part that is still too wide is scaled down by the upload.
    int first = h.width > glMaxTexSize ? glMaxTexSize : h.width;
    int second = h.width - first;
    // The columns of each part, both planes.
    auto part = [&](int x0, int w) {
      std::vector<uint8_t> out(static_cast<size_t>(w) * h.height * 2);
      // The planes of the whole picture and of the part differ in size, so the alpha rows need
      // separate offsets.
      size_t plane = static_cast<size_t>(h.width) * h.height, outPlane = static_cast<size_t>(w) * h.height;
      for (int y = 0; y < h.height; y++) {
        memcpy(&out[static_cast<size_t>(y) * w], &image[static_cast<size_t>(y) * h.width + x0], w);
        memcpy(&out[outPlane + static_cast<size_t>(y) * w], &image[plane + static_cast<size_t>(y) * h.width + x0], w);
      }
      unsigned name = Upload(out.data(), w, h.height, masked, 0, 0, 0);
      SetFilters(QGL_NEAREST, QGL_LINEAR);
      SetWraps(QGL_CLAMP, QGL_CLAMP);
      return name;
    };
    rec.tex[0] = second ? part(0, first) : Upload(image.data(), h.width, h.height, masked, 0, 0, 0);
    if (!second) {
      SetFilters(QGL_NEAREST, QGL_LINEAR);
      SetWraps(QGL_CLAMP, QGL_CLAMP);
    }
    rec.tex[1] = second ? part(first, second) : 0;
    rec.width[0] = static_cast<uint16_t>(first);
    rec.width[1] = static_cast<uint16_t>(second);
    rec.height = static_cast<uint16_t>(h.height);
    // Stored negated: a left offset of 10 is kept as -10.
    rec.offX = static_cast<int16_t>(-h.leftOffset);
    rec.offY = static_cast<int16_t>(-h.topOffset);
    GL_TrackTexture(TEXSET_PATCH, &rec.tex[0]);
    if (rec.tex[1]) GL_TrackTexture(TEXSET_PATCH, &rec.tex[1]);
  }
  // After a split the second part is the one bound last, so the first has to be bound again.
  GL_BindTexture(rec.tex[0]);
}

// Filled in when the lump is first bound; 0 for a picture made of one part.
unsigned GL_GetPatchSecondPart(int lump) {
  if (lump < 0 || lump >= lumptexCount) return 0;
  return lumptexinfo[lump].tex[1];
}

// Part 2 binds the right texture, 0 and 1 the left. The lump is tried as a PCX first and otherwise
// read as raw indexes. Part 0 builds the left texture alone.
void GL_BindRawScreen(int lump, int part) {
  if (part < 0 || part > 2 || lump < 0 || lump >= R_LumpCount() || lump >= lumptexCount) return;
  LumpTexture& rec = lumptexinfo[lump];
  if (!rec.tex[0]) {
    size_t length;
    const uint8_t* data = LumpData(lump, &length);
    if (!data) return;
    int rows = 0, pcxWidth = 0, pcxHeight = 0, isRGB = 0;
    std::vector<uint8_t> source;  // rows of rowLength texels (3 bytes each for a PCX)
    // The size is checked before the pixel buffer is made, which limits it to 320 * 200 * 3 bytes.
    if (length <= 0x7FFFFFFF && PCX_HeaderSize(data, length, &pcxWidth, &pcxHeight) && pcxWidth <= 320 &&
        pcxHeight <= 200) {
      std::vector<uint8_t> rgb(static_cast<size_t>(pcxWidth) * pcxHeight * 3);
      if (PCX_MemoryLoad(data, static_cast<int>(length), 320, 200, rgb.data())) {
        rows = pcxHeight;
        isRGB = 1;
        int rowLength = rows >= 200 ? 320 : 256;
        source.assign(static_cast<size_t>(rowLength) * rows * 3, 0);
        // Pictures with fewer than 200 rows use 256 columns. A wider one loses its right side, and
        // a narrower one keeps black on the right.
        int cols = std::min(pcxWidth, rowLength);
        for (int y = 0; y < rows; y++)
          memcpy(&source[static_cast<size_t>(y) * rowLength * 3], &rgb[static_cast<size_t>(y) * pcxWidth * 3],
                 static_cast<size_t>(cols) * 3);
      }
    }
    if (!isRGB) {
      // 64000 bytes give 200 rows; a remainder of less than 320 bytes is ignored.
      rows = static_cast<int>(length / 320);
      if (rows > 256 || rows == 0) {
        // The picture has no room for more rows than its image.
        if (FirstReport(lump))
          Con_Log("GL_BindRawScreen: %.8s is not a raw screen (%zu bytes).\n", W_LumpName(lump), length);
        return;
      }
      int rowLength = rows >= 200 ? 320 : 256;
      source.assign(data, data + static_cast<size_t>(rowLength) * rows);
    }
    int rowLength = rows >= 200 ? 320 : 256;
    int comps = isRGB ? 3 : 1;
    // From 200 rows on the image is 256 high; with exactly 200 the last 56 rows stay 0.
    int imageHeight = rows >= 200 ? 256 : rows;
    bool second = part != 0 && rowLength == 320;
    std::vector<uint8_t> left(static_cast<size_t>(256) * imageHeight * comps, 0);
    std::vector<uint8_t> right(second ? static_cast<size_t>(64) * imageHeight * comps : 0, 0);
    for (int y = 0; y < rows; y++) {
      const uint8_t* row = &source[static_cast<size_t>(y) * rowLength * comps];
      memcpy(&left[static_cast<size_t>(y) * 256 * comps], row, static_cast<size_t>(256) * comps);
      if (second) memcpy(&right[static_cast<size_t>(y) * 64 * comps], row + 256 * comps, static_cast<size_t>(64) * comps);
    }
    int magnify = texFilterRaw ? QGL_LINEAR : QGL_NEAREST;
    rec.tex[0] = Upload(left.data(), 256, imageHeight, 0, 0, isRGB, 0);
    SetFilters(QGL_NEAREST, magnify);
    SetWraps(QGL_CLAMP, QGL_CLAMP);
    if (second) {
      rec.tex[1] = Upload(right.data(), 64, imageHeight, 0, 0, isRGB, 0);
      SetFilters(QGL_NEAREST, magnify);
      SetWraps(QGL_CLAMP, QGL_CLAMP);
      g_rawScreens.push_back(lump);
      GL_TrackTexture(TEXSET_RAW, &rec.tex[1]);
    }
    GL_TrackTexture(TEXSET_RAW, &rec.tex[0]);
    rec.width[0] = 256;
    rec.width[1] = 64;
    // Holds the picture's rows, not the 256 of a padded image.
    rec.height = static_cast<uint16_t>(rows);
  }
  GL_BindTexture(part == 2 ? rec.tex[1] : rec.tex[0]);
}

void GL_DeleteRawScreens() {
  for (int lump : g_rawScreens) {
    // The number of lump records may have changed since the screen was listed; an entry beyond
    // them has no record to clear.
    if (lump >= lumptexCount) continue;
    LumpTexture& rec = lumptexinfo[lump];
    // Takes both names from the array in one call. Zeroing them lets the later DeleteSet pass over
    // the addresses that are still registered in TEXSET_RAW.
    qgl.QG_DeleteTextures(2, rec.tex);
    rec.tex[0] = rec.tex[1] = 0;
  }
  g_rawScreens.clear();
  GL_ForgetBoundTexture();
}

namespace {

// The light centre, light size and bright colour of a composed sprite.
void AnalyseSprite(SpriteLump& sl, const uint8_t* image, int width, int height) {
  const uint8_t* pal = GL_GamePalette();
  const uint8_t* alpha = image + static_cast<size_t>(width) * height;
  long brightX = 0, brightY = 0, bright = 0, lit = 0, others = 0;
  long litSum[3] = {0, 0, 0}, otherSum[3] = {0, 0, 0};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      size_t at = static_cast<size_t>(y) * width + x;
      if (alpha[at] != 255) continue;
      const uint8_t* c = pal + image[at] * 3;
      int top = std::max(c[0], std::max(c[1], c[2]));
      // Texels above 224 fix the light's centre; those above 192, which include them, give its
      // colour and size. The centre falls back to the middle of the picture.
      if (top > 224) {
        brightX += x;
        brightY += y;
        bright++;
      }
      long* sum = top > 192 ? litSum : otherSum;
      (top > 192 ? lit : others)++;
      for (int k = 0; k < 3; k++) sum[k] += c[k];
    }
  if (bright) {
    sl.lightX = static_cast<float>(brightX) / bright;
    sl.lightY = static_cast<float>(brightY) / bright;
  } else {
    sl.lightX = width * 0.5f;
    sl.lightY = height * 0.5f;
  }
  if (lit) {
    // Darker texels count towards the colour only if no texel is above 192; a sprite without
    // opaque texels gets white.
    GL_ScaledAverage(litSum, lit, sl.color);
  } else if (others) {
    GL_ScaledAverage(otherSum, others, sl.color);
  } else {
    sl.color[0] = sl.color[1] = sl.color[2] = 255;
  }
  // 70 texels above 192 reach the full size of 1, and 35 give 0.5.
  sl.lightSize = std::min(1.0f, 3.0f * lit / 210.0f);
}

// Composes, analyses, bleeds and uploads a sprite (through the table when given).
unsigned MakeSprite(SpriteLump& sl, const uint8_t* table) {
  size_t length;
  const uint8_t* data = LumpData(sl.lump, &length);
  PatchHeader h;
  if (!data || !R_ReadPatchHeader(data, length, &h) || h.width == 0 || h.height == 0) return 0;
  std::vector<uint8_t> image(static_cast<size_t>(h.width) * h.height * 2, 0);
  GL_DrawPatchInto(image.data(), h.width, h.height, data, length, 0, 0, 0, table, 0);
  // Writes light and colour into the sprite's record for a translated copy too, so the sprite
  // composed last determines them.
  AnalyseSprite(sl, image.data(), h.width, h.height);
  if (texEdgeBleeding) GL_BleedColors(image.data(), h.width, h.height);
  unsigned name = Upload(image.data(), h.width, h.height, 1, 1, 0, 1);
  SetFilters(GL_MipmapFilter(texMipmapMode), texFilterSprite == 1 ? QGL_LINEAR : QGL_NEAREST);
  SetWraps(QGL_CLAMP, QGL_CLAMP);
  int pw = CeilPow2(h.width), ph = CeilPow2(h.height);
  // A picture whose canvas would pass the limit was scaled to fill the texture and uses all of it.
  // Otherwise texS and texT are its share of the power-of-two canvas: 40 columns of 64 give 0.625.
  if (pw > glMaxTexSize || ph > glMaxTexSize) {
    sl.texS = sl.texT = 1;
  } else {
    sl.texS = static_cast<float>(h.width) / pw;
    sl.texT = static_cast<float>(h.height) / ph;
  }
  return name;
}

}  // namespace

// A sprite that cannot be composed keeps the name 0, is not registered, and is tried again on the
// next call.
unsigned GL_PrepareSprite(int sprite) {
  if (sprite < 0 || sprite >= numspritelumps) return 0;
  SpriteLump& sl = spritelumps[sprite];
  if (!sl.tex) {
    sl.tex = MakeSprite(sl, nullptr);
    if (sl.tex) GL_TrackTexture(TEXSET_WORLD, &sl.tex);
  }
  return sl.tex;
}

void GL_BindSprite(int sprite) { GL_BindTexture(GL_PrepareSprite(sprite)); }

unsigned GL_PrepareTranslatedSprite(int sprite, const uint8_t* table) {
  if (sprite < 0 || sprite >= numspritelumps) return 0;
  // Without a table this is the plain sprite, which lives in its own record.
  if (!table) return GL_PrepareSprite(sprite);
  for (TranslatedSprite& t : g_translated)
    if (t.sprite == sprite && t.table == table && t.tex) return t.tex;
  unsigned name = MakeSprite(spritelumps[sprite], table);
  if (!name) return 0;
  // Added only after a successful upload, so a failed sprite leaves no entry behind.
  g_translated.push_back({sprite, name, table});
  return name;
}

void GL_BindTranslatedSprite(int sprite, const uint8_t* table) {
  GL_BindTexture(GL_PrepareTranslatedSprite(sprite, table));
}

// Gives the colour last stored by MakeSprite, so the sprite should have been prepared before.
void GL_GetSpriteColor(int sprite, uint8_t* rgb) {
  if (sprite < 0 || sprite >= numspritelumps) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  memcpy(rgb, spritelumps[sprite].color, 3);
}

// Deletes the plain texture and leaves translated copies alone. The address stays registered and
// is added again at the next preparation, which DeleteSet copes with.
void GL_DeleteSpriteTexture(int sprite) {
  if (sprite < 0 || sprite >= numspritelumps || !spritelumps[sprite].tex) return;
  qgl.QG_DeleteTextures(1, &spritelumps[sprite].tex);
  spritelumps[sprite].tex = 0;
  GL_ForgetBoundTexture();
}

// The entries go together with their textures, so the next request composes the sprite again.
void GL_ClearTranslatedSprites() {
  for (TranslatedSprite& t : g_translated)
    if (t.tex) qgl.QG_DeleteTextures(1, &t.tex);
  g_translated.clear();
  GL_ForgetBoundTexture();
}

// Does for g_translated what Refilter does for the registered sets; a minify of 0 keeps that
// filter.
void GL_SetTranslatedSpriteFilters(int minify, int magnify) {
  for (TranslatedSprite& t : g_translated) {
    if (!t.tex) continue;
    GL_BindTexture(t.tex);
    if (minify) qgl.QG_TexParameter(QGL_MIN_FILTER, minify);
    qgl.QG_TexParameter(QGL_MAG_FILTER, magnify);
  }
}
