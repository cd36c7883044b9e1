// Leaving E1M1 of the real program by its exit switch, reached by console
// lines as a player's bindings would: the intermission shows the kill, item
// and secret percentages of the level just played (read from a screenshot
// against the IWAD's own number patches), and then E1M2 starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "accept_support.h"
#include "kv_display.h"

namespace {

TEST(IntermissionRun, ExitSwitchOfE1M1ShowsTheLevelsCountsThenE1M2) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 120;
  // From the start (-160, 304) facing east: through the walls 975 units
  // north (strafing left 122 tics) and 208 west (backing 25 tics) to stand
  // in front of the exit switch, the line x = -400 from y 1264 to 1296 that
  // faces east; a half turn (54 tics) and use.
  run.args = {"-warp", "1", "1", "-skill", "3", "-width", "640", "-height", "400", "-verbose", "-command",
              "after 35 god", "after 36 noclip", "after 40 +strafel", "after 162 -strafel",
              "after 230 +backward", "after 255 -backward", "after 300 coord", "after 310 +left",
              "after 364 -left", "after 380 +use", "after 382 -use",
              // The count-up jumps to its end with a press of use; then the
              // episode map, left with another press.
              "after 440 +use", "after 442 -use", "after 460 screenshot", "after 470 +use", "after 472 -use",
              "after 520 +use", "after 522 -use", "after 600 quit!"};
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"SetupLevel: E1M1 (GL data found)\n", "WI_Start: kills ",
                                 "SetupLevel: E1M2 (GL data found)\n"}),
            "")
      << log;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      log, m, std::regex("WI_Start: kills (\\d+)/(\\d+), items (\\d+)/(\\d+), secrets (\\d+)/(\\d+), time (\\d+)")))
      << log;
  int kills = std::stoi(m[1]) * 100 / std::stoi(m[2]), items = std::stoi(m[3]) * 100 / std::stoi(m[4]),
      secrets = std::stoi(m[5]) * 100 / std::stoi(m[6]);
  EXPECT_GT(std::stoi(m[2]), 1) << "E1M1 has monsters to count";

  Image shot;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &shot)) << log;
  auto lumps = ReadWadLumps(data + "/iwad/Vorn.wad");
  std::vector<Picture> digits;
  for (int d = 0; d < 10; d++) digits.push_back(DecodePatch(lumps.at("WINUM" + std::to_string(d))));
  Screen screen(shot, lumps.at("PLAYPAL"));
  int h = digits[0].height * 3 / 2;
  EXPECT_EQ(ReadNumber(screen, digits, 270, 50, 3, 30), kills);
  EXPECT_EQ(ReadNumber(screen, digits, 270, 50 + h, 3, 30), items);
  EXPECT_EQ(ReadNumber(screen, digits, 270, 50 + 2 * h, 3, 30), secrets);
  // The level's time: its seconds (two digits) right-aligned at 144.
  int seconds = std::stoi(m[7]) / 35;
  ASSERT_LT(seconds, 60);
  EXPECT_EQ(ReadNumber(screen, digits, 144, 168, 2, 30), seconds);
}

}  // namespace
