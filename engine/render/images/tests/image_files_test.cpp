// Image files: PCX, TGA and PNG made here (broken ones included) decode to
// the expected pixels or are refused; the TGA writers' formats.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/images/img_files.h"
#include "image_fixtures.h"
#include "kv_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as the PCX and TGA headers store their sizes.
void Put16(Bytes& b, size_t at, int v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A PCX of the given header fields; pixels(x, y) gives the index, written
// as single bytes below 192 and as runs of one otherwise. Palette entry i
// is (i, 255 - i, i / 2).
Bytes MakePCX(int width, int height, int (*pixel)(int, int), int version = 5, int bits = 8) {
  Bytes b(PCX_HEADER_SIZE, 0);
  b[0] = 10;
  b[1] = uint8_t(version);
  b[2] = 1;
  b[3] = uint8_t(bits);
  Put16(b, 8, width - 1);
  Put16(b, 10, height - 1);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      int v = pixel(x, y);
      // A byte of 192 or more would be read as a run count, so it needs a count of one before it:
      // index 200 is written C1 C8.
      if (v >= 192) b.push_back(0xC1);
      b.push_back(uint8_t(v));
    }
  for (int i = 0; i < 256; i++) {
    b.push_back(uint8_t(i));
    b.push_back(uint8_t(255 - i));
    b.push_back(uint8_t(i / 2));
  }
  return b;
}

// The factor 3 makes neighbouring rows differ, so a shifted row shows. Over 320 x 200 the values
// wrap at 256 and include indices of 192 and above, which tests both ways of writing a pixel.
int Diagonal(int x, int y) { return (x + y * 3) & 255; }

// The log checks rely on Con_Log writing to standard output. Checks made inside f still count for
// the calling test.
std::string Captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST(PcxFiles, DecodesRowsAndPalette) {
  Bytes pcx = MakePCX(320, 200, Diagonal);
  std::vector<uint8_t> rgb(320 * 200 * 3);
  ASSERT_EQ(PCX_MemoryLoad(pcx.data(), int(pcx.size()), 320, 200, rgb.data()), 1);
  // Both ends of the first row, a pixel inside, and the last pixel of all. That last one is (319,
  // 199): 319 + 597 = 916, and 916 & 255 = 148, so its colour is (148, 107, 74).
  for (int at : {0, 1, 319, 320 * 7 + 5, 320 * 199 + 319}) {
    int v = Diagonal(at % 320, at / 320);
    EXPECT_EQ(rgb[at * 3], v) << at;
    EXPECT_EQ(rgb[at * 3 + 1], 255 - v) << at;
    EXPECT_EQ(rgb[at * 3 + 2], v / 2) << at;
  }
}

TEST(PcxFiles, RunsStayInTheirRow) {
  // A 4 x 2 picture whose first row is one run of 63: the rest of the run
  // is dropped and the second row starts with its own bytes.
  Bytes pcx(PCX_HEADER_SIZE, 0);
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
  Put16(pcx, 8, 3);
  Put16(pcx, 10, 1);
  // FF 07 is a run of 63 pixels of index 7; the four bytes after it are the whole second row.
  for (uint8_t v : {0xFF, 7, 1, 2, 3, 4}) pcx.push_back(v);
  // Palette entry i is the grey (i, i, i), so the red byte of a decoded pixel equals its index.
  for (int i = 0; i < 768; i++) pcx.push_back(uint8_t(i / 3));
  uint8_t rgb[4 * 2 * 3];
  ASSERT_EQ(PCX_MemoryLoad(pcx.data(), int(pcx.size()), 4, 2, rgb), 1);
  // Pixel 3 ends the first row, and pixels 4 and 7 are the two ends of the second. Had the run
  // carried over, both of those would be 7.
  EXPECT_EQ(rgb[3 * 3], 7);
  EXPECT_EQ(rgb[4 * 3], 1);
  EXPECT_EQ(rgb[7 * 3], 4);
}

