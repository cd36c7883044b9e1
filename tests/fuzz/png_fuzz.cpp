// Fuzz target: PNG images. Whatever the bytes, the decoder stays inside them
// and returns either nothing or an image of a size within the limits, with
// 3 or 4 components, every byte of it written.
// fuzz-sources: engine/render/images/img_png.cpp -lpng
#include <cstdint>
#include <cstdlib>

#include "engine/render/images/img_files.h"
#include "image_stubs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  int width = -1, height = -1, comps = -1;
  uint8_t* pixels = PNG_MemoryLoad(data, size, &width, &height, &comps);
  if (!pixels) return 0;
  if (width < 1 || height < 1 || width > IMG_MAX_SIDE || height > IMG_MAX_SIDE || (comps != 3 && comps != 4)) abort();
  unsigned sum = 0;  // every byte of the image is read
  for (size_t i = 0; i < size_t(width) * height * comps; i++) sum += pixels[i];
  free(pixels);
  return sum == 0xFFFFFFFFu;
}
