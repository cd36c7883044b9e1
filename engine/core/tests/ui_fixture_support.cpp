/*
 * Runs the UI without a window by filling the renderer's function table with lambdas that write
 * down what is drawn. They keep the current colour, texture coordinate and bound texture in
 * globals, and each vertex copies these into the newest primitive. SetUp installs the recorder
 * before it loads the test font, so that the font's texture is recorded too, and TearDown ends
 * with the console it started from. The input helpers hand events straight to UI_Responder, and
 * Texts turns recorded quads back into strings.
 */
#include <cmath>
#include <cstring>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/input/i_input.h"
#include "engine/core/base/m_args.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "ui_fixture.h"

namespace {

// The recorder's state is global because its lambdas become plain function pointers and so can't
// capture anything.
std::vector<UiPrimitive> g_drawn;
std::map<unsigned, UiTexture> g_textures;
float g_color[4] = {1, 1, 1, 1};
float g_st[2];
// Texture names start at 1, leaving 0 for no texture, and go on counting from test to test.
unsigned g_bound = 0, g_nextTexture = 1;
unsigned g_fontTexture = 0;

const int kGlyphW = 8, kGlyphH = 10;

void InstallRecorder() {
  qgl = QglTable{};
// A stub for one entry point that returns 0 in its own return type; the cast also works for void.
#define QGL_NOOP(ret, name, params, game) qgl.name = [] params -> ret { return static_cast<ret>(0); };
  // Every entry point does nothing unless recorded below.
  QGL_ENTRY_POINTS(QGL_NOOP)
#undef QGL_NOOP
  g_textures.clear();
  qgl.QG_NewTexture = []() -> unsigned {
    g_bound = g_nextTexture++;
    // Indexing alone creates the record, so a texture is listed even before it gets an image. It
    // is also bound at once, and the image and parameter calls that follow apply to it.
    g_textures[g_bound];
    return g_bound;
  };
  qgl.QG_TexImage = [](int format, int w, int h, int mipmap, const void*) -> int {
    UiTexture& t = g_textures[g_bound];
    t.format = format, t.width = w, t.height = h, t.mipmap = mipmap;
    return 1;
  };
  qgl.QG_TexParameter = [](int name, int value) { g_textures[g_bound].params[name] = value; };
  qgl.QG_DeleteTextures = [](int n, const unsigned* names) {
    for (int i = 0; i < n; i++) g_textures.erase(names[i]);
  };
  qgl.QG_Bind = [](unsigned t) { g_bound = t; };
  qgl.QG_Color3f = [](float r, float g, float b) { g_color[0] = r, g_color[1] = g, g_color[2] = b, g_color[3] = 1; };
  qgl.QG_Color4f = [](float r, float g, float b, float a) {
    g_color[0] = r, g_color[1] = g, g_color[2] = b, g_color[3] = a;
  };
  qgl.QG_Begin = [](int mode) { g_drawn.push_back(UiPrimitive{mode, g_bound, {}}); };
  qgl.QG_TexCoord2f = [](float s, float t) { g_st[0] = s, g_st[1] = t; };
  // Colour and texture coordinate must be set before the vertex, as it copies them as they stand.
  // QG_Begin has to come first, since back() needs a primitive to add to.
  qgl.QG_Vertex2f = [](float x, float y) {
    g_drawn.back().v.push_back(UiVertex{x, y, g_color[0], g_color[1], g_color[2], g_color[3], g_st[0], g_st[1]});
  };
}

}  // namespace

void UiTest::SetUp() {
  ConsoleTest::SetUp();
  savedWidth = screenWidth;
  savedHeight = screenHeight;
  screenWidth = 640;
  screenHeight = 480;
  InstallRecorder();
  GL_ForgetBoundTexture();
  // Glyph c lies at texel column 8c of the atlas, so that a drawn quad
  // tells its character.
  FontImage img;
  img.width = 256 * kGlyphW;
  img.height = kGlyphH;
  for (int c = 0; c < 256; c++) img.glyphs[c] = FontGlyph{c * kGlyphW, 0, kGlyphW, kGlyphH};
  img.texels.assign(size_t(img.width) * img.height, 1);
  std::vector<uint8_t> bytes = FR_WriteFontFile(img);
  FILE* f = fopen(dir.file("uitest.qfn").c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  ArgInit(("Kelvarne -novideo -fontdir " + dir.path()).c_str());
  ASSERT_EQ(FR_Init(), 0);
  ASSERT_EQ(FR_PrepareFont("uitest"), 1);
  glTextFontId = FR_CurrentFontId();
  // Kept so that Texts can tell glyph quads from the other quads drawn.
  g_fontTexture = FR_GetFontRecord(glTextFontId)->texture;
  UI_ResetColors();
  I_ClearEvents();
  BW_InitKeyMaps();
  Clear();
}

void UiTest::TearDown() {
  UI_SetPage(nullptr);
  UI_End();
  I_ClearEvents();
  UI_ResetColors();
  FR_Shutdown();
  glTextFontId = 0;
  ArgShutdown();
  qgl = QglTable{};
  screenWidth = savedWidth;
  screenHeight = savedHeight;
  ConsoleTest::TearDown();
}

void UiTest::Open(UIPage* p, UIObject* objects, UIPage* previous) {
  UI_InitPage(p, objects);
  // Set after UI_InitPage, so that the value given here is the one that stands.
  p->previous = previous;
  UI_Init();
  UI_SetPage(p);
}

int UiTest::Key(int code, int type) {
  InputEvent ev{};
  ev.type = type;
  ev.data1 = code;
  return UI_Responder(&ev);
}

int UiTest::Mouse(int type, int x, int y) {
  // The pointer moves first because the button event carries no position.
  UI_SetMouse(x, y);
  InputEvent ev{};
  ev.type = type;
  ev.data1 = 1;
  return UI_Responder(&ev);
}

int UiTest::MoveMouse(int dx, int dy) {
  InputEvent ev{};
  ev.type = EV_MOUSE;
  ev.data1 = dx;
  ev.data2 = dy;
  return UI_Responder(&ev);
}

void UiTest::Tick(int tics) {
  for (int i = 0; i < tics; i++) UI_Ticker();
}

void UiTest::Clear() { g_drawn.clear(); }

std::vector<UiPrimitive>& UiTest::Drawn() { return g_drawn; }

std::map<unsigned, UiTexture>& UiTest::Textures() { return g_textures; }

std::vector<UiDrawnText> UiTest::Texts() {
  std::vector<UiDrawnText> out;
  for (const UiPrimitive& p : g_drawn) {
    if (p.mode != QGL_QUADS || p.texture != g_fontTexture || p.v.empty()) continue;
    UiDrawnText t{"", p.v[0].x, p.v[0].y, p.v[0].r, p.v[0].g, p.v[0].b, p.v[0].a};
    // Each glyph is four vertices, and the first one's s names the character: 'A' is 65, at texel
    // 520 of 2048, so s is 0.25390625 and s * 256 is 65.
    for (size_t i = 0; i + 3 < p.v.size(); i += 4) t.text += static_cast<char>(std::lround(p.v[i].s * 256));
    out.push_back(t);
  }
  return out;
}

// The pointer leads into a static list that the next call replaces, so use it before searching
// again. Null means the text wasn't drawn.
const UiDrawnText* UiTest::FindText(const std::string& text) {
  static std::vector<UiDrawnText> texts;
  texts = Texts();
  // The last run of the text: the one drawn over its shadow.
  for (size_t i = texts.size(); i-- > 0;)
    if (texts[i].text == text) return &texts[i];
  return nullptr;
}
