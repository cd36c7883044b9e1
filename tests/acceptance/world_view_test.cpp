// The real program's 3D view: a new game on the first map of each IWAD
// shows the world from player 1's start above the status bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "accept_support.h"
#include "kv_display.h"

namespace {

struct Level {
  const char* iwad;
  std::vector<std::string> warp;
};

class WorldView : public ::testing::TestWithParam<Level> {};

TEST_P(WorldView, TheWorldFillsTheViewAboveTheStatusBar) {
  std::string data = GameDataDir();
  if (data.empty()) {
    if (getenv("CI") && std::string(getenv("CI")) == "true") FAIL() << "game data not found (set KV_GAME_DATA)";
    GTEST_SKIP() << "game data not found; set KV_GAME_DATA to the data folder";
  }
  REQUIRE_DISPLAY();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 120;
  run.args = GetParam().warp;
  run.args.insert(run.args.end(),
                  {"-width", "640", "-height", "480", "-command", "after 35 screenshot", "after 36 quit!"});
  ProgramResult r = RunKelvarne(user, data + "/iwad/" + GetParam().iwad, run);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  Image shot;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &shot)) << r.output;
  if (const char* keep = getenv("KV_DUMP_FRAMES"))  // to look at it
    std::filesystem::copy_file(user.file("VORN00.TGA"), std::string(keep) + "/" + GetParam().iwad + ".tga",
                               std::filesystem::copy_options::overwrite_existing);
  // The view: textured walls, floors and ceilings, nothing left black.
  Region view{"view", 0, 0, 1, 0.8, 0, 0, 0, 0};
  EXPECT_GT(ShareBrighterThan(shot, view, 12), 0.8) << GetParam().iwad;
  // And not one colour all over: the frame has texture.
  long changes = 0;
  for (int y = 0; y < shot.height * 8 / 10; y += 4)
    for (int x = 1; x < shot.width; x++) changes += shot.at(x, y)[0] != shot.at(x - 1, y)[0];
  EXPECT_GT(changes, shot.width * (shot.height / 5) / 4) << GetParam().iwad;
}

INSTANTIATE_TEST_SUITE_P(FirstMaps, WorldView,
                         ::testing::Values(Level{"Vorn.wad", {"-warp", "1", "1"}}, Level{"Vorn2.wad", {"-warp", "1"}}),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           std::string n = info.param.iwad;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
