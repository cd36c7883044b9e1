// Dynamic lights and halos in the real program: a blue torch set in front
// of the wall ahead of the start of E1M7 lights that wall, and with
// "-lumAllow" a halo shines around its flame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "accept_support.h"
#include "kv_display.h"

namespace {

struct Mean {
  double r = 0, g = 0, b = 0;
};

// The mean colour of a region given in fractions of the frame.
Mean MeanOf(const Image& shot, double x0, double y0, double x1, double y1) {
  Mean m;
  long n = 0;
  for (int y = int(y0 * shot.height); y < int(y1 * shot.height); y++)
    for (int x = int(x0 * shot.width); x < int(x1 * shot.width); x++, n++) {
      m.r += shot.at(x, y)[0];
      m.g += shot.at(x, y)[1];
      m.b += shot.at(x, y)[2];
    }
  if (n) m.r /= n, m.g /= n, m.b /= n;
  return m;
}

class LightsView : public ::testing::Test {
 protected:
  // E1M7 with a tall blue torch 70 units ahead of player 1's start (0, -232,
  // facing north), 34 units before the wall there; the settings lines run
  // first. The frame a second later.
  Image Shot(const std::vector<std::string>& settings, bool lumAllow, const char* name) {
    std::string data = GameDataDir();
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    KelvarneRun run;
    run.realGame = true;
    run.video = true;
    run.timeoutSeconds = 120;
    run.args = {"-warp", "1", "7", "-width", "640", "-height", "480"};
    if (lumAllow) run.args.push_back("-lumAllow");
    run.args.push_back("-command");
    for (const std::string& s : settings) run.args.push_back(s);
    run.args.insert(run.args.end(), {"after 5 \"spawnmobj MISC41 0 -162 floor\"", "after 40 screenshot", "after 41 quit!"});
    // Last, so that it names no demo: one tic a pass of the main loop, each
    // drawn, so that the halo (which brightens a step each frame it is
    // seen) has had as many frames at tic 40 however busy the machine is.
    run.args.push_back("-timedemo");
    ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    Image shot;
    EXPECT_TRUE(ReadTga(user.file("VORN00.TGA"), &shot)) << r.output;
    if (const char* keep = getenv("KV_DUMP_FRAMES"))
      std::filesystem::copy_file(user.file("VORN00.TGA"), std::string(keep) + "/lights-" + name + ".tga",
                                 std::filesystem::copy_options::overwrite_existing);
    return shot;
  }
};

TEST_F(LightsView, ATorchLightsTheWallBeforeIt) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  Image dark = Shot({"rend-light 0"}, false, "off");
  Image lit = Shot({"rend-light 1"}, false, "on");
  ASSERT_GT(dark.width, 0);
  ASSERT_EQ(lit.width, dark.width);
  // The wall ahead (the middle third of the view) beside the torch, left
  // and right of it: brighter in every channel with the torch's light
  // (the lights are added below the wall's texture, which then multiplies
  // them: a dark brown wall gains about a sixth).
  for (double x0 : {0.34, 0.56}) {
    Mean off = MeanOf(dark, x0, 0.05, x0 + 0.1, 0.45), on = MeanOf(lit, x0, 0.05, x0 + 0.1, 0.45);
    EXPECT_GT(on.r, off.r + 4) << "wall at x " << x0;
    EXPECT_GT(on.g, off.g + 4) << "wall at x " << x0;
    EXPECT_GT(on.b, off.b + 3) << "wall at x " << x0;
    EXPECT_GT(on.r + on.g + on.b, 1.1 * (off.r + off.g + off.b)) << "wall at x " << x0;
  }
}

TEST_F(LightsView, TheTorchHasAHalo) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  Image plain = Shot({"rend-light 0", "rend-halo 0"}, true, "nohalo");
  Image halo = Shot({"rend-light 0", "rend-halo 5"}, true, "halo");
  ASSERT_GT(plain.width, 0);
  ASSERT_EQ(halo.width, plain.width);
  // Around the torch's flame at the top of the middle of the view: the
  // blue halo over it.
  Mean off = MeanOf(plain, 0.35, 0, 0.65, 0.2), on = MeanOf(halo, 0.35, 0, 0.65, 0.2);
  EXPECT_GT(on.b, off.b + 6);
  EXPECT_GT(on.r + on.g + on.b, off.r + off.g + off.b + 12);
  // Below the flame nothing changes.
  Mean lowOff = MeanOf(plain, 0.1, 0.5, 0.3, 0.75), lowOn = MeanOf(halo, 0.1, 0.5, 0.3, 0.75);
  EXPECT_NEAR(lowOn.r + lowOn.g + lowOn.b, lowOff.r + lowOff.g + lowOff.b, 1);
}

}  // namespace
