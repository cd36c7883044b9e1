// TGA reading: uncompressed true-colour files of 24 or 32 bits, rows from
// the bottom.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/render/images/img_files.h"
#include "engine/render/images/tga_write.h"
#include "engine/core/files/f_stream.h"

namespace {

// The low byte comes first, as TGA stores its numbers: the bytes 0x40, 0x01 give 320.
int U16(const uint8_t* p) { return p[0] | p[1] << 8; }

// Reads exactly count bytes from the source, or fails.
struct Source {
  // A non-null file wins over the memory block; data, length and pos serve the case where it is
  // null.
  FileStream* file = nullptr;
  const uint8_t* data = nullptr;
  size_t length = 0, pos = 0;
  bool Read(void* dest, size_t count) {
    if (file) return F_ReadStream(dest, static_cast<int>(count), file) == static_cast<int>(count);
    // Subtracting pos instead of adding count keeps the test from wrapping for a huge count; pos
    // stays at or below length because it moves after this test.
    if (count > length - pos) return false;
    memcpy(dest, data + pos, count);
    pos += count;
    return true;
  }
};

// Gives 3 for 32-bit files, 2 for 24-bit files and 0 on failure. The pixels land packed at the
// file's own depth, so out needs width * height * 4 or * 3 bytes. When a row is cut short, the
// rows decoded before it stay in out.
int Decode(Source& src, int width, int height, uint8_t* out) {
  uint8_t h[TGA_HEADER_SIZE];
  if (!src.Read(h, sizeof h)) {
    printf("loadTGA32_rgba8888: the header is cut short.\n");
    return 0;
  }
  int type = h[2], depth = h[16], abits = h[17] & 15;
  // Bit 0x20 of the descriptor means rows from the top; such files are refused because the row
  // loop below flips unconditionally.
  bool accepted = type == 2 && (depth == 24 || depth == 32) && (abits == 0 || abits == 8) && !(h[17] & 0x20);
  if (!accepted) {
    printf("loadTGA32_rgba8888: I don't know this format!\n");
    printf("  (type=%i pxsize=%i abits=%i)\n", type, depth, abits);
    return 0;
  }
  int w = U16(h + 12), hh = U16(h + 14);
  // The caller has sized out for width x height, so a differing header must be refused before a
  // pixel is written.
  if (w != width || hh != height || w <= 0 || hh <= 0 || w > IMG_MAX_SIDE || hh > IMG_MAX_SIDE) {
    printf("loadTGA32_rgba8888: unexpected size %i x %i.\n", w, hh);
    return 0;
  }
  // The identifier's length is one byte, so 255 bytes hold the longest one. It is read just to
  // move the source on to the pixels.
  uint8_t id[255];
  if (h[0] && !src.Read(id, h[0])) {
    printf("loadTGA32_rgba8888: the file is cut short.\n");
    return 0;
  }
  printf("(TGA: type=%i pxsize=%i abits=%i)\n", type, depth, abits);
  int bpp = depth / 8;
  std::vector<uint8_t> row(static_cast<size_t>(w) * bpp);
  for (int r = 0; r < hh; r++) {
    if (!src.Read(row.data(), row.size())) {
      printf("loadTGA32_rgba8888: the file is cut short.\n");
      return 0;
    }
    // File rows run upwards and out runs downwards: with hh = 2, row 0 of the file goes to row 1
    // of out.
    uint8_t* dst = out + static_cast<size_t>(hh - 1 - r) * w * bpp;
    for (int x = 0; x < w; x++) {
      const uint8_t* s = &row[static_cast<size_t>(x) * bpp];
      uint8_t* d = dst + static_cast<size_t>(x) * bpp;
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (bpp == 4) d[3] = s[3];
    }
  }
  return bpp == 4 ? 3 : 2;
}

}  // namespace

int loadTGA32_rgba8888(FileStream* stream, int width, int height, uint8_t* out) {
  Source src;
  src.file = stream;
  return Decode(src, width, height, out);
}

int TGA_MemoryLoad(const uint8_t* data, size_t length, int width, int height, uint8_t* out) {
  Source src;
  src.data = data;
  src.length = length;
  return Decode(src, width, height, out);
}

// Opens and closes its own stream and looks at the size fields alone, so the type and depth are
// left for the loader to judge. Either result pointer may be null.
int getTGASize(const char* path, int* width, int* height) {
  FileStream* f = F_OpenStream(path, "rb");
  if (!f) return 0;
  uint8_t h[TGA_HEADER_SIZE] = {};
  int n = F_ReadStream(h, sizeof h, f);
  F_CloseStream(f);
  if (n < static_cast<int>(sizeof h)) return 0;
  if (width) *width = U16(h + 12);
  if (height) *height = U16(h + 14);
  return 1;
}
