// The 2D drawing interface.
#include "engine/render/draw2d/gl_draw.h"

#include "engine/core/modules/bw_qgl.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/data/r_data.h"
#include "engine/render/sprites/r_sprite.h"

// Draws patches, raw screens, sprites, tiled rectangles, lines and a whole-screen tint in 2D
// through the qgl entries. Patch, screen and sprite calls bind by number first and read the size
// and texture from the lump or sprite record afterwards, while the rectangle calls draw with
// whatever texture is already bound. The colour, the patch-offset switch and the screen filter
// persist between calls, so a call that sets its own colour leaves it behind for the next one.
uint32_t (*glViewTint)() = nullptr;

namespace {

uint8_t g_color[4] = {255, 255, 255, 255};
bool g_usePatchOffsets = true;
uint32_t g_screenFilter = 0;

// Clamps to 0..1 first, then rounds to nearest: 0.333 gives 84.915 + 0.5, cut to 85.
uint8_t ToByte(float v) {
  if (v <= 0) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(v * 255 + 0.5f);
}

// The current colour is the renderer library's: a colour the game module
// sets through its own entries holds for the next drawing just the same.
void ApplyColor() {
  // Without the library entry the colour is only kept in g_color; nothing sends it later until
  // another colour is set.
  if (qgl.QG_Color4ubv) qgl.QG_Color4ubv(g_color);
}

void SetColor(float r, float g, float b, float a) {
  g_color[0] = ToByte(r);
  g_color[1] = ToByte(g);
  g_color[2] = ToByte(b);
  g_color[3] = ToByte(a);
  ApplyColor();
}

void Quad(float x1, float y1, float x2, float y2, float s1, float t1, float s2, float t2) {
  GL_QuadVertices(x1, y1, x2, y2, s1, t1, s2, t2);
}

// A tiled quad: texture coordinates = (point - rectangle corner) / tile size.
void TiledQuad(float x1, float y1, float x2, float y2, float ox, float oy, float tw, float th) {
  // Measuring from a shared corner keeps the pattern continuous across pieces: with ox 10 and tw
  // 64, a piece starting at x 74 begins at s = 1.
  Quad(x1, y1, x2, y2, (x1 - ox) / tw, (y1 - oy) / th, (x2 - ox) / tw, (y2 - oy) / th);
}

// The lump texture table has its own count, which can differ from the directory's, so an index
// must lie below both.
bool LumpInDirectory(int lump) { return lump >= 0 && lump < R_LumpCount() && lump < lumptexCount; }

}  // namespace

// Must run between QG_Begin(QGL_QUADS) and QG_End. Each texture coordinate precedes its vertex
// because a vertex takes the coordinate current at that moment.
void GL_QuadVertices(float x1, float y1, float x2, float y2, float s1, float t1, float s2, float t2) {
  qgl.QG_TexCoord2f(s1, t1);
  qgl.QG_Vertex2f(x1, y1);
  qgl.QG_TexCoord2f(s2, t1);
  qgl.QG_Vertex2f(x2, y1);
  qgl.QG_TexCoord2f(s2, t2);
  qgl.QG_Vertex2f(x2, y2);
  qgl.QG_TexCoord2f(s1, t2);
  qgl.QG_Vertex2f(x1, y2);
}

void GL_UsePatchOffsets(int on) { g_usePatchOffsets = on != 0; }

void GL_SetPaletteColor(int index) {
  // -1 stands for fully transparent black; other indices give an opaque palette colour.
  if (index == -1) {
    g_color[0] = g_color[1] = g_color[2] = g_color[3] = 0;
    ApplyColor();
    return;
  }
  GL_GetPaletteColor(GL_GamePalette(), index, g_color);
  g_color[3] = 255;
  ApplyColor();
}

void GL_SetColorRGBA(float r, float g, float b, float a) { SetColor(r, g, b, a); }

