// Growable strings in zone memory.
#pragma once

#include <cstddef>

struct GrowString {
  char* str;        // a zone block (static tag), NULL when not allocated
  size_t length;    // characters
  size_t capacity;  // bytes of the block; 0 when not allocated
};

// Makes room for length characters and the end byte: when the capacity is too
// small, a new zeroed block of length + 65 bytes takes the place of the old
// one, receiving the old text when keep is set (else the string is empty).
void Str_Reserve(GrowString* s, size_t length, int keep);
void Str_AppendText(GrowString* s, const char* text);
void Str_PrependText(GrowString* s, const char* text);
// Frees the text: pointer NULL, length 0, capacity 0.
void Str_Release(GrowString* s);
