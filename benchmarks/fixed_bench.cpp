// Fixed-point multiply and divide, and the 16-bit vector angle, over a fixed
// spread of operands.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/base/m_tables.h"
#include "kv/fixed.h"

namespace {

// The same seed gives the same operands on every run, since unsigned arithmetic wraps at 32 bits.
// Callers pass different seeds so that their two operand lists differ.
std::vector<int32_t> Operands(size_t n, uint32_t seed) {
  std::vector<int32_t> v(n);
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    // The shift comes after the conversion to signed, so the sign survives and values lie between
    // -2^27 and 2^27 - 1.
    x = int32_t(seed) >> 4;  // map-sized values of either sign
  }
  return v;
}

void BM_FixedMul(benchmark::State& state) {
  auto a = Operands(1024, 1), b = Operands(1024, 2);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FixedMul(a[i], b[i]));
    // The mask wraps the index because the list length is a power of two: 1023 + 1 = 1024, and
    // 1024 & 1023 = 0.
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_FixedMul);

void BM_FixedDiv(benchmark::State& state) {
  auto a = Operands(1024, 3), b = Operands(1024, 4);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FixedDiv(a[i], b[i]));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_FixedDiv);

void BM_VectorAngle16(benchmark::State& state) {
  M_InitAtanTable();
  auto y = Operands(1024, 5), x = Operands(1024, 6);
  size_t i = 0;
  for (auto _ : state) {
    // Shifting by 12 more bits brings the operands into the range -32768 to 32767.
    benchmark::DoNotOptimize(M_VectorAngle16(y[i] >> 12, x[i] >> 12));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_VectorAngle16);

}  // namespace
