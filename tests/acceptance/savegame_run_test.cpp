// Savegames in the real program on the first map of each IWAD: a scripted
// run (console lines as bindings would give them) walks and turns, saves
// through the quicksave menu at tic 700 and goes on; a second save some 700
// tics later holds the whole world (every map object, player, sector, line
// and thinker). A second run loads the first save with -loadgame, runs to
// the level time of the second save and saves there: both saves must hold
// the same bytes, but for the game id (clock milliseconds) and the cursor
// of the presentation's random stream (the menus draw from it while they
// are open).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"
#include "platform/lzss/lzss.h"

namespace {

std::vector<uint8_t> Unpacked(const std::string& path) {
  std::vector<uint8_t> bytes;
  LZFile* f = LZ_Open(path.c_str(), "rp");
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = LZ_Read(chunk, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  LZ_Close(f);
  return bytes;
}

// Level time of a game save (after the version word, at header byte 44).
int LevelTime(const std::vector<uint8_t>& b) {
  if (b.size() < 4 + 68) return -1;
  return static_cast<int>(b[48] | b[49] << 8 | b[50] << 16 | static_cast<uint32_t>(b[51]) << 24);
}

// The bytes that a second run must give again: without the game id and the
// presentation's random cursor.
std::vector<uint8_t> World(std::vector<uint8_t> b) {
  if (b.size() < 4 + 68) return b;
  b[4 + 43] = 0;
  for (int i = 0; i < 4; i++) b[4 + 64 + i] = 0;
  return b;
}

// Counts how often the text is in the file.
int Occurrences(const std::string& path, const std::string& text) {
  std::string s = ReadTextFile(path);
  int n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) n++;
  return n;
}
// Waits (bounded) until the text is in the file `count` times; gives up
// when the program has ended.
bool WaitForCount(const std::string& path, const std::string& text, int count, int seconds,
                  const std::atomic<bool>& ended) {
  for (int i = 0; i < seconds * 20; i++) {
    if (Occurrences(path, text) >= count) return true;
    if (ended) return Occurrences(path, text) >= count;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct Session {
  TempDir user;
  std::atomic<int> pid{0};
  std::atomic<bool> ended{false};
  ProgramResult result;
  std::thread program;
  std::string log() const { return user.file("Kelvarne.out"); }
  std::string slot0() const { return user.file("savegame/PellSav0.ksg"); }

  void Start(const std::string& iwad, const std::vector<std::string>& args) {
    KelvarneRun run;
    run.video = true;
    run.realGame = true;
    run.timeoutSeconds = 240;
    run.args = args;
    run.started = [this](int p) { pid = p; };
    program = std::thread([this, iwad, run] {
      result = RunKelvarne(user, iwad, run);
      ended = true;
    });
  }
  // The save menu's first slot, its description typed (an empty slot) or
  // kept, or the yes of the quicksave question; then waits for the save's
  // message.
  bool SaveAt(const std::string& marker, int count, bool question, const char* typed = "a") {
    if (!WaitForCount(log(), marker, 1, 120, ended)) return false;
    if (FocusWindowOf(pid.load()).empty()) return false;
    if (question) {
      Xdotool({"key", "y"});
    } else {
      Xdotool({"key", "Return"});
      if (*typed) Xdotool({"type", "--delay", "30", typed});
      Xdotool({"key", "Return"});
    }
    return WaitForCount(log(), "Your game is saved.", count, 60, ended);
  }
  void Quit() {
    if (!FocusWindowOf(pid.load()).empty()) {
      Xdotool({"key", "grave"});
      Xdotool({"type", "--delay", "20", "quit!"});
      Xdotool({"key", "Return"});
    }
    program.join();
  }
};

struct Level {
  const char* iwad;
  std::vector<std::string> warp;
};

TEST(SavegameRun, ALoadedSaveRunsToTheSameWorldAsTheGameThatWentOn) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  const Level levels[] = {
      {"Vorn.wad", {"-warp", "1", "1"}}, {"Vorn2.wad", {"-warp", "1"}}, {"Arena.wad", {"-warp", "1"}}};
  const std::vector<std::string> common = {"-skill", "3", "-width", "320", "-height", "240"};
  for (const Level& level : levels) {
    SCOPED_TRACE(level.iwad);
    const std::string iwad = data + "/iwad/" + level.iwad;

    // The game that goes on: walks and turns, saves at tic 700 and
    // again once about 700 tics have run since.
    Session a;
    PrepareUserDir(a.user, /*realGame=*/true);
    std::vector<std::string> args = level.warp;
    args.insert(args.end(), common.begin(), common.end());
    args.insert(args.end(), {"-command", "settics 105", "after 35 +forward", "after 120 -forward", "after 125 +left",
                             "after 150 -left", "after 155 +forward", "after 230 -forward", "after 700 quicksave",
                             "after 700 \"echo save-menu-open\"", "after 1600 quicksave",
                             "after 1600 \"echo save-question-open\""});
    a.Start(iwad, args);
    bool first = a.SaveAt("save-menu-open", 1, false);
    std::vector<uint8_t> at700 = first ? Unpacked(a.slot0()) : std::vector<uint8_t>{};
    bool second = first && a.SaveAt("save-question-open", 2, true);
    std::vector<uint8_t> later = second ? Unpacked(a.slot0()) : std::vector<uint8_t>{};
    a.Quit();
    ASSERT_TRUE(first && !at700.empty()) << ReadTextFile(a.log());
    ASSERT_TRUE(second && !later.empty()) << ReadTextFile(a.log());
    int loadedTime = LevelTime(at700), laterTime = LevelTime(later);
    ASSERT_GT(laterTime, loadedTime + 600) << "the second save came after the first";
    // Console tic 700 opened the menu at level time loadedTime: the level
    // started `offset` tics into the script.
    int offset = 700 - loadedTime;

    // The loaded game: -loadgame takes slot 0 at the first tic, as the new
    // game of the first run started its level; it is saved at the level
    // time of the second save. Should the two starts differ after all, the
    // difference seen is made up once.
    std::vector<uint8_t> loaded;
    for (int attempt = 0; attempt < 2; attempt++) {
      Session b;
      PrepareUserDir(b.user, /*realGame=*/true);
      std::filesystem::create_directories(b.user.file("savegame"));
      // The same computer: its client identity too.
      if (std::filesystem::exists(a.user.file("Client.ID")))
        std::filesystem::copy_file(a.user.file("Client.ID"), b.user.file("Client.ID"));
      {
        LZFile* f = LZ_Open(b.slot0().c_str(), "wp");
        ASSERT_NE(f, nullptr);
        LZ_Write(at700.data(), at700.size(), f);
        LZ_Close(f);
      }
      int when = laterTime - loadedTime + offset;
      std::vector<std::string> bargs = {"-loadgame", "0"};
      bargs.insert(bargs.end(), common.begin(), common.end());
      bargs.insert(bargs.end(), {"-command", "settics 105", "after " + std::to_string(when) + " quicksave",
                                 "after " + std::to_string(when) + " \"echo save-menu-open\""});
      b.Start(iwad, bargs);
      bool saved = b.SaveAt("save-menu-open", 1, false, "");  // slot 0 keeps "a"
      loaded = saved ? Unpacked(b.slot0()) : std::vector<uint8_t>{};
      b.Quit();
      ASSERT_TRUE(saved && !loaded.empty()) << ReadTextFile(b.log());
      EXPECT_EQ(b.result.exitCode, 0) << b.result.output;
      if (LevelTime(loaded) == laterTime) break;
      offset += laterTime - LevelTime(loaded);
    }
    ASSERT_EQ(LevelTime(loaded), laterTime);
    ASSERT_EQ(loaded.size(), later.size()) << "the two saves hold as many records";
    std::vector<uint8_t> x = World(later), y = World(loaded);
    size_t differ = 0;
    while (differ < x.size() && x[differ] == y[differ]) differ++;
    EXPECT_EQ(differ, x.size()) << "the saves first differ at byte " << differ << " of " << x.size();
  }
}

// The mean colour difference of two frames over the middle band, where
// the menu's messages are drawn.
double MiddleDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 0;
  long total = 0, count = 0;
  for (int y = a.height * 3 / 10; y < a.height * 7 / 10; y++)
    for (int x = a.width / 10; x < a.width * 9 / 10; x++, count++)
      for (int c = 0; c < 3; c++) total += std::abs(a.at(x, y)[c] - b.at(x, y)[c]);
  return static_cast<double>(total) / (3 * count);
}

// -loadgame of a damaged save (a packed file whose block no longer matches
// its check sum) is refused in the log and on the screen: the title page
// shows a message over it where a start without -loadgame shows none.
TEST(SavegameRun, ADamagedSaveGivenToLoadgameIsRefusedWithAMessageOnTheScreen) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string iwad = data + "/iwad/Vorn.wad";
  Image shots[2];
  std::string logs[2];
  for (int damaged = 0; damaged < 2; damaged++) {
    TempDir user;
    std::vector<std::string> options = {"-width", "640", "-height", "480"};
    if (damaged) {
      std::filesystem::create_directories(user.file("savegame"));
      const std::string save = user.file("savegame/PellSav0.ksg");
      LZFile* f = LZ_Open(save.c_str(), "wp");
      ASSERT_NE(f, nullptr);
      const char text[] = "a saved game that a bad disk has changed since";
      LZ_Write(text, sizeof text, f);
      ASSERT_EQ(LZ_Close(f), 0);
      std::string bytes = ReadTextFile(save);
      bytes[bytes.size() / 2] ^= 0x5A;  // inside the block: its check sum no longer matches
      FILE* out = fopen(save.c_str(), "wb");
      fwrite(bytes.data(), 1, bytes.size(), out);
      fclose(out);
      options.insert(options.end(), {"-loadgame", "0"});
    }
    ProgramResult r = RunGameInWindow(user, iwad, options, {"after 60 screenshot", "after 61 quit!"});
    logs[damaged] = ReadTextFile(user.file("Kelvarne.out"));
    ASSERT_FALSE(r.timedOut) << logs[damaged];
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &shots[damaged])) << logs[damaged];
  }
  EXPECT_NE(logs[1].find("SV_LoadGame: found a damaged packed file in \"savegame"), std::string::npos) << logs[1];
  EXPECT_GT(MiddleDifference(shots[0], shots[1]), 3) << "no message over the title page";
}

