// The start-up screen: a shaded background, the logo, the title and the
// most recent console lines, drawn in the start-up font while the engine
// starts or rebuilds its resources.
#include "engine/core/ui/con_startup.h"

#include <cstring>

#include "engine/core/ui/ui_main.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/console/con_main.h"
#include "engine/core/ui/con_progress.h"
#include "engine/render/draw2d/gl_draw.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "kv/zone_tags.h"
#include "kv/version.h"

namespace {
bool g_active = false;
bool g_firstTime = true;
const char* g_title = "";
unsigned g_logo = 0;
int g_lineHeight = 0;
// The font that was selected when Con_StartupInit began. Con_StartupEnd selects it again once the
// start-up font is deleted.
int g_fontBefore = 0;

bool NoVideo() { return ArgPresent("-novideo") || ArgPresent("-dedicated"); }

// Draws the whole bound texture over the rectangle. Texture, colour and blend function are the
// caller's to set first.
void Quad(float x0, float y0, float x1, float y1) {
  qgl.QG_Begin(QGL_QUADS);
  GL_QuadVertices(x0, y0, x1, y1, 0, 0, 1, 1);
  qgl.QG_End();
}

// Leaves g_logo at 0 when the lump is missing or short, and drawing and clean-up then skip the
// logo. The picture takes 256 * 64 = 16384 bytes, one luminance byte per pixel.
void LoadLogo() {
  g_logo = 0;
  int lump = W_FindNumForName("bwlogo");
  if (lump < 0) return;
  if (W_LumpLength(lump) < 256 * 64) {
    Con_Log("Con_StartupInit: bwlogo has %i bytes, fewer than a 256 x 64 picture; no logo.\n", W_LumpLength(lump));
    return;
  }
  const void* pixels = W_CacheLumpNum(lump, ZONE_CACHE);
  g_logo = qgl.QG_NewTexture();
  GL_ForgetBoundTexture();  // the library binds the new texture
  qgl.QG_TexImage(QGL_LUMINANCE, 256, 64, 0, pixels);
  qgl.QG_TexParameter(QGL_MIN_FILTER, QGL_NEAREST);
  qgl.QG_TexParameter(QGL_MAG_FILTER, QGL_LINEAR);
  qgl.QG_TexParameter(QGL_WRAP_S, QGL_CLAMP);
  qgl.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
}
}  // namespace

bool Con_StartupActive() { return g_active; }

void Con_StartupInit() {
  if (NoVideo()) return;
  g_fontBefore = FR_CurrentFontId();
  GL_PrepareStartupFont();
  FR_SelectFont(glUiFontId);
  // Measured once here; Con_DrawStartupScreen uses it as the distance between console lines and
  // draws none while it is 0.
  g_lineHeight = FR_StringHeight("Brimwold!");
  FR_SelectFont(g_fontBefore);
  g_active = true;
  qgl.QG_MatrixMode(QGL_PROJECTION);
  // The pushed projection stays in force until Con_StartupEnd pops it, so the two calls must pair
  // up.
  qgl.QG_PushMatrix();
  qgl.QG_LoadIdentity();
  qgl.QG_Ortho(0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight), -1, 1);
  g_title = g_firstTime ? "Kelvarne " KV_PROGRAM_VERSION " Startup" : "Kelvarne " KV_PROGRAM_VERSION;
  g_firstTime = false;
  LoadLogo();
}

void Con_StartupEnd() {
  if (ArgPresent("-dedicated")) return;
  g_active = false;
  if (g_logo) qgl.QG_DeleteTextures(1, &g_logo);
  // The remembered binding may name the logo just deleted, and a later texture could get the same
  // number.
  GL_ForgetBoundTexture();
  g_logo = 0;
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_PopMatrix();
  if (!NoVideo()) {
    FR_DeleteFont(glUiFontId);
    FR_SelectFont(g_fontBefore);
  }
}

