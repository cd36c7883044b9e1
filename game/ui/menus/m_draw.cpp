// Drawing of the menu: texts, titles, values, sliders, the skull cursor,
// the selection flash, the type-in effect, the fog and the frame counter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/rules/g_local.h"
#include "game/rules/game/g_qgl.h"
#include "game/ui/menus/m_local.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

// Draws the menu in 320x200 coordinates and keeps its animation state. M_Ticker advances counters,
// angles and fog; M_Drawer turns them into a picture: fog first, then the message box or the
// current page. Page, cursor and message come from globals the input code sets. Text passes
// through M_DrawText, which reveals it by typeInTime, so code that shows a new page or message has
// to reset that counter.
int skullAnimCounter = 10, whichSkull = 0;
float skullAngle = 0;
int flashTimer = 0;
int typeInTime = 0;
int menuTime = 0;
float menuAlpha = 0;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kFogSize = 64;

struct FogLayer {
  float rotation, speed;
  float posAngle;  // degrees
  float x, y;
};

unsigned fogTexture = 0;
FogLayer fogLayers[2] = {{93, 0.05f, 35, 0, 0}, {12, -0.085f, 77, 0, 0}};

// Lower-case letters use the upper-case pictures. Null means a 4-pixel gap to both M_TextWidth and
// M_DrawText; the two must agree or centred text would shift.
const PatchInfo* Glyph(int c, const PatchInfo* font) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c >= HU_FONTSTART && c <= HU_FONTEND ? &font[c - HU_FONTSTART] : nullptr;
}

int FontHeight(const PatchInfo* font) { return font ? font[0].height : 0; }

void DrawPatchPlain(int x, int y, const char* name) { GL_DrawPatchPlain(x, y, W_FindNumForName(name)); }

void BindPatch(const char* name) { GL_BindPatch(W_FindNumForName(name)); }

// Between the flash colour and the menu colour as the flash timer runs.
void FlashColor(float* color) {
  // The timer runs 0..99 and is folded into 0..50 and back. At 0 the colour is flashColor, at 25
  // or 75 an even mix, at 50 menuColor.
  int t = flashTimer > 50 ? 100 - flashTimer : flashTimer;
  float e = t * 0.02f;
  for (int i = 0; i < 3; i++) color[i] = (1 - e) * cfg.flashColor[i] + e * cfg.menuColor[i];
}

// Measured and stepped in font A, the font the lines are drawn in (the
// small font is shorter: its steps made the lines overlap), with a gap
// between the lines: glyphs that fill the font's whole height would
// otherwise touch the next line's.
constexpr int kMessageLineGap = 2;

void DrawMessage() {
  const char* text = messageString ? messageString : "";
  int lines = 1;
  for (const char* p = text; *p; p++)
    if (*p == '\n') lines++;
  int step = FontHeight(hu_font_a) + kMessageLineGap;
  // The gap after the last line is left out so the block is centred on y 100. With glyphs 8 high
  // the step is 10, and three lines take 28 pixels from y 86.
  int y = 100 - (lines * step - kMessageLineGap) / 2;
  const char* start = text;
  for (;;) {
    const char* end = start;
    while (*end && *end != '\n') end++;
    // Each line is copied to be centred by its own width. M_DrawText also starts its character
    // count anew, so the lines are typed in side by side.
    std::string line(start, end);
    M_DrawText(160 - M_TextWidth(line.c_str(), hu_font_a) / 2, y, line.c_str(), hu_font_a, cfg.menuColor[0],
               cfg.menuColor[1], cfg.menuColor[2]);
    y += step;
    if (!*end) break;
    start = end + 1;
  }
}

void DrawSkull(const MenuPage* page) {
  float s = page->lineHeight / 16.0f;
  int w = static_cast<int>(20 * s), h = static_cast<int>(19 * s);
  int cx = static_cast<int>(page->x + w / 2.0f - 32 * s);
  int cy = (itemOn - page->firstItem) * page->lineHeight + page->lineHeight / 2 + page->y - 1;
  BindPatch(whichSkull ? "M_SKULL2" : "M_SKULL1");
  gqgl.QG_PushMatrix();
  gqgl.QG_Translatef(static_cast<float>(cx), static_cast<float>(cy), 0);
  // The quad is stretched by 1.2 in height, turned, then squashed back, because pixels of a
  // 320x200 screen are taller than wide. Without the pair the skull would look skewed while
  // turning; at angle 0 they cancel out.
  gqgl.QG_Scalef(1, 1 / 1.2f, 1);
  if (skullAngle != 0) gqgl.QG_Rotatef(skullAngle, 0, 0, 1);
  gqgl.QG_Scalef(1, 1.2f, 1);
  GL_DrawColorRect(-w / 2.0f, -h / 2.0f, static_cast<float>(w), static_cast<float>(h), 1, 1, 1, 1);
  gqgl.QG_PopMatrix();
}

