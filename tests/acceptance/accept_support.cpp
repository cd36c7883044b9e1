/*
 * Supports the acceptance tests by preparing a user directory, running the program with a time
 * limit and checking what it logged or drew. A run goes from PrepareUserDir to RunKelvarne, and
 * its text is then checked with MissingInOrder, while a saved frame goes through ReadTga to the
 * share functions or, wrapped in a Screen, to ReadNumber. The digit pictures ReadNumber needs come
 * from ReadWadLumps by way of DecodePatch. Window helpers start from a process id, since that is
 * what the started callback hands out while the program is still running. The functions keep no
 * state between calls.
 */
#include "accept_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

void PrepareUserDir(const TempDir& user, bool realGame) {
  namespace fs = std::filesystem;
  if (realGame) {
    LinkRunData(user.path());
    return;
  }
  // This form of the call throws if the link already exists, so a directory can be prepared only
  // once.
  fs::create_directory_symlink(std::string(KV_RUN_DIR) + "/Data", user.file("Data"));
  // The acceptance game's own small definitions: one thing, one state.
  fs::create_directories(user.file("Defs/Accept"));
  // The path has to agree with the definitions name the game module sets in PreInit. The temporary
  // stream closes at the end of the statement, so the text is on disk before a run can start.
  std::ofstream(user.file("Defs/Accept/Accept.qed")) << "State { ID = \"S_NULL\"; Tics = -1; }\nThing { ID = \"THING\"; }\n";
}

ProgramResult RunKelvarne(const TempDir& user, const std::string& iwad, const KelvarneRun& run) {
  std::vector<std::string> args = {run.video ? "-win" : "-dedicated", "-userdir", user.path(),
                                   "-gl", std::string(KV_RUN_DIR) + "/qrKVOpenGL.so", "-iwad", iwad};
  args.insert(args.end(), run.args.begin(), run.args.end());
  ProgramOptions options;
  options.workDir = user.path();
  options.input = run.input;
  // The run's own limit only counts above the floor: the default 30 becomes 240, while 600 stays
  // 600.
  options.timeoutSeconds = std::max(run.timeoutSeconds, kLeastRunSeconds);
  options.started = run.started;
  // Leak reports at exit are turned off, as they would change the exit status of a sanitizer
  // build, and OpenAL Soft gets its null output so that no sound device is needed.
  options.env = {"ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null"};
  options.env.insert(options.env.end(), run.env.begin(), run.env.end());
  // Only the program's directory depends on realGame; the renderer library comes from the run tree
  // in both cases.
  std::string program = run.realGame ? std::string(KV_RUN_DIR) : std::string(ACCEPT_PROGRAM_DIR);
  return RunProgram(program + "/Kelvarne", args, options);
}

std::string MissingInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = text.find(line, at);
    if (found == std::string::npos) return line;
    // Searching resumes behind the match, so a line listed twice must occur twice. With the text
    // "a b" and the lines "b", "a", the search for "a" starts at 3 and "a" is returned as missing.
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
  // An identification field of h[0] bytes may sit between the header and the pixels.
  in.ignore(h[0]);
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * ht * 3);
  // The caller's image is first changed after this read, so a false result leaves it as it was.
  if (!in.read(reinterpret_cast<char*>(bgr.data()), static_cast<std::streamsize>(bgr.size()))) return false;
  image->width = w;
  image->height = ht;
  image->rgb.assign(bgr.size(), 0);
  for (int y = 0; y < ht; y++) {
    // Without the top-down bit the file stores the bottom row first: with 200 rows, output row 0
    // comes from file row 199.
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
  // The far edges are exclusive, so regions that share an edge share no pixel: 0.5 to 1 of a width
  // of 640 covers columns 320 to 639. Fractions must stay within 0 and 1, because at() checks no
  // bounds.
  int x0 = static_cast<int>(r.x0 * image.width), x1 = static_cast<int>(r.x1 * image.width);
  int y0 = static_cast<int>(r.y0 * image.height), y1 = static_cast<int>(r.y1 * image.height);
  long total = 0, good = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      total++;
      if (pass(image.at(x, y))) good++;
    }
  // A region too small to hold a pixel gives 0 instead of dividing by zero.
  return total ? static_cast<double>(good) / total : 0;
}
}  // namespace

double ShareNear(const Image& image, const Region& r) {
  return Share(image, r, [&](const uint8_t* p) {
    return abs(p[0] - r.r) <= r.tolerance && abs(p[1] - r.g) <= r.tolerance && abs(p[2] - r.b) <= r.tolerance;
  });
}

