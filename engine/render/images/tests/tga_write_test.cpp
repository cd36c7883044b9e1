// TGA writers: header, pixel order and the 5-5-5 packing.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "engine/render/images/tga_write.h"
#include "kv_test.h"

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(TgaWrite, TwentyFourAndSixteenBits) {
  TempDir tmp;
  // 2 x 2 pixels, rows as given: red, (8, 16, 24) / white, black.
  const uint8_t pixels[] = {255, 0, 0, 8, 16, 24, 255, 255, 255, 0, 0, 0};
  std::vector<uint8_t> header(18, 0);
  header[2] = 2;
  header[12] = 2;
  header[14] = 2;

  ASSERT_EQ(saveTGA24_rgb888(tmp.file("a.tga").c_str(), 2, 2, pixels), 1);
  std::vector<uint8_t> want = header;
  want[16] = 24;
  for (uint8_t b : {0, 0, 255, 24, 16, 8, 255, 255, 255, 0, 0, 0}) want.push_back(b);
  EXPECT_EQ(FileBytes(tmp.file("a.tga")), want);

  ASSERT_EQ(saveTGA16_rgb888(tmp.file("b.tga").c_str(), 2, 2, pixels), 1);
  want = header;
  want[16] = 16;
  // Red is 0x7C00; (8, 16, 24) is 0x0400 | 0x0040 | 0x0003; white 0x7FFF.
  for (uint8_t b : {0x00, 0x7C, 0x43, 0x04, 0xFF, 0x7F, 0x00, 0x00}) want.push_back(b);
  EXPECT_EQ(FileBytes(tmp.file("b.tga")), want);

  EXPECT_EQ(saveTGA24_rgb888(tmp.file("no/dir.tga").c_str(), 2, 2, pixels), 0);
  EXPECT_EQ(saveTGA16_rgb888(tmp.file("no/dir.tga").c_str(), 2, 2, pixels), 0);
}

}  // namespace
