/*
 * Makes image files for tests: MakePNG has libpng write through a callback into a vector, and
 * WriteBytes puts such bytes on disk.
 */
#include "image_fixtures.h"

#include <png.h>

#include <cstdio>

// A PNG written with libpng into memory.
std::vector<uint8_t> MakePNG(int width, int height, int colorType, int depth, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out, [](png_structp p, png_bytep data, png_size_t n) {
        // The io pointer is the address of out, given above. libpng delivers the file in several
        // pieces, so each is appended.
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color pal[4] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 0, 255}};
    // A palette image needs its PLTE chunk ahead of the pixels, so it is set before
    // png_write_info.
    png_set_PLTE(png, info, pal, 4);
  }
  png_write_info(png, info);
  // Depth counts here: 10 one-bit pixels take 2 bytes. samples must hold height rows of this size.
  size_t rowBytes = png_get_rowbytes(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, const_cast<png_bytep>(&samples[y * rowBytes]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}


void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}