double ShareBrighterThan(const Image& image, const Region& r, int level) {
  // The region's colour and tolerance play no part here, only its edges.
  return Share(image, r, [&](const uint8_t* p) { return p[0] >= level && p[1] >= level && p[2] >= level; });
}

const char* const kXdotool = "/usr/bin/xdotool";

ProgramResult Xdotool(const std::vector<std::string>& args) {
  ProgramOptions options;
  options.timeoutSeconds = 60;  // "search --sync" waits without a limit of its own
  return RunProgram(kXdotool, args, options);
}

std::string OwnWindowOf(int pid) {
  ProgramResult found =
      Xdotool({"search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "Kelvarne"});
  std::string window;
  // Takes the first id if several are printed; with no output the string stays empty.
  std::istringstream(found.output) >> window;
  return window;
}

void KeysTo(const std::string& window, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    // The key command names no window and goes to whichever has the focus, so --sync must first
    // wait until the focus has moved.
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"key", k});
  }
}

std::string FocusWindowOf(int pid) {
  // Both conditions, and shown: the renderer library's hidden drawing
  // surface is a window of the program's too.
  ProgramResult found =
      Xdotool({"search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "Kelvarne"});
  std::string window;
  std::istringstream(found.output) >> window;
  if (!window.empty()) Xdotool({"windowfocus", "--sync", window});
  return window;
}

int FreeUdpPort() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  // Binding to port 0 lets the system pick a free port, which getsockname then reads back. A
  // failure of either gives 0.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  // Closing gives the port up again, so it is not reserved for the caller, who should use it soon.
  close(s);
  return port;
}

bool WaitForText(const std::string& path, const std::string& text, int seconds) {
  // The steady clock keeps the limit right even if the system time is changed during the wait.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, kLeastWaitSeconds));
  while (std::chrono::steady_clock::now() < until) {
    if (ReadTextFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

namespace {
// Little-endian, so the bytes 01 02 00 00 give 513. Each char passes through uint8_t because a
// signed one from 0x80 up would spread its sign over the higher bytes.
uint32_t Word(const char* p) {
  return static_cast<uint32_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8 |
                               static_cast<uint8_t>(p[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24);
}
uint32_t Word(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                               static_cast<uint8_t>(b[at + 2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
// The int16_t cast keeps the sign that coordinates and patch offsets can carry: FE FF gives -2.
int Half(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
}  // namespace

std::vector<std::pair<std::string, std::vector<MapThingRecord>>> MapsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::pair<std::string, std::vector<MapThingRecord>>> maps;
  char header[12];
  if (!in.read(header, 12)) return maps;
  uint32_t count = Word(header + 4), offset = Word(header + 8);
  std::vector<char> dir(static_cast<size_t>(count) * 16);
  in.seekg(offset);
  if (!in.read(dir.data(), static_cast<std::streamsize>(dir.size()))) return maps;
  // Names fill up to eight bytes and have no terminator when all eight are used, hence strnlen.
  auto name = [&](uint32_t i) { return std::string(dir.data() + i * 16 + 8, strnlen(dir.data() + i * 16 + 8, 8)); };
  // Written as i + 1 < count because count - 1 would wrap around for an empty directory.
  for (uint32_t i = 0; i + 1 < count; i++) {
    if (name(i + 1) != "THINGS") continue;
    std::string things(Word(dir.data() + (i + 1) * 16 + 4), '\0');
    in.seekg(Word(dir.data() + (i + 1) * 16));
    in.read(things.data(), static_cast<std::streamsize>(things.size()));
    std::vector<MapThingRecord> records;
    // Records are ten bytes long and an incomplete last one is dropped: 25 bytes give two records.
    for (size_t at = 0; at + 10 <= things.size(); at += 10)
      records.push_back({Half(things, at), Half(things, at + 2), Half(things, at + 4), Half(things, at + 6),
                         Half(things, at + 8)});
    maps.emplace_back(name(i), records);
  }
  return maps;
}

std::vector<std::string> WarpOf(const std::string& map) {
  // The conversion drops leading zeros, so MAP07 gives "7"; below, E1M3 gives "1" and "3".
  if (map.rfind("MAP", 0) == 0) return {"-warp", std::to_string(std::stoi(map.substr(3)))};
  return {"-warp", map.substr(1, 1), map.substr(3, 1)};
}

std::map<std::string, std::string> ReadWadLumps(const std::string& path, const std::string& map) {
  std::ifstream in(path, std::ios::binary);
  std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::string> lumps;
  if (wad.size() < 12) return lumps;
  uint32_t count = Word(wad, 4), dir = Word(wad, 8);
  int afterMap = 0;
  for (uint32_t i = 0; i < count && dir + i * 16 + 16 <= wad.size(); i++) {
    size_t e = dir + i * 16;
    std::string name(wad.data() + e + 8, strnlen(wad.data() + e + 8, 8));
    uint32_t pos = Word(wad, e), size = Word(wad, e + 4);
    // The sum is widened to size_t so that a large position and size cannot wrap around in 32 bits
    // and pass the check.
    if (pos + static_cast<size_t>(size) > wad.size()) continue;
    std::string data = wad.substr(pos, size);
    // Tested before the marker check below, so the marker itself is not counted among its ten
    // lumps.
    if (afterMap > 0) {
      lumps[map + "/" + name] = data;
      afterMap--;
    }
    if (name == map) afterMap = 10;
    lumps.emplace(name, data);
  }
  return lumps;
}

Picture DecodePatch(const std::string& p) {
  Picture pic;
  if (p.size() < 8) return pic;
  pic.width = Half(p, 0), pic.height = Half(p, 2), pic.left = Half(p, 4), pic.top = Half(p, 6);
  // Everything starts transparent, and the posts below fill in only the pixels they cover.
  pic.index.assign(static_cast<size_t>(pic.width) * pic.height, -1);
  for (int x = 0; x < pic.width; x++) {
    // The column offsets follow the eight-byte header, four bytes each, so column 2 has its offset
    // at byte 16.
    size_t at = Word(p, 8 + 4 * x);
    while (at < p.size() && static_cast<uint8_t>(p[at]) != 0xFF) {
      int top = static_cast<uint8_t>(p[at]), length = static_cast<uint8_t>(p[at + 1]);
      for (int k = 0; k < length && at + 3 + k < p.size(); k++)
        if (top + k < pic.height) pic.index[static_cast<size_t>(top + k) * pic.width + x] = static_cast<uint8_t>(p[at + 3 + k]);
      // Besides its pixels a post has a top byte, a length byte and one padding byte on either
      // side of the pixels, so a length of 5 moves on by 9.
      at += length + 4;
    }
  }
  return pic;
}

// Reads a number whose right edge is at virtual x: digit by digit from the
// right, each the best-matching of the ten patches (allowing a pixel of
// placement either way), until no digit matches within the limit (a mean
// colour difference: the filtered small digits match less closely than the
// tall ones, and the bar behind them differs by far more). -1 when none does.
int ReadNumber(const Screen& screen, const std::vector<Picture>& digits, int right, int y, int most, double limit) {
  int value = 0, scale = 1, found = 0;
  int w = digits[0].width;
  for (int k = 1; k <= most; k++) {
    double best = 1e9;
    int bestDigit = -1;
    for (int d = 0; d < 10; d++)
      for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++) {
          const Picture& p = digits[d];
          // Each place is tried with and without the patch's own offsets, so the caller need not
          // know which way the number was drawn.
          for (int offsets = 0; offsets < 2; offsets++) {
            int x = right - k * w + dx - (offsets ? p.left : 0), yy = y + dy - (offsets ? p.top : 0);
            double e = screen.Error(p, x, yy);
            if (e < best) best = e, bestDigit = d;
          }
        }
    // Candidates off the screen score 1e9, which never beats the starting value, so bestDigit is
    // still -1 only when best is 1e9; the limit must therefore be below that.
    if (best > limit) break;
    // The rightmost digit comes first: reading 2 and then 4 gives 2 + 4 * 10 = 42.
    value += bestDigit * scale;
    scale *= 10;
    found++;
  }
  return found ? value : -1;
}


ProgramResult RunGameInWindow(const TempDir& user, const std::string& iwad, const std::vector<std::string>& options,
                      const std::vector<std::string>& lines, int timeoutSeconds) {
  // RunKelvarne prepares nothing itself, so this comes first, and callers pass a directory not yet
  // prepared.
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = timeoutSeconds;
  run.args = options;
  run.args.push_back("-command");
  run.args.insert(run.args.end(), lines.begin(), lines.end());
  return RunKelvarne(user, iwad, run);
}
