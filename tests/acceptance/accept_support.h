// Running the real program for the acceptance tests: a user directory of
// its own that reaches the run tree's data, the IWAD from the game data,
// the acceptance game module and a time limit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kv_program.h"
#include "kv_test.h"

struct KelvarneRun {
  std::vector<std::string> args;  // after the common ones
  std::string input;              // piped to its standard input
  bool video = false;             // a window under Xvfb instead of -dedicated
  int timeoutSeconds = 30;
  bool realGame = false;          // the run tree's program and game module Ostyl
  std::function<void(int pid)> started;  // told the program's process id once it runs
};

// A user directory with the run tree's Data reachable from it, and either
// the run tree's definitions (the real game) or the acceptance game's own.
void PrepareUserDir(const TempDir& user, bool realGame = false);

// Runs Kelvarne of the acceptance program directory (or of the run tree
// with realGame): -dedicated (or -win),
// -userdir, the run tree's renderer library and -iwad <iwad>.
ProgramResult RunKelvarne(const TempDir& user, const std::string& iwad, const KelvarneRun& run);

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