TEST(PcxFiles, Refusals) {
  struct Case {
    const char* what;
    Bytes data;
    int maxW, maxH;
    const char* message;  // "" for a quiet refusal
  };
  Bytes cut = MakePCX(16, 16, Diagonal);
  // Keeps 10 of the 256 pixel bytes and the whole palette, so the length check passes and the
  // decoder itself must notice the end.
  cut.erase(cut.begin() + PCX_HEADER_SIZE + 10, cut.end() - 768);  // pixels run out
  // The zero size fields mean 1 x 1, which is within the limits, so the missing palette is what
  // gets it refused.
  Bytes tiny(PCX_HEADER_SIZE + 2, 0);
  tiny[0] = 10, tiny[1] = 5, tiny[2] = 1, tiny[3] = 8;  // no room for the palette
  const Case cases[] = {
      {"321 wide", MakePCX(321, 200, Diagonal), 320, 200, "PCX_Load: larger than expected.\n"},
      {"201 high", MakePCX(8, 201, Diagonal), 320, 200, "PCX_Load: larger than expected.\n"},
      {"version 3", MakePCX(8, 8, Diagonal, 3), 320, 200, ""},
      {"4 bits per pixel", MakePCX(8, 8, Diagonal, 5, 4), 320, 200, ""},
      {"header cut", Bytes(100, 10), 320, 200, ""},
      {"pixels run out", cut, 320, 200, "PCX_Load: corrupt image!\n"},
      {"no palette", tiny, 320, 200, "PCX_Load: corrupt image!\n"},
  };
  for (const Case& c : cases) {
    // Sized for the limits, not for the picture: one that is too large must be refused before any
    // pixel is written.
    std::vector<uint8_t> rgb(size_t(c.maxW) * c.maxH * 3);
    int result = 1;
    std::string log = Captured([&] { result = PCX_MemoryLoad(c.data.data(), int(c.data.size()), c.maxW, c.maxH, rgb.data()); });
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(log, c.message) << c.what;
  }
}

TEST(PcxFiles, FromFiles) {
  TempDir dir;
  Bytes pcx = MakePCX(5, 3, Diagonal);
  FILE* f = fopen(dir.file("pic.pcx").c_str(), "wb");
  fwrite(pcx.data(), 1, pcx.size(), f);
  fclose(f);
  int w = 0, h = 0;
  ASSERT_EQ(PCX_QuerySize(dir.file("pic.pcx").c_str(), &w, &h), 1);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  uint8_t rgb[5 * 3 * 3];
  EXPECT_EQ(PCX_Load(dir.file("pic.pcx").c_str(), 5, 3, rgb), 1);
  // Pixel (4, 2) is the last of the picture, with index 4 + 2 x 3 = 10.
  EXPECT_EQ(rgb[(2 * 5 + 4) * 3], Diagonal(4, 2));
  std::string missing = dir.file("none.pcx");
  std::string log = Captured([&] { EXPECT_EQ(PCX_Load(missing.c_str(), 5, 3, rgb), 0); });
  // The exact match also shows that a missing file logs one message and not the loading error as
  // well.
  EXPECT_EQ(log, "PCX_Load: can't find " + missing + ".\n");
  EXPECT_EQ(PCX_QuerySize(missing.c_str(), &w, &h), 0);
}

// A TGA header and the pixels as given (rows from the bottom).
Bytes MakeTGA(int type, int width, int height, int depth, int descriptor, int idLength = 0) {
  // The header is 18 bytes and the idLength filler bytes follow it, before the pixels. Green holds
  // the file row and blue the column, so a flipped or shifted picture is visible in the values.
  Bytes b(18, 0);
  b[0] = uint8_t(idLength);
  b[2] = uint8_t(type);
  Put16(b, 12, width);
  Put16(b, 14, height);
  b[16] = uint8_t(depth);
  b[17] = uint8_t(descriptor);
  b.insert(b.end(), idLength, 'x');
  for (int r = 0; r < height; r++)
    for (int x = 0; x < width; x++) {
      b.push_back(uint8_t(x));        // blue
      b.push_back(uint8_t(r));        // green
      b.push_back(uint8_t(100 + x));  // red
      if (depth == 32) b.push_back(uint8_t(200 + r));
    }
  return b;
}