void GL_DrawPatchCurrentColor(int x, int y, int lump) {
  if (!LumpInDirectory(lump)) return;
  GL_BindPatch(lump);
  const LumpTexture& rec = lumptexinfo[lump];
  if (!rec.tex[0]) return;
  // The offsets are stored negated, so they are added: a left offset of 5 moves x from 100 to 95.
  if (g_usePatchOffsets) {
    x += rec.offX;
    y += rec.offY;
  }
  float w = rec.width[0], h = rec.height;
  qgl.QG_Begin(QGL_QUADS);
  Quad(x, y, x + w, y + h, 0, 0, 1, 1);
  qgl.QG_End();
  // The second part continues where the first ends: at x 10 with widths 200 and 100, the parts
  // cover 10..210 and 210..310.
  if (rec.tex[1]) {
    GL_BindTexture(rec.tex[1]);
    qgl.QG_Begin(QGL_QUADS);
    Quad(x + w, y, x + w + rec.width[1], y + h, 0, 0, 1, 1);
    qgl.QG_End();
  }
}

void GL_DrawPatchPlain(int x, int y, int lump) {
  // Returning before SetColor leaves the current colour untouched for a negative lump.
  if (lump < 0) return;
  SetColor(1, 1, 1, 1);
  GL_DrawPatchCurrentColor(x, y, lump);
}

void GL_DrawPatchLightAlpha(int x, int y, float light, float alpha, int lump) {
  SetColor(light, light, light, alpha);
  GL_DrawPatchCurrentColor(x, y, lump);
}

void GL_DrawPatchAlpha33(int x, int y, int lump) {
  if (lump < 0) return;
  SetColor(1, 1, 1, 0.333f);
  GL_DrawPatchCurrentColor(x, y, lump);
}

void GL_DrawPatchAlpha66(int x, int y, int lump) {
  if (lump < 0) return;
  SetColor(1, 1, 1, 0.666f);
  GL_DrawPatchCurrentColor(x, y, lump);
}

void GL_DrawPatchDropShadow(int x, int y, int lump) {
  if (lump < 0) return;
  SetColor(0, 0, 0, 0.4f);
  // The shadow goes first so that the patch covers all but its offset edge.
  GL_DrawPatchCurrentColor(x + 2, y + 2, lump);
  SetColor(1, 1, 1, 1);
  GL_DrawPatchCurrentColor(x, y, lump);
}

void GL_DrawPatchFullScreen(int lump) {
  if (!LumpInDirectory(lump)) return;
  SetColor(1, 1, 1, 1);
  GL_BindPatch(lump);
  const LumpTexture& rec = lumptexinfo[lump];
  if (!rec.tex[0]) return;  // an empty patch
  if (rec.width[1]) {
    // Wider than a texture may be: drawn in its two parts.
    bool offsets = g_usePatchOffsets;
    // The one-part path below adds the offsets regardless of the switch, so it is forced on here
    // and then restored. This path keeps the patch's own size instead of stretching it to 320 x
    // 200.
    g_usePatchOffsets = true;
    GL_DrawPatchCurrentColor(0, 0, lump);
    g_usePatchOffsets = offsets;
    return;
  }
  qgl.QG_Begin(QGL_QUADS);
  Quad(rec.offX, rec.offY, rec.offX + 320, rec.offY + 200, 0, 0, 1, 1);
  qgl.QG_End();
}

void GL_DrawRawScreenLump(int lump) {
  if (lump < 0) return;
  GL_BindRawScreen(lump, 1);
  if (!LumpInDirectory(lump) || !lumptexinfo[lump].tex[0]) return;
  const LumpTexture& rec = lumptexinfo[lump];
  // Both matrices are saved because this screen is laid out in real screen pixels; each push needs
  // its pop at the end.
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PushMatrix();
  qgl.QG_LoadIdentity();
  qgl.QG_Ortho(0, 0, screenWidth, screenHeight, -1, 1);
  qgl.QG_MatrixMode(QGL_MODELVIEW);
  qgl.QG_PushMatrix();
  qgl.QG_LoadIdentity();
  SetColor(1, 1, 1, 1);
  // The texture is taken as 256 rows high, so a height of 200 uses t up to 0.78125.
  float t = rec.height / 256.0f;
  // The first part holds 256 of 320 columns: on a 640-wide screen the split falls at 512.
  int split = 256 * screenWidth / 320;
  qgl.QG_Begin(QGL_QUADS);
  Quad(0, 0, split, screenHeight, 0, 0, 1, t);
  qgl.QG_End();
  if (rec.tex[1]) {
    GL_BindRawScreen(lump, 2);
    qgl.QG_Begin(QGL_QUADS);
    // Starting one pixel early overlaps the first part, so no gap shows at the join.
    Quad(split - 1, 0, screenWidth, screenHeight, 0, 0, 1, t);
    qgl.QG_End();
  }
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PopMatrix();
  qgl.QG_MatrixMode(QGL_MODELVIEW);
  qgl.QG_PopMatrix();
}

