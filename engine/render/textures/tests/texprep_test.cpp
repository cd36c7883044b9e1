// Composing patches into paletted images: posts, tall patches, masks and
// the tolerance of large pictures, broken patches, colour bleeding.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/textures/gl_texprep.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture of index 5 with holes (index 0, left out of the posts) at the given texels.
Bytes Holed(int w, int h, const std::vector<int>& holes) {
  wad::Picture p = wad::Picture::solid(w, h, 5);
  p.transparent = 0;
  for (int at : holes) p.pixels[at] = 0;
  return wad::patch(p);
}

TEST(PatchCompose, MaskedByTransparentTexels) {
  struct Case {
    int w, h;
    std::vector<int> holes;
    int masked;
  };
  const Case cases[] = {
      {256, 128, {}, 0},
      {256, 128, {3, 700}, 0},         // a large picture tolerates two
      {256, 128, {3, 700, 9000}, 1},
      {128, 128, {77}, 1},             // not wider than 128: one is enough
      {8, 8, {}, 0},
  };
  for (const Case& c : cases) {
    Bytes patch = Holed(c.w, c.h, c.holes);
    std::vector<uint8_t> image(size_t(c.w) * c.h * 2, 0);
    EXPECT_EQ(GL_DrawPatchInto(image.data(), c.w, c.h, patch.data(), patch.size(), 0, 0, 0, nullptr, 1), c.masked)
        << c.w << "x" << c.h << " holes " << c.holes.size();
  }
}

// One column of posts given as {top delta, length, index}.
Bytes Column(int height, const std::vector<std::array<int, 3>>& posts) {
  Bytes b = {1, 0, uint8_t(height), uint8_t(height >> 8), 0, 0, 0, 0, 12, 0, 0, 0};
  for (const auto& p : posts) {
    b.push_back(uint8_t(p[0]));
    b.push_back(uint8_t(p[1]));
    b.push_back(0);
    for (int k = 0; k < p[1]; k++) b.push_back(uint8_t(p[2]));
    b.push_back(0);
  }
  b.push_back(255);
  return b;
}

TEST(PatchCompose, TallPatchesAddDeltasAndIndexZeroCanBeMasked) {
  // A delta not above the running top is added to it: 200, then 200 + 100.
  Bytes tall = Column(400, {{200, 1, 7}, {100, 1, 8}});
  std::vector<uint8_t> image(1 * 400 * 2, 0);
  GL_DrawPatchInto(image.data(), 1, 400, tall.data(), tall.size(), 0, 0, 0, nullptr, 0);
  EXPECT_EQ(image[200], 7);
  EXPECT_EQ(image[300], 8);
  EXPECT_EQ(image[400 + 300], 255);
  EXPECT_EQ(image[400 + 201], 0);

  // Index 0 with the mask-zero flag stays transparent; a translation maps the rest.
  Bytes zero = Column(3, {{0, 3, 0}});
  zero[16] = 4;  // the middle texel's index
  uint8_t translation[256];
  for (int i = 0; i < 256; i++) translation[i] = uint8_t(255 - i);
  std::vector<uint8_t> masked(3 * 2, 0);
  GL_DrawPatchInto(masked.data(), 1, 3, zero.data(), zero.size(), 0, 0, 1, translation, 0);
  EXPECT_EQ((std::vector<uint8_t>{0, 251, 0, 0, 255, 0}), masked);
  std::vector<uint8_t> plain(3 * 2, 0);
  GL_DrawPatchInto(plain.data(), 1, 3, zero.data(), zero.size(), 0, 0, 0, nullptr, 0);
  EXPECT_EQ((std::vector<uint8_t>{0, 4, 0, 255, 255, 255}), plain);
}

TEST(PatchCompose, OriginsClipToTheImage) {
  Bytes patch = wad::patch(wad::Picture::solid(4, 4, 9));
  std::vector<uint8_t> image(3 * 3 * 2, 0);
  GL_DrawPatchInto(image.data(), 3, 3, patch.data(), patch.size(), 2, -2, 0, nullptr, 0);
  // Only column 0 of the patch lands (x 2), rows 2 and 3 of it (y 0 and 1).
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 9, 0, 0, 9, 0, 0, 0}), std::vector<uint8_t>(image.begin(), image.begin() + 9));
}

TEST(PatchCompose, BrokenPatchesStayInsideTheirBytes) {
  Bytes good = Column(10, {{0, 4, 3}});
  Bytes offsetPast = good;
  offsetPast[8] = 200;  // column offset beyond the lump
  Bytes postPast = good;
  postPast.resize(16);  // the post says 4 texels, 1 is there
  Bytes wide = good;
  wide[0] = 0xFF, wide[1] = 0x7F;  // 32767 columns, 1 offset present
  Bytes negative = good;
  negative[3] = 0x80;  // height below 0
  PatchHeader h;
  EXPECT_EQ(R_ReadPatchHeader(good.data(), good.size(), &h), 1);
  for (const Bytes* b : {&offsetPast, &wide, &negative}) EXPECT_EQ(R_ReadPatchHeader(b->data(), b->size(), &h), 0);
  EXPECT_EQ(R_ReadPatchHeader(good.data(), 7, &h), 0);
  for (const Bytes* b : {&offsetPast, &postPast, &wide, &negative}) {
    std::vector<uint8_t> image(10 * 2, 0);
    GL_DrawPatchInto(image.data(), 1, 10, b->data(), b->size(), 0, 0, 0, nullptr, 1);
  }
  std::vector<uint8_t> image(10 * 2, 0);
  GL_DrawPatchInto(image.data(), 1, 10, postPast.data(), postPast.size(), 0, 0, 0, nullptr, 0);
  EXPECT_EQ(image[10], 255);  // the texel that is there
  EXPECT_EQ(image[11], 0);
}

TEST(PatchCompose, BleedingGivesTransparentNeighboursAnIndex) {
  // 3 x 2: opaque 6 at (1, 0), opaque 9 at (2, 1); the rest transparent.
  std::vector<uint8_t> image = {0, 6, 0, 0, 0, 9, 0, 255, 0, 0, 0, 255};
  GL_BleedColors(image.data(), 3, 2);
  // (2, 0) is a neighbour of both: the later opaque texel wins.
  EXPECT_EQ((std::vector<uint8_t>{6, 6, 9, 6, 9, 9, 0, 255, 0, 0, 0, 255}), image);
}

TEST(AverageColor, ScaledToTheLargestComponent) {
  uint8_t rgb[3];
  const long sums[3] = {300, 150, 0};
  GL_ScaledAverage(sums, 3, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 127);
  EXPECT_EQ(rgb[2], 0);
  const long black[3] = {0, 0, 0};
  GL_ScaledAverage(black, 4, rgb);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
}

}  // namespace
