// The pictures and textures of the data files, drawn by code.
#pragma once

#include <string>

#include "tools/wadwriter/wad_writer.h"

namespace datagen {

// Raw luminance textures, one byte a texel, row by row.
wad::Bytes dynamicLight();  // DLIGHT, 64 x 64: a round light fading to 0 at its rim
wad::Bytes wallGlow();      // WDLIGHT, 4 x 32: bright at row 0, 0 at row 31
wad::Bytes flare();         // FLARE, 64 x 64: a bright core in a soft halo
wad::Bytes ringFlare();     // BRFLARE, 64 x 64: a thin ring
wad::Bytes bigFlare();      // BIGFLARE, 128 x 128: a wide glow with rays
wad::Bytes menuFog();       // menufog, 64 x 64: smoke that tiles seamlessly

// The start-up logo "bwlogo": 256 x 64 luminance, the engine's name.
wad::Bytes startupLogo(const std::string& boldFace);

// The UI mouse cursor "BWCURSOR": 16 x 32 RGBA, an arrow whose tip is the
// top left texel.
wad::Bytes mouseCursor();

// The game's main-menu title patch "M_VORN".
wad::Bytes menuTitle(const std::string& boldFace);

// The glyph patches of a menu font for the characters 33..95, white to
// light grey so that a colour tints them. capHeight is the height of the
// capitals; every glyph is as tall as the font (capitals plus descent).
struct PatchFont {
  wad::Bytes glyphs[63];
};
PatchFont menuFont(const std::string& boldFace, int capHeight, int descent, bool shadow);

// Palette indexes of the game's palette used by the pictures.
namespace pal {
constexpr int kTransparent = 255;  // never drawn
int grey(int level);               // nearest grey of the palette's grey ramp
int greyLevel(int index);          // the level of a grey index, -1 for others
}  // namespace pal

}  // namespace datagen
