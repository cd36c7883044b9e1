// The control panel of the real program in a window under Xvfb, clicked
// with xdotool as a player clicks: a press and release with no time between
// them on the gamma slider's right arrow is one step, as a held press is.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"
#include "capture_wait_support.h"

namespace {

// The real game in a window of 640 x 480, in a thread of its own, with the
// console lines given; `open` is set once the log shows "panel-open", and
// `window` is then the program's window, focused ("" when it never opened).
struct PanelRun {
  TempDir user;
  ProgramResult result;
  std::thread program;
  std::atomic<int> pid{0};
  bool open = false;
  std::string window;

  PanelRun(const std::string& data, const std::vector<std::string>& options, const std::vector<std::string>& lines) {
    PrepareUserDir(user, /*realGame=*/true);
    KelvarneRun run;
    run.realGame = true;
    run.video = true;
    run.timeoutSeconds = 600;  // a bound for a busy machine
    run.args = {"-width", "640", "-height", "480"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.args.push_back("-command");
    run.args.insert(run.args.end(), lines.begin(), lines.end());
    run.started = [this](int p) { pid = p; };
    program = std::thread([this, run, data] { result = RunKelvarne(user, data + "/iwad/Vorn.wad", run); });
    open = WaitForText(user.file("Kelvarne.out"), "panel-open\n", 300);
    window = open ? FocusWindowOf(pid.load()) : "";
  }
  ~PanelRun() {
    if (program.joinable()) program.join();
  }
  // Waits for the program's end; the log.
  std::string Finish() {
    program.join();
    return ReadTextFile(user.file("Kelvarne.out"));
  }
};

// The value a configuration file gives a variable, or "" when it has none.
std::string ConfigValue(const std::string& config, const std::string& name) {
  std::istringstream in(config);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
  return "";
}

// At 640 x 480 the gamma slider's row: its right arrow (the cursor is put
// on it), and its value and thumb to the left of it.
const Region kArrow{"right arrow", 0.948, 0.08, 0.97, 0.14, 0, 0, 0, 0};
const Region kValue{"value", 0.66, 0.08, 0.935, 0.14, 0, 0, 0, 0};

// The right arrow is drawn released: the top of its button, above the
// cursor, looks as the left arrow's does (never pressed here). The frame's
// gamma changes with each step, so only a picture of the same frame tells.
bool RightArrowReleased(const Image& frame) {
  if (frame.width != 640 || frame.height != 480) return false;
  for (int y = 45; y < 51; y++)
    if (memcmp(frame.at(598, y), frame.at(421, y), 16 * 3) != 0) return false;
  return true;
}

// The value is written anew: the pixels of its white lettering (every
// channel at 250 or more) are not the same ones. A step changes the frame's
// gamma as well, often a frame later than the value; white stays white
// under it, so only the lettering tells the steps apart.
long LetteringChanged(const Image& a, const Image& b) {
  if (a.width != 640 || a.height != 480 || b.width != 640 || b.height != 480) return 0;
  auto white = [](const uint8_t* p) { return p[0] >= 250 && p[1] >= 250 && p[2] >= 250; };
  long changed = 0;
  for (int y = static_cast<int>(kValue.y0 * 480); y < static_cast<int>(kValue.y1 * 480); y++)
    for (int x = static_cast<int>(kValue.x0 * 640); x < static_cast<int>(kValue.x1 * 640); x++)
      if (white(a.at(x, y)) != white(b.at(x, y))) changed++;
  return changed;
}

TEST(ControlPanelRun, QuickClicksOnASliderArrowEachStepOnce) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  // The console's timers wait while the panel is open: the quit runs once
  // it is closed. The echo runs in the same line as the panel's opening.
  PanelRun run(data, {}, {"after 20 \"panel; echo panel-open\"", "after 21 quit!"});
  const std::string& window = run.window;
  bool moved = false, stepped[3] = {false, false, false};
  if (!window.empty()) {
    // The panel's mouse starts at the screen's centre (320, 240); the Video
    // page's first row is the gamma slider (0.1 to 3, step 0.01), its right
    // arrow about (607, 52) at 640 x 480, its value written left of it.
    Image start, rest, shown;
    moved = CaptureWindow(window, &start);
    Xdotool({"mousemove_relative", "--sync", "--", "287", "-188"});
    // The cursor drawn on the arrow shows that the panel has the move.
    moved = moved && WaitForCapture(window, [&](const Image& now) { return ChangedPixels(now, start, kArrow) > 20; }, 120,
                                    &rest);
    for (int i = 0; i < 3 && moved; i++) {
      const Image before = i == 0 ? rest : shown;
      Xdotool({"click", "1"});  // a press and release at once
      // Each click is one step: the value written anew, the arrow drawn
      // released again (a press read with the last release would be lost).
      stepped[i] = WaitForCapture(
          window,
          [&](const Image& now) { return LetteringChanged(now, before) >= 5 && RightArrowReleased(now); },
          120, &shown);
      if (!stepped[i]) break;
    }
    Xdotool({"key", "Escape"});  // closes the panel
  }
  std::string log = run.Finish();
  ASSERT_TRUE(run.open) << log;
  ASSERT_FALSE(window.empty()) << "no window of the program";
  EXPECT_TRUE(moved) << "the cursor never reached the slider's arrow";
  for (int i = 0; i < 3; i++) EXPECT_TRUE(stepped[i]) << "click " << i + 1 << " changed no value";
  ASSERT_FALSE(run.result.timedOut) << log;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
  std::string gamma = ConfigValue(ReadTextFile(run.user.file("Ostyl.cfg")), "vid-gamma");
  ASSERT_FALSE(gamma.empty()) << log;
  EXPECT_NEAR(atof(gamma.c_str()), 1.03, 0.001) << "three clicks from 1";
}

// At 640 x 480 the Video page's first label, "Gamma correction" (its row
// from about y 39 to 63, its text from x 196): the cursor's picture (16 x
// 32 from the pointer's place) there; and the category buttons below the
// first, which only the help window, sliding in from the left edge, covers.
const Region kAtLabel{"cursor at the label", 0.355, 0.1, 0.39, 0.18, 0, 0, 0, 0};
const Region kUnderHelp{"under the help window", 0.05, 0.3, 0.25, 0.6, 0, 0, 0, 0};

long RegionPixels(const Image& image, const Region& r) {
  return static_cast<long>((r.x1 - r.x0) * image.width) * static_cast<long>((r.y1 - r.y0) * image.height);
}

// The pointer put at a place of the window (not moved by steps) takes the
// panel's cursor to that place, and resting there on the label of a setting
// slides in the help window.
TEST(ControlPanelRun, CursorGoesWhereThePointerIsAndHelpSlidesInOverARestingLabel) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  PanelRun run(data, {}, {"after 20 \"panel; echo panel-open\"", "after 21 quit!"});
  const std::string& window = run.window;
  bool captured = false, atLabel = false, help = false;
  Image start, there, shown;
  if (!window.empty()) {
    // The panel is drawn before the pointer is put anywhere.
    captured = WaitForCapture(window, [](const Image& now) { return now.width == 640 && now.height == 480; }, 120,
                              &start);
    Xdotool({"mousemove", "--window", window, "--sync", "230", "50"});
    atLabel = captured && WaitForCapture(window, [&](const Image& now) {
      return ChangedPixels(now, start, kAtLabel) > 40;
    }, 120, &there);
    help = atLabel && WaitForCapture(window, [&](const Image& now) {
      return ChangedPixels(now, start, kUnderHelp) > RegionPixels(now, kUnderHelp) / 2;
    }, 120, &shown);
    Xdotool({"key", "Escape"});
  }
  std::string log = run.Finish();
  ASSERT_TRUE(run.open) << log;
  ASSERT_FALSE(window.empty()) << "no window of the program";
  ASSERT_TRUE(captured) << "no capture of the panel";
  EXPECT_TRUE(atLabel) << "the cursor was not drawn where the pointer was put";
  EXPECT_TRUE(help) << "no help window slid in over the resting label";
  EXPECT_FALSE(run.result.timedOut) << log;
}

