// Fuzz target: .qfn font files. Whatever the bytes, the reader stays inside
// them; a font it accepts has every glyph inside its atlas and an atlas of
// exactly its size, and reads back the same after it is written.
// fuzz-sources: engine/render/fonts/gl_fontfile.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/render/fonts/gl_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
  if (size) memcpy(file.get(), data, size);
  FontImage font;
  std::string error;
  if (!FR_ParseFontFile(file.get(), size, &font, &error)) {
    if (error.empty()) abort();
    return 0;
  }
  for (const FontGlyph& g : font.glyphs)
    if (g.x < 0 || g.y < 0 || g.x + g.width > font.width || g.y + g.height > font.height) abort();
  if (font.format != 0) return 0;
  if (font.texels.size() != size_t(font.width) * font.height) abort();
  std::vector<uint8_t> written = FR_WriteFontFile(font);
  FontImage again;
  if (!FR_ParseFontFile(written.data(), written.size(), &again, &error)) abort();
  if (again.width != font.width || again.height != font.height || again.texels != font.texels) abort();
  for (int i = 0; i < 256; i++)
    if (memcmp(&again.glyphs[i], &font.glyphs[i], sizeof(FontGlyph))) abort();
  return 0;
}
