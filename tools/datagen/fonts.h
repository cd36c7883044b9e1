// The engine's bitmap fonts (.qfn): glyph atlases drawn from free fonts.
#pragma once

#include <string>
#include <vector>

#include "tools/wadwriter/wad_writer.h"

namespace datagen {

struct FontSpec {
  const char* name;  // the font's name; the file is <name>.qfn
  const char* face;  // file name of the face in the face directory
  int pixelSize;     // em size in pixels
};

// The fonts the engine asks for by name.
const std::vector<FontSpec>& fontSpecs();

// One font file: 256 glyphs laid out in rows 256 texels wide, one texel of
// space around each, every glyph as wide as its advance and as tall as the
// face's line.
wad::Bytes buildFont(const std::string& facePath, int pixelSize);

}  // namespace datagen
