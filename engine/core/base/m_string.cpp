/*
 * Keeps text in a zone block that is replaced by a larger one when it runs out of room. Appending
 * and prepending both reserve first, then move bytes, with length tracking the characters before
 * the end byte.
 */
#include "engine/core/base/m_string.h"

#include <cstring>

#include "kv/engine_exports.h"
#include "kv/zone_tags.h"

namespace {
constexpr size_t kSlack = 65;
}

void Str_Reserve(GrowString* s, size_t length, int keep) {
  if (s->capacity >= length + 1) return;
  size_t capacity = length + kSlack;
  char* text = static_cast<char*>(Z_MallocClear(capacity, ZONE_STATIC, nullptr));
  if (keep && s->str) {
    size_t n = strnlen(s->str, s->capacity);
    if (n > capacity - 1) n = capacity - 1;
    memcpy(text, s->str, n);
  } else {
    s->length = 0;
  }
  if (s->str) Z_Free(s->str);
  s->str = text;
  s->capacity = capacity;
}

void Str_AppendText(GrowString* s, const char* text) {
  if (!text) return;
  size_t n = strlen(text);
  // The old block may be freed here, so text must not point into s.
  Str_Reserve(s, s->length + n, 1);
  memcpy(s->str + s->length, text, n + 1);
  s->length += n;
}

void Str_PrependText(GrowString* s, const char* text) {
  if (!text) return;
  size_t n = strlen(text);
  Str_Reserve(s, s->length + n, 1);
  // Moves the end byte along with the text.
  memmove(s->str + n, s->str, s->length + 1);
  memcpy(s->str, text, n);
  s->length += n;
}

void Str_Release(GrowString* s) {
  if (s->str) Z_Free(s->str);
  s->str = nullptr;
  s->length = 0;
  s->capacity = 0;
}
