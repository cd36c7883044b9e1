// The real program and game module in a window under Xvfb: the title loop
// shows its first page, the game's screenshot command writes the frame,
// and the frame is compared with TITLEPIC decoded here from the IWAD file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

constexpr int kW = 640, kH = 480;

// The lumps of a WAD file read straight from its directory.
struct WadFile {
  std::vector<uint8_t> bytes;
  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return bytes.size() >= 12 && (!memcmp(bytes.data(), "IWAD", 4) || !memcmp(bytes.data(), "PWAD", 4));
  }
  uint32_t U32(size_t at) const {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
  }
  // The lump's bytes (the last lump of the name), or empty.
  std::vector<uint8_t> Lump(const char* name) const {
    uint32_t count = U32(4), dir = U32(8);
    std::vector<uint8_t> found;
    for (size_t i = 0; i < count && size_t(dir) + (i + 1) * 16 <= bytes.size(); i++) {
      size_t e = size_t(dir) + i * 16;
      if (strncmp(reinterpret_cast<const char*>(&bytes[e + 8]), name, 8) != 0) continue;
      size_t pos = U32(e), size = U32(e + 4);
      if (pos + size <= bytes.size()) found.assign(bytes.begin() + pos, bytes.begin() + pos + size);
    }
    return found;
  }
};

// A patch in RGB through the palette, -1 where it has no texel.
struct Picture {
  int width = 0, height = 0, left = 0, top = 0;
  std::vector<int> rgb;
};

bool DecodePatch(const std::vector<uint8_t>& p, const std::vector<uint8_t>& palette, Picture* d) {
  if (p.size() < 8 || palette.size() < 768) return false;
  auto s16 = [&](size_t at) { return int(int16_t(p[at] | p[at + 1] << 8)); };
  d->width = s16(0), d->height = s16(2), d->left = s16(4), d->top = s16(6);
  if (d->width <= 0 || d->height <= 0 || p.size() < 8 + size_t(d->width) * 4) return false;
  d->rgb.assign(size_t(d->width) * d->height * 3, -1);
  for (int x = 0; x < d->width; x++) {
    size_t at = p[8 + x * 4] | p[9 + x * 4] << 8 | p[10 + x * 4] << 16;
    while (at < p.size() && p[at] != 255) {
      if (at + 4 > p.size() || at + 4 + p[at + 1] > p.size()) return false;
      for (int k = 0; k < p[at + 1]; k++) {
        int y = p[at] + k;
        if (y >= d->height) continue;
        for (int c = 0; c < 3; c++) d->rgb[(size_t(y) * d->width + x) * 3 + c] = palette[p[at + 3 + k] * 3 + c];
      }
      at += p[at + 1] + 4;
    }
  }
  return true;
}

class TitlePage : public ::testing::TestWithParam<const char*> {};

TEST_P(TitlePage, FirstPageOfTheTitleLoopFillsTheScreenshot) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  std::string iwad = data + "/iwad/" + GetParam();
  WadFile wad;
  ASSERT_TRUE(wad.Load(iwad)) << iwad;
  Picture title;
  ASSERT_TRUE(DecodePatch(wad.Lump("TITLEPIC"), wad.Lump("PLAYPAL"), &title));

  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 60;
  // The first page stays up for 170 tics (385 in the 32-map edition).
  run.args = {"-width", std::to_string(kW), "-height", std::to_string(kH), "-command", "after 100 screenshot",
              "after 110 quit!"};
  ProgramResult r = RunKelvarne(user, iwad, run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(log.find("Wrote VORN00.TGA.\n"), std::string::npos) << log;

  Image frame;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &frame)) << log;
  ASSERT_EQ(frame.width, kW);
  ASSERT_EQ(frame.height, kH);

  // Not a blank or flat frame: lit nearly everywhere, in many colours.
  long lit = 0;
  std::set<int> colours;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const uint8_t* p = frame.at(x, y);
      lit += p[0] > 16 || p[1] > 16 || p[2] > 16;
      colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_GT(double(lit) / (kW * kH), 0.5);
  EXPECT_GT(colours.size(), 256u);

  // The page stretched over the 320 x 200 screen from its negated offsets;
  // the colours pass the gamma level and the filtering, hence the tolerance.
  double sx = 320.0 / title.width, sy = 200.0 / title.height;
  long compared = 0, close = 0, total = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      double vx = (x + 0.5) * 320 / kW, vy = (y + 0.5) * 200 / kH;
      int tx = int((vx + title.left) / sx), ty = int((vy + title.top) / sy);
      if (tx < 0 || ty < 0 || tx >= title.width || ty >= title.height) continue;
      const int* want = &title.rgb[(size_t(ty) * title.width + tx) * 3];
      if (want[0] < 0) continue;
      const uint8_t* got = frame.at(x, y);
      int diff = 0;
      for (int c = 0; c < 3; c++) diff = std::max(diff, std::abs(int(got[c]) - want[c]));
      compared++;
      total += diff;
      close += diff <= 48;
    }
  ASSERT_GT(compared, kW * kH / 2);
  EXPECT_GT(double(close) / compared, 0.95);
  EXPECT_LT(double(total) / compared, 12.0);
}

// The four-episode edition and the 32-map edition, each with its own page.
INSTANTIATE_TEST_SUITE_P(Editions, TitlePage, ::testing::Values("Vorn.wad", "Vorn2.wad"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

}  // namespace
