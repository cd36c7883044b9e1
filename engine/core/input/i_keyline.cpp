// One line of a QKM key map file.
#include "engine/core/input/i_keyline.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Out of the range of long gives LONG_MIN.
long ReadWord(const std::string& word) {
  // "5" alone is therefore the character code 53; the number five has to be written "05" or "0x5".
  if (word.size() == 1) return static_cast<unsigned char>(word[0]);
  const char* text = word.c_str();
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    text += 2;
    base = 16;
  }
  errno = 0;
  // Base 10 is fixed, so leading zeros do not mean octal: "030" is 30. An empty word gives 0.
  long value = strtol(text, nullptr, base);
  return errno == ERANGE ? LONG_MIN : value;
}

}  // namespace

KeyMapLine I_ReadKeyMapLine(const char* text) {
  KeyMapLine out{KML_SKIP, false, 0, 0};
  std::string line = text;
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] == '#') return out;
  const char* rest = line.c_str() + start + 1;
  if (!strncasecmp(rest, "shift", 5) || !strncasecmp(rest, "alt", 3)) {
    out.kind = !strncasecmp(rest, "shift", 5) ? KML_SHIFT : KML_ALT;
    out.on = line[start] == '+';
    return out;
  }
  std::string words[2];
  size_t at = start;
  for (std::string& w : words) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) break;
    size_t end = line.find_first_of(" \t", at);
    // After the last word end is npos; the next search from there finds nothing and ends the loop,
    // so a missing second word stays empty and reads as 0.
    w = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end;
  }
  out.key = ReadWord(words[0]);
  out.mapping = ReadWord(words[1]);
  // The key is tested first, so a line wrong in both reports its key. An overflowing number
  // arrives as LONG_MIN and fails the same tests.
  if (out.key < 0 || out.key > 255) out.kind = KML_BAD_KEY;
  else if (out.mapping < 0 || out.mapping > 255) out.kind = KML_BAD_MAPPING;
  else out.kind = KML_MAPPING;
  return out;
}
