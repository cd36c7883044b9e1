// The bitmap font files, read as the font renderer reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_files.h"

namespace {

using datatest::Bytes;

struct QfnGlyph {
  int x, y, width, height;
};

struct Qfn {
  int width = 0, height = 0, format = -1;
  std::vector<QfnGlyph> glyphs;
  Bytes bits;
  bool texel(int x, int y) const {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    return (bits[i / 8] >> (7 - i % 8)) & 1;
  }
};

Qfn readQfn(const std::string& name) {
  const Bytes b = datatest::readFile(std::string(KV_RUN_DIR) + "/Data/Fonts/" + name + ".qfn");
  Qfn f;
  f.width = datatest::u16(b, 1);
  f.height = datatest::u16(b, 3);
  const int n = datatest::u16(b, 5);
  for (int i = 0; i < n; ++i) {
    const std::size_t at = 7 + 6 * static_cast<std::size_t>(i);
    f.glyphs.push_back({datatest::u16(b, at), datatest::u16(b, at + 2), b.at(at + 4), b.at(at + 5)});
  }
  const std::size_t fmt = 7 + 6 * static_cast<std::size_t>(n);
  f.format = b.at(fmt);
  f.bits.assign(b.begin() + static_cast<std::ptrdiff_t>(fmt + 1), b.end());
  return f;
}

bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The names the engine asks the font renderer for, smallest first where
// they form a series.
const char* const kFonts[] = {"Small7", "Small8", "Small10", "System", "System12", "Large", "Fixed", "Fixed12"};

TEST(DataFonts, FilesHoldAFullAtlasOfEveryCharacter) {
  for (const char* name : kFonts) {
    SCOPED_TRACE(name);
    const Qfn f = readQfn(name);
    EXPECT_EQ(f.format, 0) << "any other format leaves the font without a texture";
    ASSERT_EQ(f.glyphs.size(), 256u);
    EXPECT_TRUE(powerOfTwo(f.width) && powerOfTwo(f.height)) << f.width << " x " << f.height;
    ASSERT_EQ(f.bits.size(), (static_cast<std::size_t>(f.width) * f.height + 7) / 8);

    // Every glyph lies inside the atlas and no two overlap; ink lies only
    // inside glyphs, so no neighbour bleeds into a drawn character.
    std::vector<int> owner(static_cast<std::size_t>(f.width) * f.height, -1);
    for (int c = 0; c < 256; ++c) {
      const QfnGlyph& g = f.glyphs[c];
      ASSERT_LE(g.x + g.width, f.width) << "glyph " << c;
      ASSERT_LE(g.y + g.height, f.height) << "glyph " << c;
      for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x) {
          int& o = owner[static_cast<std::size_t>(y) * f.width + x];
          ASSERT_EQ(o, -1) << "glyphs " << o << " and " << c << " overlap";
          o = c;
        }
    }
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        if (f.texel(x, y)) {
          ASSERT_NE(owner[static_cast<std::size_t>(y) * f.width + x], -1) << x << "," << y;
        }

    // Printable ASCII: one line height, some width, some ink (but space).
    const int line = f.glyphs['A'].height;
    EXPECT_GT(line, 0);
    for (int c = 32; c < 127; ++c) {
      const QfnGlyph& g = f.glyphs[c];
      EXPECT_EQ(g.height, line) << "glyph " << c;
      EXPECT_GT(g.width, 0) << "glyph " << c;
      int ink = 0;
      for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x) ink += f.texel(x, y);
      if (c == ' ') {
        EXPECT_EQ(ink, 0);
      } else {
        EXPECT_GT(ink, 0) << "glyph " << c << " is empty";
      }
    }
  }
}

TEST(DataFonts, SizesFollowTheirNames) {
  auto line = [](const char* n) { return readQfn(n).glyphs['A'].height; };
  EXPECT_LT(line("Small7"), line("Small8"));
  EXPECT_LT(line("Small8"), line("Small10"));
  EXPECT_LT(line("System"), line("System12"));
  EXPECT_LT(line("Fixed"), line("Fixed12"));
  EXPECT_GT(line("Large"), line("System12"));
  // The console lays out columns with the fixed fonts.
  for (const char* n : {"Fixed", "Fixed12"}) {
    const Qfn f = readQfn(n);
    for (int c = 33; c < 127; ++c) EXPECT_EQ(f.glyphs[c].width, f.glyphs['M'].width) << n << " glyph " << c;
  }
}

}  // namespace
