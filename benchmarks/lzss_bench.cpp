// Packed files: writing and reading back 4 MB of text-like data.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lzss/lzss.h"

namespace {

// Words are picked from the upper half of the seed, because the low bits of such a generator
// repeat after short periods. The repeated words give the packer matches to find.
std::vector<uint8_t> TextLike(size_t n) {
  static const char* words[] = {"thing ", "sector ", "linedef ", "12 ", "vertex\n", "-3 "};
  std::vector<uint8_t> b;
  uint32_t seed = 7;
  while (b.size() < n) {
    seed = seed * 1664525u + 1013904223u;
    // The size is tested for each character, so the last word is cut where needed and the result
    // has exactly n bytes.
    for (const char* w = words[(seed >> 16) % 6]; *w && b.size() < n; w++) b.push_back(uint8_t(*w));
  }
  return b;
}

// The process id keeps two benchmark runs at the same time from writing the same file.
std::string TempPath() { return "/tmp/kv_lzss_bench_" + std::to_string(getpid()) + ".pck"; }

void BM_LzssWrite(benchmark::State& state) {
  auto data = TextLike(4 << 20);
  std::string path = TempPath();
  for (auto _ : state) {
    LZFile* f = LZ_Open(path.c_str(), "wp");
    LZ_Write(data.data(), data.size(), f);
    // Closing is inside the timed loop, so work left until the close is counted too.
    LZ_Close(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  unlink(path.c_str());
}
BENCHMARK(BM_LzssWrite)->Unit(benchmark::kMillisecond);

void BM_LzssRead(benchmark::State& state) {
  auto data = TextLike(4 << 20);
  std::string path = TempPath();
  LZFile* w = LZ_Open(path.c_str(), "wp");
  LZ_Write(data.data(), data.size(), w);
  LZ_Close(w);
  std::vector<uint8_t> buf(1024);
  for (auto _ : state) {
    // Reopened for each iteration, since the previous pass ended with the end-of-file flag set on
    // its handle.
    LZFile* f = LZ_Open(path.c_str(), "rp");
    while (!(f->flags & LZ_EOF)) LZ_Read(buf.data(), buf.size(), f);
    LZ_Close(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  unlink(path.c_str());
}
BENCHMARK(BM_LzssRead)->Unit(benchmark::kMillisecond);

}  // namespace
