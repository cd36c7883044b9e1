/*
 * Fills the engine's qgl table with lambdas that write into the one global fakeQgl, so a test can
 * run renderer code and then read back what it asked for. Bind, colour and texture coordinate
 * calls change current values. QG_Begin copies the binding and colour into a new primitive, and
 * the vertex calls append to the last primitive, so a vertex needs a QG_Begin before it.
 * InstallFakeQgl replaces both the record and the table, which drops whatever an earlier test
 * recorded.
 */
#include "fake_qgl.h"

#include <cstring>

#include "engine/core/modules/bw_qgl.h"

FakeQgl fakeQgl;

namespace {
// The coordinate last given to QG_TexCoord2f; both vertex calls append it to st, so one call
// serves several vertices until the next.
float g_st[2];
// Bytes per pixel, from which QG_TexImage works out how much to copy; a format not listed counts
// as 4.
size_t FormatSize(int format) {
  switch (format) {
    case QGL_RGB: return 3;
    case QGL_RGBA: return 4;
    case QGL_COLOR_INDEX: return 1;
    case QGL_LUMINANCE: return 1;
    case QGL_LUMINANCE_ALPHA: return 2;
    case QGL_COLOR_INDEX_ALPHA: return 2;
    default: return 4;
  }
}
}  // namespace

void InstallFakeQgl() {
  fakeQgl = FakeQgl{};
  qgl = QglTable{};
  qgl.QG_NewTexture = []() -> unsigned {
    unsigned n = fakeQgl.nextName++;
    // Indexing the map creates the empty record, so a texture that never gets an image is still
    // found by its name.
    fakeQgl.textures[n];
    fakeQgl.bound = n;
    return n;
  };
  qgl.QG_TexImage = [](int format, int w, int h, int mipmap, const void* data) -> int {
    FakeTexture& t = fakeQgl.textures[fakeQgl.bound];
    t.format = format;
    t.width = w;
    t.height = h;
    t.mipmap = mipmap;
    const auto* p = static_cast<const uint8_t*>(data);
    // The pixels are copied, so the caller may free its buffer at once. It must hold the full
    // size: 16x8 in QGL_RGB reads 16 * 8 * 3 = 384 bytes.
    t.data.assign(p, p + size_t(w) * h * FormatSize(format));
    return 1;
  };
  qgl.QG_Bind = [](unsigned name) {
    fakeQgl.bound = name;
    fakeQgl.binds++;
  };
  qgl.QG_DeleteTextures = [](int n, const unsigned* names) {
    for (int i = 0; i < n; i++) fakeQgl.textures.erase(names[i]);
    fakeQgl.bound = 0;
  };
  qgl.QG_TexParameter = [](int pname, int param) { fakeQgl.textures[fakeQgl.bound].params[pname] = param; };
  qgl.QG_GetIntegerv = [](int name, int* v) -> int {
    // Only the size limit has a real answer, which a test can change through maxTextureSize; other
    // names give 0.
    v[0] = name == QGL_MAX_TEXTURE_SIZE ? fakeQgl.maxTextureSize : 0;
    return 1;
  };
  qgl.QG_GetInteger = [](int) -> int { return 0; };
  qgl.QG_Enable = [](int cap) -> int {
    fakeQgl.switches.push_back(cap);
    return 1;
  };
  qgl.QG_Disable = [](int cap) { fakeQgl.switches.push_back(-cap); };
  qgl.QG_Func = [](int f, int a, int b) { fakeQgl.funcs.push_back({f, a, b}); };
  qgl.QG_Color4f = [](float r, float g, float b, float a) {
    float c[4] = {r, g, b, a};
    // Clamped before the cast, since a float outside the range of uint8_t has no defined
    // conversion. The fraction is cut off: 0.5 becomes 127.
    for (int i = 0; i < 4; i++) fakeQgl.color[i] = static_cast<uint8_t>(c[i] < 0 ? 0 : c[i] > 1 ? 255 : c[i] * 255);
  };
  qgl.QG_Color4fv = [](const float* c) { qgl.QG_Color4f(c[0], c[1], c[2], c[3]); };
  qgl.QG_Vertex3f = [](float x, float y, float z) {
    FakePrimitive& p = fakeQgl.primitives.back();
    p.xyz.insert(p.xyz.end(), {x, y, z});
    p.st.push_back(g_st[0]);
    p.st.push_back(g_st[1]);
    // The colour is kept for each 3D vertex because it may change between QG_Begin and QG_End;
    // QG_Vertex2f leaves rgba alone.
    p.rgba.insert(p.rgba.end(), fakeQgl.color, fakeQgl.color + 4);
  };
  qgl.QG_Translatef = [](float, float, float) {};
  qgl.QG_Rotatef = [](float, float, float, float) {};
  qgl.QG_Clear = [](int) {};
  qgl.QG_Palette = [](int, const void*) {};
  qgl.QG_Color4ubv = [](const uint8_t* c) { memcpy(fakeQgl.color, c, 4); };
  qgl.QG_Color4ub = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    fakeQgl.color[0] = r, fakeQgl.color[1] = g, fakeQgl.color[2] = b, fakeQgl.color[3] = a;
  };
  qgl.QG_Begin = [](int mode) {
    // The three empty lists are color, xy and st; color is filled by the copy below, while xyz and
    // rgba start empty by default.
    FakePrimitive p{mode, fakeQgl.bound, {}, {}, {}};
    memcpy(p.color, fakeQgl.color, 4);
    fakeQgl.primitives.push_back(p);
  };
  qgl.QG_End = []() {};
  qgl.QG_TexCoord2f = [](float s, float t) { g_st[0] = s, g_st[1] = t; };
  qgl.QG_Vertex2f = [](float x, float y) {
    FakePrimitive& p = fakeQgl.primitives.back();
    p.xy.push_back(x);
    p.xy.push_back(y);
    p.st.push_back(g_st[0]);
    p.st.push_back(g_st[1]);
  };
  qgl.QG_MatrixMode = [](int) {};
  qgl.QG_PushMatrix = []() {};
  qgl.QG_PopMatrix = []() {};
  qgl.QG_LoadIdentity = []() {};
  qgl.QG_Ortho = [](float, float, float, float, float, float) {};
}
