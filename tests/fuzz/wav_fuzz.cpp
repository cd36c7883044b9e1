// Fuzz target: WAV images. Whatever the bytes, the reader stays inside the
// image, and the samples it counts fit the copy it returns.
// fuzz-sources: -DKV_ENGINE=1 engine/audio/sfx/wav.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/audio/sfx/wav.h"
#include "image_stubs.h"
#include "zone_stubs.h"

int F_SeekStream(FileStream*, int, int) { return 0; }
int F_TellStream(FileStream*) { return 0; }
void F_RewindStream(FileStream*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
  if (size) memcpy(image.get(), data, size);
  int bits = 0, rate = 0, samples = -1;
  void* copy = WAV_MemoryLoad(image.get(), static_cast<int>(size), &bits, &rate, &samples);
  if (!copy) return 0;
  if ((bits != 8 && bits != 16) || samples < 0) abort();
  // Every sample counted is read from the copy.
  const uint8_t* p = static_cast<const uint8_t*>(copy);
  unsigned sum = 0;
  for (int i = 0; i < samples * (bits / 8); i++) sum += p[i];
  Z_Free(copy);
  return sum == 0xFFFFFFFFu;  // keeps the reads
}
