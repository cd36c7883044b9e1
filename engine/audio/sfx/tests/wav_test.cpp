// WAV images and files: what loads, what is refused with which message, and
// that a refused image is never read past its end.
#include "engine/audio/sfx/wav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/z_zone.h"
#include "kv_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, the order in which the loader's Read32 puts a value together: 64
// becomes 64, 0, 0, 0.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The stated length goes into the header without being compared with the body, so a case can claim
// 65 bytes over a body of 64. An odd body gets one zero after it that the stated length does not
// count, which matches the loader's step over odd chunks.
Bytes Chunk(const char* id, const Bytes& body, uint32_t statedLength, bool pad = true) {
  Bytes b(id, id + 4);
  Put32(b, statedLength);
  b.insert(b.end(), body.begin(), body.end());
  if (pad && body.size() % 2) b.push_back(0);
  return b;
}
Bytes Chunk(const char* id, const Bytes& body) { return Chunk(id, body, static_cast<uint32_t>(body.size())); }

// The six fields land at offsets 0, 2, 4, 8, 12 and 14 of the body, where the loader looks for
// tag, channels, rate, block align and bits. That makes 16 bytes. The extra argument counts the
// two-byte size field too, so it must be 0 or at least 2: with 2 the resize adds nothing and the
// body is 18 bytes, while 1 would turn into a huge size.
Bytes Fmt(int tag, int channels, int rate, int align, int bits, int extra = 0) {
  Bytes b;
  Put16(b, static_cast<uint16_t>(tag));
  Put16(b, static_cast<uint16_t>(channels));
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate * align));
  Put16(b, static_cast<uint16_t>(align));
  Put16(b, static_cast<uint16_t>(bits));
  if (extra) {
    Put16(b, 0);  // extension size
    b.resize(b.size() + static_cast<size_t>(extra - 2));
  }
  return Chunk("fmt ", b);
}

