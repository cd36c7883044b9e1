// Fuzz target: the PCX decoder. Whatever the bytes, it stays inside the data
// and inside an output buffer of the limits it was given.
// fuzz-sources: engine/render/images/img_pcx.cpp
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/render/images/img_files.h"
#include "image_stubs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  // The first two bytes choose the limits (1 to 256 each); the rest is the file.
  int maxW = data[0] + 1, maxH = data[1] + 1;
  std::vector<uint8_t> file(data + 2, data + size);
  std::vector<uint8_t> rgb(size_t(maxW) * maxH * 3);
  PCX_MemoryLoad(file.data(), int(file.size()), maxW, maxH, rgb.data());
  return 0;
}
