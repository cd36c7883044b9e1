// Fuzz target: the TGA reader. Whatever the bytes, it stays inside the data
// and inside an output buffer of the size it was given.
// fuzz-sources: engine/render/images/tga_read.cpp
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/render/images/img_files.h"
#include "image_stubs.h"

// The reader reports on standard output; the fuzzer's own report is on standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // The size asked for is the header's own when there is one, so that the
  // pixels are decoded; the buffer is exactly that large.
  int w = size >= 16 ? (data[12] | data[13] << 8) : 1, h = size >= 16 ? (data[14] | data[15] << 8) : 1;
  if (size_t(w) * h > (1 << 20)) return 0;
  std::vector<uint8_t> out(size_t(w) * h * 4);
  int r = TGA_MemoryLoad(data, size, w, h, out.data());
  if (r != 0 && r != 2 && r != 3) abort();
  return 0;
}
