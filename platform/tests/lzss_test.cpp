// Packed files: round trips, the end flag, the value helpers, refusal of
// files that are not packed, and damaged files that must never crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "kv_test.h"
#include "platform/lzss/lzss.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng());
  return b;
}

// Text-like data with repeats near and far, so that matches of every length
// and distance occur.
Bytes TextLike(size_t n, uint32_t seed) {
  static const char* words[] = {"thing", "sector", "linedef", " ", "\n", "12", "vertex", "THING", "s"};
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(n);
  while (b.size() < n) {
    if (b.size() > 5000 && rng() % 8 == 0) {
      size_t from = b.size() - 1 - rng() % 4500, len = 1 + rng() % 40;
      for (size_t k = 0; k < len && b.size() < n; k++) b.push_back(b[from + k]);
    } else {
      for (const char* w = words[rng() % 9]; *w && b.size() < n; w++) b.push_back(uint8_t(*w));
    }
  }
  return b;
}

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void PutFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void WritePacked(const std::string& path, const Bytes& data, size_t chunk) {
  LZFile* f = LZ_Open(path.c_str(), "wp");
  ASSERT_NE(f, nullptr);
  for (size_t pos = 0; pos < data.size(); pos += chunk) {
    size_t n = std::min(chunk, data.size() - pos);
    ASSERT_EQ(LZ_Write(data.data() + pos, n, f), n);
  }
  ASSERT_EQ(LZ_Close(f), 0);
}

struct ReadResult {
  bool opened = false;
  Bytes data;
  uint32_t flags = 0;
};

// Reads the whole file in blocks of `chunk` bytes, as the whole-file reader does.
ReadResult ReadPacked(const std::string& path, size_t chunk = 1024) {
  ReadResult r;
  LZFile* f = LZ_Open(path.c_str(), "rp");
  if (!f) return r;
  r.opened = true;
  Bytes buf(chunk);
  while (!(f->flags & LZ_EOF)) {
    size_t n = LZ_Read(buf.data(), chunk, f);
    r.data.insert(r.data.end(), buf.begin(), buf.begin() + long(n));
    if (n == 0) break;
  }
  r.flags = f->flags;
  LZ_Close(f);
  return r;
}

TEST(Lzss, RoundTripsEverySize) {
  TempDir tmp;
  const std::string path = tmp.file("data.pck");
  struct Case {
    size_t size;
    bool text;
    size_t writeChunk, readChunk;
  } cases[] = {
      {0, false, 1, 1024},        {1, false, 1, 1},           {17, true, 5, 3},
      {65535, true, 4096, 1024},  {65536, false, 65536, 1024}, {65537, true, 1000, 7},
      {200000, true, 333, 65536}, {3 * 1024 * 1024 + 11, false, 100000, 1024},
      {5 * 1024 * 1024, true, 1 << 20, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes data = c.text ? TextLike(c.size, uint32_t(c.size)) : RandomBytes(c.size, uint32_t(c.size));
    WritePacked(path, data, c.writeChunk);
    ReadResult r = ReadPacked(path, c.readChunk);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.flags, LZ_EOF);
    EXPECT_TRUE(r.data == data);
    size_t packed = FileBytes(path).size();
    if (c.text && c.size > 1000) EXPECT_LT(packed, c.size / 2) << "text should pack";
    if (!c.text) EXPECT_LE(packed, c.size + 8 + 12 * (c.size / LZ_BLOCK_SIZE + 2)) << "random data is stored";
  }
}

TEST(Lzss, EndFlagMeansNoByteRemains) {
  TempDir tmp;
  const std::string path = tmp.file("e.pck");
  WritePacked(path, {}, 1);
  LZFile* f = LZ_Open(path.c_str(), "rp");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags, LZ_EOF) << "an empty file is at its end at once";
  uint8_t b;
  EXPECT_EQ(LZ_Read(&b, 1, f), 0u);
  LZ_Close(f);

  // The flag rises with the last byte, also at a block's end.
  Bytes data = TextLike(LZ_BLOCK_SIZE, 3);
  WritePacked(path, data, 999);
  f = LZ_Open(path.c_str(), "rp");
  ASSERT_NE(f, nullptr);
  Bytes buf(LZ_BLOCK_SIZE);
  EXPECT_EQ(LZ_Read(buf.data(), LZ_BLOCK_SIZE - 1, f), LZ_BLOCK_SIZE - 1);
  EXPECT_FALSE(f->flags & LZ_EOF);
  EXPECT_EQ(LZ_GetByte(f), data.back());
  EXPECT_EQ(f->flags, LZ_EOF);
  EXPECT_EQ(LZ_GetByte(f), -1);
  LZ_Close(f);
}

TEST(Lzss, ValuesReadBackInOrder) {
  TempDir tmp;
  const std::string path = tmp.file("v.pck");
  LZFile* w = LZ_Open(path.c_str(), "wp");
  ASSERT_NE(w, nullptr);
  LZ_PutByte(0x1AB, w);  // low 8 bits only
  LZ_PutW(-2, w);        // a sign-extended 16-bit value
  LZ_PutL(0xDEADBEEF, w);
  LZ_PutW(0x12345, w);
  float fl = -1.5f;
  uint32_t bits;
  memcpy(&bits, &fl, 4);
  LZ_PutL(bits, w);
  LZ_PutByte(7, w);
  ASSERT_EQ(LZ_Close(w), 0);

  // Little-endian on disk: the bytes after the header read back plainly too.
  LZFile* r = LZ_Open(path.c_str(), "rp");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(LZ_GetByte(r), 0xAB);
  EXPECT_EQ(LZ_GetW(r), 0xFFFE);
  EXPECT_EQ(int16_t(0xFFFE), -2);
  EXPECT_EQ(LZ_GetL(r), 0xDEADBEEFu);
  EXPECT_EQ(LZ_GetW(r), 0x2345);
  EXPECT_EQ(LZ_GetL(r), bits);
  EXPECT_FALSE(r->flags & LZ_EOF);
  EXPECT_EQ(LZ_GetByte(r), 7);
  EXPECT_TRUE(r->flags & LZ_EOF);
  EXPECT_EQ(LZ_GetW(r), 0);
  EXPECT_EQ(LZ_Close(r), 0);
}

