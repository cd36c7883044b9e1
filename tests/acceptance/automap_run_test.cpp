// The automap's whole-map view of the real program: on E1M1 with the
// computer map's power (`reveal 1`, once the player is in the level),
// the automap opened and "0" pressed,
// the lines drawn on the opaque background fill the frame as the level's
// box does at the smallest scale, centred in the frame: the whole level,
// nothing cut off at one side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "accept_support.h"
#include "kv_display.h"
#include "step_support.h"

namespace {

int16_t Half(const std::string& s, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

TEST(AutomapRun, WholeMapViewShowsTheWholeLevel) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 600;  // a bound for a busy machine
  run.args = {"-warp", "1", "1", "-skill", "3", "-width", "640", "-height", "400", "-command", "map-alpha 1",
              "hud-title 0", "after 70 \"reveal 1\"", "after 71 automap", "after 75 \"echo map-open\""};
  for (const std::string& line : StepLines(user, 3)) run.args.push_back(line);
  std::atomic<int> pid{0};
  run.started = [&pid](int p) { pid = p; };
  ProgramResult result;
  std::thread program([&] { result = RunKelvarne(user, data + "/iwad/Vorn.wad", run); });
  const std::string log = user.file("Kelvarne.out");
  bool open = WaitForText(log, "\nmap-open\n", 300);
  std::string window = open ? FocusWindowOf(pid.load()) : "";
  bool shot = false;
  if (!window.empty()) {
    KeysTo(window, {"0"});
    // A step of its own after the key: the screenshot's step is read a
    // second of tics later, when the program has taken the key.
    RunStep(user, 1, {"echo key-sent"});
    if (WaitForText(log, "\nkey-sent\n", 120)) {
      RunStep(user, 2, {"screenshot", "echo shot-taken"});
      shot = WaitForText(log, "\nshot-taken\n", 120);
    }
  }
  RunStep(user, 3, {"quit!"});
  program.join();
  std::string text = ReadTextFile(log);
  ASSERT_TRUE(open) << text;
  ASSERT_FALSE(window.empty()) << "no window of the program";
  ASSERT_FALSE(result.timedOut) << text;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  ASSERT_TRUE(shot) << text;
  Image image;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &image));

  // The level's box, and where the whole-map scale puts it in the frame of
  // 320 x 168 virtual units (drawn at 5/6 of its height about y 83.5).
  auto lumps = ReadWadLumps(data + "/iwad/Vorn.wad", "E1M1");
  const std::string& v = lumps.at("E1M1/VERTEXES");
  int minX = 32767, maxX = -32768, minY = 32767, maxY = -32768;
  for (size_t at = 0; at + 4 <= v.size(); at += 4) {
    minX = std::min<int>(minX, Half(v, at)), maxX = std::max<int>(maxX, Half(v, at));
    minY = std::min<int>(minY, Half(v, at + 2)), maxY = std::max<int>(maxY, Half(v, at + 2));
  }
  double scale = std::min(320.0 / (maxX - minX), 168.0 / (maxY - minY));
  double width = (maxX - minX) * scale, height = (maxY - minY) * scale * 5 / 6;

  // The lines drawn: every light pixel above the level's name (which the
  // automap shows at its bottom left) and below the message line.
  double sx = image.width / 320.0, sy = image.height / 200.0;
  int x0 = image.width, x1 = -1, y0 = image.height, y1 = -1;
  for (int y = static_cast<int>(10 * sy); y < static_cast<int>(155 * sy); y++)
    for (int x = 0; x < image.width; x++) {
      const uint8_t* p = image.at(x, y);
      if (std::max({p[0], p[1], p[2]}) < 48) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  ASSERT_GE(x1, 0) << "no lines drawn";
  double left = x0 / sx, right = (x1 + 1) / sx, top = y0 / sy, bottom = (y1 + 1) / sy;
  EXPECT_NEAR((left + right) / 2, 160, 6) << left << ".." << right;
  EXPECT_NEAR((top + bottom) / 2, 83.5, 6) << top << ".." << bottom;
  EXPECT_NEAR(right - left, width, 10) << left << ".." << right;
  EXPECT_NEAR(bottom - top, height, 10) << top << ".." << bottom;
}

}  // namespace
