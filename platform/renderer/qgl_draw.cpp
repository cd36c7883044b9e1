// Vertex collection: the vertices of a primitive are collected and turned
// into triangles (or lines) at its end; consecutive primitives drawn with
// the same state are sent to OpenGL together.
#include <algorithm>
#include <cmath>

#include "platform/renderer/qgl_internal.h"

namespace qgl {

namespace {
// What is waiting to be drawn: vertices already turned into an index list.
std::vector<Vertex> g_batch;
std::vector<GLuint> g_batchIndices;
GLenum g_batchMode = GL_TRIANGLES;
int g_batchMinAlpha = 255;  // the least vertex alpha waiting
bool g_batchTextured = false;  // drawn with a texture
bool g_batchOpaque = true;     // every texture of the batch is opaque

uint8_t ToByte(float f) {
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(f * 255.0f));
}

void AddVertex(float x, float y, float z) {
  State& s = S();
  if (s.primitive < 0) return;
  Vertex v = s.current;
  v.pos[0] = x;
  v.pos[1] = y;
  v.pos[2] = z;
  s.vertices.push_back(v);
}

// Appends the indexes of the collected primitive; returns its triangle count.
long Triangulate(int mode, GLuint base, size_t n, std::vector<GLuint>& out) {
  long tris = 0;
  auto tri = [&](size_t a, size_t b, size_t c) {
    out.push_back(base + static_cast<GLuint>(a));
    out.push_back(base + static_cast<GLuint>(b));
    out.push_back(base + static_cast<GLuint>(c));
    tris++;
  };
  switch (mode) {
    case QGL_TRIANGLES:
      for (size_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2);
      break;
    case QGL_TRIANGLE_FAN:
      for (size_t i = 1; i + 1 < n; i++) tri(0, i, i + 1);
      break;
    case QGL_TRIANGLE_STRIP:
      for (size_t i = 0; i + 2 < n; i++) {
        if (i & 1) tri(i + 1, i, i + 2);
        else tri(i, i + 1, i + 2);
      }
      break;
    case QGL_QUADS:
      for (size_t i = 0; i + 3 < n; i += 4) {
        tri(i, i + 1, i + 2);
        tri(i, i + 2, i + 3);
      }
      break;
    case QGL_QUAD_STRIP:
      for (size_t i = 0; i + 3 < n; i += 2) {
        tri(i, i + 1, i + 3);
        tri(i, i + 3, i + 2);
      }
      break;
    case QGL_LINES:
      for (size_t i = 0; i + 1 < n; i += 2) {
        out.push_back(base + static_cast<GLuint>(i));
        out.push_back(base + static_cast<GLuint>(i + 1));
      }
      break;
    default:
      break;
  }
  return tris;
}

// Texturing takes effect only with a texture bound: name 0 draws plain colour.
void ApplyTexturingForDraw() {
  State& s = S();
  const bool textured = g_batchTextured;
  Gl([textured] {
    if (textured) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
  });
  bool alphaTest = s.alphaTest;
  if (alphaTest && !PlainPath()) {
    // A test that every fragment passes: the fragment's alpha is the
    // vertices' (interpolated) times the texel's, which is 1 for an opaque texture.
    if (s.alphaFunc == GL_ALWAYS || (s.alphaFunc == GL_GEQUAL && s.alphaRef <= 0)) {
      alphaTest = false;
    } else if (s.alphaFunc == GL_GREATER && s.alphaRef <= 0 && g_batchMinAlpha > 0 && (!textured || g_batchOpaque)) {
      alphaTest = false;
    }
  }
  if (alphaTest != s.alphaTestApplied) {
    Gl([alphaTest] {
      if (alphaTest) glEnable(GL_ALPHA_TEST);
      else glDisable(GL_ALPHA_TEST);
    });
    s.alphaTestApplied = alphaTest;
  }
}

bool InsideTexture(const std::vector<Vertex>& vertices) {
  for (const Vertex& v : vertices)
    if (!(v.tex[0] >= 0.0f && v.tex[0] <= 1.0f && v.tex[1] >= 0.0f && v.tex[1] <= 1.0f)) return false;
  return true;
}
}  // namespace

