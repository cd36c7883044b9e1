// Textures: names, images in the interface's formats, filters and wrapping,
// and the palette through which indexed images get their colours.
#include <cstring>
#include <vector>
#include <utility>

#include "platform/renderer/qgl_internal.h"

namespace qgl {

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

bool TextureOpaque(unsigned name) {
  auto it = S().textures.find(name);
  return it != S().textures.end() && it->second.opaque;
}

namespace {
TextureInfo* Current() { return S().boundTexture ? S().boundInfo : nullptr; }

// The image as RGBA, as the fixed pipeline reads it: luminance is grey and
// a missing alpha is full.
void KeepTexels(TextureInfo& info, const uint8_t* pixels, GLenum format, size_t count) {
  info.texels.resize(count * 4);
  uint8_t* to = info.texels.data();
  for (size_t i = 0; i < count; i++, to += 4) {
    switch (format) {
      case GL_RGB:
        to[0] = pixels[i * 3];
        to[1] = pixels[i * 3 + 1];
        to[2] = pixels[i * 3 + 2];
        to[3] = 255;
        break;
      case GL_RGBA:
        for (int c = 0; c < 4; c++) to[c] = pixels[i * 4 + c];
        break;
      case GL_LUMINANCE:
        to[0] = to[1] = to[2] = pixels[i];
        to[3] = 255;
        break;
      default:  // GL_LUMINANCE_ALPHA, interleaved
        to[0] = to[1] = to[2] = pixels[i * 2];
        to[3] = pixels[i * 2 + 1];
        break;
    }
  }
}

// The smaller levels of an image whose sides are powers of two, each texel
// the mean of the four (or two, once a side is 1) it covers, rounded to the
// nearest: what a linear filter gives at the level's texel centres.
std::vector<std::vector<uint8_t>> SmallerLevels(const uint8_t* image, int width, int height, int comps) {
  std::vector<std::vector<uint8_t>> levels;
  const uint8_t* from = image;
  int w = width, h = height;
  while (w > 1 || h > 1) {
    const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    const int sx = w > 1 ? 2 : 1, sy = h > 1 ? 2 : 1, n = sx * sy;
    std::vector<uint8_t> level(static_cast<size_t>(nw) * nh * comps);
    uint8_t* to = level.data();
    for (int y = 0; y < nh; y++)
      for (int x = 0; x < nw; x++)
        for (int c = 0; c < comps; c++) {
          unsigned sum = 0;
          for (int j = 0; j < sy; j++)
            for (int i = 0; i < sx; i++)
              sum += from[(static_cast<size_t>(y * sy + j) * w + static_cast<size_t>(x * sx + i)) * comps + c];
          *to++ = static_cast<uint8_t>((sum + n / 2) / n);
        }
    levels.push_back(std::move(level));
    from = levels.back().data();
    w = nw;
    h = nh;
  }
  return levels;
}

int Components(GLenum format) {
  switch (format) {
    case GL_RGB:
      return 3;
    case GL_RGBA:
      return 4;
    case GL_LUMINANCE:
      return 1;
    default:  // GL_LUMINANCE_ALPHA
      return 2;
  }
}

void ApplyMinFilter(const TextureInfo& info) {
  GLenum f = info.hasMipmaps ? Filter(info.minFilter) : NonMipmapFilter(info.minFilter);
  Gl([f] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(f)); });
}
}  // namespace

}  // namespace qgl

using namespace qgl;

QGL_EXPORT unsigned QG_NewTexture() {
  State& s = S();
  if (!Started()) return 0;
  FlushPrimitive();
  GLuint name = 0;
  GlNow([&name] { glGenTextures(1, &name); });
  Gl([name] {
    glBindTexture(GL_TEXTURE_2D, name);
    if (StatsOn()) StatsBind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  });
  s.glBound = name;
  s.boundTexture = name;
  s.boundInfo = &(s.textures[name] = TextureInfo{});
  return name;
}

QGL_EXPORT void QG_DeleteTextures(int count, const unsigned* names) {
  State& s = S();
  if (!Started() || !names || count <= 0) return;
  FlushPrimitive();
  for (int i = 0; i < count; i++) {
    if (names[i] == 0 || !s.textures.erase(names[i])) continue;  // only names we gave out
    GLuint n = names[i];
    Gl([n] { glDeleteTextures(1, &n); });
    if (s.glBound == n) s.glBound = 0;
    if (s.boundTexture == n) {
      s.boundTexture = 0;
      s.boundInfo = nullptr;
    }
  }
}