void Con_DrawStartupScreen(int show) {
  if (!g_active || UI_IsActive()) return;  // the engine's UI page is drawn instead
  float W = static_cast<float>(screenWidth), H = static_cast<float>(screenHeight);

  // Background shaded from top to bottom.
  qgl.QG_Disable(QGL_TEXTURING);
  qgl.QG_Disable(QGL_BLENDING);
  qgl.QG_Begin(QGL_QUADS);
  qgl.QG_Color3f(0.14f, 0.14f, 0.20f);
  qgl.QG_Vertex2f(0, 0);
  qgl.QG_Vertex2f(W, 0);
  qgl.QG_Color3f(0.28f, 0.28f, 0.33f);
  qgl.QG_Vertex2f(W, H);
  qgl.QG_Vertex2f(0, H);
  qgl.QG_End();
  qgl.QG_Enable(QGL_BLENDING);
  qgl.QG_Enable(QGL_TEXTURING);

  int previous = FR_CurrentFontId();
  FR_SelectFont(glUiFontId);

  // The logo with its shadow, and the version under it.
  if (g_logo) {
    // At 640 x 480 the logo is 512 x 96 at (64, 192), and d is about 3 pixels.
    float lw = 0.8f * W, lh = lw * 0.1875f;
    float x = (W - lw) / 2, y = (H - lh) / 2, d = lw / 170;
    GL_BindTexture(g_logo);
    qgl.QG_Color4f(0.08f, 0.08f, 0.08f, 1);
    // Two passes give the relief: this one adds a little light to the background, the next darkens
    // it, shifted up and left by d. Black texels change nothing in either pass.
    qgl.QG_Func(QGL_BLENDING, QGL_ONE, QGL_ONE);
    Quad(x, y, x + lw, y + lh);
    qgl.QG_Func(QGL_BLENDING, QGL_ZERO, QGL_ONE_MINUS_SRC_COLOR);
    qgl.QG_Color4f(0.14f, 0.14f, 0.14f, 1);
    Quad(x - d, y - d, x + lw - d, y + lh - d);
    const char* version = KV_BASE_VERSION_TEXT;
    qgl.QG_Color4f(0.08f, 0.08f, 0.08f, 1);
    FR_DrawString(version, static_cast<int>(x + lw) - FR_StringWidth(version), static_cast<int>(y + lh));
    qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
  }

  // The title bar.
  int titleHeight = FR_StringHeight("W") + (screenWidth / 120) * 2;
  UI_DrawTitle(g_title, titleHeight);

  // As many of the latest console lines as fit below it.
  if (g_lineHeight > 0) {
    int top = titleHeight + screenWidth / 120;
    // Adding half a line rounds to the nearest count: with 440 pixels left and 16-pixel lines, (8
    // + 440) / 16 = 28 rows, the last one half below the edge.
    int count = (g_lineHeight / 2 + screenHeight - top) / g_lineHeight;
    int last = Con_CurrentLine();
    ConLine* open = last < Con_LineCount() ? Con_GetLine(last) : nullptr;
    // With no text at all this makes last -1; first is then raised to 0 and the loop does not run.
    if (!open || open->len == 0) last--;  // the open line counts only with text in it
    int first = last - count + 1;
    if (first < 0) first = 0;
    for (int i = first, y = top; i <= last; i++, y += g_lineHeight) {
      ConLine* line = Con_GetLine(i);
      if (line->flags & 0x200) {
        Con_DrawRulerWide(static_cast<float>(y), g_lineHeight, 1);
        continue;
      }
      const char* text = line->text ? line->text : "";
      int x = line->flags & 0x400 ? (screenWidth - FR_StringWidth(text)) / 2 : 3;
      qgl.QG_Color3f(0, 0, 0);
      // The black copy, one pixel right and down, goes first so that the white text lies over its
      // shadow.
      FR_DrawString(text, x + 1, y + 1);
      qgl.QG_Color3f(1, 1, 1);
      FR_DrawString(text, x, y);
    }
  }
  FR_SelectFont(previous);
  if (show) {
    // Without flag 8 the progress code would draw this screen again from inside its own drawing;
    // without 0x10 the frame would be presented twice.
    Con_AdvanceProgress(0, 8 | 0x10);  // the bar over the screen just drawn
    qgl.QG_Show();
  }
}
