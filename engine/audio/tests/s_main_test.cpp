// The sound front end without sound effects and music in the program: every
// call is harmless, nothing plays, and the answers are those of audio whose
// drivers did not start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/audio/s_frame.h"
#include "engine/core/bw_values.h"
#include "engine/core/def_main.h"
#include "engine/core/m_args.h"

namespace {

// Points the engine's globals at a music table and a sound count of its own for each test and puts
// the old values back afterwards, since those globals outlive the fixture object.
class SoundFrontEnd : public testing::Test {
 protected:
  void SetUp() override {
    BW_ResetValues();
    strcpy(music[0].id, "intro");
    strcpy(music[1].id, "e1m1");
    savedMusic = defs.music;
    savedCount = defs.count[DEFK_MUSIC].num;
    defs.music = music;
    defs.count[DEFK_MUSIC].num = 2;
    savedSounds = countSounds.num;
    // Ids 0 to 9 are now in range and 10 is the first one past the end; only the count changes,
    // not the sound table.
    countSounds.num = 10;
  }
  void TearDown() override {
    // The music table is a member of the fixture, so defs.music would dangle once the test object
    // is gone.
    defs.music = savedMusic;
    defs.count[DEFK_MUSIC].num = savedCount;
    countSounds.num = savedSounds;
    ArgShutdown();
    BW_ResetValues();
  }
  template <typename F>
  std::string Log(F f) {
    // GoogleTest allows one stdout capture at a time, so f must not call Log itself.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
  MusicDef music[2] = {};
  MusicDef* savedMusic = nullptr;
  int savedCount = 0, savedSounds = 0;
};

TEST_F(SoundFrontEnd, StartUpStates) {
  struct Case {
    const char* args;
    int dedicated;
    int result;
    const char* log;
  } cases[] = {
      {"Kelvarne", 1, 1, ""},                       // a dedicated server starts nothing
      {"Kelvarne -nosound", 0, 1, ""},
      {"Kelvarne -nomusic", 0, 0, "S_Init: Errors during initialization..\n"},  // no sound-effect driver in this build
  };
  for (const Case& c : cases) {
    ArgInit(c.args);
    bw_values.dedicated = c.dedicated;
    // Neither expected result is -1, so a call that never stored its answer shows up as a failure.
    int result = -1;
    EXPECT_EQ(Log([&] { result = S_Init(); }), c.log) << c.args;
    EXPECT_EQ(result, c.result) << c.args;
    // These calls have no expectation: surviving them is the test, also after an S_Init that
    // returned 0. The shutdown comes last because the next case starts up again.
    S_FrameUpdate();
    S_EndFrame();
    S_DrawSoundInfo();
    S_StopEverything();
    S_ShutdownAudio();
  }
}

TEST_F(SoundFrontEnd, SoundCallsPlayNothing) {
  // With the volume up, the silence cannot come from a volume of 0.
  bw_values.sfxVolume = 255;
  const float origin[3] = {1, 2, 3};
  // Both ends of the valid range, the count itself, a negative id, ids carrying flag bits and the
  // largest int.
  for (int sound : {0, 1, 9, 10, -1, SOUND_FULL_RANGE | 3, SOUND_LOOP | 3, 0x7FFFFFFF}) {
    EXPECT_EQ(Log([&] {
                S_LocalSound(sound, nullptr, origin, 1);
                S_PlaySoundLocal(sound, nullptr);
                S_PlaySoundLocalAtVolume(sound, nullptr, 0.5f);
                S_PlaySoundLocalAtPoint(sound, origin);
                S_PlaySoundShared(sound, nullptr);
                S_PlaySoundSharedAtVolume(sound, nullptr, 2.0f);
                S_PlaySoundForPlayer(sound, nullptr, 0);
                S_PlaySoundForPlayer(sound, nullptr, 99);
                S_StopMatchingSounds(sound, nullptr);
              }),
              "");
    EXPECT_EQ(S_SoundIsPlaying(sound, nullptr), 0);
  }
  EXPECT_EQ(S_SoundIsPlaying(0, nullptr), 0);  // 0 and NULL match any sound
  S_ClearChannelEmitters();
}

TEST_F(SoundFrontEnd, MusicAnswers) {
  ArgInit("Kelvarne -verbose");
  struct Case {
    const char* id;  // NULL: by index
    int index;
    int dedicated, volume;
    int result;
    const char* log;
  } cases[] = {
      {nullptr, 2, 0, 255, 0, ""},   // outside the definitions
      {nullptr, -1, 0, 255, 0, ""},
      {nullptr, 1, 1, 255, 1, ""},   // a dedicated server plays no music
      {nullptr, 1, 0, 0, 1, ""},     // nor does music-volume 0
      {nullptr, 1, 0, 255, 0, "S_StartMusic: e1m1.\n"},  // not started: nothing plays
      {"intro", 0, 0, 255, 0, "S_StartMusic: intro.\n"},
      {"nosuch", 0, 0, 255, 0, "S_StartMusic: song nosuch not defined.\n"},
      {"nosuch", 0, 1, 255, 0, "S_StartMusic: song nosuch not defined.\n"},
  };
  // The last row shows the order of the checks: an undefined name is reported even on a dedicated
  // server, which would otherwise answer 1.
  for (const Case& c : cases) {
    bw_values.dedicated = c.dedicated;
    bw_values.musicVolume = c.volume;
    int result = -1;
    // A row with an id ignores its index. Index 1 is logged as e1m1, the id SetUp gave music[1].
    std::string log = Log([&] { result = c.id ? S_StartMusic(c.id, 1) : S_StartMusicByIndex(c.index, 0); });
    EXPECT_EQ(result, c.result) << (c.id ? c.id : "") << c.index;
    EXPECT_EQ(log, c.log) << (c.id ? c.id : "") << c.index;
  }
  S_HaltMusic();
}

}  // namespace
