// Bitmap fonts: white glyph atlases held as renderer textures, read from
// .qfn files or drawn from the system's fonts. One font is current at a
// time; the measuring and drawing functions work on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FontGlyph {
  int x, y, width, height;  // texels in the atlas
};

struct FontRecord {
  int id;
  char name[256];
  unsigned texture;
  int atlasWidth, atlasHeight;
  FontGlyph glyphs[256];
};

int FR_Init();
void FR_Shutdown();
int FR_PrepareFont(const char* name);
void FR_DeleteFont(int id);
int FR_SelectFont(int id);
FontRecord* FR_GetFontRecord(int id);
int FR_CurrentFontId();
int FR_GlyphWidth(int ch);
int FR_StringWidth(const char* text);
int FR_StringHeight(const char* text);
int FR_DrawString(const char* text, int x, int y);
const std::string& FR_FontDirectory();

// The console's default font record: the current font, drawn and measured
// here (flags 1, scales 1, line height of "Con", no filter).
struct ConsoleFont;
void FR_DefaultConsoleFont(ConsoleFont* out);

// A font as read from or written to a .qfn file: the glyphs and the atlas
// as one byte per texel (1 glyph texel, 0 empty).
struct FontImage {
  int width = 0, height = 0;
  int format = 0;
  FontGlyph glyphs[256] = {};
  std::vector<uint8_t> texels;
};
// Reads a .qfn image from memory. Returns false, with the reason in error,
// when a size or rectangle does not fit the bytes or the atlas.
bool FR_ParseFontFile(const uint8_t* data, size_t size, FontImage* out, std::string* error);
std::vector<uint8_t> FR_WriteFontFile(const FontImage& font);

// Draws a system font into an atlas laid out in rows 256 texels wide.
// Returns false when the name is not one of the system font table.
bool FR_DrawSystemFont(const char* name, FontImage* out);