QGL_EXPORT void QG_Bind(unsigned texture) {
  State& s = S();
  if (!Started()) return;
  if (texture == s.boundTexture) return;
  TextureInfo* info = nullptr;
  if (texture != 0) {
    auto it = s.textures.find(texture);
    if (it == s.textures.end()) texture = 0;
    else info = &it->second;
  }
  // Bound in OpenGL when the next primitive is drawn: texture after texture
  // of one page binds nothing.
  s.boundTexture = texture;
  s.boundInfo = info;
}

// Loads an image into the current texture. Sides must be powers of two no
// larger than the largest texture side. mipmap: 0 one level, 1 the library
// makes the smaller levels, -n the image is level n.
QGL_EXPORT int QG_TexImage(int format, int width, int height, int mipmap, const void* data) {
  State& s = S();
  if (!Started() || !data) return 0;
  TextureInfo* info = Current();
  if (!info) return 0;
  int maxSize = s.maxTextureSize;
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width > maxSize || height > maxSize) return 0;
  FlushPrimitive();
  BindCallersTexture();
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
  bool loaded = false;
  GlNow([&] {
    while (glGetError() != GL_NO_ERROR) {
    }
    WaitFramesCopied();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, internal, width, height, 0, glFormat, GL_UNSIGNED_BYTE, pixels);
    loaded = glGetError() == GL_NO_ERROR;
  });
  if (!loaded) return 0;
  // A level given by itself keeps the others' answer only while it is opaque too.
  info->opaque = level == 0 ? opaque : info->opaque && opaque;
  PageForget(*info);
  info->texels.clear();
  if (level == 0) {
    info->width = width;
    info->height = height;
    if (mipmap == 0 && width <= kPageTextureSide && height <= kPageTextureSide && !PlainPath())
      KeepTexels(*info, static_cast<const uint8_t*>(pixels), glFormat, count);
  }
  if (mipmap == 1 && PlainPath()) {
    Gl([generate = s.ext.GenerateMipmap] {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
      generate(GL_TEXTURE_2D);
    });
    info->hasMipmaps = true;
  } else if (mipmap == 1) {
    // Made here: OpenGL would draw them, and a texture drawn into stays
    // costly for every frame that samples it.
    auto levels = SmallerLevels(static_cast<const uint8_t*>(pixels), width, height, Components(glFormat));
    Gl([levels = std::move(levels), width, height, internal, glFormat] {
      int w = width, h = height, level = 0;
      for (const std::vector<uint8_t>& image : levels) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        glTexImage2D(GL_TEXTURE_2D, ++level, internal, w, h, 0, glFormat, GL_UNSIGNED_BYTE, image.data());
      }
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
    });
    info->hasMipmaps = true;
  } else if (mipmap < 0) {
    // Levels given one by one: the chain is complete once the 1x1 level is in.
    Gl([level] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level); });
    info->hasMipmaps = level > 0;
  } else {
    Gl([] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0); });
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
  BindCallersTexture();
  const int minFilter = info->minFilter, magFilter = info->magFilter, wrapS = info->wrapS, wrapT = info->wrapT;
  switch (pname) {
    case QGL_MIN_FILTER:
      if (!Filter(param)) return;
      info->minFilter = param;
      ApplyMinFilter(*info);
      break;
    case QGL_MAG_FILTER:
      if (param != QGL_NEAREST && param != QGL_LINEAR) return;
      info->magFilter = param;
      Gl([f = Filter(param)] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(f)); });
      break;
    case QGL_WRAP_S:
    case QGL_WRAP_T:
      if (!Wrap(param)) return;
      (pname == QGL_WRAP_S ? info->wrapS : info->wrapT) = param;
      Gl([which = pname == QGL_WRAP_S ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T, w = Wrap(param)] {
        glTexParameteri(GL_TEXTURE_2D, which, static_cast<GLint>(w));
      });
      break;
    default:
      break;
  }
  // A copy on a page is sampled the old way.
  if (minFilter != info->minFilter || magFilter != info->magFilter || wrapS != info->wrapS || wrapT != info->wrapT)
    PageForget(*info);
  (void)s;
}

QGL_EXPORT void QG_GetTexParameterv(int pname, int* values) {
  if (!values) return;
  values[0] = 0;
  TextureInfo* info = Started() ? Current() : nullptr;
  if (!info) return;
  switch (pname) {
    case QGL_MIN_FILTER:
      values[0] = info->minFilter;
      break;
    case QGL_MAG_FILTER:
      values[0] = info->magFilter;
      break;
    case QGL_WRAP_S:
      values[0] = info->wrapS;
      break;
    case QGL_WRAP_T:
      values[0] = info->wrapT;
      break;
    default:
      break;
  }
}

QGL_EXPORT void QG_Palette(int format, const void* data) {
  if (format != QGL_RGB || !data) return;
  memcpy(S().palette, data, sizeof(S().palette));
}
