#include "tools/datagen/fonts.h"

#include <cstdint>

#include "tools/datagen/glyphs.h"

namespace datagen {

const std::vector<FontSpec>& fontSpecs() {
  // Sizes follow the system fonts the names stand for at 96 dots per inch.
  static const std::vector<FontSpec> specs = {
      {"Fixed", "DejaVuSansMono.ttf", 12},    {"Fixed12", "DejaVuSansMono.ttf", 16},
      {"System", "DejaVuSans-Bold.ttf", 13},  {"System12", "DejaVuSans-Bold.ttf", 16},
      {"Large", "DejaVuSans.ttf", 24},        {"Small7", "DejaVuSans.ttf", 9},
      {"Small8", "DejaVuSans.ttf", 11},       {"Small10", "DejaVuSans.ttf", 13},
  };
  return specs;
}

namespace {

struct Cell {
  int x = 0, y = 0, width = 0, height = 0;
};

void put16(wad::Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

wad::Bytes buildFont(const std::string& facePath, int pixelSize) {
  Face face(facePath, pixelSize);
  const int lineHeight = face.ascender() + face.descender();

  Glyph glyphs[256];
  Cell cells[256];
  for (int c = 0; c < 256; ++c) {
    // Control characters and bytes the code page leaves out have no glyph.
    if (c >= 32 && c != 127) glyphs[c] = face.render(cp1252(c), true);
    cells[c].width = glyphs[c].present ? glyphs[c].advance : 0;
    cells[c].height = lineHeight;
  }

  // Rows 256 texels wide; each glyph one texel in from its running place.
  int x = 0, y = 0, rowHeight = 0;
  for (Cell& cell : cells) {
    if (x + cell.width + 1 >= 256) {
      y += rowHeight + 1;
      x = 0;
      rowHeight = 0;
    }
    cell.x = x + 1;
    cell.y = y + 1;
    if (cell.height > rowHeight) rowHeight = cell.height;
    x += cell.width + 1;
  }
  const int used = y + rowHeight;
  int height = 1;
  while (height < used) height <<= 1;
  const int width = 256;

  std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * height, 0);
  for (int c = 0; c < 256; ++c) {
    const Glyph& g = glyphs[c];
    const Cell& cell = cells[c];
    const int baseline = cell.y + face.ascender();
    for (int gy = 0; gy < g.height; ++gy)
      for (int gx = 0; gx < g.width; ++gx) {
        if (!g.at(gx, gy)) continue;
        const int tx = cell.x + g.left + gx, ty = baseline - g.top + gy;
        // Ink that would leave the glyph's own cell is cut off.
        if (tx < cell.x || tx >= cell.x + cell.width || ty < cell.y || ty >= cell.y + cell.height)
          continue;
        texels[static_cast<std::size_t>(ty) * width + tx] = 1;
      }
  }

  wad::Bytes out;
  out.push_back(0);  // version
  put16(out, width);
  put16(out, height);
  put16(out, 256);
  for (const Cell& cell : cells) {
    put16(out, cell.x);
    put16(out, cell.y);
    out.push_back(static_cast<std::uint8_t>(cell.width));
    out.push_back(static_cast<std::uint8_t>(cell.height));
  }
  out.push_back(0);  // format: one bit per texel
  const std::size_t start = out.size();
  out.resize(start + (texels.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < texels.size(); ++i)
    if (texels[i]) out[start + i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  return out;
}

}  // namespace datagen
