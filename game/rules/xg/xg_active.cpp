// The index lists of the XG tickers.
#include "game/rules/xg/xg_active.h"

#include <algorithm>

// Keeps distinct indexes into one array in ascending order. Reset ties the list to an array and
// length, and Add ignores indexes outside that range.
void XgActiveList::Reset(const void* array, int length) {
  base = array;
  count = length;
  indexes.clear();
}

void XgActiveList::Add(const void* array, int length, int index) {
  if (!For(array, length) || index < 0 || index >= length) return;
  auto at = std::lower_bound(indexes.begin(), indexes.end(), index);
  if (at == indexes.end() || *at != index) indexes.insert(at, index);
}

// Takes an index, not a position: with 2 and 5 listed, -1 gives 2, 2 gives 5 and 5 gives -1.
int XgActiveList::Next(int after) const {
  auto at = std::upper_bound(indexes.begin(), indexes.end(), after);
  return at == indexes.end() ? -1 : *at;
}