void DrawPage(MenuPage* page) {
  // The drawer runs before the test for items, so a page without items can still draw itself; it
  // gets no skull.
  if (page->drawer) page->drawer();
  if (!page->items) return;
  int y = page->y;
  int fontHeight = FontHeight(page->font);
  for (int i = page->firstItem; i < page->itemCount && i < page->firstItem + page->numVisItems; i++) {
    const MenuItem& item = page->items[i];
    if (i >= 0 && item.patch) {
      if (item.patch[0]) DrawPatchPlain(page->x, y, item.patch);
    } else if (i >= 0 && item.text && page->font) {
      float color[3] = {cfg.menuColor[0], cfg.menuColor[1], cfg.menuColor[2]};
      if (item.type == MIT_INERT) color[0] = 1.0f, color[1] = 0.7f, color[2] = 0.3f;
      else if (i == itemOn) FlashColor(color);
      M_DrawText(page->x, y + page->lineHeight - fontHeight - 1, item.text, page->font, color[0], color[1],
                 color[2]);
    }
    y += page->lineHeight;
  }
  DrawSkull(page);
}

// A new position for one fog layer; the other layer's speed moves it.
void MoveFogLayer(FogLayer& layer, const FogLayer& other) {
  if (cfg.menuFog == 1) {
    layer.rotation += layer.speed * 0.25f;
    layer.posAngle -= other.speed;
    float a = layer.posAngle * kPi / 180;
    layer.x = 160 + 120 * std::cos(a);
    layer.y = 100 * (1 + std::sin(a));
  } else {
    layer.rotation += layer.speed * 0.5f;
    layer.posAngle -= 3 * other.speed;
    float a = layer.posAngle * kPi / 180;
    layer.x = 320 * (1 + std::cos(a));
    layer.y = 240 * (1 + std::sin(a));
  }
}

void DrawFog() {
  if (cfg.menuEffects > 1) return;
  float a = menuAlpha;
  if (cfg.menuFog == 0) {
    gqgl.QG_Disable(QGL_TEXTURING);
    // This blend multiplies the picture by one minus the colour: at full fade red goes to 0, green
    // to a half, blue to two thirds. Texturing is off so a bound picture can't change the
    // rectangle's colour.
    gqgl.QG_Func(QGL_BLENDING, QGL_ZERO, QGL_ONE_MINUS_SRC_COLOR);
    GL_DrawColorRect(0, 0, 320, 200, a, a / 2, 0, a / 3);
    gqgl.QG_Enable(QGL_TEXTURING);
  }
  if (!fogTexture) {  // no picture to draw the layers with
    gqgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
    return;
  }
  gqgl.QG_Bind(fogTexture);
  gqgl.QG_Color3f(a, a, a);
  gqgl.QG_MatrixMode(QGL_TEXTURE);
  for (int i = 0; i < 2; i++) {
    const FogLayer& layer = fogLayers[i];
    if (i == 0 && cfg.menuFog == 0) {
      gqgl.QG_Color3f(0.2f * a, 0.3333f * a, 0.5f * a);
      gqgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_SRC_ALPHA);
    } else {
      gqgl.QG_Color3f(a, a, a);
      gqgl.QG_Func(QGL_BLENDING, QGL_ZERO, QGL_ONE_MINUS_SRC_COLOR);
    }
    gqgl.QG_LoadIdentity();
    // Turns the fog picture about the layer's position, taken as a fraction of the screen: the
    // calls apply in reverse, so it is shifted to the origin, rotated and shifted back.
    gqgl.QG_Translatef(layer.x / 320, layer.y / 200, 0);
    gqgl.QG_Rotatef(layer.rotation, 0, 0, 1);
    gqgl.QG_Translatef(-layer.x / 320, -layer.y / 200, 0);
    if (cfg.menuFog == 0) GL_DrawTiledRect(0, 0, 320, 200, 33, 900);
    else GL_DrawTiledRect(0, 0, 320, 200, 270, 225);
  }
  // The texture matrix must go back to identity, or textures drawn later would be turned and
  // shifted too.
  gqgl.QG_LoadIdentity();
  gqgl.QG_MatrixMode(QGL_MODELVIEW);
  gqgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