// The Textures page's first row, "Enable textures": its toggle (the
// widget column at 640 x 480), whose "Yes" or "No" is drawn white when the
// setting is there and dimmed when the program lacks its variable.
const Region kTexturesToggle{"textures toggle", 0.655, 0.08, 0.81, 0.13, 0, 0, 0, 0};

// rend-tex holds the textures flag: 1, or 0 after -notex; the panel's
// Textures page shows it as a setting that can be changed, and it is not
// written into the configuration.
class TexturesSetting : public testing::TestWithParam<bool> {};

TEST_P(TexturesSetting, IsShownOnTheTexturesPageAndNotSaved) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  const bool notex = GetParam();
  std::vector<std::string> options;
  if (notex) options.push_back("-notex");
  PanelRun run(data, options, {"after 10 rend-tex", "after 20 \"panel textures; echo panel-open\"", "after 21 quit!"});
  const std::string& window = run.window;
  bool shown = false;
  Image page;
  if (!window.empty()) {
    shown = WaitForCapture(window, [](const Image& now) {
      return now.width == 640 && ShareBrighterThan(now, kTexturesToggle, 200) > 0.02;
    }, 120, &page);
    Xdotool({"key", "Escape"});
  }
  std::string log = run.Finish();
  ASSERT_TRUE(run.open) << log;
  ASSERT_FALSE(window.empty()) << "no window of the program";
  EXPECT_TRUE(shown) << "the textures toggle is dimmed: share " << ShareBrighterThan(page, kTexturesToggle, 200);
  EXPECT_NE(log.find(notex ? "rend-tex = 0\n" : "rend-tex = 1\n"), std::string::npos) << log;
  EXPECT_FALSE(run.result.timedOut) << log;
  EXPECT_EQ(ConfigValue(ReadTextFile(run.user.file("Ostyl.cfg")), "rend-tex"), "");
}

INSTANTIATE_TEST_SUITE_P(Textures, TexturesSetting, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Notex" : "Plain"; });

}  // namespace
