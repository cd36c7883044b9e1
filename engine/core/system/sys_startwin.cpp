// The start-up message window: an SDL window drawn in software, with the
// start-up lines in a monospaced system font (FreeType, found through
// fontconfig) and the progress strip below them.
#include "engine/core/system/sys_startwin.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <vector>

#include "engine/core/console/con_msg.h"
#include "engine/core/system/sys_fonts.h"
#include "engine/core/system/sys_window.h"

namespace {

// The window's layout in dialog units (a quarter of the character width
// across, an eighth of its height down).
constexpr int kWidthUnits = 351, kHeightUnits = 284;
constexpr SDL_Rect kTextUnits = {5, 5, 341, 260};
constexpr SDL_Rect kStripUnits = {5, 270, 341, 9};
constexpr uint8_t kText[3] = {0xC0, 0xC0, 0xFF};
constexpr uint8_t kFill[3] = {0x80, 0x80, 0xC0};
constexpr uint8_t kDialog[3] = {0xC0, 0xC0, 0xC0};
constexpr size_t kKeptText = 65536;  // older lines give way beyond this
// The shortest gap between two ordinary redraws, so that a burst of messages does not redraw the
// window for each one.
constexpr Uint32 kDrawEveryMs = 15;

// One glyph: a mask of the cell's size.
struct Glyph {
  // One byte per pixel, row by row. It stays empty for characters that have no picture, and these
  // are drawn as blanks.
  std::vector<uint8_t> mask;
};

struct StartWindow {
  SDL_Window* window = nullptr;
  int cellW = 8, cellH = 16;
  SDL_Rect text{}, strip{};
  Glyph glyphs[256];
  std::string shown;  // the window's text, lines ended by '\n'
  int maximum = 0, current = 0;
  // Set by each change to the text or the progress, and cleared only once a frame has reached the
  // window.
  bool dirty = false;
  Uint32 lastDrawn = 0;
} g;


// The glyphs of the Latin-1 characters; without a font the text stays
// blank and only the strip shows.
void MakeGlyphs() {
  FT_Library ft;
  if (FT_Init_FreeType(&ft)) return;
  FT_Face face = nullptr;
  std::string file = Sys_FindFontFile("DejaVu Sans Mono:pixelsize=13");
  if (file.empty() || FT_New_Face(ft, file.c_str(), 0, &face)) {
    FT_Done_FreeType(ft);
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 13);
  // Font metrics are in 64ths of a pixel, and adding 63 rounds up: 774 becomes 13. The descender
  // is negative below the baseline, hence the minus sign in the cell height. The width adds 32 to
  // round to the nearest pixel.
  int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  g.cellH = ascent + static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  if (!FT_Load_Char(face, 'M', FT_LOAD_DEFAULT)) g.cellW = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  if (g.cellW <= 0) g.cellW = 8;
  for (int c = 33; c < 256; c++) {
    // These are control codes without a picture.
    if (c >= 127 && c < 160) continue;
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    std::vector<uint8_t>& mask = g.glyphs[c].mask;
    mask.assign(static_cast<size_t>(g.cellW) * g.cellH, 0);
    // FreeType measures the top upwards from the baseline, while the mask counts rows down from
    // the top of the cell.
    int left = face->glyph->bitmap_left, top = ascent - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; row++)
      for (unsigned col = 0; col < bm.width; col++) {
        // One-bit bitmaps hold eight pixels per byte with the leftmost in the highest bit, so
        // column 10 is byte 1 shifted right by 5.
        bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (bm.buffer[row * bm.pitch + col / 8] >> (7 - col % 8)) & 1
                                                      : bm.buffer[row * bm.pitch + col] != 0;
        int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
        // Parts of a glyph that reach beyond its cell are cut off, which keeps the index inside
        // the mask.
        if (on && x >= 0 && x < g.cellW && y >= 0 && y < g.cellH) mask[static_cast<size_t>(y) * g.cellW + x] = 1;
      }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
}

SDL_Rect InPixels(const SDL_Rect& units) {
  // With a cell of 8 by 16 pixels, kTextUnits becomes 682 by 520 pixels at (10, 10), room for 85
  // columns and 32 rows.
  return {units.x * g.cellW / 4, units.y * g.cellH / 8, units.w * g.cellW / 4, units.h * g.cellH / 8};
}

Uint32 Colour(SDL_Surface* s, const uint8_t rgb[3]) { return SDL_MapRGB(s->format, rgb[0], rgb[1], rgb[2]); }

void DrawGlyph(SDL_Surface* s, unsigned char c, int x, int y, Uint32 colour) {
  const std::vector<uint8_t>& mask = g.glyphs[c].mask;
  if (mask.empty()) return;
  for (int row = 0; row < g.cellH; row++)
    for (int col = 0; col < g.cellW; col++) {
      if (!mask[static_cast<size_t>(row) * g.cellW + col]) continue;
      SDL_Rect dot = {x + col, y + row, 1, 1};
      SDL_FillRect(s, &dot, colour);
    }
}

// The shown text cut into rows of the text area's width, the last ones
// that fit: the edit control keeps its caret, the end of the text, in view.
std::vector<std::string> VisibleRows() {
  // At least one column and one row, since columns is a divisor below.
  size_t columns = static_cast<size_t>(std::max(1, g.text.w / g.cellW));
  size_t rows = static_cast<size_t>(std::max(1, g.text.h / g.cellH));
  std::vector<std::string> out;
  size_t end = g.shown.size();  // the line from here back is the caret's
  while (out.size() < rows) {
    // Looks for the feed that ends the line before this one. At the start of the text end - 1
    // would wrap round to a huge index, so that case is handled apart.
    size_t feed = end == 0 ? std::string::npos : g.shown.rfind('\n', end - 1);
    size_t start = feed == std::string::npos ? 0 : feed + 1;
    std::string line = g.shown.substr(start, end - start);
    // Rounds up, so 200 characters in 85 columns take three rows, and an empty line still takes
    // one. The pieces are added last first, because the whole list is built from the bottom up and
    // reversed at the end.
    size_t pieces = line.empty() ? 1 : (line.size() + columns - 1) / columns;
    for (size_t k = pieces; k-- > 0 && out.size() < rows;) out.push_back(line.substr(k * columns, columns));
    if (feed == std::string::npos) break;
    end = feed;
  }
  return std::vector<std::string>(out.rbegin(), out.rend());
}

void DrawStrip(SDL_Surface* s) {
  SDL_FillRect(s, &g.strip, SDL_MapRGB(s->format, 0, 0, 0));
  if (g.maximum <= 0) return;
  int value = std::clamp(g.current, 0, g.maximum);
  SDL_Rect fill = g.strip;
  // The product is formed in 64 bits, as a large maximum could overflow an int. At 50 of 200, a
  // strip 682 pixels wide is filled for 170.
  fill.w = static_cast<int>(static_cast<int64_t>(g.strip.w) * value / g.maximum);
  if (fill.w > 0) SDL_FillRect(s, &fill, Colour(s, kFill));
}

// The argument overrides only the time limit. With nothing changed since the last frame, no
// drawing takes place either way.
void Draw(bool now) {
  if (!g.window || !g.dirty) return;
  Uint32 t = SDL_GetTicks();
  // The window stays marked as changed, so the next call after the gap shows what was skipped
  // here. The unsigned difference stays right when the tick counter wraps.
  if (!now && t - g.lastDrawn < kDrawEveryMs) return;
  SDL_Surface* s = SDL_GetWindowSurface(g.window);
  if (!s) return;
  SDL_FillRect(s, nullptr, Colour(s, kDialog));
  SDL_FillRect(s, &g.text, SDL_MapRGB(s->format, 0, 0, 0));
  Uint32 colour = Colour(s, kText);
  int y = g.text.y;
  for (const std::string& row : VisibleRows()) {
    int x = g.text.x;
    for (unsigned char c : row) {
      DrawGlyph(s, c, x, y, colour);
      x += g.cellW;
    }
    y += g.cellH;
  }
  DrawStrip(s);
  SDL_UpdateWindowSurface(g.window);
  g.dirty = false;
  g.lastDrawn = t;
}

void Append(const char* text) {
  for (const char* p = text; *p; p++) {
    // Text with "\r\n" line ends thus yields a single break per line.
    if (*p == '\r') continue;
    if (*p == '\t') {
      // The column counts from the last line feed. A tab after "abc" adds five spaces, and one at
      // column 8 adds eight.
      size_t column = g.shown.size() - (g.shown.rfind('\n') == std::string::npos ? 0 : g.shown.rfind('\n') + 1);
      g.shown.append(8 - column % 8, ' ');
    } else {
      g.shown += *p;
    }
  }
  if (g.shown.size() > kKeptText) {
    // Searching from the first character that may stay makes the kept text begin with a whole
    // line. If no feed follows, the cut falls inside a line.
    size_t cut = g.shown.find('\n', g.shown.size() - kKeptText);
    g.shown.erase(0, cut == std::string::npos ? g.shown.size() - kKeptText : cut + 1);
  }
}

}  // namespace

