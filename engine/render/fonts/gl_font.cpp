// Bitmap fonts.
#include "engine/render/fonts/gl_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/system/sys_fonts.h"
#include "kv/console.h"
#include "engine/render/draw2d/gl_draw.h"
#include "engine/render/textures/gl_tex.h"
#include "platform/fs/fs_path.h"

namespace {

// Turns named fonts into renderer textures, then measures and draws text with them. FR_Init fixes
// the font directory; FR_PrepareFont looks there for a .qfn file and falls back on the system font
// table. Either way the glyph rectangles land in a record in g_fonts, which becomes the current
// font. Measuring and drawing read the record at index g_current, where -1 means no font and gives
// a result of 0. Callers hold ids while g_current is a vector index, so whatever removes a record
// must correct it.
std::vector<FontRecord> g_fonts;
int g_current = -1;
bool g_started = false;
std::string g_fontDir;

// The system fonts by name: a fontconfig pattern and a size. Sizes in
// points become pixels at 96 per inch; the two stock fonts have pixel sizes.
struct SystemFont {
  const char* name;
  const char* pattern;
  int points;   // 0: pixels below
  int pixels;
};
const SystemFont kSystemFonts[] = {
    {"Fixed", "monospace", 0, 13},        {"Fixed12", "monospace", 12, 0},  {"System", "sans-serif:bold", 0, 13},
    {"System12", "sans-serif:bold", 12, 0}, {"Large", "sans-serif", 18, 0}, {"Small7", "sans-serif", 7, 0},
    {"Small8", "sans-serif", 8, 0},        {"Small10", "sans-serif", 10, 0},
};


bool Verbose() { return ArgPresent("-verbose"); }

// The new id is one above the highest in use: with ids 1 and 3 the next is 4, and an empty list
// gives 1. The push_back can move all records, so references taken earlier are no longer valid.
FontRecord& AddFont(const char* name) {
  int id = 0;
  for (const FontRecord& f : g_fonts) id = std::max(id, f.id);
  FontRecord rec{};
  rec.id = id + 1;
  snprintf(rec.name, sizeof(rec.name), "%s", name);
  g_fonts.push_back(rec);
  g_current = static_cast<int>(g_fonts.size()) - 1;
  return g_fonts.back();
}

void UploadAtlas(FontRecord& rec, const FontImage& img) {
  rec.atlasWidth = img.width;
  rec.atlasHeight = img.height;
  for (int i = 0; i < 256; i++) rec.glyphs[i] = img.glyphs[i];
  // Four bytes a texel, starting at zero, so empty texels stay fully transparent and glyph texels
  // become opaque white.
  std::vector<uint8_t> rgba(img.texels.size() * 4, 0);
  for (size_t i = 0; i < img.texels.size(); i++)
    if (img.texels[i]) memset(&rgba[i * 4], 255, 4);
  rec.texture = qgl.QG_NewTexture();
  GL_ForgetBoundTexture();  // the library binds the new texture
  qgl.QG_TexImage(QGL_RGBA, img.width, img.height, 0, rgba.data());
  qgl.QG_TexParameter(QGL_MIN_FILTER, QGL_LINEAR);
  qgl.QG_TexParameter(QGL_MAG_FILTER, QGL_NEAREST);
}

// Appends to out without clearing it. An empty file still counts as read; FR_ParseFontFile then
// refuses it for its short header.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = FS_Open(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out->insert(out->end(), buf, buf + n);
  fclose(f);
  return true;
}

}  // namespace


