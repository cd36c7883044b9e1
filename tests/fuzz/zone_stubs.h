// The zone for the fuzz targets: plain heap blocks, so that AddressSanitizer
// sees every block's bounds. Purging never happens.
#pragma once

#include <cstdlib>
#include <cstring>

extern "C" void* Z_Malloc(size_t size, int, void* owner) {
  void* p = malloc(size ? size : 1);
  if (!p) abort();
  if (owner) *static_cast<void**>(owner) = p;
  return p;
}
extern "C" void* Z_MallocClear(size_t size, int tag, void* owner) {
  void* p = Z_Malloc(size, tag, owner);
  memset(p, 0, size);
  return p;
}
extern "C" void Z_Free(void* p) { free(p); }