TEST(TgaFiles, ReadsBottomUpRowsAsRGBA) {
  // The 5 id bytes move the start of the pixels, so a reader that did not skip them would return
  // wrong colours.
  Bytes tga = MakeTGA(2, 3, 2, 32, 8, 5);
  uint8_t out[3 * 2 * 4];
  std::string log = Captured([&] { EXPECT_EQ(TGA_MemoryLoad(tga.data(), tga.size(), 3, 2, out), 3); });
  EXPECT_EQ(log, "(TGA: type=2 pxsize=32 abits=8)\n");
  // File row 0 is the bottom row: output row 1.
  const uint8_t* p = out + (1 * 3 + 2) * 4;
  // Column 2 of file row 0 is stored as blue 2, green 0, red 102, alpha 200, and comes out red
  // first.
  EXPECT_EQ(p[0], 102);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 2);
  EXPECT_EQ(p[3], 200);
  EXPECT_EQ(out[1], 1);  // output row 0 is file row 1

  Bytes rgb = MakeTGA(2, 2, 2, 24, 0);
  uint8_t out3[2 * 2 * 4];
  Captured([&] { EXPECT_EQ(TGA_MemoryLoad(rgb.data(), rgb.size(), 2, 2, out3), 2); });
  // Pixel 3 is column 1 of the bottom row, so its red is 100 + 1. At four bytes a pixel it would
  // start at 12, not 9.
  EXPECT_EQ(out3[3 * 3], 101);  // packed 3 bytes a pixel
}

TEST(TgaFiles, Refusals) {
  struct Case {
    const char* what;
    Bytes data;
    const char* message;
  };
  Bytes cut = MakeTGA(2, 4, 4, 24, 0);
  // Leaves 43 of the 48 pixel bytes. The header is still good, so the format line is logged before
  // the refusal.
  cut.resize(cut.size() - 5);
  const Case cases[] = {
      {"top-down rows", MakeTGA(2, 2, 2, 32, 0x28), "loadTGA32_rgba8888: I don't know this format!\n  (type=2 pxsize=32 abits=8)\n"},
      {"run-length", MakeTGA(10, 2, 2, 24, 0), "loadTGA32_rgba8888: I don't know this format!\n  (type=10 pxsize=24 abits=0)\n"},
      {"16-bit", MakeTGA(2, 2, 2, 16, 0), "loadTGA32_rgba8888: I don't know this format!\n  (type=2 pxsize=16 abits=0)\n"},
      {"pixels cut", cut, "(TGA: type=2 pxsize=24 abits=0)\nloadTGA32_rgba8888: the file is cut short.\n"},
      {"other size than asked", MakeTGA(2, 5, 4, 24, 0), "loadTGA32_rgba8888: unexpected size 5 x 4.\n"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(4 * 4 * 4);
    int result = 1;
    // Asks for 4 on each side, or 2 where the header's low byte says 2. The 5 x 4 picture is
    // therefore asked for as 4 x 4 and is the only one with a size mismatch.
    std::string log = Captured([&] { result = TGA_MemoryLoad(c.data.data(), c.data.size(), 4 - (c.data[12] == 2) * 2, 4 - (c.data[14] == 2) * 2, out.data()); });
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(log, c.message) << c.what;
  }
}

Bytes ReadFile(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back(uint8_t(c));
  fclose(f);
  return b;
}

TEST(TgaWriters, AlphaDroppedAnd565RowsReversed) {
  TempDir dir;
  const uint8_t red[3] = {255, 0, 0};
  const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(saveTGA24_rgba8888(dir.file("b.tga").c_str(), 2, 1, rgba), 1);
  Bytes b = ReadFile(dir.file("b.tga"));
  EXPECT_EQ(b[16], 24);
  // The pixels follow the 18-byte header, blue first: 1, 2, 3, 4 is written 3, 2, 1 and the alpha
  // 4 is dropped.
  EXPECT_EQ(Bytes(b.begin() + 18, b.end()), (Bytes{3, 2, 1, 7, 6, 5}));

  // 5-6-5 words, two rows of one pixel: written last row first.
  const uint16_t w565[2] = {0xF800, 0x07E0 | 0x001F};
  ASSERT_EQ(saveTGA24_rgb565(dir.file("c.tga").c_str(), 1, 2, reinterpret_cast<const uint8_t*>(w565)), 1);
  Bytes c = ReadFile(dir.file("c.tga"));
  EXPECT_EQ(c[16], 24);
  // The second word, 07FF, comes first: blue 31 x 8 = F8, green 63 x 4 = FC, red 0. Then F800
  // gives 0, 0, F8. The low bits stay zero, so full red is F8 and not FF.
  EXPECT_EQ(Bytes(c.begin() + 18, c.end()), (Bytes{0xF8, 0xFC, 0, 0, 0, 0xF8}));

  // The directory does not exist, so the file cannot be opened and the writer returns 0.
  EXPECT_EQ(saveTGA24_rgb888((dir.path() + "/no/such/dir.tga").c_str(), 1, 1, red), 0);
  // Starts at -1 so that a size never written would show. Each output is also left null once, as
  // callers may want only one side.
  int w = -1, h = -1;
  EXPECT_EQ(getTGASize(dir.file("c.tga").c_str(), &w, nullptr), 1);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(getTGASize(dir.file("c.tga").c_str(), nullptr, &h), 1);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(getTGASize(dir.file("none.tga").c_str(), &w, &h), 0);
}

TEST(PngFiles, ChannelsWidenToRGBOrRGBA) {
  struct Case {
    const char* what;
    int colorType;
    std::vector<uint8_t> samples;  // 2 x 1 pixels
    int comps;
    std::vector<uint8_t> expected;
  };
  // In the palette case the samples are indices 1 and 3, and the expected colours are those
  // entries of the palette that MakePNG writes.
  const Case cases[] = {
      {"grey", PNG_COLOR_TYPE_GRAY, {7, 200}, 3, {7, 7, 7, 200, 200, 200}},
      {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {7, 128, 9, 255}, 4, {7, 7, 7, 128, 9, 9, 9, 255}},
      {"palette", PNG_COLOR_TYPE_PALETTE, {1, 3}, 3, {40, 50, 60, 255, 0, 255}},
      {"rgb", PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}, 3, {1, 2, 3, 4, 5, 6}},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 4, 5, 6, 7, 8}, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    Bytes file = MakePNG(2, 1, c.colorType, 8, c.samples);
    int w = 0, h = 0, comps = 0;
    uint8_t* pixels = PNG_MemoryLoad(file.data(), file.size(), &w, &h, &comps);
    ASSERT_NE(pixels, nullptr) << c.what;
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(comps, c.comps) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 2 * comps), c.expected) << c.what;
    // The decoder's buffer comes from malloc and belongs to the caller.
    free(pixels);
  }
}

