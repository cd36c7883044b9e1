// "Win/Mus" on the synthesizer: a converted score rendered in memory makes
// sound, a looped song starts again at its end and an unlooped one falls
// silent, the synthesizer line of the mixer sets its loudness, and the
// audio output opens on SDL's dummy driver. "Win/CD" without a drive does
// not start.
#include <cstdlib>
#include <cstring>

#include "engine/audio/tests/mus_fixture.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_mixer.h"

namespace {

using namespace mus_test;

// Program 0 (piano) on channel 0, a loud note held for `ticks` (1/140 s),
// released, then the end.
Bytes Note(int ticks) {
  return Score({0x40, 0, 0, 0x90, 0x80 | 60, 127, static_cast<uint8_t>(ticks), 0x00, 60, 0x60});
}

class WinMusic : public testing::Test {
 protected:
  void SetUp() override {
    ArgInit("Kelvarne");
    MusOut_SetDeviceless(1);
    ASSERT_EQ(musd_win.Init(), 1);
    std::string log = Captured([&] { initResult = musd_win_imus.gen.Init(); });
    ASSERT_EQ(initResult, 1) << log;
    EXPECT_EQ(log, "QM_WinMusInit: 1 MIDI-Out devices present.\nQM_WinMusInit: MIDI initialized.\n");
  }
  void TearDown() override {
    musd_win.Shutdown();
    Sys_ShutdownMixer();
    MusOut_SetDeviceless(0);
    ArgShutdown();
  }
  void Load(const Bytes& score) {
    void* buffer = musd_win_imus.SongBuffer(static_cast<int>(score.size()));
    memcpy(buffer, score.data(), score.size());
  }
  std::vector<float> Render(double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * MUS_OUTPUT_RATE) * 2);
    for (size_t at = 0; at < out.size(); at += 2 * 512)
      MidiStream_Render(out.data() + at, static_cast<int>(std::min<size_t>(512, (out.size() - at) / 2)));
    return out;
  }
  int initResult = 0;
};

TEST_F(WinMusic, ScorePlaysAsSoundAndStops) {
  Load(Note(70));  // half a second
  EXPECT_EQ(musd_win_imus.Play(0), 1);
  std::vector<float> s = Render(0.5);
  EXPECT_GT(Rms(s, 0, 22050), 0.001);
  musd_win_imus.gen.Stop();
  Render(2);  // the release dies away
  EXPECT_LT(Rms(Render(0.5), 0, 22050), 1e-5);
  char id[16] = {};
  EXPECT_EQ(musd_win_imus.gen.Get(MUSIP_ID, id), 1);
  EXPECT_STREQ(id, "Win/Mus");
}

TEST_F(WinMusic, LoopedSongStartsAgainAndUnloopedFallsSilent) {
  for (int looped : {1, 0}) {
    Load(Note(14));  // a tenth of a second
    ASSERT_EQ(musd_win_imus.Play(looped), 1);
    std::vector<float> s = Render(4);
    double tail = Rms(s, 3 * MUS_OUTPUT_RATE, 4 * MUS_OUTPUT_RATE);
    if (looped) EXPECT_GT(tail, 0.001);
    else EXPECT_LT(tail, 1e-5);
    musd_win_imus.gen.Stop();
  }
}

TEST_F(WinMusic, BrokenScoreDoesNotPlay) {
  Load(Score({0x10, 60}));
  int result = -1;
  EXPECT_NE(Captured([&] { result = musd_win_imus.Play(1); }), "");
  EXPECT_EQ(result, 0);
  EXPECT_LT(Rms(Render(0.2), 0, 8820), 1e-6);
}

TEST_F(WinMusic, VolumeGoesThroughTheSynthesizerLine) {
  ASSERT_EQ(Sys_InitMixer(), 1);
  struct Case {
    float volume;
    bool audible;
  } cases[] = {{0.0f, false}, {1.0f, true}};
  for (const Case& c : cases) {
    musd_win_imus.gen.Set(MUSIP_VOLUME, c.volume);
    EXPECT_EQ(Sys_MixerQuery(MIXER_LINE_SYNTH, MIXER_GET, 0), c.volume ? 255 : 0);
    Load(Note(70));
    musd_win_imus.Play(0);
    std::vector<float> s(2 * 8192);
    MusOut_Pull(MidiStream_Output(), s.data(), 8192);  // as the device pulls it
    if (c.audible) EXPECT_GT(Rms(s, 0, 8192), 0.001);
    else EXPECT_EQ(Rms(s, 0, 8192), 0);
    musd_win_imus.gen.Stop();
  }
}

TEST_F(WinMusic, CdWithoutDriveDoesNotStart) {
  if (CD_DrivePresent()) GTEST_SKIP() << "this machine has a CD drive";
  int result = -1;
  EXPECT_EQ(Captured([&] { result = musd_win_icd.gen.Init(); }),
            "QM_WinCD: There is no CD audio device (no drive found).\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Captured([] {
              musd_win_icd.gen.Stop();  // no current track: nothing is sent
              EXPECT_EQ(musd_win_icd.Play(2, 1), 0);
            }),
            "");
}

TEST(MusicStartUp, RealDriversWithoutCdDrive) {
  if (CD_DrivePresent()) GTEST_SKIP() << "this machine has a CD drive";
  ArgInit("Kelvarne -verbose");
  MusOut_SetDeviceless(1);
  EXPECT_EQ(Captured([] { EXPECT_EQ(Mus_Init(), 1); }),
            "QM_WinMusInit: 1 MIDI-Out devices present.\n"
            "QM_WinMusInit: MIDI initialized.\n"
            "Mus_Init: Failed to initialize CD interface.\n"
            "Mus_Init: Interfaces: Win/Mus, FMod/Ext, FMod/CD\n");
  Mus_ApplyVolume(1);
  Mus_TickInterfaces();
  Mus_StopAll();
  Mus_Close();
  MusOut_SetDeviceless(0);
  ArgShutdown();
}

TEST(MusicOutput, OpensOnTheDummyDriver) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ArgInit("Kelvarne");
  ASSERT_EQ(musd_win.Init(), 1);
  Captured([] { EXPECT_EQ(musd_win_imus.gen.Init(), 1); });
  Bytes score = Note(14);
  memcpy(musd_win_imus.SongBuffer(static_cast<int>(score.size())), score.data(), score.size());
  EXPECT_EQ(musd_win_imus.Play(1), 1);
  musd_win_imus.gen.Stop();
  musd_win.Shutdown();
  ArgShutdown();
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
