// One line of a QKM key map file.
#pragma once

enum KeyMapLineKind {
  KML_SKIP,         // empty or a comment
  KML_SHIFT,        // "+shift" or "-shift": the Shift section on or off
  KML_ALT,          // "+alt" or "-alt"
  KML_MAPPING,      // a key and its mapping, both 0..255
  KML_BAD_KEY,      // the key is outside 0..255
  KML_BAD_MAPPING,  // the mapping is outside 0..255
};

struct KeyMapLine {
  KeyMapLineKind kind;
  bool on;          // KML_SHIFT, KML_ALT
  long key, mapping;
};

// A word of one character stands for its character code, "0x" begins a
// hexadecimal number, any other word is decimal.
KeyMapLine I_ReadKeyMapLine(const char* line);
