#include "tools/datagen/keymap.h"

#include <cctype>
#include <cstdio>

namespace datagen {

KeyMaps defaultKeyMaps() {
  KeyMaps m;
  static const int plain[][2] = {
      {1, 27},    {2, 49},    {3, 50},    {4, 51},    {5, 52},    {6, 53},    {7, 54},    {8, 55},
      {9, 56},    {10, 57},   {11, 48},   {12, 45},   {13, 61},   {14, 127},  {15, 9},    {16, 113},
      {17, 119},  {18, 101},  {19, 114},  {20, 116},  {21, 121},  {22, 117},  {23, 105},  {24, 111},
      {25, 112},  {26, 91},   {27, 93},   {28, 13},   {29, 159},  {30, 97},   {31, 115},  {32, 100},
      {33, 102},  {34, 103},  {35, 104},  {36, 106},  {37, 107},  {38, 108},  {39, 59},   {40, 39},
      {41, 96},   {42, 158},  {43, 92},   {44, 122},  {45, 120},  {46, 99},   {47, 118},  {48, 98},
      {49, 110},  {50, 109},  {51, 44},   {52, 46},   {53, 47},   {54, 158},  {55, 42},   {56, 160},
      {57, 32},   {59, 132},  {60, 133},  {61, 134},  {62, 135},  {63, 136},  {64, 137},  {65, 138},
      {66, 139},  {67, 140},  {68, 141},  {69, 144},  {70, 145},  {71, 146},  {72, 147},  {73, 148},
      {74, 45},   {75, 149},  {76, 150},  {77, 151},  {78, 43},   {79, 152},  {80, 153},  {81, 154},
      {82, 155},  {83, 156},  {87, 142},  {88, 143},  {92, 92},   {156, 13},  {157, 159}, {181, 47},
      {184, 160}, {197, 157}, {199, 165}, {200, 130}, {201, 163}, {203, 129}, {205, 128}, {207, 166},
      {208, 131}, {209, 164}, {210, 161}, {211, 162}};
  for (const auto& p : plain) m.plain[p[0]] = static_cast<std::uint8_t>(p[1]);

  for (int i = 0; i < 256; ++i) m.shift[i] = m.alt[i] = static_cast<std::uint8_t>(i);
  static const int shift[][2] = {{39, 34}, {44, 60}, {45, 95}, {46, 62}, {47, 63}, {48, 41}, {49, 33},
                                 {50, 64}, {51, 35}, {52, 36}, {53, 37}, {54, 94}, {55, 38}, {56, 42},
                                 {57, 40}, {59, 58}, {61, 43}, {91, 123}, {92, 124}, {93, 125}};
  for (const auto& p : shift) m.shift[p[0]] = static_cast<std::uint8_t>(p[1]);
  for (int c = 'a'; c <= 'z'; ++c) {
    m.shift[c] = static_cast<std::uint8_t>(c - 'a' + 'A');
    m.shift[c - 'a' + 'A'] = static_cast<std::uint8_t>(c);
  }
  return m;
}

namespace {

// A code as a character when it is a visible one, else as three digits.
std::string code(int c) {
  char buf[8];
  if (c < 128 && std::isgraph(c))
    std::snprintf(buf, sizeof buf, "%c", c);
  else
    std::snprintf(buf, sizeof buf, "%03i", c);
  return buf;
}

}  // namespace

std::string qkmText(const KeyMaps& maps) {
  std::string out;
  char buf[16];
  for (int scan = 0; scan < 256; ++scan) {
    std::snprintf(buf, sizeof buf, "%03i\t", scan);
    out += buf + code(maps.plain[scan]) + "\n";
  }
  out += "\n+Shift\n";
  for (int k = 0; k < 256; ++k)
    if (maps.shift[k] != k) out += code(k) + "\t" + code(maps.shift[k]) + "\n";
  out += "-Shift\n\n+Alt\n";
  for (int k = 0; k < 256; ++k)
    if (maps.alt[k] != k) out += code(k) + "\t" + code(maps.alt[k]) + "\n";
  return out;
}

}  // namespace datagen
