// Fuzz target: the WAD header and directory reader. Whatever the bytes, the
// reader must not crash, and every entry it accepts must lie inside the file.
// fuzz-sources: engine/core/files/w_dirread.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/files/w_dirread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto read = [data, size](int64_t offset, void* dest, size_t count) {
    if (offset < 0 || static_cast<uint64_t>(offset) > size || count > size - static_cast<size_t>(offset)) return false;
    memcpy(dest, data + offset, count);
    return true;
  };
  char magic[4];
  std::vector<WadEntry> entries;
  std::string error;
  const WadReadResult r = W_ReadWadDirectory(static_cast<int64_t>(size), read, magic, &entries, &error);
  if (r != WAD_READ_OK) {
    if (!entries.empty()) abort();
    if (r == WAD_READ_REFUSED && error.empty()) abort();
    return 0;
  }
  for (const WadEntry& e : entries) {
    if (e.size < 0) abort();
    if (e.size > 0 && (e.position < 0 || static_cast<uint64_t>(e.position) + static_cast<uint64_t>(e.size) > size)) abort();
  }
  return 0;
}