void FlushPrimitive() {
  if (g_batchIndices.empty()) {
    g_batch.clear();
    return;
  }
  ApplyTexturingForDraw();
  const long tris = g_batchMode == GL_TRIANGLES ? static_cast<long>(g_batchIndices.size() / 3) : 0;
  auto draw = [mode = g_batchMode, tris](const std::vector<Vertex>& vertices, const std::vector<GLuint>& indices) {
    const Vertex* v = vertices.data();
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), v->pos);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), v->tex);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), v->color);
    glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    if (StatsOn()) StatsDraw(tris);
  };
  if (Recording()) {
    // The batch goes with the command; the next one starts with room for as
    // many as this one held.
    const size_t vertexRoom = g_batch.size(), indexRoom = g_batchIndices.size();
    Gl([draw, vertices = std::move(g_batch), indices = std::move(g_batchIndices)] { draw(vertices, indices); });
    g_batch = {};
    g_batchIndices = {};
    g_batch.reserve(vertexRoom);
    g_batchIndices.reserve(indexRoom);
  } else {
    draw(g_batch, g_batchIndices);
  }
  g_batch.clear();
  g_batchIndices.clear();
  g_batchMinAlpha = 255;
  g_batchOpaque = true;
}

void BindGl(GLuint name) {
  State& s = S();
  if (name == s.glBound) return;
  FlushPrimitive();
  Gl([name] {
    glBindTexture(GL_TEXTURE_2D, name);
    if (StatsOn()) StatsBind();
  });
  s.glBound = name;
}

void BindCallersTexture() { BindGl(S().boundTexture); }

}  // namespace qgl

using namespace qgl;

QGL_EXPORT void QG_Begin(int mode) {
  State& s = S();
  if (mode == QGL_SEQUENCE) {
    s.inFrame = true;
    s.triangles = 0;
    return;
  }
  if (mode < QGL_LINES || mode > QGL_QUAD_STRIP) return;
  s.primitive = mode;
  s.vertices.clear();
}

QGL_EXPORT void QG_End() {
  State& s = S();
  if (s.primitive < 0) {
    // Closes the frame bracket.
    if (Started()) FlushPrimitive();
    s.inFrame = false;
    return;
  }
  int mode = s.primitive;
  s.primitive = -1;
  if (!Started() || s.vertices.empty()) return;
  GLenum batchMode = mode == QGL_LINES ? GL_LINES : GL_TRIANGLES;
  if (batchMode != g_batchMode) {
    FlushPrimitive();
    g_batchMode = batchMode;
  }
  // The texture in OpenGL: the caller's, or its page while the primitive's
  // coordinates stay inside it.
  const bool textured = s.texturing && s.boundTexture != 0;
  const TextureInfo* page = nullptr;
  if (textured) {
    TextureInfo& info = *s.boundInfo;
    if (s.textureMatrixPlain.back() && PagePlace(info) && InsideTexture(s.vertices)) page = &info;
    BindGl(page ? s.pages[info.page].name : s.boundTexture);
  }
  if (textured != g_batchTextured) {
    FlushPrimitive();
    g_batchTextured = textured;
  }
  if (textured && !s.boundInfo->opaque) g_batchOpaque = false;
  if (page) {
    const float* r = page->pageRect;
    for (Vertex& v : s.vertices) {
      v.tex[0] = r[0] + v.tex[0] * r[2];
      v.tex[1] = r[1] + v.tex[1] * r[3];
    }
  }
  GLuint base = static_cast<GLuint>(g_batch.size());
  s.triangles += Triangulate(mode, base, s.vertices.size(), g_batchIndices);
  for (const Vertex& v : s.vertices)
    if (v.color[3] < g_batchMinAlpha) g_batchMinAlpha = v.color[3];
  g_batch.insert(g_batch.end(), s.vertices.begin(), s.vertices.end());
  s.vertices.clear();
  if (g_batch.size() >= 65536) FlushPrimitive();
}

