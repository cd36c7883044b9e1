// The zone for the fuzz targets: plain heap blocks, so that AddressSanitizer
// sees every block's bounds, and a record of the blocks still held so that a
// run that ends through the fatal error path frees them (Z_FreeAll).
// Purging never happens.
#pragma once

#include <cstdlib>
#include <cstring>
#include <unordered_set>

inline std::unordered_set<void*>& ZoneBlocks() {
  static std::unordered_set<void*> blocks;
  return blocks;
}
extern "C" void* Z_Malloc(size_t size, int, void* owner) {
  void* p = malloc(size ? size : 1);
  if (!p) abort();
  ZoneBlocks().insert(p);
  if (owner) *static_cast<void**>(owner) = p;
  return p;
}
extern "C" void* Z_MallocClear(size_t size, int tag, void* owner) {
  void* p = Z_Malloc(size, tag, owner);
  memset(p, 0, size);
  return p;
}
extern "C" void Z_Free(void* p) {
  if (!p) return;
  if (!ZoneBlocks().erase(p)) abort();  // not a block of the zone
  free(p);
}
inline void Z_FreeAll() {
  for (void* p : ZoneBlocks()) free(p);
  ZoneBlocks().clear();
}