void GL_DrawColorLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  SetColor(r, g, b, a);
  qgl.QG_Begin(QGL_LINES);
  qgl.QG_Vertex2f(x1, y1);
  qgl.QG_Vertex2f(x2, y2);
  qgl.QG_End();
}

void GL_DrawColorRect(float x, float y, float w, float h, float r, float g, float b, float a) {
  SetColor(r, g, b, a);
  qgl.QG_Begin(QGL_QUADS);
  Quad(x, y, x + w, y + h, 0, 0, 1, 1);
  qgl.QG_End();
}

void GL_DrawTiledRect(int x, int y, int w, int h, int tw, int th) {
  if (tw <= 0 || th <= 0) return;
  // Coordinates run past 1 when the rectangle exceeds a tile (320 / 64 = 5), so the texture must
  // repeat.
  qgl.QG_TexParameter(QGL_WRAP_S, QGL_REPEAT);
  qgl.QG_TexParameter(QGL_WRAP_T, QGL_REPEAT);
  qgl.QG_Begin(QGL_QUADS);
  Quad(x, y, x + w, y + h, 0, 0, static_cast<float>(w) / tw, static_cast<float>(h) / th);
  qgl.QG_End();
}

void GL_DrawTiledRectCutOut(int x, int y, int w, int h, int tw, int th, int wx, int wy, int ww, int wh) {
  if (tw <= 0 || th <= 0) return;
  // Top and bottom strips span the full width, the sides only the window's height, so no strips
  // overlap. For a 320 x 200 rectangle at 0,0 and a 300 x 100 window at 10,20, they are rows
  // 0..20, columns 0..10 and 310..320, and rows 120..200. Strips are not clipped, so the window
  // must lie inside the rectangle.
  bool top = wy > y, left = wx > x && wh > 0, right = x + w - (wx + ww) > 0 && wh > 0, bottom = y + h - (wy + wh) > 0;
  if (!top && !left && !right && !bottom) return;
  qgl.QG_Begin(QGL_QUADS);
  if (top) TiledQuad(x, y, x + w, wy, x, y, tw, th);
  if (left) TiledQuad(x, wy, wx, wy + wh, x, y, tw, th);
  if (right) TiledQuad(wx + ww, wy, x + w, wy + wh, x, y, tw, th);
  if (bottom) TiledQuad(x, wy + wh, x + w, y + h, x, y, tw, th);
  qgl.QG_End();
}

void GL_DrawSprite2D(float x, float y, float scale, int mirror, int sprite) {
  if (sprite < 0 || sprite >= numspritelumps) return;
  GL_BindSprite(sprite);
  const SpriteLump& sl = spritelumps[sprite];
  if (!sl.tex) return;
  float w = sl.width * scale, h = sl.height * scale;
  // Mirroring swaps the two s ends; texS and texT mark where the picture ends within its texture.
  float s0 = mirror ? sl.texS : 0, s1 = mirror ? 0 : sl.texS;
  qgl.QG_Begin(QGL_QUADS);
  Quad(x, y, x + w, y + h, s0, 0, s1, sl.texT);
  qgl.QG_End();
}

void GL_SetScreenFilter(uint32_t rgba) { g_screenFilter = rgba; }
uint32_t GL_ScreenFilter() { return g_screenFilter; }

int GL_DrawScreenFilter() {
  uint32_t c = g_screenFilter;
  // A filter that was set wins; the optional callback is asked only when it is 0, and 0 from both
  // draws nothing.
  if (!c && glViewTint) c = glViewTint();
  if (!c) return 0;
  qgl.QG_Disable(QGL_TEXTURING);
  // Red is the lowest byte and alpha the highest: 0x800000FF is red at alpha 128. This goes
  // straight to the library and leaves g_color unchanged.
  qgl.QG_Color4ub(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
  qgl.QG_Begin(QGL_QUADS);
  Quad(0, 0, 320, 200, 0, 0, 1, 1);
  qgl.QG_End();
  qgl.QG_Enable(QGL_TEXTURING);
  return 1;
}