QGL_EXPORT void QG_Color3ub(uint8_t r, uint8_t g, uint8_t b) { QG_Color4ub(r, g, b, 255); }
QGL_EXPORT void QG_Color3ubv(const uint8_t* rgb) { QG_Color4ub(rgb[0], rgb[1], rgb[2], 255); }
QGL_EXPORT void QG_Color4ubv(const uint8_t* rgba) { QG_Color4ub(rgba[0], rgba[1], rgba[2], rgba[3]); }
QGL_EXPORT void QG_Color4ub(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t* c = S().current.color;
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}
QGL_EXPORT void QG_Color3f(float r, float g, float b) { QG_Color4ub(ToByte(r), ToByte(g), ToByte(b), 255); }
QGL_EXPORT void QG_Color3fv(const float* rgb) { QG_Color3f(rgb[0], rgb[1], rgb[2]); }
QGL_EXPORT void QG_Color4f(float r, float g, float b, float a) {
  QG_Color4ub(ToByte(r), ToByte(g), ToByte(b), ToByte(a));
}
QGL_EXPORT void QG_Color4fv(const float* rgba) { QG_Color4f(rgba[0], rgba[1], rgba[2], rgba[3]); }

QGL_EXPORT void QG_Vertex2f(float x, float y) { AddVertex(x, y, 0.0f); }
QGL_EXPORT void QG_Vertex2fv(const float* xy) { AddVertex(xy[0], xy[1], 0.0f); }
QGL_EXPORT void QG_Vertex3f(float x, float y, float z) { AddVertex(x, y, z); }
QGL_EXPORT void QG_Vertex3fv(const float* xyz) { AddVertex(xyz[0], xyz[1], xyz[2]); }

QGL_EXPORT void QG_TexCoord2f(float s, float t) {
  S().current.tex[0] = s;
  S().current.tex[1] = t;
}
QGL_EXPORT void QG_TexCoord2fv(const float* st) { QG_TexCoord2f(st[0], st[1]); }

QGL_EXPORT void QG_Vertices2ftv(int count, const QglFT2Vertex* v) {
  for (int i = 0; v && i < count; i++) {
    QG_TexCoord2fv(v[i].tex);
    QG_Vertex2fv(v[i].pos);
  }
}

QGL_EXPORT void QG_Vertices3ftv(int count, const QglFT3Vertex* v) {
  for (int i = 0; v && i < count; i++) {
    QG_TexCoord2fv(v[i].tex);
    QG_Vertex3fv(v[i].pos);
  }
}

QGL_EXPORT void QG_Vertices3fctv(int count, const QglFCT3Vertex* v) {
  for (int i = 0; v && i < count; i++) {
    QG_Color4fv(v[i].color);
    QG_TexCoord2fv(v[i].tex);
    QG_Vertex3fv(v[i].pos);
  }
}

// Where each point lands in the frame through the current matrices and
// viewport: pixels from the top left and depth 0-1. Returns how many land
// in front of the viewer and inside the viewport.
QGL_EXPORT int QG_Project(int count, QglProjected* points) {
  State& s = S();
  if (!Started() || !points || count <= 0) return 0;
  GLdouble mv[16], pr[16];
  GlNow([&] {
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
  });
  int inside = 0;
  for (int i = 0; i < count; i++) {
    const float* p = points[i].pos;
    double eye[4], clip[4];
    for (int r = 0; r < 4; r++) eye[r] = mv[r] * p[0] + mv[4 + r] * p[1] + mv[8 + r] * p[2] + mv[12 + r];
    for (int r = 0; r < 4; r++)
      clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    float* w = points[i].window;
    if (clip[3] <= 0) {
      w[0] = w[1] = w[2] = 0;
      continue;
    }
    double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
    w[0] = static_cast<float>(s.viewport[0] + (nx + 1) * 0.5 * s.viewport[2]);
    w[1] = static_cast<float>(s.viewport[1] + (1 - ny) * 0.5 * s.viewport[3]);
    w[2] = static_cast<float>((nz + 1) * 0.5);
    if (nx >= -1 && nx <= 1 && ny >= -1 && ny <= 1 && nz >= -1 && nz <= 1) inside++;
  }
  return inside;
}
