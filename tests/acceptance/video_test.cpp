// The real program in a window under Xvfb: the start-up screen with its
// logo and log lines, then the console drawn in a font, then a display mode
// change. The frames are written by the engine's own screenshot writer and
// compared region by region with the colours expected there.
#include <gtest/gtest.h>

#include <string>

#include "accept_support.h"
#include "kv_display.h"

namespace {

// What a frame must show, as regions in fractions of its size.
// Start-up screen (640 x 480): the shaded background, (36, 36, 51) at the
// top to (71, 71, 84) at the bottom; the logo centred, 0.8 of the width
// wide and 0.15 of the width high; white log lines from the top left.
const Region kStartBackground = {"background right of the logo, mid height", 0.91, 0.42, 0.99, 0.58, 54, 54, 68, 8};
const Region kStartLogo = {"the logo's right half", 0.55, 0.42, 0.88, 0.58, 54, 54, 68, 8};
const Region kStartLines = {"log lines at the top left", 0.0, 0.0, 0.4, 0.5, 0, 0, 0, 0};
// Console open over the game's dark blue frame: its grey background
// (con-light over the frame at con-alpha 75) in the top part, the text in
// white at its left, the frame below it.
const Region kConsoleBackground = {"console background", 0.75, 0.05, 0.99, 0.4, 96, 96, 128, 6};
const Region kConsoleText = {"console text", 0.0, 0.05, 0.4, 0.4, 0, 0, 0, 0};
const Region kFrameBelow = {"the game's frame below the console", 0.0, 0.55, 1.0, 1.0, 0, 0, 128, 4};

void ExpectShare(const Image& image, const Region& r, double least, double most) {
  double share = ShareNear(image, r);
  EXPECT_GE(share, least) << r.what;
  EXPECT_LE(share, most) << r.what;
}

TEST(VideoRun, StartUpScreenThenConsoleInAFontThenSetres) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  PrepareUserDir(user);
  KelvarneRun run;
  run.video = true;
  run.timeoutSeconds = 600;  // a bound for a busy machine, not an expectation
  // The command words run while the start-up screen is still up; the
  // delayed ones count the main loop's tics.
  run.args = {"-width", "640", "-height", "480", "-command", "shot start.tga", "conopen",
              "after 70 \"shot console.tga\"", "after 75 \"setres 800 600\"", "after 110 \"shot big.tga\"",
              "after 115 \"quit!\""};
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;

  // The engine's own WADs load without an error.
  EXPECT_EQ(log.find("W_AddFile: ERROR"), std::string::npos) << log;
  EXPECT_EQ(log.find("QH_ReadStrings"), std::string::npos) << log;  // the panel's help texts are found
  // The start-up message window opens right after the console.
  EXPECT_EQ(MissingInOrder(log, {"Con_Init: Initializing the console.\n", "SW_Init: Startup message window opened.\n",
                                 "Executable: "}),
            "")
      << log;
  EXPECT_EQ(MissingInOrder(log, {"W_AddFile: Data\\Brimwold.wad\n", "W_AddFile: Data\\Kelvarne.wad\n",
                                 "GL_Init: Initializing Brimwold Graphics Library.\n", "shot: start.tga\n",
                                 "shot: console.tga\n", "Display mode: 800 x 600.\n", "shot: big.tga\n"}),
            "")
      << log;

  Image start;
  ASSERT_TRUE(ReadTga(user.file("start.tga"), &start));
  EXPECT_EQ(start.width, 640);
  EXPECT_EQ(start.height, 480);
  ExpectShare(start, kStartBackground, 0.97, 1.0);
  ExpectShare(start, kStartLogo, 0.2, 0.9);  // the letters stand out from the background
  EXPECT_GE(ShareBrighterThan(start, kStartLines, 200), 0.02) << kStartLines.what;
  // The top of the shading (below the title bar) is darker than its bottom.
  EXPECT_LT(start.at(630, 40)[0] + 10, start.at(630, 477)[0]);

  Image console;
  ASSERT_TRUE(ReadTga(user.file("console.tga"), &console));
  ExpectShare(console, kConsoleBackground, 0.97, 1.0);
  EXPECT_GE(ShareBrighterThan(console, kConsoleText, 200), 0.03) << kConsoleText.what;
  ExpectShare(console, kFrameBelow, 0.99, 1.0);

  Image big;
  ASSERT_TRUE(ReadTga(user.file("big.tga"), &big));
  EXPECT_EQ(big.width, 800);
  EXPECT_EQ(big.height, 600);
  ExpectShare(big, kConsoleBackground, 0.97, 1.0);
  EXPECT_GE(ShareBrighterThan(big, kConsoleText, 200), 0.03) << kConsoleText.what;
  ExpectShare(big, kFrameBelow, 0.99, 1.0);
}

}  // namespace