bool FR_DrawSystemFont(const char* name, FontImage* out) {
  const SystemFont* sf = nullptr;
  // The name is looked up before out is touched, so an unknown name leaves the caller's image as
  // it was.
  for (const SystemFont& f : kSystemFonts)
    if (!strcasecmp(f.name, name)) sf = &f;
  if (!sf) return false;
  *out = FontImage{};
  FT_Library ft;
  if (FT_Init_FreeType(&ft)) return false;
  FT_Face face = nullptr;
  std::string file = Sys_FindFontFile(sf->pattern);
  if (file.empty() || FT_New_Face(ft, file.c_str(), 0, &face)) {
    FT_Done_FreeType(ft);
    return false;
  }
  // Integer division rounds down: 12 points give 16 pixels, 7 points give 9.
  int pixels = sf->points ? sf->points * 96 / 72 : sf->pixels;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  // FreeType metrics are in 64ths of a pixel; adding 63 rounds up, so 650 becomes 11 pixels. The
  // descender is negative below the baseline, hence the sign change for the cell height.
  int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  int cellHeight = ascent + static_cast<int>((-face->size->metrics.descender + 63) >> 6);

  // Measure every character as one-character text: its advance and the cell height.
  int widths[256];
  for (int c = 0; c < 256; c++) {
    FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    widths[c] = 0;
    // Adding 32 rounds the advance to the nearest pixel: 480/64 is 7.5 and gives 8. A character
    // the face lacks keeps width 0 but still gets the cell height.
    if (index && !FT_Load_Glyph(face, index, FT_LOAD_DEFAULT))
      widths[c] = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    out->glyphs[c].width = widths[c];
    out->glyphs[c].height = cellHeight;
  }
  // Rows 256 texels wide, one texel apart.
  int x = 0, y = 0, rowHeight = 0;
  for (int c = 0; c < 256; c++) {
    FontGlyph& g = out->glyphs[c];
    // The test leaves room for the one-texel gap, so a glyph's right edge stays below 256. At x =
    // 250 a glyph 7 wide gives 258 and moves to the next row.
    if (x + g.width + 1 >= 256) {
      y += rowHeight + 1;
      x = 0;
      rowHeight = 0;
    }
    g.x = x + 1;
    g.y = y + 1;
    rowHeight = std::max(rowHeight, g.height);
    x += g.width + 1;
  }
  int bitmapHeight = y + rowHeight;
  out->width = 256;
  out->height = CeilPow2(bitmapHeight);
  out->texels.assign(static_cast<size_t>(out->width) * out->height, 0);
  // Character 0 has a cell but is not rendered, since it ends a string and FR_DrawString never
  // reaches it.
  for (int c = 1; c < 256; c++) {
    FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const FontGlyph& g = out->glyphs[c];
    // bitmap_top counts up from the baseline, which lies ascent rows below the top of the cell.
    // With ascent 11 and bitmap_top 9 the bitmap starts two rows down.
    int left = g.x + face->glyph->bitmap_left, top = g.y + ascent - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; row++)
      for (unsigned col = 0; col < bm.width; col++) {
        // Mono bitmaps pack eight pixels to a byte, high bit first; any other mode is read as one
        // byte a pixel.
        bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (bm.buffer[row * bm.pitch + col / 8] >> (7 - col % 8)) & 1
                                                      : bm.buffer[row * bm.pitch + col] != 0;
        int tx = left + static_cast<int>(col), ty = top + static_cast<int>(row);
        // A glyph draws only inside its own cell, as text drawn into its box.
        if (!on || tx < g.x || tx >= g.x + g.width || ty < g.y || ty >= g.y + g.height || ty >= bitmapHeight) continue;
        out->texels[static_cast<size_t>(ty) * out->width + tx] = 1;
      }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  return true;
}

const std::string& FR_FontDirectory() { return g_fontDir; }

int FR_Init() {
  // A repeated call changes nothing and returns -1 until FR_Shutdown has run.
  if (g_started) return -1;
  g_started = true;
  g_fonts.clear();
  g_current = -1;
  if (ArgFindWithParams("-fontdir", 1)) {
    char resolved[M_PATH_MAX + 1];
    M_ResolvePath(ArgNextParam(), resolved);
    g_fontDir = resolved;
    while (!g_fontDir.empty() && (g_fontDir.back() == ' ' || g_fontDir.back() == '\t')) g_fontDir.pop_back();
    for (char& c : g_fontDir)
      if (c == '/') c = '\\';
    // FR_PrepareFont joins directory and file name directly, so the path must end in a separator.
    if (g_fontDir.empty() || g_fontDir.back() != '\\') g_fontDir += '\\';
    M_MakeDirectories(g_fontDir.c_str());
  } else {
    g_fontDir = FS_BaseDir() + "Data\\Fonts\\";
  }
  return 0;
}

void FR_Shutdown() {
  // Fonts of an unknown format have texture 0 and nothing to delete. The table entry is tested
  // too, so shutdown also works with an unfilled library table.
  for (FontRecord& f : g_fonts)
    if (f.texture && qgl.QG_DeleteTextures) qgl.QG_DeleteTextures(1, &f.texture);
  GL_ForgetBoundTexture();
  g_fonts.clear();
  g_current = -1;
  g_started = false;
}

// Returns 1 with the new font current, or 0 with the font list unchanged. Preparing the same name
// twice makes two records with their own ids and textures.
int FR_PrepareFont(const char* name) {
  if (!ArgPresent("-gdifonts")) {
    std::string path = g_fontDir + name + ".qfn";
    std::vector<uint8_t> data;
    if (ReadWholeFile(path, &data)) {
      if (Verbose()) Con_Log("FR_PrepareFont: %s\n", path.c_str());
      FontImage img;
      std::string error;
      // A damaged file is only logged; control falls through to the system fonts, which succeed
      // only for a name in their table.
      if (!FR_ParseFontFile(data.data(), data.size(), &img, &error)) {
        Con_Log("FR_PrepareFont: %s is damaged (%s); a system font is used instead.\n", path.c_str(), error.c_str());
      } else {
        FontRecord& rec = AddFont(name);
        // The font is still registered with its glyph sizes, so text can be measured, but no
        // texture is made.
        if (img.format != 0) {
          Con_Log("FR_PrepareFont: Font %s is in unknown format %i.\n", path.c_str(), img.format);
          rec.atlasWidth = img.width;
          rec.atlasHeight = img.height;
          for (int i = 0; i < 256; i++) rec.glyphs[i] = img.glyphs[i];
        } else {
          UploadAtlas(rec, img);
        }
        return 1;
      }
    }
  }
  FontImage img;
  bool known = false;
  for (const SystemFont& f : kSystemFonts)
    if (!strcasecmp(f.name, name)) {
      known = true;
      if (Verbose()) Con_Log("FR_PrepareFont: GDI font for \"%s\".\n", f.name);
    }
  if (!known) return 0;
  if (!FR_DrawSystemFont(name, &img)) {
    Con_Log("FR_PrepareFont: No system font found for \"%s\".\n", name);
    return 0;
  }
  FontRecord& rec = AddFont(name);
  // The dump goes to the working directory, not the font directory, and is named by id: id 1
  // writes font1.qfn. A failed open is ignored and the font is still uploaded.
  if (ArgPresent("-dumpfont")) {
    std::vector<uint8_t> bytes = FR_WriteFontFile(img);
    std::string file = "font" + std::to_string(rec.id) + ".qfn";
    if (FILE* f = fopen(file.c_str(), "wb")) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
  }
  UploadAtlas(rec, img);
  return 1;
}