void SW_Init() {
  // Without a display no window is made, and printing and drawing then return early.
  if (g.window || !Sys_HasDisplay()) return;
  // Comes before the layout, because the font decides the cell size from which every rectangle is
  // computed.
  MakeGlyphs();
  std::string title = Sys_MainWindowTitle();
  if (title.empty()) title = "Startup Messages";
  if (title.size() > 299) title.resize(299);
  g.text = InPixels(kTextUnits);
  g.strip = InPixels(kStripUnits);
  g.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidthUnits * g.cellW / 4,
                              kHeightUnits * g.cellH / 8, SDL_WINDOW_SHOWN);
  if (!g.window) return;
  g.shown.clear();
  g.maximum = g.current = 0;
  g.dirty = true;
  // The first frame ignores the time limit, so the window does not appear undrawn.
  Draw(true);
  Con_Log("SW_Init: Startup message window opened.\n");
}

void SW_Shutdown() {
  if (g.window) SDL_DestroyWindow(g.window);
  g.window = nullptr;
  g.shown.clear();
  // The masks are built anew by the next SW_Init.
  for (Glyph& glyph : g.glyphs) glyph.mask.clear();
}

int SW_IsOpen() { return g.window ? 1 : 0; }

void SW_Print(const char* format, ...) {
  if (!g.window || !format) return;
  char text[1024];
  va_list ap;
  va_start(ap, format);
  // Longer messages are cut to 1023 characters.
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  Append(text);
  g.dirty = true;
  Draw(false);
}

