// Fuzz target: the XG types lump reader. Whatever the bytes, the lump is read
// whole or refused with a reason; a lump that is read holds exactly the
// types its header declares, every text of it ends inside the set, and
// writing the set back and reading that again gives the same bytes.
// fuzz-sources: game/rules/xg/xg_lump.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/rules/xg/xg_lump.h"

namespace {

void CheckText(const char* s) {
  if (s && strlen(s) > 32767) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XgTypeSet set;
  std::string error;
  if (!XG_ParseTypes(data, size, &set, &error)) {
    if (error.empty() || !set.lines.empty() || !set.sectors.empty() || !set.texts.empty()) abort();
    return 0;
  }
  if (set.lines.size() != static_cast<size_t>(static_cast<int16_t>(data[0] | data[1] << 8))) abort();
  for (const XgLineType& t : set.lines) {
    CheckText(t.actMsg);
    CheckText(t.deactMsg);
    for (const char* s : t.sparm) CheckText(s);
  }
  for (const XgSectorType& t : set.sectors) {
    CheckText(t.lightFunc);
    for (const char* s : t.colFunc) CheckText(s);
    CheckText(t.floorFunc);
    CheckText(t.ceilFunc);
  }
  std::vector<uint8_t> once, twice;
  XG_WriteTypes(once, set.lines, set.sectors);
  XgTypeSet again;
  if (!XG_ParseTypes(once.data(), once.size(), &again, &error)) abort();
  XG_WriteTypes(twice, again.lines, again.sectors);
  if (once != twice) abort();
  return 0;
}