void FR_DeleteFont(int id) {
  for (size_t i = 0; i < g_fonts.size(); i++) {
    if (g_fonts[i].id != id) continue;
    if (g_fonts[i].texture && qgl.QG_DeleteTextures) qgl.QG_DeleteTextures(1, &g_fonts[i].texture);
    // The bind cache may still hold the deleted name. If the library hands that name out again, a
    // stale entry could make the next bind look unnecessary.
    GL_ForgetBoundTexture();
    int index = static_cast<int>(i);
    g_fonts.erase(g_fonts.begin() + index);
    // Erasing shifts later records down by one. With index 1 current, deleting index 0 makes it 0,
    // still the same font; deleting the current font leaves none selected.
    if (g_current == index) g_current = -1;
    else if (g_current > index) g_current--;
    return;
  }
}

// Returns the vector index, not the id. An unknown id returns -1 and keeps the current font.
int FR_SelectFont(int id) {
  for (size_t i = 0; i < g_fonts.size(); i++)
    if (g_fonts[i].id == id) return g_current = static_cast<int>(i);
  return -1;
}

// The pointer goes into g_fonts and holds only until a font is added or deleted.
FontRecord* FR_GetFontRecord(int id) {
  for (FontRecord& f : g_fonts)
    if (f.id == id) return &f;
  return nullptr;
}

// Ids start at 1, so 0 can stand for no font.
int FR_CurrentFontId() { return g_current < 0 ? 0 : g_fonts[g_current].id; }

// The mask keeps the index within the 256 glyphs, also for a negative char: -1 reads glyph 255.
int FR_GlyphWidth(int ch) { return g_current < 0 ? 0 : g_fonts[g_current].glyphs[ch & 0xFF].width; }

int FR_StringWidth(const char* text) {
  if (g_current < 0 || !text) return 0;
  int w = 0;
  // The cast makes bytes from 128 up index the upper half of the table instead of going negative
  // where char is signed.
  for (const char* p = text; *p; p++) w += g_fonts[g_current].glyphs[static_cast<uint8_t>(*p)].width;
  return w;
}

int FR_StringHeight(const char* text) {
  if (g_current < 0 || !text) return 0;
  int h = 0;
  for (const char* p = text; *p; p++) h = std::max(h, g_fonts[g_current].glyphs[static_cast<uint8_t>(*p)].height);
  return h;
}

int FR_DrawString(const char* text, int x, int y) {
  if (g_current < 0 || !text || !*text) return 0;
  const FontRecord& f = g_fonts[g_current];
  GL_BindTexture(f.texture);
  // A zero atlas size is replaced by 1 so the divisions below stay defined.
  float aw = static_cast<float>(f.atlasWidth ? f.atlasWidth : 1), ah = static_cast<float>(f.atlasHeight ? f.atlasHeight : 1);
  int pen = x;
  qgl.QG_Begin(QGL_QUADS);
  for (const char* p = text; *p; p++) {
    const FontGlyph& g = f.glyphs[static_cast<uint8_t>(*p)];
    // Texel edges become fractions of the atlas: in one 8 wide, a glyph at x 3 with width 2 spans
    // 0.375 to 0.625.
    float s0 = g.x / aw, t0 = g.y / ah, s1 = (g.x + g.width) / aw, t1 = (g.y + g.height) / ah;
    float x0 = static_cast<float>(pen), y0 = static_cast<float>(y);
    float x1 = x0 + g.width, y1 = y0 + g.height;
    GL_QuadVertices(x0, y0, x1, y1, s0, t0, s1, t1);
    pen += g.width;
  }
  qgl.QG_End();
  return pen - x;
}

namespace {
// Drops the width FR_DrawString returns, to fit the console's drawing callback.
void ConsoleDraw(const char* text, int x, int y) { FR_DrawString(text, x, y); }
}  // namespace

void FR_DefaultConsoleFont(ConsoleFont* out) {
  *out = ConsoleFont{};
  out->flags = 1;
  out->sizeX = out->sizeY = 1.0f;
  // Measured once, here: with no current font the height is 0, and a later font change does not
  // update it. The two callbacks follow whichever font is current when they run.
  out->height = FR_StringHeight("Con");
  out->drawText = ConsoleDraw;
  out->textWidth = FR_StringWidth;
  out->filterText = nullptr;
}