void M_Drawer() {
  helpScreenShown = 0;

  if (cfg.showFPS) {
    char text[32];
    snprintf(text, sizeof(text), "%d FPS", BW_FrameRate());
    M_DrawSmallText(320 - M_TextWidth(text, hu_font), 0, text);
    GL_RequestUpdate(2);
  }

  // Drawn before the early return so the fog can fade out after the menu has closed, and before
  // the scaling so it covers the screen at any menuScale.
  if (menuAlpha != 0) DrawFog();

  if (!messageToPrint && !menuActive) return;

  gqgl.QG_PushMatrix();
  gqgl.QG_Translatef(160, 100, 0);
  gqgl.QG_Scalef(cfg.menuScale, cfg.menuScale, 1);
  gqgl.QG_Translatef(-160, -100, 0);

  if (messageToPrint) DrawMessage();
  else if (currentMenu) DrawPage(currentMenu);

  gqgl.QG_PopMatrix();
}

void M_Ticker() {
  FogLayer before[2] = {fogLayers[0], fogLayers[1]};
  for (int i = 0; i < 2; i++) MoveFogLayer(fogLayers[i], before[1 - i]);

  typeInTime++;

  // Ten tics lead from clear to full. The last step down snaps to exactly 0, because M_Drawer
  // tests for zero and a float remainder would keep the fog drawn.
  if (menuActive) menuAlpha = std::min(1.0f, menuAlpha + 0.1f);
  else menuAlpha = menuAlpha > 0.1f + 1e-4f ? menuAlpha - 0.1f : 0.0f;

  if (--skullAnimCounter <= 0) {
    whichSkull ^= 1;
    skullAnimCounter = 8;
  }

  if (menuActive) {
    menuTime++;
    flashTimer += cfg.flashSpeed;
    if (flashTimer >= 100) flashTimer -= 100;

    const MenuPage* page = currentMenu;
    bool onChoice = page && page->items && itemOn >= 0 && itemOn < page->itemCount &&
                    page->items[itemOn].type == MIT_CHOICE;
    if (cfg.turningSkull && onChoice) {
      skullAngle += 5;
      if (skullAngle >= 360) skullAngle -= 360;
    } else if (skullAngle != 0) {
      // Off a choice the skull turns back the shorter way and snaps upright within 20 degrees: 50,
      // 30, 10, 0 or 310, 330, 350, 0.
      if (skullAngle <= 20 || skullAngle >= 340) skullAngle = 0;
      else if (skullAngle < 180) skullAngle -= 20;
      else {
        skullAngle += 20;
        if (skullAngle >= 360) skullAngle -= 360;
      }
    }
  }

  M_PlayerSetupTicker();
}

// A newline doesn't restart the sum, so text of several lines has to be split first, as
// DrawMessage does. Null text gives 0, which M_DrawItemSlider relies on for items without a label.
int M_TextWidth(const char* text, PatchInfo* font) {
  if (!text || !font) return 0;
  int width = 0;
  for (const char* p = text; *p; p++) {
    const PatchInfo* glyph = Glyph(static_cast<unsigned char>(*p), font);
    width += glyph ? glyph->width : 4;
  }
  return width;
}

int M_TextHeight(const char* text, PatchInfo* font) {
  if (!font) return 0;
  int lines = 1;
  for (const char* p = text; p && *p; p++)
    if (*p == '\n') lines++;
  return FontHeight(font) * lines;
}

void M_DrawText(int x, int y, const char* text, PatchInfo* font, float red, float green, float blue) {
  if (!text || !font) return;
  // Two more characters show per tic, newlines and blanks included; -1 means no limit. With
  // typeInTime 3 six show: the sixth white, the fifth halfway to white, the others in the given
  // colour.
  long limit = cfg.menuEffects > 0 ? -1 : 2L * typeInTime;
  // A negative red keeps the colour already set and leaves out the white typing edge.
  if (red >= 0) gqgl.QG_Color3f(red, green, blue);
  int cx = x;
  long number = 0;
  for (const char* p = text; *p; p++) {
    number++;
    if (limit >= 0 && number > limit) break;
    if (red >= 0) {
      if (number == limit) gqgl.QG_Color3f(1, 1, 1);
      else if (number == limit - 1) gqgl.QG_Color3f((red + 1) / 2, (green + 1) / 2, (blue + 1) / 2);
    }
    if (*p == '\n') {
      cx = x;
      y += 12;
      continue;
    }
    const PatchInfo* glyph = Glyph(static_cast<unsigned char>(*p), font);
    if (!glyph) {
      cx += 4;
      continue;
    }
    GL_DrawPatchCurrentColor(cx, y, glyph->lump);
    cx += glyph->width;
  }
}

