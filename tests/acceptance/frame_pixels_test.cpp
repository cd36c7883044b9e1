// The renderer library's shortcuts (the alpha test left off where it cannot
// change a fragment, the plain copy of the frame under a neutral gamma
// ramp, and the like) leave the picture as it was: a fixed set of views,
// the starts of each IWAD's heaviest map and of a first map, each at two
// tics, is drawn by the real program once with the shortcuts switched off
// (KV_QGL_PLAIN=1) and once with them on, and the screenshots are compared
// pixel by pixel. The player stands still: a turn's angle follows the frame
// rate, which differs from run to run; what moves by tics is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

struct MapView {
  const char* iwad;
  std::vector<std::string> warp;
};

const MapView kViews[] = {
    {"Vorn.wad", {"-warp", "1", "5"}},   {"Vorn.wad", {"-warp", "1", "1"}}, {"Vorn2.wad", {"-warp", "12"}},
    {"Vorn2.wad", {"-warp", "1"}},       {"Arena.wad", {"-warp", "24"}},
};

// The screenshots of one run, in the order they were taken.
std::vector<Image> Shots(const std::string& data, const MapView& view, bool plain, std::string* log) {
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 300;
  if (plain) run.env = {"KV_QGL_PLAIN=1"};
  run.args = view.warp;
  run.args.insert(run.args.end(), {"-width", "640", "-height", "480", "-skill", "3", "-command",
                                   "after 30 screenshot", "after 70 screenshot", "after 75 quit!"});
  // Last, so that it names no demo: one tic a pass of the main loop, each
  // drawn, so that both runs draw the same tics (and a halo or a fade that
  // steps each frame has had as many frames) however busy the machine is.
  run.args.push_back("-timedemo");
  ProgramResult r = RunKelvarne(user, data + "/iwad/" + view.iwad, run);
  *log = ReadTextFile(user.file("Kelvarne.out"));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(user.path()))
    if (entry.path().extension() == ".TGA" || entry.path().extension() == ".tga") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Image> shots;
  for (const std::string& f : files) {
    Image image;
    if (ReadTga(f, &image)) shots.push_back(image);
  }
  if (r.timedOut || r.exitCode != 0) shots.clear();
  return shots;
}

TEST(FramePixels, ViewsDrawnWithTheLibrarysShortcutsMatchThoseWithout) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  for (const MapView& view : kViews) {
    std::string logPlain, logFast;
    // One after the other: two windows on one display would share its input.
    std::vector<Image> plain = Shots(data, view, true, &logPlain), fast = Shots(data, view, false, &logFast);
    const std::string what = std::string(view.iwad) + " " + view.warp.back();
    ASSERT_EQ(plain.size(), 2u) << what << "\n" << logPlain;
    ASSERT_EQ(fast.size(), 2u) << what << "\n" << logFast;
    for (size_t i = 0; i < plain.size(); i++) {
      const Image &a = plain[i], &b = fast[i];
      ASSERT_EQ(a.width, b.width);
      ASSERT_EQ(a.height, b.height);
      // Within a small tolerance: a few pixels a little off, none far off in numbers.
      long off = 0, farOff = 0, lit = 0;
      for (size_t k = 0; k + 2 < a.rgb.size(); k += 3) {
        int d = 0;
        for (int c = 0; c < 3; c++) d = std::max(d, std::abs(a.rgb[k + c] - b.rgb[k + c]));
        if (d > 2) off++;
        if (d > 24) farOff++;
        if (a.rgb[k] + a.rgb[k + 1] + a.rgb[k + 2] > 60) lit++;
      }
      const long pixels = static_cast<long>(a.rgb.size() / 3);
      EXPECT_GT(lit, pixels / 10) << what << " view " << i << ": the view shows the map";
      EXPECT_LE(off, pixels / 200) << what << " view " << i;
      EXPECT_LE(farOff, pixels / 1000) << what << " view " << i;
    }
  }
}

}  // namespace
