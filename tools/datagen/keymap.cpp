/*
 * Builds the default key maps from the engine's tables and writes them as text. The plain map is
 * written in full, while the Shift and Alt sections list just the keys whose code changes, so an
 * unlisted key there means "itself".
 */
#include "tools/datagen/keymap.h"

#include <cctype>
#include <cstdio>

#include "engine/core/input/i_keymap_default.h"

namespace datagen {

KeyMaps defaultKeyMaps() {
  KeyMaps m;
  for (const auto& p : kDefaultPlain) m.plain[p[0]] = static_cast<std::uint8_t>(p[1]);

  // The identity comes first because the steps after it overwrite single entries; scan codes
  // missing from the plain table stay 0.
  for (int i = 0; i < 256; ++i) m.shift[i] = m.alt[i] = static_cast<std::uint8_t>(i);
  for (const auto& p : kDefaultShift) m.shift[p[0]] = static_cast<std::uint8_t>(p[1]);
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
  // Space is not a visible character and becomes "032"; codes from 128 up are digits in any
  // locale.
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
