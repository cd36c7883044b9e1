#include "accept_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

void PrepareUserDir(const TempDir& user, bool realGame) {
  namespace fs = std::filesystem;
  if (realGame) {
    LinkRunData(user.path());
    return;
  }
  fs::create_directory_symlink(std::string(KV_RUN_DIR) + "/Data", user.file("Data"));
  // The acceptance game's own small definitions: one thing, one state.
  fs::create_directories(user.file("Defs/Accept"));
  std::ofstream(user.file("Defs/Accept/Accept.qed")) << "State { ID = \"S_NULL\"; Tics = -1; }\nThing { ID = \"THING\"; }\n";
}

ProgramResult RunKelvarne(const TempDir& user, const std::string& iwad, const KelvarneRun& run) {
  std::vector<std::string> args = {run.video ? "-win" : "-dedicated", "-userdir", user.path(),
                                   "-gl", std::string(KV_RUN_DIR) + "/qrKVOpenGL.so", "-iwad", iwad};
  args.insert(args.end(), run.args.begin(), run.args.end());
  ProgramOptions options;
  options.workDir = user.path();
  options.input = run.input;
  options.timeoutSeconds = run.timeoutSeconds;
  options.started = run.started;
  options.env = {"ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null"};
  std::string program = run.realGame ? std::string(KV_RUN_DIR) : std::string(ACCEPT_PROGRAM_DIR);
  return RunProgram(program + "/Kelvarne", args, options);
}

std::string MissingInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = text.find(line, at);
    if (found == std::string::npos) return line;
    at = found + line.size();
  }
  return "";
}

bool ReadTga(const std::string& path, Image* image) {
  std::ifstream in(path, std::ios::binary);
  uint8_t h[18];
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  if (h[2] != 2 || h[16] != 24) return false;  // uncompressed true colour, 24 bits
  int w = h[12] | (h[13] << 8), ht = h[14] | (h[15] << 8);
  bool topDown = (h[17] & 0x20) != 0;
  in.ignore(h[0]);
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * ht * 3);
  if (!in.read(reinterpret_cast<char*>(bgr.data()), static_cast<std::streamsize>(bgr.size()))) return false;
  image->width = w;
  image->height = ht;
  image->rgb.assign(bgr.size(), 0);
  for (int y = 0; y < ht; y++) {
    int src = topDown ? y : ht - 1 - y;
    for (int x = 0; x < w; x++) {
      const uint8_t* s = &bgr[(static_cast<size_t>(src) * w + x) * 3];
      uint8_t* d = &image->rgb[(static_cast<size_t>(y) * w + x) * 3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return true;
}

namespace {
template <typename F>
double Share(const Image& image, const Region& r, F pass) {
  int x0 = static_cast<int>(r.x0 * image.width), x1 = static_cast<int>(r.x1 * image.width);
  int y0 = static_cast<int>(r.y0 * image.height), y1 = static_cast<int>(r.y1 * image.height);
  long total = 0, good = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      total++;
      if (pass(image.at(x, y))) good++;
    }
  return total ? static_cast<double>(good) / total : 0;
}
}  // namespace

double ShareNear(const Image& image, const Region& r) {
  return Share(image, r, [&](const uint8_t* p) {
    return abs(p[0] - r.r) <= r.tolerance && abs(p[1] - r.g) <= r.tolerance && abs(p[2] - r.b) <= r.tolerance;
  });
}

double ShareBrighterThan(const Image& image, const Region& r, int level) {
  return Share(image, r, [&](const uint8_t* p) { return p[0] >= level && p[1] >= level && p[2] >= level; });
}

const char* const kXdotool = "/usr/bin/xdotool";

ProgramResult Xdotool(const std::vector<std::string>& args) {
  ProgramOptions options;
  options.timeoutSeconds = 10;  // "search --sync" waits without a limit of its own
  return RunProgram(kXdotool, args, options);
}

bool WaitForText(const std::string& path, const std::string& text, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (ReadTextFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