TEST(PngFiles, Refusals) {
  // Two grey samples of two bytes each.
  Bytes deep = MakePNG(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0, 1, 0, 2});
  // One byte packs both pixels, as indices 1 and 3.
  Bytes fourBit = MakePNG(2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x13});
  Bytes cut = MakePNG(64, 64, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(64 * 64 * 3, 9));
  cut.resize(cut.size() / 2);
  Bytes huge = MakePNG(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0});
  // The width is at offset 16, high byte first. Put16 stores 01 00 there and the old 00 01 stays
  // behind it, which makes 00010001, or 65537.
  Put16(huge, 16, 0x0001);  // width 65537 in the header (the CRC no longer matches either)
  struct Case {
    const char* what;
    Bytes data;
    const char* message;
  };
  const Case cases[] = {
      {"16-bit", deep, "PNG_Load: Bit depth must be 8.\n"},
      {"4-bit palette", fourBit, "PNG_Load: Bit depth must be 8.\n"},
      {"cut short", cut, "PNG-Error: "},
      {"not a PNG", Bytes(100, 'x'), "PNG-Error: "},
      {"too large", huge, "PNG-Error: "},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0, comps = 0;
    uint8_t* pixels = nullptr;
    std::string log = Captured([&] { pixels = PNG_MemoryLoad(c.data.data(), c.data.size(), &w, &h, &comps); });
    EXPECT_EQ(pixels, nullptr) << c.what;
    // Tests only how the log begins, because the rest of a PNG-Error line is libpng's own wording.
    EXPECT_EQ(log.rfind(c.message, 0), 0u) << c.what << ": " << log;
  }
}

TEST(PngFiles, FromFiles) {
  TempDir dir;
  Bytes file = MakePNG(1, 1, PNG_COLOR_TYPE_RGB, 8, {9, 8, 7});
  FILE* f = fopen(dir.file("p.png").c_str(), "wb");
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  int w, h, comps;
  uint8_t* pixels = PNG_Load(dir.file("p.png").c_str(), &w, &h, &comps);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 9);
  free(pixels);
  // A file that cannot be opened gives null, so there is nothing to free.
  EXPECT_EQ(PNG_Load(dir.file("none.png").c_str(), &w, &h, &comps), nullptr);
}

}  // namespace
