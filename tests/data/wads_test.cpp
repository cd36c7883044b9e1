// The start-up WADs and the game's WAD: every lump the engine and the game
// load from them, with the size and form they read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <cstring>

#include "data_files.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"

namespace {

using datatest::Bytes;
using datatest::Wad;

const std::string kData = std::string(KV_RUN_DIR) + "/Data/";

// Reads a made WAD through the engine's own WAD layer: the file is added to
// an empty lump directory and its lumps are read back by number.
Wad readWithEngine(const std::string& path) {
  Z_InitWithSize(32 << 20);
  M_ResetCheckedFiles();
  Wad w;
  w.magic = datatest::readText(path).substr(0, 4);
  if (!W_AddFile(path.c_str())) throw std::runtime_error("the WAD layer refused " + path);
  for (int i = 0; i < numlumps; ++i) {
    Bytes data(static_cast<std::size_t>(W_LumpLength(i)));
    if (!data.empty()) W_ReadLump(i, data.data());
    w.lumps.push_back({std::string(lumpinfo[i].name, strnlen(lumpinfo[i].name, 8)), std::move(data)});
  }
  W_Shutdown();
  Z_Shutdown();
  return w;
}

const Wad& wadFile(const std::string& relative) {
  static std::vector<std::pair<std::string, Wad>> cache;
  for (const auto& [path, w] : cache)
    if (path == relative) return w;
  cache.emplace_back(relative, readWithEngine(kData + relative));
  return cache.back().second;
}

const Bytes& lump(const std::string& file, const std::string& name) {
  const datatest::Lump* l = wadFile(file).find(name);
  if (!l) throw std::runtime_error(file + " has no " + name);
  return l->data;
}

// Grey level of an index of the game palette's grey ramp (white 4, greys
// 80..111 from light to dark, black 0); -1 for any other index.
int greyLevel(int index) {
  static const int ramp[32] = {239, 231, 223, 219, 211, 203, 199, 191, 183, 179, 171, 167, 159, 151, 147, 139,
                               131, 127, 119, 111, 107, 99,  91,  87,  79,  71,  67,  59,  55,  47,  39,  35};
  if (index == 4) return 255;
  if (index == 0) return 0;
  if (index >= 80 && index < 112) return ramp[index - 80];
  return -1;
}

TEST(DataWads, AreAddedAsPatchWadsWithUpperCaseNames) {
  // An IWAD magic would take the file for the game's IWAD; lump lookups
  // upper-case the name asked for and compare it with the stored one.
  for (const char* file : {"Brimwold.wad", "Kelvarne.wad", "Corva/Corva.wad"}) {
    const Wad& w = wadFile(file);
    EXPECT_EQ(w.magic, "PWAD") << file;
    for (const auto& l : w.lumps) EXPECT_EQ(l.name, datatest::upper(l.name)) << file << ": " << l.name;
  }
}

struct RawLump {
  const char* file;
  const char* name;
  std::size_t size;
};

TEST(DataWads, HoldTheRawTexturesWithTheirSizes) {
  const RawLump table[] = {
      {"Brimwold.wad", "DLIGHT", 64 * 64},    {"Brimwold.wad", "WDLIGHT", 4 * 32},
      {"Brimwold.wad", "FLARE", 64 * 64},     {"Brimwold.wad", "BRFLARE", 64 * 64},
      {"Brimwold.wad", "BIGFLARE", 128 * 128}, {"Kelvarne.wad", "BWLOGO", 256 * 64},
      {"Kelvarne.wad", "BWCURSOR", 16 * 32 * 4}, {"Corva/Corva.wad", "MENUFOG", 64 * 64},
  };
  for (const RawLump& r : table) {
    const datatest::Lump* l = wadFile(r.file).find(r.name);
    ASSERT_NE(l, nullptr) << r.file << " lacks " << r.name;
    EXPECT_EQ(l->data.size(), r.size) << r.name;
  }
}

TEST(DataWads, ClampedTexturesFadeToNothingAtTheirEdges) {
  // These are drawn with clamped wrapping: an edge texel that is not black
  // would smear over the whole polygon beyond the light.
  struct Square {
    const char* file;
    const char* name;
    int side;
  };
  for (const Square& s : {Square{"Brimwold.wad", "DLIGHT", 64}, Square{"Brimwold.wad", "FLARE", 64},
                          Square{"Brimwold.wad", "BRFLARE", 64}, Square{"Brimwold.wad", "BIGFLARE", 128},
                          Square{"Kelvarne.wad", "BWLOGO", 256}}) {
    const Bytes& b = lump(s.file, s.name);
    const int w = s.side, h = static_cast<int>(b.size()) / w;
    int brightest = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int v = b[static_cast<std::size_t>(y) * w + x];
        brightest = std::max(brightest, v);
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
          EXPECT_EQ(v, 0) << s.name << " at " << x << "," << y;
        }
      }
    EXPECT_GE(brightest, 200) << s.name << " is too faint to show";
  }
  // The light is brightest in its middle and falls off outwards.
  const Bytes& light = lump("Brimwold.wad", "DLIGHT");
  for (int x = 32; x < 63; ++x) EXPECT_GE(light[32 * 64 + x], light[32 * 64 + x + 1]) << x;
  EXPECT_GE(light[32 * 64 + 32], 240);
}

