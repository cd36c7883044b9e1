// Every map of the three real IWADs played in the real program, in a small
// window under Xvfb, for 3500 tics each (KV_SOAK_TICS sets another count)
// with all its objects thinking and player 1 walking, turning and firing on
// a scripted random course fed through its controls as console lines (as
// its bindings would): the program ends as asked, with no error and no
// sanitizer report, and the course had effect: under -verbose the log shows
// player 1's start, the attacks it made, and `coord` every ten seconds of
// game time shows it away from the start. The game clock runs fast
// (settics; KV_SOAK_RATE sets another rate) and a few maps run at once.
// The skill is 4 (-skill 4); KV_SOAK_SKILL sets another (5: monsters fast
// and coming back). KV_SOAK_MAPS=n plays only n of the maps, spread over
// the three IWADs (a shorter soak, for the thread checker's slower build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

int EnvNumber(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && atoi(v) > 0 ? atoi(v) : fallback;
}

// Console lines (a configuration file) of a random course for player 1, the
// same for the same seed: every half second one control goes on or off;
// every ten seconds `coord` prints where the player is.
std::string Course(uint32_t seed, int tics) {
  static const char* const controls[] = {"forward", "backward", "left", "right", "strafel", "strafer", "fire", "use"};
  std::string lines;
  bool on[8] = {};
  for (int t = 18; t < tics; t += 18) {
    seed = seed * 1103515245u + 12345u;
    int c = static_cast<int>((seed >> 16) % 8);
    on[c] = !on[c];
    lines += "after " + std::to_string(t) + " " + (on[c] ? "+" : "-") + controls[c] + "\n";
  }
  for (int t = 350; t < tics; t += 350) lines += "after " + std::to_string(t) + " coord\n";
  return lines;
}

struct SoakRun {
  std::string iwad, map;
  ProgramResult result;
  std::string log;
};

bool SanitizerSpoke(const std::string& text) {
  return text.find("runtime error") != std::string::npos || text.find("AddressSanitizer") != std::string::npos ||
         text.find("ThreadSanitizer") != std::string::npos;
}

// Player 1's start as level setup reports it, and the farthest any `coord`
// found it from there (-1 when either is missing).
double FarthestFromTheStart(const std::string& log) {
  std::smatch start;
  if (!std::regex_search(log, start, std::regex("P_SetupLevel: player 1 at (-?[0-9]+) (-?[0-9]+),"))) return -1;
  const double x0 = std::stod(start[1]), y0 = std::stod(start[2]);
  std::regex coord("Console 0: X=(-?[0-9.e+-]+) Y=(-?[0-9.e+-]+)\n");
  double farthest = -1;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), coord); it != std::sregex_iterator(); ++it)
    farthest = std::max(farthest, std::hypot(std::stod((*it)[1]) - x0, std::stod((*it)[2]) - y0));
  return farthest;
}

// How a run ended, for a failure message: the signal or time-out, the last
// lines of its log and what it printed (with its threads' stacks when it ran
// out of time).
std::string HowItEnded(const SoakRun& r) {
  std::string how;
  if (r.result.timedOut) how += "; it ran out of time";
  if (r.result.signal) how += "; ended by signal " + std::to_string(r.result.signal);
  size_t from = r.log.size();
  for (int lines = 0; from > 0 && lines <= 30; lines += r.log[from - 1] == '\n') from--;
  how += "\n--- the end of its log (" + std::to_string(r.log.size()) + " bytes) ---\n" + r.log.substr(from);
  how += "\n--- what it printed ---\n" + r.result.output.substr(0, r.result.timedOut ? std::string::npos : 4000);
  return how;
}

TEST(Soak, EveryMapOfTheThreeIwadsPlaysWithoutError) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const int tics = EnvNumber("KV_SOAK_TICS", 3500);
  const int rate = EnvNumber("KV_SOAK_RATE", 1400);
  const int skill = std::clamp(EnvNumber("KV_SOAK_SKILL", 4), 1, 5);
  std::vector<SoakRun> runs;
  for (const char* iwad : {"Vorn", "Vorn2", "Arena"}) {
    std::string path = data + "/iwad/" + iwad + ".wad";
    for (const auto& map : MapsOf(path)) runs.push_back({path, map.first, {}, {}});
  }
  ASSERT_EQ(runs.size(), 100u);
  const size_t maps = static_cast<size_t>(EnvNumber("KV_SOAK_MAPS", 100));
  if (maps < runs.size()) {
    std::vector<SoakRun> some;
    for (size_t i = 0; i < maps; i++) some.push_back(runs[i * runs.size() / maps]);
    runs = some;
  }
  auto run = [&](SoakRun& r, uint32_t seed) {
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    KelvarneRun k;
    k.realGame = true;
    k.video = true;
    k.args = WarpOf(r.map);
    std::ofstream(user.file("soak.cfg")) << "settics " << rate << "\n"
                                         << Course(seed, tics) << "after " << tics << " quit!\n";
    k.args.insert(k.args.end(),
                  {"-skill", std::to_string(skill), "-verbose", "-width", "320", "-height", "240", "-parse", user.file("soak.cfg")});
    k.timeoutSeconds = 90 + tics / 20;
    r.result = RunKelvarne(user, r.iwad, k);
    r.log = ReadTextFile(user.file("Kelvarne.out"));
  };
  const size_t parallel = 8;
  for (size_t from = 0; from < runs.size(); from += parallel) {
    std::vector<std::future<void>> done;
    for (size_t i = from; i < std::min(runs.size(), from + parallel); i++)
      done.push_back(std::async(std::launch::async, [&, i] { run(runs[i], static_cast<uint32_t>(i) + 1); }));
    for (auto& d : done) d.get();
  }
  for (const SoakRun& r : runs) {
    std::string what = r.iwad + " " + r.map;
    EXPECT_EQ(r.result.exitCode, 0) << what << HowItEnded(r);
    EXPECT_FALSE(SanitizerSpoke(r.result.output)) << what << "\n" << r.result.output.substr(0, 4000);
    EXPECT_NE(r.log.find("(GL data found)"), std::string::npos) << what << ": the level was not set up";
    EXPECT_EQ(r.log.find("cannot be played"), std::string::npos) << what;
    EXPECT_GT(FarthestFromTheStart(r.log), 32) << what << ": player 1 did not walk";
    EXPECT_NE(r.log.find("P_StartAttack: player 1 attacks"), std::string::npos) << what << ": player 1 never fired";
  }
}

}  // namespace
