// Textures: names, images in the interface's formats, filters and wrapping,
// and the palette through which indexed images get their colours.
#include <cstring>
#include <vector>

#include "platform/renderer/qgl_internal.h"

namespace qgl {

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

bool TextureOpaque(unsigned name) {
  auto it = S().textures.find(name);
  return it != S().textures.end() && it->second.opaque;
}

namespace {
TextureInfo* Current() {
  State& s = S();
  auto it = s.textures.find(s.boundTexture);
  return it == s.textures.end() ? nullptr : &it->second;
}

void ApplyMinFilter(const TextureInfo& info) {
  GLenum f = info.hasMipmaps ? Filter(info.minFilter) : NonMipmapFilter(info.minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(f));
}
}  // namespace

}  // namespace qgl

using namespace qgl;

QGL_EXPORT unsigned QG_NewTexture() {
  State& s = S();
  if (!Started()) return 0;
  FlushPrimitive();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  s.boundTexture = name;
  s.textures[name] = TextureInfo{};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return name;
}

QGL_EXPORT void QG_DeleteTextures(int count, const unsigned* names) {
  State& s = S();
  if (!Started() || !names || count <= 0) return;
  FlushPrimitive();
  for (int i = 0; i < count; i++) {
    if (names[i] == 0 || !s.textures.erase(names[i])) continue;  // only names we gave out
    GLuint n = names[i];
    glDeleteTextures(1, &n);
    if (s.boundTexture == n) s.boundTexture = 0;
  }
}

QGL_EXPORT void QG_Bind(unsigned texture) {
  State& s = S();
  if (!Started()) return;
  if (texture != 0 && !s.textures.count(texture)) texture = 0;
  if (texture == s.boundTexture) return;
  FlushPrimitive();
  s.boundTexture = texture;
  glBindTexture(GL_TEXTURE_2D, texture);
  if (StatsOn()) StatsBind();
}

// Loads an image into the current texture. Sides must be powers of two no
// larger than the largest texture side. mipmap: 0 one level, 1 the library
// makes the smaller levels, -n the image is level n.
QGL_EXPORT int QG_TexImage(int format, int width, int height, int mipmap, const void* data) {
  State& s = S();
  if (!Started() || !data) return 0;
  TextureInfo* info = Current();
  if (!info) return 0;
  int maxSize = MaxTextureSize();
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width > maxSize || height > maxSize) return 0;
  FlushPrimitive();
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const auto* src = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> converted;
  GLenum glFormat = 0;
  GLint internal = 0;
  const void* pixels = data;
  // Whether the image's alpha is full everywhere.
  auto fullAlpha = [](const uint8_t* a, size_t n, size_t stride) {
    for (size_t i = 0; i < n; i++)
      if (a[i * stride] != 255) return false;
    return true;
  };
  bool opaque = true;
  switch (format) {
    case QGL_RGB:
      glFormat = GL_RGB;
      internal = GL_RGB8;
      break;
    case QGL_RGBA:
      glFormat = GL_RGBA;
      internal = GL_RGBA8;
      opaque = fullAlpha(src + 3, count, 4);
      break;
    case QGL_LUMINANCE:
      glFormat = GL_LUMINANCE;
      internal = GL_LUMINANCE8;
      break;
    case QGL_LUMINANCE_ALPHA:
      // A plane of luminance, then a plane of alpha: interleaved for OpenGL.
      converted.resize(count * 2);
      for (size_t i = 0; i < count; i++) {
        converted[i * 2] = src[i];
        converted[i * 2 + 1] = src[count + i];
      }
      glFormat = GL_LUMINANCE_ALPHA;
      internal = GL_LUMINANCE8_ALPHA8;
      pixels = converted.data();
      opaque = fullAlpha(src + count, count, 1);
      break;
    case QGL_COLOR_INDEX:
    case QGL_COLOR_INDEX_ALPHA: {
      bool alpha = format == QGL_COLOR_INDEX_ALPHA;
      int comps = alpha ? 4 : 3;
      converted.resize(count * comps);
      for (size_t i = 0; i < count; i++) {
        const uint8_t* c = &s.palette[src[i] * 3];
        uint8_t* d = &converted[i * comps];
        d[0] = c[0];
        d[1] = c[1];
        d[2] = c[2];
        if (alpha) d[3] = src[count + i];
      }
      if (alpha) opaque = fullAlpha(src + count, count, 1);
      glFormat = alpha ? GL_RGBA : GL_RGB;
      internal = alpha ? GL_RGBA8 : GL_RGB8;
      pixels = converted.data();
      break;
    }
    default:
      return 0;
  }
  int level = mipmap < 0 ? -mipmap : 0;
  while (glGetError() != GL_NO_ERROR) {
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, level, internal, width, height, 0, glFormat, GL_UNSIGNED_BYTE, pixels);
  if (glGetError() != GL_NO_ERROR) return 0;
  // A level given by itself keeps the others' answer only while it is opaque too.
  info->opaque = level == 0 ? opaque : info->opaque && opaque;
  if (mipmap == 1) {
    s.ext.GenerateMipmap(GL_TEXTURE_2D);
    info->hasMipmaps = true;
  } else if (mipmap < 0) {
    // Levels given one by one: the chain is complete once the 1x1 level is in.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
    info->hasMipmaps = level > 0;
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    info->hasMipmaps = false;
  }
  ApplyMinFilter(*info);
  return 1;
}

QGL_EXPORT void QG_TexParameter(int pname, int param) {
  State& s = S();
  if (!Started()) return;
  TextureInfo* info = Current();
  if (!info) return;
  FlushPrimitive();
  switch (pname) {
    case QGL_MIN_FILTER:
      if (!Filter(param)) return;
      info->minFilter = param;
      ApplyMinFilter(*info);
      break;
    case QGL_MAG_FILTER:
      if (param != QGL_NEAREST && param != QGL_LINEAR) return;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(Filter(param)));
      break;
    case QGL_WRAP_S:
    case QGL_WRAP_T:
      if (!Wrap(param)) return;
      glTexParameteri(GL_TEXTURE_2D, pname == QGL_WRAP_S ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T,
                      static_cast<GLint>(Wrap(param)));
      break;
    default:
      break;
  }
  (void)s;
}

QGL_EXPORT void QG_GetTexParameterv(int pname, int* values) {
  if (!values) return;
  values[0] = 0;
  TextureInfo* info = Started() ? Current() : nullptr;
  if (!info) return;
  GLint v = 0;
  switch (pname) {
    case QGL_MIN_FILTER:
      values[0] = info->minFilter;
      break;
    case QGL_MAG_FILTER:
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
      values[0] = FilterCode(static_cast<GLenum>(v));
      break;
    case QGL_WRAP_S:
    case QGL_WRAP_T:
      glGetTexParameteriv(GL_TEXTURE_2D, pname == QGL_WRAP_S ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T, &v);
      values[0] = WrapCode(static_cast<GLenum>(v));
      break;
    default:
      break;
  }
}

QGL_EXPORT void QG_Palette(int format, const void* data) {
  if (format != QGL_RGB || !data) return;
  memcpy(S().palette, data, sizeof(S().palette));
}