TEST(DataWads, WallGlowFadesAlongItsLengthAndRepeatsAcross) {
  const Bytes& g = lump("Brimwold.wad", "WDLIGHT");
  EXPECT_GE(g[0], 240);
  EXPECT_EQ(g[31 * 4], 0);  // clamped along t: the far end must be dark
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(g[y * 4 + x], g[y * 4]) << "row " << y << " differs across";
      if (y > 0) {
        EXPECT_LE(g[y * 4], g[(y - 1) * 4]) << "row " << y;
      }
    }
}

TEST(DataWads, MenuFogTilesWithoutSeams) {
  // The fog is tiled with repeat wrapping: the step from the last column
  // (row) to the first must be no larger than steps inside the picture.
  const Bytes& f = lump("Corva/Corva.wad", "MENUFOG");
  auto v = [&](int x, int y) { return static_cast<int>(f[static_cast<std::size_t>(y) * 64 + x]); };
  int inner = 0, seam = 0, lo = 255, hi = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      lo = std::min(lo, v(x, y));
      hi = std::max(hi, v(x, y));
      if (x < 63) inner = std::max(inner, std::abs(v(x, y) - v(x + 1, y)));
      if (y < 63) inner = std::max(inner, std::abs(v(x, y) - v(x, y + 1)));
    }
  for (int k = 0; k < 64; ++k)
    seam = std::max({seam, std::abs(v(63, k) - v(0, k)), std::abs(v(k, 63) - v(k, 0))});
  EXPECT_LE(seam, inner);
  EXPECT_GE(hi - lo, 128) << "the fog has too little contrast to show";
}

TEST(DataWads, CursorIsAnOpaqueArrowWithItsTipAtTheTopLeft) {
  const Bytes& c = lump("Kelvarne.wad", "BWCURSOR");
  auto px = [&](int x, int y) { return &c[(static_cast<std::size_t>(y) * 16 + x) * 4]; };
  int white = 0, black = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::uint8_t* p = px(x, y);
      ASSERT_TRUE(p[3] == 0 || p[3] == 255) << "half-transparent texel at " << x << "," << y;
      if (p[3] == 255) {
        (p[0] == 255 ? white : black)++;
      }
    }
  EXPECT_EQ(px(0, 0)[3], 255) << "the mouse position is the top left texel";
  EXPECT_EQ(px(15, 31)[3], 0);
  EXPECT_GT(white, 30);
  EXPECT_GT(black, 20) << "an outline keeps the arrow visible on white";
}

