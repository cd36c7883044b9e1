// Texture pages: the small textures of one level that clamp at their edges
// (the status bar's digits, the font's characters, the HUD's pictures) are
// copied onto shared pages when first bound, so that a row of them drawn one
// after the other is one draw with one texture. Each copy has a border of
// its own edge texels, so that sampling at its edges gives what the texture
// alone gives; texture coordinates are moved onto the page as the vertices
// are collected, and a primitive reaching outside 0-1 is drawn with the
// texture itself.
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/renderer/qgl_internal.h"

namespace qgl {

namespace {
bool MayGoOnPage(const TextureInfo& info) {
  return !PlainPath() && !info.hasMipmaps && !info.texels.empty() && info.wrapS == QGL_CLAMP &&
         info.wrapT == QGL_CLAMP && info.width <= kPageTextureSide && info.height <= kPageTextureSide;
}

bool NewPage(GLenum minFilter, GLenum magFilter) {
  State& s = S();
  if (static_cast<int>(s.pages.size()) >= kMaxPages) return false;
  TexturePage page;
  page.minFilter = minFilter;
  page.magFilter = magFilter;
  bool made = false;
  const GLuint bound = s.glBound;
  GlNow([&] {
    glGenTextures(1, &page.name);
    glBindTexture(GL_TEXTURE_2D, page.name);
    while (glGetError() != GL_NO_ERROR) {
    }
    WaitFramesCopied();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPageSide, kPageSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, bound);
    made = glGetError() == GL_NO_ERROR;
    if (!made) glDeleteTextures(1, &page.name);
  });
  if (!made) return false;
  s.pages.push_back(page);
  return true;
}

// Room for w x h texels on the page; false when it is full.
bool Room(TexturePage& page, int w, int h, int* x, int* y) {
  if (page.cursorX + w > kPageSide) {
    page.shelfY += page.shelfHeight;
    page.shelfHeight = 0;
    page.cursorX = 0;
  }
  if (page.shelfY + h > kPageSide) return false;
  *x = page.cursorX;
  *y = page.shelfY;
  page.cursorX += w;
  if (h > page.shelfHeight) page.shelfHeight = h;
  return true;
}

// Empties a full page: its textures go back to themselves until bound again.
void Empty(int index) {
  State& s = S();
  if (s.glBound == s.pages[index].name) FlushPrimitive();  // the waiting draw samples it
  for (auto& entry : s.textures)
    if (entry.second.page == index) entry.second.page = -1;
  TexturePage& page = s.pages[index];
  page.shelfY = page.shelfHeight = page.cursorX = 0;
}

void Copy(const TexturePage& page, const TextureInfo& info, int x, int y) {
  const int w = info.width, h = info.height, bw = w + 2, bh = h + 2;
  std::vector<uint8_t> bordered(static_cast<size_t>(bw) * bh * 4);
  for (int row = 0; row < bh; row++) {
    const int sy = row == 0 ? 0 : row > h ? h - 1 : row - 1;
    for (int col = 0; col < bw; col++) {
      const int sx = col == 0 ? 0 : col > w ? w - 1 : col - 1;
      const uint8_t* from = &info.texels[(static_cast<size_t>(sy) * w + sx) * 4];
      uint8_t* to = &bordered[(static_cast<size_t>(row) * bw + col) * 4];
      for (int c = 0; c < 4; c++) to[c] = from[c];
    }
  }
  Gl([name = page.name, bound = S().glBound, x, y, bw, bh, texels = std::move(bordered)] {
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    WaitFramesCopied();
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, bw, bh, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, bound);
  });
}
}  // namespace

bool PagePlace(TextureInfo& info) {
  if (info.page >= 0) return true;
  if (!MayGoOnPage(info)) return false;
  State& s = S();
  const GLenum minFilter = NonMipmapFilter(info.minFilter), magFilter = Filter(info.magFilter);
  const int w = info.width + 2, h = info.height + 2;
  int x = 0, y = 0, index = -1, firstOfKind = -1;
  for (int i = 0; i < static_cast<int>(s.pages.size()) && index < 0; i++) {
    TexturePage& page = s.pages[i];
    if (page.minFilter != minFilter || page.magFilter != magFilter) continue;
    if (firstOfKind < 0) firstOfKind = i;
    if (Room(page, w, h, &x, &y)) index = i;
  }
  if (index < 0 && NewPage(minFilter, magFilter)) {
    index = static_cast<int>(s.pages.size()) - 1;
    Room(s.pages[index], w, h, &x, &y);
  }
  if (index < 0 && firstOfKind >= 0) {
    Empty(firstOfKind);
    if (Room(s.pages[firstOfKind], w, h, &x, &y)) index = firstOfKind;
  }
  if (index < 0) return false;
  Copy(s.pages[index], info, x, y);
  info.page = index;
  const float side = static_cast<float>(kPageSide);
  info.pageRect[0] = static_cast<float>(x + 1) / side;
  info.pageRect[1] = static_cast<float>(y + 1) / side;
  info.pageRect[2] = static_cast<float>(info.width) / side;
  info.pageRect[3] = static_cast<float>(info.height) / side;
  return true;
}

void PageForget(TextureInfo& info) { info.page = -1; }

void PagesDrop() {
  State& s = S();
  for (TexturePage& page : s.pages)
    if (page.name) Gl([name = page.name] { glDeleteTextures(1, &name); });
  s.pages.clear();
  for (auto& entry : s.textures) entry.second.page = -1;
}

}  // namespace qgl