// A save whose player has no map object (its record made a plain thing's)
// could not be played: the load refuses it with a message, the program
// goes on and quits as asked.
TEST(SavegameRun, ASaveWhosePlayerHasNoMapObjectIsRefused) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  const std::string iwad = data + "/iwad/Vorn2.wad";
  const std::vector<std::string> common = {"-skill", "3", "-width", "320", "-height", "240", "-warp", "1"};
  Session a;
  PrepareUserDir(a.user, /*realGame=*/true);
  std::vector<std::string> args = common;
  args.insert(args.end(), {"-command", "after 35 quicksave", "after 35 \"echo save-menu-open\""});
  a.Start(iwad, args);
  bool saved = a.SaveAt("save-menu-open", 1, false);
  std::vector<uint8_t> bytes = saved ? Unpacked(a.slot0()) : std::vector<uint8_t>{};
  a.Quit();
  ASSERT_TRUE(saved && !bytes.empty()) << ReadTextFile(a.log());

  // The player's record: its x and y are those of player 1's start (it has
  // not moved), its player number 102 bytes on is 1.
  MapThingRecord start{};
  for (const auto& [map, things] : MapsOf(iwad))
    if (map == "MAP01")
      for (const MapThingRecord& t : things)
        if (t.type == 1) start = t;
  auto at = [&](size_t i) {
    return static_cast<int32_t>(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                                static_cast<uint32_t>(bytes[i + 3]) << 24);
  };
  size_t record = 0;
  for (size_t i = 0; i + 106 <= bytes.size() && !record; i++)
    if (at(i) == start.x * 65536 && at(i + 4) == start.y * 65536 && at(i + 102) == 1) record = i;
  ASSERT_NE(record, 0u) << "the player's map object in the save";
  for (int k = 0; k < 4; k++) bytes[record + 102 + k] = 0;

  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  std::filesystem::create_directories(user.file("savegame"));
  LZFile* f = LZ_Open(user.file("savegame/PellSav0.ksg").c_str(), "wp");
  ASSERT_NE(f, nullptr);
  LZ_Write(bytes.data(), bytes.size(), f);
  LZ_Close(f);
  KelvarneRun run;
  run.video = true;
  run.realGame = true;
  run.timeoutSeconds = 240;
  run.args = {"-loadgame", "0", "-width", "320", "-height", "240", "-command", "after 35 \"echo load-tried\"",
              "after 37 quit!"};
  ProgramResult r = RunKelvarne(user, iwad, run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
  EXPECT_EQ(r.output.find("runtime error:"), std::string::npos) << r.output.substr(0, 4000);
  EXPECT_EQ(MissingInOrder(log, {"was not loaded: player 1 of the save has no map object", "load-tried"}), "")
      << log.substr(0, 6000);
}

}  // namespace
