// The XG types lump (BWXGDATA) and the dumpxg file: ready-made line and
// sector type records in a compact little-endian form. Reading and writing
// here touch nothing but the bytes and the set they fill, so that they can
// be tested and fuzzed alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kv/defs.h"

// The types of one lump, in lump order. The text fields of the records point
// into `texts`, which the set owns.
struct XgTypeSet {
  std::vector<XgLineType> lines;
  std::vector<XgSectorType> sectors;
  std::vector<std::unique_ptr<char[]>> texts;
  void Clear() {
    lines.clear();
    sectors.clear();
    texts.clear();
  }
};

// Smallest segment bodies (every string empty), without the segment byte.
constexpr size_t XG_LINE_SEGMENT_MIN = 276;
constexpr size_t XG_SECTOR_SEGMENT_MIN = 248;

// Reads a whole lump into `out` (cleared first). A lump whose counts, sizes,
// segments or strings do not fit its bytes is refused whole: 0, `error`
// tells why and `out` is left empty.
int XG_ParseTypes(const uint8_t* data, size_t length, XgTypeSet* out, std::string* error);

// Appends the lump form of the types: counts, one segment each, end byte.
// Numbers are narrowed to their field sizes; a text longer than 32767 bytes
// keeps its first 32767.
void XG_WriteTypes(std::vector<uint8_t>& out, const std::vector<XgLineType>& lines,
                   const std::vector<XgSectorType>& sectors);
