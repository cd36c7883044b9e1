// The lines or sectors of the map that have an XG state, by index in
// increasing order, so that the tickers visit those few and not every line
// and sector of the map. The list may keep an index whose state went (the
// tickers check the state); it belongs to one array of the map, and a
// ticker that finds another array (a new level set up without XG_Init)
// builds it again from a walk of the whole array.
#pragma once

#include <vector>

struct XgActiveList {
  const void* base = nullptr;  // the array the indexes are in
  int count = -1;              // its length
  std::vector<int> indexes;    // increasing, each once

  bool For(const void* array, int length) const { return base == array && count == length; }
  // Empty, for this array.
  void Reset(const void* array, int length);
  // Adds the index (in order) when the list is for this array.
  void Add(const void* array, int length, int index);
  // The first index after `after` (-1 for the first), -1 when none.
  int Next(int after) const;
};
