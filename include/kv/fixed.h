// 16.16 fixed-point arithmetic, shared by every deliverable.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "kv/types.h"

constexpr int FRACBITS = 16;
constexpr fixed_t FRACUNIT = 1 << FRACBITS;

// (a * b) >> 16 with a 64-bit product.
inline fixed_t FixedMul(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>((static_cast<int64_t>(a) * b) >> FRACBITS);
}

// (a << 16) / b with a 64-bit dividend; when the quotient would not fit
// ((|a| >> 14) >= |b|, which includes b == 0) it saturates to 0x7FFFFFFF, or
// to 0x80000000 when a and b differ in sign.
inline fixed_t FixedDiv(fixed_t a, fixed_t b) {
  uint32_t absA = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  uint32_t absB = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
  if ((absA >> 14) >= absB) return (a ^ b) < 0 ? INT32_MIN : INT32_MAX;
  return static_cast<fixed_t>((static_cast<int64_t>(a) * FRACUNIT) / b);
}

// a + b wrapped around the 32-bit range: for the offsets of repeating
// textures, where only the offset modulo the texture's width shows.
inline fixed_t FixedWrapAdd(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline fixed_t FixedWrapSub(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// A sum or difference taken in 64 bits, clamped to the fixed range: for
// positions and heights, which stop at the edge of the map's space.
inline fixed_t FixedClamp(int64_t v) {
  return static_cast<fixed_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// A float of map units as a fixed-point number, held to the fixed range (NaN
// is 0): for gravities and frictions that definitions give as floats.
inline fixed_t FixedFromUnits(double units) {
  if (units != units) return 0;
  const double v = units * FRACUNIT;
  return v <= INT32_MIN ? INT32_MIN : v >= INT32_MAX ? INT32_MAX : static_cast<fixed_t>(v);
}
