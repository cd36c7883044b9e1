// Fuzz target: the patch composer. Whatever the bytes, it reads only inside
// the lump and writes only inside the image; bleeding stays inside too.
// fuzz-sources: engine/render/textures/gl_patch.cpp
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/render/textures/gl_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1 << 20)) return 0;
  // The first four bytes choose the image size (1 to 256 each) and the origin.
  int w = data[0] + 1, h = data[1] + 1, ox = int8_t(data[2]), oy = int8_t(data[3]);
  std::vector<uint8_t> lump(data + 4, data + size);
  std::vector<uint8_t> image(size_t(w) * h * 2, 0);
  uint8_t translation[256];
  for (int i = 0; i < 256; i++) translation[i] = uint8_t(i ^ 0x55);
  int masked = GL_DrawPatchInto(image.data(), w, h, lump.data(), lump.size(), ox, oy, data[2] & 1,
                                (data[3] & 1) ? translation : nullptr, 1);
  if (masked != 0 && masked != 1) abort();
  GL_BleedColors(image.data(), w, h);
  PatchHeader header;
  if (R_ReadPatchHeader(lump.data(), lump.size(), &header) && (header.width < 0 || header.height < 0)) abort();
  return 0;
}
