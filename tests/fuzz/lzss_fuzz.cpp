// Fuzz target: the packed-file decoder. Whatever the file holds, reading it
// stays inside its buffers, ends, and hands out no byte of a damaged block;
// the same bytes written as a packed file read back unchanged.
// fuzz-sources: platform/lzss/lzss.cpp platform/fs/fs_path.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_temp.h"
#include "platform/lzss/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // As a packed file: read to its end in pieces of varied sizes.
  std::string path = FuzzWriteFile("input", data, size);
  if (LZFile* f = LZ_Open(path.c_str(), "rp")) {
    std::vector<uint8_t> buffer(4099);
    size_t total = 0, step = 1;
    while (!(f->flags & LZ_EOF)) {
      size_t n = LZ_Read(buffer.data(), step, f);
      if (n > step) abort();
      total += n;
      if (total > (64u << 20)) abort();  // more than the blocks of this file can hold
      step = step * 7 % 4099 + 1;
      if (!n && !(f->flags & LZ_EOF)) abort();
    }
    LZ_GetByte(f);
    LZ_GetL(f);
    LZ_Close(f);
  }
  // As the contents of a packed file: the round trip gives them back.
  std::string out = FuzzTempDir() + "/output";
  LZFile* w = LZ_Open(out.c_str(), "wp");
  if (!w) abort();
  if (size && LZ_Write(data, size, w) != size) abort();
  if (LZ_Close(w) != 0) abort();
  LZFile* r = LZ_Open(out.c_str(), "rp");
  if (!r) abort();
  std::vector<uint8_t> back(size + 1);
  size_t n = LZ_Read(back.data(), size + 1, r);
  if (n != size || (size && memcmp(back.data(), data, size)) || (r->flags & LZ_ERROR)) abort();
  LZ_Close(r);
  return 0;
}
