// Fuzz target: one line of a key map file. Whatever the text, a line that
// gives a mapping gives a key and a mapping that index the 256-entry maps.
// fuzz-sources: engine/core/input/i_keyline.cpp
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/input/i_keyline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  KeyMapLine r = I_ReadKeyMapLine(line.c_str());
  if (r.kind == KML_MAPPING && (r.key < 0 || r.key > 255 || r.mapping < 0 || r.mapping > 255)) abort();
  if (r.kind == KML_BAD_KEY && r.key >= 0 && r.key <= 255) abort();
  return 0;
}