void M_DrawTitle(const char* text, int y) {
  M_DrawText(160 - M_TextWidth(text, hu_font_b) / 2, y, text, hu_font_b, cfg.menuColor[0], cfg.menuColor[1],
             cfg.menuColor[2]);
}

void M_DrawSmallText(int x, int y, const char* text) { M_DrawText(x, y, text, hu_font, 1, 1, 1); }

void M_DrawItemValue(MenuPage* page, int index, const char* text) {
  const char* label = index >= 0 && index < page->itemCount && page->items ? page->items[index].text : nullptr;
  int x = page->x + (label ? M_TextWidth(label, page->font) + 4 : 0);
  M_DrawText(x, page->y + index * page->lineHeight, text, page->font, 1, 1, 1);
}

void M_DrawSlider(int x, int y, int positions, int value, int height) {
  // The pieces are sized for a height of 13: caps 6 wide, 8 for each position. There, 10 positions
  // and value 3 give a middle from x + 6 to x + 86 and a knob at x + 30. The value isn't clamped;
  // 0..positions - 1 keeps the knob between the caps.
  float s = height / 13.0f;
  float h = static_cast<float>(height);
  BindPatch("M_THERML");
  GL_DrawColorRect(static_cast<float>(x), static_cast<float>(y), 6 * s, h, 1, 1, 1, 1);
  int middleX = static_cast<int>(std::lround(x + 6 * s));
  int middleWidth = static_cast<int>(std::lround(8 * s * positions));
  BindPatch("M_THERM2");
  GL_DrawTiledRect(middleX, y, middleWidth, height, static_cast<int>(std::lround(8 * s)), height);
  BindPatch("M_THERMR");
  GL_DrawColorRect(static_cast<float>(middleX + middleWidth), static_cast<float>(y), 6 * s, h, 1, 1, 1, 1);
  BindPatch("M_THERMO");
  GL_DrawColorRect(x + s * (8 * value + 6), static_cast<float>(y), 6 * s, h, 1, 1, 1, 1);
}

void M_DrawItemSlider(MenuPage* page, int index, int positions, int value) {
  const char* label = index >= 0 && index < page->itemCount && page->items ? page->items[index].text : nullptr;
  int width = M_TextWidth(label, page->font);
  // The label width is rounded down to a multiple of 4: 47 becomes 44, so the slider starts 50
  // right of the page's x. The height leaves one pixel between sliders in neighbouring rows.
  M_DrawSlider(page->x + 4 * (width / 4) + 6, page->y + index * page->lineHeight, positions, value,
               page->lineHeight - 1);
}

void M_LoadFogTexture() {
  if (fogTexture || BW_GetValue(EV_NOVIDEO)) return;
  // Without a usable picture the menu goes without its fog layers.
  int lump = W_FindNumForName("menufog");
  if (lump < 0) {
    Con_Log("M_LoadFogTexture: menufog not found.\n");
    return;
  }
  // The upload reads one byte per texel, 4096 in all; a shorter lump would be read past its end.
  if (W_LumpLength(lump) < kFogSize * kFogSize) {
    Con_Log("M_LoadFogTexture: menufog is shorter than %d bytes.\n", kFogSize * kFogSize);
    return;
  }
  const void* image = W_CacheLumpNum(lump, ZONE_CACHE);
  fogTexture = gqgl.QG_NewTexture();
  gqgl.QG_TexImage(QGL_LUMINANCE, kFogSize, kFogSize, 0, image);
  // The moved texture coordinates run outside 0..1, so the picture has to repeat.
  gqgl.QG_TexParameter(QGL_WRAP_S, QGL_REPEAT);
  gqgl.QG_TexParameter(QGL_WRAP_T, QGL_REPEAT);
  gqgl.QG_TexParameter(QGL_MIN_FILTER, QGL_NEAREST);
  gqgl.QG_TexParameter(QGL_MAG_FILTER, QGL_LINEAR);
}

void M_DeleteFogTexture() {
  if (fogTexture && !BW_GetValue(EV_NOVIDEO)) gqgl.QG_DeleteTextures(1, &fogTexture);
  // Zero makes DrawFog skip the layers and lets M_LoadFogTexture create the texture anew.
  fogTexture = 0;
}
