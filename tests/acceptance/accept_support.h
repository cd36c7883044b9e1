// Running the real program for the acceptance tests: a user directory of
// its own that reaches the run tree's data, the IWAD from the game data,
// the acceptance game module and a time limit.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kv_program.h"
#include "kv_test.h"

// The least time a run or a wait is given: the bounds a test names are
// sized for a quiet machine, and a busy one (the sanitizers' program, other
// builds, a loaded CI machine) can take several times as long. They only
// bound a run that hangs; nothing waits for them to pass.
constexpr int kLeastRunSeconds = 240;
constexpr int kLeastWaitSeconds = 120;

struct KelvarneRun {
  std::vector<std::string> args;  // after the common ones
  std::string input;              // piped to its standard input
  bool video = false;             // a window under Xvfb instead of -dedicated
  int timeoutSeconds = 30;
  bool realGame = false;          // the run tree's program and game module Ostyl
  std::function<void(int pid)> started;  // told the program's process id once it runs
  std::vector<std::string> env;   // extra "NAME=value" entries of its environment
};

// A user directory with the run tree's Data reachable from it, and either
// the run tree's definitions (the real game) or the acceptance game's own.
void PrepareUserDir(const TempDir& user, bool realGame = false);

// Runs Kelvarne of the acceptance program directory (or of the run tree
// with realGame): -dedicated (or -win),
// -userdir, the run tree's renderer library and -iwad <iwad>.
ProgramResult RunKelvarne(const TempDir& user, const std::string& iwad, const KelvarneRun& run);

// The real game in a window from a fresh user folder: the options, then the
// console lines after -command.
ProgramResult RunGameInWindow(const TempDir& user, const std::string& iwad, const std::vector<std::string>& options,
                              const std::vector<std::string>& lines, int timeoutSeconds = 600);

// The lines in order, each found after the one before; "" when they are
// all there, else the first one missing.
std::string MissingInOrder(const std::string& text, const std::vector<std::string>& lines);

// An uncompressed 24-bit TGA read into top-down RGB rows.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
bool ReadTga(const std::string& path, Image* image);

// A region of the frame in fractions of its size, with the colour expected
// there: the share of its pixels within the tolerance of the colour.
struct Region {
  const char* what;
  double x0, y0, x1, y1;
  uint8_t r, g, b;
  int tolerance;
};
double ShareNear(const Image& image, const Region& region);
// The share of pixels whose every channel is at least the level (text drawn light).
double ShareBrighterThan(const Image& image, const Region& region, int level);

// One record of a map's THINGS lump.
struct MapThingRecord {
  int x, y, angle, type, options;
};
// The maps of a WAD file (E#M# or MAP## markers followed by THINGS), with
// the records of their THINGS lumps.
std::vector<std::pair<std::string, std::vector<MapThingRecord>>> MapsOf(const std::string& path);
// The -warp words of a map name.
std::vector<std::string> WarpOf(const std::string& map);

// xdotool, which types keys into a window under Xvfb; its runs are bounded.
extern const char* const kXdotool;
ProgramResult Xdotool(const std::vector<std::string>& args);
// Skips the test without xdotool (fails under CI=true).
#define REQUIRE_XDOTOOL()                                                         \
  do {                                                                            \
    if (access(kXdotool, X_OK) != 0) {                                            \
      if (getenv("CI") && std::string(getenv("CI")) == "true") FAIL() << "no xdotool"; \
      GTEST_SKIP() << "no xdotool to type keys";                                  \
    }                                                                             \
  } while (0)
// The program's own window, found by its process id, given the keyboard
// focus; "" when there is none.
std::string FocusWindowOf(int pid);
// The window of exactly this process (every condition of the search must
// hold), not focused; "" when there is none.
std::string OwnWindowOf(int pid);
// Each key goes to the window, focused again first: a window another program
// opens meanwhile may have taken the focus. The keys wait in the program's
// queue in order, so no time need pass between them.
void KeysTo(const std::string& window, const std::vector<std::string>& keys);
// A UDP port free on 127.0.0.1 right now (for a server of the network tests).
int FreeUdpPort();
// Waits (bounded, at least kLeastWaitSeconds) until the file holds the text.
bool WaitForText(const std::string& path, const std::string& text, int seconds);

// ---- Pictures of the game's data: the lumps of a WAD and its patches.
// The lumps by name (the first of each name), and the ten after the map
// marker as "MAP/NAME".
std::map<std::string, std::string> ReadWadLumps(const std::string& path, const std::string& map = "");

struct Rgb {
  int r, g, b;
};

// A patch as palette colours, -1 where it is transparent.
struct Picture {
  int width = 0, height = 0, left = 0, top = 0;
  std::vector<int> index;
};

Picture DecodePatch(const std::string& patch);

// A screenshot of the 320 x 200 virtual screen and the palette it was drawn with.
class Screen {
 public:
  Screen(const Image& image, const std::string& palette) : image_(image), palette_(palette) {}
  // The mean colour difference of the picture's opaque pixels drawn with its
  // top left at virtual (x, y).
  double Error(const Picture& pic, int x, int y) const {
    double sx = image_.width / 320.0, sy = image_.height / 200.0;
    long total = 0, count = 0;
    for (int j = 0; j < pic.height; j++)
      for (int i = 0; i < pic.width; i++) {
        int c = pic.index[static_cast<size_t>(j) * pic.width + i];
        if (c < 0) continue;
        int px = static_cast<int>((x + i + 0.5) * sx), py = static_cast<int>((y + j + 0.5) * sy);
        if (px < 0 || py < 0 || px >= image_.width || py >= image_.height) return 1e9;
        const uint8_t* s = image_.at(px, py);
        total += std::abs(s[0] - Colour(c).r) + std::abs(s[1] - Colour(c).g) + std::abs(s[2] - Colour(c).b);
        count++;
      }
    return count ? static_cast<double>(total) / (3 * count) : 1e9;
  }
  Rgb Colour(int index) const {
    return {static_cast<uint8_t>(palette_[index * 3]), static_cast<uint8_t>(palette_[index * 3 + 1]),
            static_cast<uint8_t>(palette_[index * 3 + 2])};
  }
  const Image& image() const { return image_; }

 private:
  const Image& image_;
  const std::string& palette_;
};

// Reads a number whose right edge is at virtual x (see accept_support.cpp).
int ReadNumber(const Screen& screen, const std::vector<Picture>& digits, int right, int y, int most, double limit);
