/*
 * Loads a font face through FreeType at one pixel size and turns characters into plain coverage
 * bitmaps. Face owns the FreeType handles, and render copies each result out of them, so a Glyph
 * outlives the next render and the Face. cp1252 maps bytes to the characters render takes, and
 * pixelSizeForCapHeight finds a size by rendering trial capitals.
 */
#include "tools/datagen/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

namespace datagen {

struct Face::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

Face::Face(const std::string& path, int pixelSize) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->lib) != 0) throw std::runtime_error("FreeType does not start");
  if (FT_New_Face(impl_->lib, path.c_str(), 0, &impl_->face) != 0) {
    // The destructor does not run when a constructor throws, so the library is released by hand.
    FT_Done_FreeType(impl_->lib);
    impl_->lib = nullptr;
    throw std::runtime_error("cannot read the font " + path);
  }
  FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize));
  // Metrics are in 64ths of a pixel and valid once the size is set. Adding 63 rounds up: 12.5
  // pixels is 800, and 863 >> 6 is 13. FreeType's descender is negative below the baseline, hence
  // the sign change.
  ascender_ = static_cast<int>((impl_->face->size->metrics.ascender + 63) >> 6);
  descender_ = static_cast<int>((-impl_->face->size->metrics.descender + 63) >> 6);
}

Face::~Face() {
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->lib) FT_Done_FreeType(impl_->lib);
}

Glyph Face::render(char32_t ch, bool mono) const {
  Glyph g;
  // 0 is what cp1252 gives for undefined bytes; the glyph returned has present false.
  if (ch == 0) return g;
  const FT_UInt index = FT_Get_Char_Index(impl_->face, ch);
  if (index == 0) return g;
  const FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(impl_->face, index, flags) != 0) return g;
  const FT_GlyphSlot slot = impl_->face->glyph;
  g.present = true;
  // Rounds to the nearest pixel: 8.5 is 544, and 576 >> 6 is 9.
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  const FT_Bitmap& bm = slot->bitmap;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      std::uint8_t v;
      // Monochrome rows hold eight pixels a byte, leftmost in the top bit: x = 10 tests 0x20 of
      // byte 1.
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      else
        v = row[x];
      g.coverage[static_cast<std::size_t>(y) * g.width + x] = v;
    }
  }
  return g;
}

char32_t cp1252(int byte) {
  static const char32_t high[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (byte >= 0x80 && byte < 0xA0) return high[byte - 0x80];
  return static_cast<char32_t>(byte);
}

// Tries sizes upward and keeps the last one before H grows too tall, counting rows that have a
// pixel of at least half coverage. The result lies in 4..199, and is 4 even when that is already
// too tall.
int pixelSizeForCapHeight(const std::string& path, int capHeight) {
  int best = 4;
  for (int size = 4; size < 200; ++size) {
    Face face(path, size);
    const Glyph h = face.render(U'H', false);
    int rows = 0;
    for (int y = 0; y < h.height; ++y)
      for (int x = 0; x < h.width; ++x)
        if (h.at(x, y) >= 128) {
          ++rows;
          break;
        }
    if (rows > capHeight) break;
    best = size;
  }
  return best;
}

}  // namespace datagen