// The RIFF length covers the four form letters and the chunks but not its own eight-byte header.
// The loader goes by the length passed to it and does not look at this field.
Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
  Bytes body(form, form + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// The pattern runs 3, 10, 17 and so on, and passes through 256 different values before it repeats.
// A copy taken from a slightly wrong offset therefore fails the memcmp, which constant data would
// let through.
Bytes Samples(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

class WavTest : public testing::Test {
 protected:
  // The zone must exist before the first load, since the loader takes the block for its samples
  // from it.
  void SetUp() override { Z_InitWithSize(8 << 20); }
  void TearDown() override { Z_Shutdown(); }

  // Loads a copy of the image in a block of exactly its size, so that a
  // read past the end is caught; returns the log.
  std::string Load(const Bytes& image) {
    // The image sits in a heap block of its own and is deleted right after the load. The result
    // can still be compared later because it is a separate zone block, not a pointer into the
    // image.
    std::vector<uint8_t>* exact = new std::vector<uint8_t>(image);
    testing::internal::CaptureStdout();
    result = WAV_MemoryLoad(exact->empty() ? nullptr : exact->data(), static_cast<int>(exact->size()), &bits,
                            &rate, &samples);
    delete exact;
    return testing::internal::GetCapturedStdout();
  }
  void* result = nullptr;
  // These keep the values of the previous load when an image is refused early, so the tests read
  // them only after a load that succeeded.
  int bits = -1, rate = -1, samples = -1;
};

TEST_F(WavTest, LoadsMonoPcm) {
  // 44100 bytes in blocks of two give 22050 samples. The lengths 101 and 9 are odd on purpose, so
  // that both the data chunk and the LIST chunk before it carry a pad byte.
  const Bytes data16 = Samples(44100), data8 = Samples(101), list = Samples(9);
  struct Case {
    const char* what;
    Bytes image;
    const Bytes& data;
    int bits, rate, samples;
  } cases[] = {
      {"16-bit", Riff({Fmt(1, 1, 22050, 2, 16), Chunk("data", data16)}), data16, 16, 22050, 22050},
      {"8-bit, odd data length", Riff({Fmt(1, 1, 11025, 1, 8), Chunk("data", data8)}), data8, 8, 11025, 101},
      {"fmt of 18 bytes", Riff({Fmt(1, 1, 11025, 1, 8, 2), Chunk("data", data8)}), data8, 8, 11025, 101},
      {"odd LIST chunk before data", Riff({Fmt(1, 1, 8000, 1, 8), Chunk("LIST", list), Chunk("data", data8)}),
       data8, 8, 8000, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.image), "");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(samples, c.samples);
    // The comparison runs over the length in bytes, not the sample count: for the 16-bit case
    // these are 44100 and 22050.
    EXPECT_EQ(memcmp(result, c.data.data(), c.data.size()), 0);
    EXPECT_EQ(Z_GetTag(result), 1);
    // The caller owns the returned block, so each round frees it before the next load overwrites
    // the pointer.
    Z_Free(result);
  }
}

TEST_F(WavTest, RefusesWithOneMessage) {
  const Bytes data = Samples(64);
  const Bytes good = Riff({Fmt(1, 1, 11025, 1, 8), Chunk("data", data)});
  // Five bytes follow the complete fmt chunk: the name and one byte of the length. A chunk header
  // takes eight, so the loader must stop before it reads the length.
  Bytes truncatedHeader = Riff({Fmt(1, 1, 11025, 1, 8)});
  truncatedHeader.insert(truncatedHeader.end(), {'d', 'a', 't', 'a', 64});
  // The first check that fails picks the message, so each image is sound up to the point it is
  // about. The 24-bit case, for instance, has a matching block of 3 and fails on the bits alone.
  // The last case keeps 20 bytes: the 12 of the RIFF header and the 8 of a chunk header that
  // promises 16 more. An image without data passes each check and simply runs out of chunks, hence
  // its empty log.
  struct Case {
    const char* what;
    Bytes image;
    const char* log;
  } cases[] = {
      {"empty", {}, "WAV_MemoryLoad: Not RIFF data.\n"},
      {"no RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "WAV_MemoryLoad: Not RIFF data.\n"},
      {"RIFF and nothing more", Bytes{'R', 'I', 'F', 'F', 4, 0}, "WAV_MemoryLoad: Not WAVE data.\n"},
      {"not WAVE", Riff({Chunk("data", data)}, "AVI "), "WAV_MemoryLoad: Not WAVE data.\n"},
      {"ADPCM", Riff({Fmt(2, 1, 11025, 1, 8), Chunk("data", data)}), "WAV_MemoryLoad: Unsupported format.\n"},
      {"stereo", Riff({Fmt(1, 2, 11025, 2, 8), Chunk("data", data)}),
       "WAV_MemoryLoad: Too many channels (only mono supported).\n"},
      {"24-bit", Riff({Fmt(1, 1, 11025, 3, 24), Chunk("data", data)}), "WAV_MemoryLoad: Not a 8/16 bit WAVE.\n"},
      {"data before fmt", Riff({Chunk("data", data), Fmt(1, 1, 11025, 1, 8)}),
       "WAV_MemoryLoad: Malformed WAVE data.\n"},
      {"data longer than the image", Riff({Fmt(1, 1, 11025, 1, 8), Chunk("data", data, 65)}),
       "WAV_MemoryLoad: Malformed WAVE data.\n"},
      {"huge chunk length", Riff({Chunk("LIST", data, 0xFFFFFFF0u), Fmt(1, 1, 11025, 1, 8)}),
       "WAV_MemoryLoad: Malformed WAVE data.\n"},
      {"chunk header cut short", truncatedHeader, "WAV_MemoryLoad: Malformed WAVE data.\n"},
      {"fmt shorter than 16", Riff({Chunk("fmt ", Bytes{1, 0, 1, 0}), Chunk("data", data)}),
       "WAV_MemoryLoad: Malformed WAVE data.\n"},
      {"block align 0", Riff({Fmt(1, 1, 11025, 0, 8), Chunk("data", data)}),
       "WAV_MemoryLoad: Malformed WAVE data.\n"},
      {"16-bit with a block of one byte", Riff({Fmt(1, 1, 11025, 1, 16), Chunk("data", data)}),
       "WAV_MemoryLoad: Malformed WAVE data.\n"},
      {"no data chunk", Riff({Fmt(1, 1, 11025, 1, 8)}), ""},
      {"first chunk's bytes only", Bytes(good.begin(), good.begin() + 20), "WAV_MemoryLoad: Malformed WAVE data.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole log is compared, so a second message for the same image fails the case as well.
    EXPECT_EQ(Load(c.image), c.log);
    EXPECT_EQ(result, nullptr);
  }
}

TEST_F(WavTest, LoadsFilesAndTellsRiffWave) {
  TempDir dir;
  const Bytes data = Samples(300);
  const Bytes good = Riff({Fmt(1, 1, 11025, 1, 8), Chunk("data", data)});
  // Binary mode keeps the bytes as they are on platforms that translate line ends. The path comes
  // back so that the caller can load the file and find its name in the log.
  auto write = [&](const std::string& name, const Bytes& b) {
    FILE* f = fopen(dir.file(name).c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    return dir.file(name);
  };
  const std::string goodPath = write("good.wav", good), badPath = write("bad.wav", Bytes{'R', 'I', 'F'});

  testing::internal::CaptureStdout();
  void* loaded = WAV_Load(goodPath.c_str(), &bits, &rate, &samples);
  void* bad = WAV_Load(badPath.c_str(), &bits, &rate, &samples);
  void* missing = WAV_Load(dir.file("missing.wav").c_str(), &bits, &rate, &samples);
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(samples, 300);
  EXPECT_EQ(memcmp(loaded, data.data(), data.size()), 0);
  Z_Free(loaded);
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(missing, nullptr);
  // The bad file yields two lines, the image loader's first and then the one with the path. The
  // missing file adds nothing, which the exact comparison proves.
  EXPECT_EQ(log, "WAV_MemoryLoad: Not RIFF data.\nWAV_Load: Failed to load " + badPath + ".\n");

  EXPECT_EQ(WAV_IsRiffWave(good.data(), static_cast<int>(good.size())), 1);
  // The bytes are those of a good image, but 11 is one short of the header, and the length given
  // decides.
  EXPECT_EQ(WAV_IsRiffWave(good.data(), 11), 0);
  // A raw sound header with rate 0x2B11, which is 11025, whose samples happen to spell WAVE at
  // offset 8. Both marks are needed, so this is not taken for a WAV.
  const Bytes raw = {3, 0, 0x11, 0x2B, 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_EQ(WAV_IsRiffWave(raw.data(), static_cast<int>(raw.size())), 0);
}

}  // namespace
