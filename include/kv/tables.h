// Binary angles and the fine sine and cosine tables.
//
// An angle is an unsigned 32-bit binary angle: 0x40000000 is a quarter turn
// and a full turn wraps to 0. The fine angle index is the angle shifted right
// by ANGLETOFINESHIFT (8192 fine angles to a turn). The tables are defined
// here, in the header, so that every deliverable carries the same copy.
#pragma once

#include <array>
#include <cstdint>

#include "kv/types.h"

constexpr angle_t ANG45 = 0x20000000u;
constexpr angle_t ANG90 = 0x40000000u;
constexpr angle_t ANG180 = 0x80000000u;
constexpr angle_t ANG270 = 0xC0000000u;

constexpr int FINEANGLES = 8192;
constexpr int FINEMASK = FINEANGLES - 1;
constexpr int ANGLETOFINESHIFT = 19;

namespace kv_tables {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Taylor series of sine and cosine for 0 <= a < pi/2 (accurate far beyond
// what the 16.16 entries need).
constexpr long double Sin(long double a) {
  long double term = a, sum = a;
  for (int n = 1; n < 16; n++) {
    term *= -a * a / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}
constexpr long double Cos(long double a) {
  long double term = 1, sum = 1;
  for (int n = 1; n < 16; n++) {
    term *= -a * a / ((2 * n - 1) * (2 * n));
    sum += term;
  }
  return sum;
}

// Entry i: sin((i + 0.5) * 2 pi / 8192) * 65536, cut toward zero; five
// quarter turns so that the cosine is the same table 2048 entries on.
constexpr std::array<fixed_t, 5 * FINEANGLES / 4> MakeFineSine() {
  std::array<fixed_t, 5 * FINEANGLES / 4> t{};
  constexpr int quarter = FINEANGLES / 4;
  for (int i = 0; i < 5 * quarter; i++) {
    int q = i / quarter, j = i % quarter;
    long double a = (j + 0.5L) * kPi / (2 * quarter);
    long double s = (q % 2 == 0) ? Sin(a) : Cos(a);
    fixed_t v = static_cast<fixed_t>(s * 65536.0L);  // both are positive here
    t[i] = (q == 2 || q == 3) ? -v : v;
  }
  return t;
}

}  // namespace kv_tables

// finesine[angle >> ANGLETOFINESHIFT]; finecosine[i] is finesine[i + 2048].
inline constexpr std::array<fixed_t, 5 * FINEANGLES / 4> finesine = kv_tables::MakeFineSine();
inline constexpr const fixed_t* finecosine = finesine.data() + FINEANGLES / 4;
