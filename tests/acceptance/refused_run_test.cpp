// Values a player gives that the program cannot use are refused with a
// message and the level goes on; a fatal error in a window that nobody can
// answer (a display without a window manager) still ends the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

TEST(RefusedRun, ADisplayModeOrASkyOutsideItsBoundsIsRefusedAndTheLevelGoesOn) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 600;  // a bound for a busy machine
  run.args = {"-width", "320", "-height", "240", "-warp", "1", "1", "-command",
              "after 10 \"setres 0 0\"", "after 12 \"skyrows 100000000\"", "after 14 \"skydetail 2147483647\"",
              "after 16 \"setres -1 600\"", "after 30 coord", "after 32 screenshot", "after 34 quit!"};
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.signal, 0) << r.output;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"GL_SetVideoMode: 0 x 0 is not a display mode; the mode stays 320 x 240.\n",
                                 "skyrows: (num) is at most 8.\n", "skydetail: (num) is at most 7.\n",
                                 "GL_SetVideoMode: -1 x 600 is not a display mode; the mode stays 320 x 240.\n",
                                 "Console 0: X=", "Wrote VORN00.TGA.\n"}),
            "")
      << log;
  EXPECT_EQ(log.find("Display mode: 0 x 0"), std::string::npos) << log;
  Image shot;
  ASSERT_TRUE(ReadTga(user.file("VORN00.TGA"), &shot)) << log;
  EXPECT_EQ(shot.width, 320);
  EXPECT_EQ(shot.height, 240);
  EXPECT_GT(ShareBrighterThan(shot, {"the view", 0, 0, 1, 0.8, 0, 0, 0, 0}, 12), 0.5);
}

// A PWAD whose pistol sound cannot be played: a lump of a million samples at
// 1 Hz (more bytes than an int counts once converted), a WAV at 0 Hz,
// which the driver refuses, or a sound larger than the memory zone holds. The player fires the pistol some thirty times,
// more than there are channels: that sound is not heard, nothing breaks,
// and the level goes on.
TEST(RefusedRun, ABadSoundLumpCostsThatSoundOnly) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  auto le = [](wad::Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  wad::Bytes longLump = {3, 0};
  le(longLump, 1, 2);
  le(longLump, 1000000, 4);
  longLump.resize(longLump.size() + 1000000, 0x80);
  // Four million samples at 11025 Hz: 32 MB once converted for the mixer,
  // more than the memory zone has left beside the level.
  wad::Bytes bigLump = {3, 0};
  le(bigLump, 11025, 2);
  le(bigLump, 4000000, 4);
  bigLump.resize(bigLump.size() + 4000000, 0x80);
  wad::Bytes wav = {'R', 'I', 'F', 'F'};
  le(wav, 36 + 1000, 4);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
  le(wav, 16, 4);
  le(wav, 1, 2);  // PCM, mono, 0 Hz, 8 bits
  le(wav, 1, 2);
  le(wav, 0, 4);
  le(wav, 0, 4);
  le(wav, 1, 2);
  le(wav, 8, 2);
  for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
  le(wav, 1000, 4);
  wav.resize(wav.size() + 1000, 0x80);
  struct Case {
    const char* what;
    const wad::Bytes* lump;
    const char* log;
    std::vector<std::string> settings;  // console lines before the level
  } cases[] = {
      {"a million samples at 1 Hz", &longLump, "Sfx_CacheSample: Sound 1 is too long"},
      {"a WAV at 0 Hz", &wav, "Sfx_PlaySample: The driver refuses sound 1 (8 bits at 0 Hz).\n"},
      {"four million samples at 11025 Hz, mixed at 44100 Hz in 16 bits", &bigLump,
       "Sfx_CacheSample: Sound 1 does not fit in memory", {"sound-rate 44100", "sound-16bit 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    wad::Writer pwad;
    pwad.add("DSPISTOL", *c.lump);
    pwad.save(user.file("sounds.wad"), false);
    KelvarneRun run;
    run.realGame = true;
    run.video = true;
    run.timeoutSeconds = 600;  // a bound for a busy machine
    run.args = {"-width", "320", "-height", "240", "-warp", "1", "1", "-file", user.file("sounds.wad"), "-command"};
    run.args.insert(run.args.end(), c.settings.begin(), c.settings.end());
    run.args.insert(run.args.end(), {"after 10 +fire", "after 420 -fire", "after 430 coord", "after 432 quit!"});
    ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
    std::string log = ReadTextFile(user.file("Kelvarne.out"));
    ASSERT_FALSE(r.timedOut) << log;
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("runtime error:"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    EXPECT_EQ(MissingInOrder(log, {c.log, "Console 0: X="}), "") << log;
    EXPECT_EQ(log.find(c.log), log.rfind(c.log)) << "said once";
  }
}

// The private Xvfb of the tests has no window manager: a box there takes no
// focus and nobody answers it. The message goes to standard error instead
// and the program ends.
TEST(RefusedRun, AFatalErrorInAWindowWithoutAWindowManagerEndsTheProgram) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  ProgramOptions quick;
  quick.timeoutSeconds = 120;
  if (RunProgram("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, quick).output.find("window id") !=
      std::string::npos)
    GTEST_SKIP() << "the display has a window manager: its box would wait for an answer";
  TempDir user;
  PrepareUserDir(user);
  KelvarneRun run;
  run.video = true;
  run.timeoutSeconds = 600;  // a bound for a busy machine
  run.args = {"-width", "320", "-height", "240", "-dumplump", "PLAYPAL"};
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_EQ(r.signal, 0) << r.output;
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("PLAYPAL dumped to PLAYPAL.dum."), std::string::npos) << r.output;
  EXPECT_NE(ReadTextFile(user.file("Kelvarne.out")).find("PLAYPAL dumped to PLAYPAL.dum."), std::string::npos);
}

}  // namespace
