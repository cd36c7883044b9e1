// Reading the saves: little-endian fields from the whole file in memory,
// every read checked against its end.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/rules/save/sv_local.h"

// Turns the loaded file into typed fields, moving pos forward only after Need has found enough
// bytes. The first failure stays: later calls to Fail keep the earlier message, and from then on
// Need refuses every read, so the readers return zeros without moving. A caller can therefore read
// a run of fields and test for an error once.
bool SaveReader::Fail(const char* fmt, ...) {
  if (!error.empty()) return false;
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  error = text;
  return false;
}

bool SaveReader::Need(size_t n) {
  if (!ok()) return false;
  // Compares with the bytes left because pos + n could wrap for a huge n; pos never passes size,
  // so the subtraction cannot.
  if (n > size - pos) return Fail("the file ends at byte %zu, inside a record", size);
  return true;
}

int SaveReader::U8() {
  if (!Need(1)) return 0;
  return data[pos++];
}

int SaveReader::I16() {
  if (!Need(2)) return 0;
  int v = static_cast<int16_t>(data[pos] | data[pos + 1] << 8);
  pos += 2;
  return v;
}

int32_t SaveReader::I32() {
  if (!Need(4)) return 0;
  uint32_t v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
               static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
  pos += 4;
  return static_cast<int32_t>(v);
}

float SaveReader::Float() {
  uint32_t bits = U32();
  float v;
  memcpy(&v, &bits, sizeof v);
  if (ok() && !std::isfinite(v)) {
    // U32 has already moved past the field, hence pos - 4.
    Fail("a value at byte %zu is not a number", pos - 4);
    return 0;
  }
  return v;
}

void SaveReader::Block(void* out, size_t n) {
  if (!Need(n)) {
    memset(out, 0, n);
    return;
  }
  memcpy(out, data + pos, n);
  pos += n;
}

bool SaveReader::Check(long value, long lo, long hi, const char* what) {
  if (!ok()) return false;
  if (value < lo || value > hi) return Fail("%s %ld is outside %ld..%ld", what, value, lo, hi);
  return true;
}