TEST(Lzss, RefusesWhatItDidNotWrite) {
  TempDir tmp;
  PutFile(tmp.file("plain.txt"), Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  PutFile(tmp.file("short"), Bytes{'K', 'v'});
  PutFile(tmp.file("empty"), Bytes{});
  WritePacked(tmp.file("good.pck"), TextLike(100, 1), 100);
  Bytes v2 = FileBytes(tmp.file("good.pck"));
  v2[4] = 2;  // a later format version
  PutFile(tmp.file("v2.pck"), v2);

  struct Case {
    std::string path;
    const char* mode;
  } cases[] = {
      {tmp.file("plain.txt"), "rp"}, {tmp.file("short"), "rp"},     {tmp.file("empty"), "rp"},
      {tmp.file("v2.pck"), "rp"},    {tmp.file("missing"), "rp"},   {tmp.file("good.pck"), "r"},
      {tmp.file("good.pck"), "rb"},  {tmp.file("nodir/x"), "wp"},
  };
  for (const Case& c : cases) EXPECT_EQ(LZ_Open(c.path.c_str(), c.mode), nullptr) << c.path << " " << c.mode;

  // The path layer finds the file regardless of case.
  LZFile* f = LZ_Open((tmp.path() + "\\GOOD.PCK").c_str(), "rp");
  ASSERT_NE(f, nullptr);
  LZ_Close(f);
}

// Offsets of the block headers of a packed file (the last is the end block).
std::vector<size_t> BlockHeaders(const Bytes& file) {
  std::vector<size_t> at;
  size_t pos = 8;
  while (pos + 12 <= file.size()) {
    at.push_back(pos);
    uint32_t raw, packed;
    memcpy(&raw, &file[pos], 4);
    memcpy(&packed, &file[pos + 4], 4);
    if (raw == 0) break;
    pos += 12 + packed;
  }
  return at;
}

TEST(Lzss, DamagedFilesGiveAnErrorAndNeverACrash) {
  TempDir tmp;
  const std::string good = tmp.file("good.pck"), bad = tmp.file("bad.pck");
  // Two blocks: packed text, then a short tail of random bytes kept as they are.
  Bytes data = TextLike(LZ_BLOCK_SIZE, 9);
  Bytes tail = RandomBytes(700, 10);
  data.insert(data.end(), tail.begin(), tail.end());
  WritePacked(good, data, 4096);
  const Bytes file = FileBytes(good);
  std::vector<size_t> headers = BlockHeaders(file);
  ASSERT_EQ(headers.size(), 3u);
  ASSERT_EQ(file.size(), headers[1] + 12 + tail.size() + 12) << "the tail is stored";

  // Every byte of the headers, of the start of the packed stream and of the
  // stored tail, and a spread over the rest.
  std::vector<size_t> places;
  for (size_t i = 0; i < file.size(); i++) {
    bool near = i < 64 || i >= headers[1];
    if (near || i % 53 == 0) places.push_back(i);
  }

  auto expectError = [&](const Bytes& damaged, const std::string& what) {
    PutFile(bad, damaged);
    ReadResult r = ReadPacked(bad);
    if (!r.opened) return;  // refused outright: also an error
    // What was handed out before the damage is the true data.
    ASSERT_LE(r.data.size(), data.size()) << what;
    EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), data.begin())) << what;
    // A changed distance may point at equal bytes; the data is then whole and
    // right. Anything else is an error.
    if (r.flags == LZ_EOF && r.data == data) return;
    EXPECT_EQ(r.flags, LZ_EOF | LZ_ERROR) << what;
  };

  for (size_t at : places) {
    for (uint8_t mask : {0x01, 0x80, 0xFF}) {
      Bytes damaged = file;
      damaged[at] ^= mask;
      expectError(damaged, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
    }
    expectError(Bytes(file.begin(), file.begin() + long(at)), "cut at " + std::to_string(at));
  }
  Bytes longer = file;
  longer.push_back(0);
  expectError(longer, "a byte after the end");

  // Hand-made streams that reach back before the block's start or overrun it.
  auto block = [](std::initializer_list<uint8_t> body, uint32_t raw) {
    Bytes b = {'K', 'v', 'L', 'Z', 1, 0, 0, 0};
    uint32_t packed = uint32_t(body.size());
    for (uint32_t v : {raw, packed, 0u})
      for (int k = 0; k < 4; k++) b.push_back(uint8_t(v >> (8 * k)));
    b.insert(b.end(), body);
    return b;
  };
  expectError(block({0x00, 0x00, 0x0F}, 18), "match before the start");
  expectError(block({0x01, 'a', 0x00, 0x0F}, 5), "match past the end");
  expectError(block({0x01, 'a'}, 5), "stream runs out");
  expectError(block({}, 0x7FFFFFFF), "huge block");
}

}  // namespace
