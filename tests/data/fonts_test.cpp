// The bitmap font files, read as the font renderer reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_files.h"
#include "engine/render/fonts/gl_font.h"

namespace {

using datatest::Bytes;

struct Qfn {
  FontImage image;
  std::size_t bytes = 0;  // length of the file
  int width() const { return image.width; }
  int height() const { return image.height; }
  bool texel(int x, int y) const { return image.texels[static_cast<std::size_t>(y) * image.width + x] != 0; }
};

// Read with the font renderer's own reader.
Qfn readQfn(const std::string& name) {
  const Bytes b = datatest::readFile(std::string(KV_RUN_DIR) + "/Data/Fonts/" + name + ".qfn");
  Qfn f;
  std::string error;
  if (!FR_ParseFontFile(b.data(), b.size(), &f.image, &error)) throw std::runtime_error(name + ": " + error);
  f.bytes = b.size();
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
    EXPECT_EQ(f.image.format, 0) << "any other format leaves the font without a texture";
    EXPECT_TRUE(powerOfTwo(f.width()) && powerOfTwo(f.height())) << f.width() << " x " << f.height();
    // Header, 256 glyph records, the format byte and the bits; nothing more.
    EXPECT_EQ(f.bytes, 7 + 6 * 256 + 1 + (static_cast<std::size_t>(f.width()) * f.height() + 7) / 8);

    // Every glyph lies inside the atlas and no two overlap; ink lies only
    // inside glyphs, so no neighbour bleeds into a drawn character.
    std::vector<int> owner(static_cast<std::size_t>(f.width()) * f.height(), -1);
    for (int c = 0; c < 256; ++c) {
      const FontGlyph& g = f.image.glyphs[c];
      ASSERT_LE(g.x + g.width, f.width()) << "glyph " << c;
      ASSERT_LE(g.y + g.height, f.height()) << "glyph " << c;
      for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x) {
          int& o = owner[static_cast<std::size_t>(y) * f.width() + x];
          ASSERT_EQ(o, -1) << "glyphs " << o << " and " << c << " overlap";
          o = c;
        }
    }
    for (int y = 0; y < f.height(); ++y)
      for (int x = 0; x < f.width(); ++x)
        if (f.texel(x, y)) {
          ASSERT_NE(owner[static_cast<std::size_t>(y) * f.width() + x], -1) << x << "," << y;
        }

    // Printable ASCII: one line height, some width, some ink (but space).
    const int line = f.image.glyphs['A'].height;
    EXPECT_GT(line, 0);
    for (int c = 32; c < 127; ++c) {
      const FontGlyph& g = f.image.glyphs[c];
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
  auto line = [](const char* n) { return readQfn(n).image.glyphs['A'].height; };
  EXPECT_LT(line("Small7"), line("Small8"));
  EXPECT_LT(line("Small8"), line("Small10"));
  EXPECT_LT(line("System"), line("System12"));
  EXPECT_LT(line("Fixed"), line("Fixed12"));
  EXPECT_GT(line("Large"), line("System12"));
  // The console lays out columns with the fixed fonts.
  for (const char* n : {"Fixed", "Fixed12"}) {
    const Qfn f = readQfn(n);
    for (int c = 33; c < 127; ++c) EXPECT_EQ(f.image.glyphs[c].width, f.image.glyphs['M'].width) << n << " glyph " << c;
  }
}

}  // namespace
