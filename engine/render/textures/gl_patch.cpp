// Patches (the game's picture format) composed into paletted images, and
// the colour bleeding of their transparent edges. Every offset and count is
// checked against the lump's length.
#include <cstddef>
#include <cstdint>

#include "engine/render/textures/gl_patch.h"

namespace {
// Decodes column-based pictures into a caller's buffer of palette indexes followed by an alpha
// plane. R_ReadPatchHeader checks the header and column offsets first; GL_DrawPatchInto then walks
// the posts of the columns and can report holes, and GL_BleedColors may run on the finished image.
// The two readers join little-endian bytes, 16-bit values being signed.
int Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
}  // namespace

int R_ReadPatchHeader(const uint8_t* patch, size_t length, PatchHeader* out) {
  if (!patch || length < PATCH_HEADER_SIZE) return 0;
  PatchHeader h{Get16(patch), Get16(patch + 2), Get16(patch + 4), Get16(patch + 6)};
  if (h.width < 0 || h.height < 0) return 0;
  // The length test above keeps this subtraction from wrapping; a width of 64 needs 256 bytes of
  // offsets after the header.
  if (static_cast<size_t>(h.width) * 4 > length - PATCH_HEADER_SIZE) return 0;
  for (int x = 0; x < h.width; x++)
    if (Get32(patch + PATCH_HEADER_SIZE + x * 4) >= length) return 0;
  *out = h;
  return 1;
}

int GL_DrawPatchInto(uint8_t* image, int width, int height, const uint8_t* patch, size_t length, int originX,
                     int originY, int maskZero, const uint8_t* translation, int check) {
  PatchHeader h;
  size_t count = static_cast<size_t>(width) * height;
  uint8_t* alpha = image + count;
  if (R_ReadPatchHeader(patch, length, &h)) {
    for (int x = 0; x < h.width; x++) {
      int tx = originX + x;
      if (tx < 0 || tx >= width) continue;
      size_t p = Get32(patch + PATCH_HEADER_SIZE + x * 4);
      int top = -1;
      while (p < length && patch[p] != 255) {
        if (length - p < 3) break;
        int delta = patch[p], n = patch[p + 1];
        // A delta not above the last top counts from that top, which lets posts start below row
        // 254: deltas 0, 200, 60 give tops 0, 200, 260.
        top = delta > top ? delta : top + delta;
        const uint8_t* src = patch + p + 3;
        bool cut = static_cast<size_t>(n) > length - p - 3;
        if (cut) n = static_cast<int>(length - p - 3);
        for (int k = 0; k < n; k++) {
          int y = originY + top + k;
          if (y < 0 || y >= height) continue;
          uint8_t index = src[k];
          if (maskZero && index == 0) continue;
          size_t at = static_cast<size_t>(y) * width + tx;
          image[at] = translation ? translation[index] : index;
          alpha[at] = 255;
        }
        if (cut) break;
        // A post is top, count, a pad byte, the pixels and another pad byte.
        p += static_cast<size_t>(n) + 4;
      }
    }
  }
  if (!check) return 0;
  // Pictures wider than 128 and at least 128 high may have two holes and still count as solid.
  int holes = 0, allowed = width > 128 && height >= 128 ? 2 : 0;
  for (size_t i = 0; i < count; i++)
    if (alpha[i] < 255 && ++holes > allowed) return 1;
  return 0;
}

void GL_BleedColors(uint8_t* image, int width, int height) {
  uint8_t* alpha = image + static_cast<size_t>(width) * height;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      size_t at = static_cast<size_t>(y) * width + x;
      // Alpha is read but not changed, so a filled texel does not spread its colour further.
      if (alpha[at] != 255) continue;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int nx = x + dx, ny = y + dy;
          if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          size_t n = static_cast<size_t>(ny) * width + nx;
          if (alpha[n] != 255) image[n] = image[at];
        }
    }
}

