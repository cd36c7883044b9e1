// The .qfn font file: a header (a zero byte, atlas width and height, glyph
// count), six bytes a glyph (x, y, width, height), a format byte and, for
// format 0, the atlas as one bit a texel, rows from the top, high bit first.
#include <string>

#include "engine/render/fonts/gl_font.h"

namespace {
// Converts between .qfn bytes and a FontImage, with 16-bit values stored low byte first. The
// parser works front to back, checking that each part fits the remaining bytes before reading it,
// and gives the reason when it stops. The writer produces the same layout, always with 256 glyphs
// and format 0.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
}  // namespace

bool FR_ParseFontFile(const uint8_t* data, size_t size, FontImage* out, std::string* error) {
  *out = FontImage{};
  if (size < 7) {
    *error = "the header is cut short";
    return false;
  }
  int width = Get16(data + 1), height = Get16(data + 3), count = Get16(data + 5);
  size_t formatAt = 7 + 6 * static_cast<size_t>(count);
  // The extra byte is the format: 256 glyphs put it at offset 1543, so at least 1544 bytes are
  // needed.
  if (size < formatAt + 1) {
    *error = "the glyph records are cut short";
    return false;
  }
  for (int i = 0; i < count; i++) {
    const uint8_t* g = data + 7 + 6 * static_cast<size_t>(i);
    FontGlyph glyph{Get16(g), Get16(g + 2), g[4], g[5]};
    if (glyph.x + glyph.width > width || glyph.y + glyph.height > height) {
      *error = "glyph " + std::to_string(i) + " lies outside the atlas";
      return false;
    }
    out->glyphs[i < 256 ? i : 255] = glyph;
  }
  out->width = width;
  out->height = height;
  out->format = data[formatAt];
  // Other formats succeed with glyphs but no texels, so callers must check format before using the
  // atlas.
  if (out->format != 0) return true;
  if (width <= 0 || height <= 0) {
    *error = "the atlas has no size";
    return false;
  }
  size_t texels = static_cast<size_t>(width) * height;
  // Rounds up to whole bytes: 33 texels take 5. Rows are not padded separately.
  size_t bytes = (texels + 7) / 8;
  if (size < formatAt + 1 + bytes) {
    *error = "the atlas bits are cut short";
    return false;
  }
  const uint8_t* bits = data + formatAt + 1;
  out->texels.resize(texels);
  // Texel 9 is in byte 1, shifted down by 6.
  for (size_t i = 0; i < texels; i++) out->texels[i] = (bits[i / 8] >> (7 - i % 8)) & 1;
  return true;
}

std::vector<uint8_t> FR_WriteFontFile(const FontImage& font) {
  std::vector<uint8_t> out;
  out.push_back(0);
  Put16(out, font.width);
  Put16(out, font.height);
  Put16(out, 256);
  for (const FontGlyph& g : font.glyphs) {
    Put16(out, g.x);
    Put16(out, g.y);
    // Width and height have one byte each, so 255 is the largest size that survives.
    out.push_back(static_cast<uint8_t>(g.width));
    out.push_back(static_cast<uint8_t>(g.height));
  }
  out.push_back(0);
  size_t bytesAt = out.size();
  // The new bytes must start at zero because the loop only sets bits.
  out.resize(bytesAt + (font.texels.size() + 7) / 8, 0);
  for (size_t i = 0; i < font.texels.size(); i++)
    if (font.texels[i]) out[bytesAt + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}
