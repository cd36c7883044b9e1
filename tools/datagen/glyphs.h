// Glyph rendering through FreeType for the generated fonts and pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace datagen {

// One rendered glyph: coverage 0..255 (or 0/255 for monochrome) in a box
// placed relative to the pen on the baseline.
struct Glyph {
  bool present = false;  // the face has a glyph for the character
  int advance = 0;       // pixels the pen moves
  int left = 0;          // box left edge from the pen
  int top = 0;           // box top edge above the baseline
  int width = 0, height = 0;
  std::vector<std::uint8_t> coverage;  // width x height, row by row

  std::uint8_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return coverage[static_cast<std::size_t>(y) * width + x];
  }
};

// A font face at one pixel size. Throws std::runtime_error when the file
// cannot be read.
class Face {
 public:
  Face(const std::string& path, int pixelSize);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  int ascender() const { return ascender_; }    // pixels above the baseline
  int descender() const { return descender_; }  // pixels below it (positive)

  // Renders a Unicode character, monochrome (hinted for bi-level output)
  // or with grey coverage.
  Glyph render(char32_t ch, bool mono) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int ascender_ = 0, descender_ = 0;
};

// The Unicode character of a byte of the Western Windows code page, 0 for
// the bytes it leaves undefined.
char32_t cp1252(int byte);

// Largest pixel size at which the capital H of the face is at most capHeight
// pixels tall.
int pixelSizeForCapHeight(const std::string& path, int capHeight);

}  // namespace datagen