TEST(DataWads, MenuTitleFitsAboveTheMainMenuItems) {
  // Drawn at (94, 2) with its offsets; the main page's items start at y 64.
  const auto p = datatest::decodePatch(lump("Corva/Corva.wad", "M_VORN"));
  ASSERT_TRUE(p) << "M_VORN is not a well-formed patch";
  const int x = 94 - p->left, y = 2 - p->top;
  EXPECT_GE(x, 0);
  EXPECT_LE(x + p->width, 320);
  EXPECT_GE(y, 0);
  EXPECT_LE(y + p->height, 64);
}

TEST(DataWads, MenuFontsHaveEveryGlyphDrawnLight) {
  struct Font {
    const char* prefix;
    int maxHeight;  // the line height of the pages that use it, less one
  };
  for (const Font& f : {Font{"FONTA", 7}, Font{"FONTB", 14}}) {
    int fontHeight = -1;
    for (int c = 33; c <= 95; ++c) {
      char n[9];
      std::snprintf(n, sizeof n, "%s%03d", f.prefix, c);
      const datatest::Lump* l = wadFile("Corva/Corva.wad").find(n);
      ASSERT_NE(l, nullptr) << "missing glyph " << n;
      const auto p = datatest::decodePatch(l->data);
      ASSERT_TRUE(p) << n << " is not a well-formed patch";
      // The font's height is that of its first glyph; text lines rely on it.
      if (fontHeight < 0) fontHeight = p->height;
      EXPECT_EQ(p->height, fontHeight) << n;
      EXPECT_EQ(p->left, 0) << n;
      EXPECT_EQ(p->top, 0) << n;
      EXPECT_LE(p->width, 24) << n;
      // Light body pixels take the tint; a dark shadow may set them off.
      int light = 0;
      for (int v : p->pixels) {
        if (v < 0) continue;
        const int level = greyLevel(v);
        ASSERT_GE(level, 0) << n << " uses the non-grey index " << v << ", which a tint cannot colour";
        EXPECT_TRUE(level >= 160 || level <= 60) << n << ": grey " << level << " dulls the tint";
        if (level >= 160) ++light;
      }
      EXPECT_GT(light, 0) << n << " draws nothing light";
    }
    EXPECT_GE(fontHeight, 5) << f.prefix;
    EXPECT_LE(fontHeight, f.maxHeight) << f.prefix;
  }
}

TEST(DataWads, SwitchAndAnimationListsEndWhereTheReadersStop) {
  const Bytes& sw = lump("Corva/Corva.wad", "SWITCHES");
  ASSERT_EQ(sw.size() % 20, 0u);
  const std::size_t pairs = sw.size() / 20 - 1;
  ASSERT_GT(pairs, 0u);
  for (std::size_t i = 0; i <= pairs; ++i) {
    const std::size_t at = i * 20;
    const int episode = datatest::s16(sw, at + 18);
    if (i == pairs) {
      EXPECT_EQ(episode, 0) << "no end record";
      break;
    }
    EXPECT_TRUE(episode >= 1 && episode <= 3) << "record " << i << " would end the list or never be read";
    const std::string a = datatest::name(sw, at, 9), b = datatest::name(sw, at + 9, 9);
    EXPECT_FALSE(a.empty());
    EXPECT_LE(a.size(), 8u);
    EXPECT_LE(b.size(), 8u);
    EXPECT_NE(a, b);
  }

  const Bytes& an = lump("Corva/Corva.wad", "ANIMATED");
  ASSERT_EQ(an.size() % 23, 0u);
  const std::size_t records = an.size() / 23 - 1;
  ASSERT_GT(records, 0u);
  EXPECT_EQ(an[records * 23], 0xFF) << "no end record";
  for (std::size_t i = 0; i < records; ++i) {
    const std::size_t at = i * 23;
    EXPECT_TRUE(an[at] == 0 || an[at] == 1) << "record " << i;
    EXPECT_FALSE(datatest::name(an, at + 1, 9).empty());
    EXPECT_FALSE(datatest::name(an, at + 10, 9).empty());
    const std::int32_t tics = datatest::s32(an, at + 19);
    EXPECT_TRUE(tics >= 2 && tics <= 255) << "record " << i << ": " << tics << " tics";
  }
}

}  // namespace
