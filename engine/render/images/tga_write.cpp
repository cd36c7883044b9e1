#include "engine/render/images/tga_write.h"

#include <cstdio>
#include <vector>

#include "platform/fs/fs_path.h"

namespace {

void PutU16(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The 18-byte header is zero except the image type (2, uncompressed true
// colour), the size and the pixel depth; the descriptor is 0 (rows from the
// bottom), and no footer follows the pixels.
int WriteTGA(const char* path, int width, int height, int depth, const std::vector<uint8_t>& pixels) {
  uint8_t header[TGA_HEADER_SIZE] = {};
  header[2] = 2;
  PutU16(header + 12, unsigned(width));
  PutU16(header + 14, unsigned(height));
  header[16] = uint8_t(depth);
  FILE* f = FS_Open(path, "wb");
  if (!f) return 0;
  bool ok = fwrite(header, 1, sizeof header, f) == sizeof header &&
            fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
  ok = (fclose(f) == 0) && ok;
  return ok;
}

size_t PixelCount(int width, int height) {
  return width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
}

// 24-bit pixels from RGB or RGBA input (stride 3 or 4), stored as BGR.
int SaveTGA24(const char* path, int width, int height, const uint8_t* pixels, size_t stride) {
  size_t n = PixelCount(width, height);
  std::vector<uint8_t> out(n * 3);
  for (size_t i = 0; i < n; i++) {
    out[3 * i] = pixels[stride * i + 2];
    out[3 * i + 1] = pixels[stride * i + 1];
    out[3 * i + 2] = pixels[stride * i];
  }
  return WriteTGA(path, width, height, 24, out);
}

}  // namespace

int saveTGA24_rgb888(const char* path, int width, int height, const uint8_t* pixels) {
  return SaveTGA24(path, width, height, pixels, 3);
}

int saveTGA16_rgb888(const char* path, int width, int height, const uint8_t* pixels) {
  size_t n = PixelCount(width, height);
  std::vector<uint8_t> out(n * 2);
  for (size_t i = 0; i < n; i++) {
    const uint8_t* p = pixels + 3 * i;
    PutU16(&out[2 * i], unsigned(p[0] & 0xF8) << 7 | unsigned(p[1] & 0xF8) << 2 | unsigned(p[2] >> 3));
  }
  return WriteTGA(path, width, height, 16, out);
}

int saveTGA24_rgba8888(const char* path, int width, int height, const uint8_t* pixels) {
  return SaveTGA24(path, width, height, pixels, 4);
}

// 5-6-5 words (little-endian) in; the given rows are written last to first.
int saveTGA24_rgb565(const char* path, int width, int height, const uint8_t* pixels) {
  size_t n = PixelCount(width, height);
  std::vector<uint8_t> out(n * 3);
  size_t w = n ? size_t(width) : 0;
  for (size_t i = 0; i < n; i++) {
    unsigned v = pixels[2 * i] | unsigned(pixels[2 * i + 1]) << 8;
    size_t row = i / w, col = i % w;
    uint8_t* d = &out[((n / w - 1 - row) * w + col) * 3];
    d[0] = uint8_t((v & 0x1F) << 3);
    d[1] = uint8_t(((v >> 5) & 0x3F) << 2);
    d[2] = uint8_t(((v >> 11) & 0x1F) << 3);
  }
  return WriteTGA(path, width, height, 24, out);
}