void SW_SetProgressMax(int maximum) {
  if (!g.window) return;
  g.maximum = maximum;
  // A new maximum starts the strip from empty again.
  g.current = 0;
  g.dirty = true;
  Draw(false);
}

void SW_SetProgress(int value) {
  // Stored even without a window, but SW_Init sets it back to 0.
  g.current = value;
  if (!g.window) return;
  g.dirty = true;
  Draw(false);
}

std::string SW_Text() { return g.shown; }

bool SW_ReadPixel(int x, int y, uint8_t rgb[3]) {
  if (!g.window) return false;
  // Pending changes are drawn first, so the pixel matches the current state.
  Draw(true);
  SDL_Surface* s = SDL_GetWindowSurface(g.window);
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return false;
  SDL_LockSurface(s);
  const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
  Uint32 pixel = 0;
  // Pixel sizes differ between surface formats, so only the bytes of one pixel are copied into the
  // zeroed value.
  memcpy(&pixel, row + static_cast<size_t>(x) * s->format->BytesPerPixel, s->format->BytesPerPixel);
  SDL_UnlockSurface(s);
  SDL_GetRGB(pixel, s->format, &rgb[0], &rgb[1], &rgb[2]);
  return true;
}

SwRect SW_StripRect() { return {g.strip.x, g.strip.y, g.strip.w, g.strip.h}; }
SwRect SW_TextRect() { return {g.text.x, g.text.y, g.text.w, g.text.h}; }
