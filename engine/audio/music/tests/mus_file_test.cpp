// "FMod/Ext" decodes files and song images into sound: WAV and OGG files
// as streams (looping by the stream mode), tracker modules and MIDI files
// as songs (looping by the song's looping), from a path
// or from the song buffer; the music volume scales both; what is no music
// does not play. The library's start-up refuses an old version and a
// missing output, and "FMod/CD" does not start without a drive.
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/audio/tests/mus_fixture.h"
#include "engine/core/base/m_args.h"
#include "kv_test.h"

namespace {

using namespace mus_test;

// A sine of a tenth of a second at 22050 Hz, mono.
bool WriteSine(const std::string& path, int format) {
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = format;
  if (!sf_format_check(&info)) return false;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> wave(2205);
  for (size_t i = 0; i < wave.size(); i++) wave[i] = 0.5f * static_cast<float>(std::sin(i * 2 * M_PI * 440 / 22050));
  sf_writef_float(f, wave.data(), static_cast<sf_count_t>(wave.size()));
  sf_close(f);
  return true;
}

// A format 0 MIDI file: one loud note of half a second at 120 beats a minute.
Bytes MidiFile() {
  Bytes track = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 127, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
             static_cast<uint8_t>(track.size())};
  f.insert(f.end(), track.begin(), track.end());
  return f;
}

// A four-channel tracker module: one looping square-wave sample, one
// pattern whose first row starts it and whose second row ends the song
// (pattern break), about a quarter of a second.
Bytes Module() {
  Bytes m(20, 0);  // title
  for (int i = 0; i < 31; i++) {
    Bytes sample(30, 0);
    if (i == 0) {
      sample[22] = 0x01, sample[23] = 0xF4;  // 500 words
      sample[25] = 64;                       // volume
      sample[26] = 0, sample[27] = 0;        // repeat from the start
      sample[28] = 0x01, sample[29] = 0xF4;  // over the whole sample
    }
    m.insert(m.end(), sample.begin(), sample.end());
  }
  m.push_back(1);  // song length
  m.push_back(127);
  m.insert(m.end(), 128, 0);  // order: pattern 0
  for (char c : std::string("M.K.")) m.push_back(static_cast<uint8_t>(c));
  Bytes pattern(64 * 4 * 4, 0);
  const uint8_t note[4] = {0x01, 0xAC, 0x10, 0x00};  // sample 1, period 428
  memcpy(&pattern[0], note, 4);
  pattern[1 * 16 + 4 + 2] = 0x0D;  // row 1, channel 1: pattern break
  m.insert(m.end(), pattern.begin(), pattern.end());
  for (int i = 0; i < 1000; i++) m.push_back(static_cast<uint8_t>((i / 25) % 2 ? 0x60 : 0xA0));
  return m;
}

void Save(const std::string& path, const Bytes& b) {
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

Bytes ReadAll(const std::string& path) {
  Bytes out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  fclose(f);
  return out;
}

class ExtMusic : public testing::Test {
 protected:
  void SetUp() override {
    ArgInit("Kelvarne");
    MusOut_SetDeviceless(1);
    ASSERT_EQ(musd_fmod.Init(), 1);
    ASSERT_EQ(musd_fmod_iext.gen.Init(), 1);
    musd_fmod_iext.gen.Set(MUSIP_VOLUME, 1.0f);
  }
  void TearDown() override {
    musd_fmod.Shutdown();
    MusOut_SetDeviceless(0);
    ArgShutdown();
  }
  static std::vector<float> Render(double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * MUS_OUTPUT_RATE) * 2);
    for (size_t at = 0; at < out.size(); at += 2 * 1024)
      QM_FModRender(out.data() + at, static_cast<int>(std::min<size_t>(1024, (out.size() - at) / 2)));
    return out;
  }
  TempDir dir;
};

TEST_F(ExtMusic, FilesPlayAsStreamsThatLoopByTheirMode) {
  struct Case {
    const char* file;
    int format;
  } cases[] = {{"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, {"b.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
  for (const Case& c : cases) {
    std::string path = dir.file(c.file);
    ASSERT_TRUE(WriteSine(path, c.format)) << c.file;
    for (int looped : {0, 1}) {
      ASSERT_EQ(musd_fmod_iext.PlayFile(path.c_str(), looped), 1) << c.file;
      std::vector<float> s = Render(0.5);
      EXPECT_GT(Rms(s, 0, 4000), 0.05) << c.file;  // the sine, resampled to 44100 Hz
      double tail = Rms(s, 13000, 22050);          // past the end of the file
      if (looped) EXPECT_GT(tail, 0.05) << c.file;
      else EXPECT_LT(tail, 1e-6) << c.file;
    }
  }
}

TEST_F(ExtMusic, MpegAudioOpensAsAStream) {
  // Twenty silent frames of MPEG-1 layer III, 128 kbit/s at 44100 Hz.
  Bytes mp3;
  for (int i = 0; i < 20; i++) {
    Bytes frame(417, 0);
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x00;
    mp3.insert(mp3.end(), frame.begin(), frame.end());
  }
  Save(dir.file("g.mp3"), mp3);
  EXPECT_EQ(musd_fmod_iext.PlayFile(dir.file("g.mp3").c_str(), 0), 1);
  Render(1);  // decodes to its end
  mp3[1] = 0x00;  // no frame sync: not MPEG audio
  Save(dir.file("h.mp3"), mp3);
  EXPECT_EQ(musd_fmod_iext.PlayFile(dir.file("h.mp3").c_str(), 0), 0);
}

TEST_F(ExtMusic, SongImagesInTheBufferPlay) {
  std::string wav = dir.file("c.wav");
  ASSERT_TRUE(WriteSine(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  for (const Bytes& image : {ReadAll(wav), MidiFile()}) {
    memcpy(musd_fmod_iext.SongBuffer(static_cast<int>(image.size())), image.data(), image.size());
    ASSERT_EQ(musd_fmod_iext.PlayBuffer(0), 1);
    EXPECT_GT(Rms(Render(0.1), 0, 4410), 0.001);
  }
}

TEST_F(ExtMusic, ModulesAndMidiFilesAreSongsThatLoopBySongLooping) {
  Save(dir.file("d.mid"), MidiFile());
  Save(dir.file("e.mod"), Module());
  for (const char* name : {"d.mid", "e.mod"}) {
    for (int looped : {1, 0}) {
      ASSERT_EQ(musd_fmod_iext.PlayFile(dir.file(name).c_str(), looped), 1) << name;
      std::vector<float> s = Render(4);
      EXPECT_GT(Rms(s, 0, 8000), 0.001) << name;
      double tail = Rms(s, 3 * MUS_OUTPUT_RATE, 4 * MUS_OUTPUT_RATE);
      if (looped) EXPECT_GT(tail, 0.001) << name;
      else EXPECT_LT(tail, 1e-5) << name;
    }
  }
}

TEST_F(ExtMusic, VolumeScalesSongsAndLaterStreams) {
  std::string wav = dir.file("e.wav");
  ASSERT_TRUE(WriteSine(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  ASSERT_EQ(musd_fmod_iext.PlayFile(wav.c_str(), 1), 1);
  double full = Rms(Render(0.2), 0, 8820);
  musd_fmod_iext.gen.Set(MUSIP_VOLUME, 0.5f);
  double half = Rms(Render(0.2), 0, 8820);
  EXPECT_NEAR(half / full, 128.0 / 255, 0.02);
  std::string mid = dir.file("f.mid");
  Save(mid, MidiFile());
  musd_fmod_iext.gen.Set(MUSIP_VOLUME, 0.0f);
  ASSERT_EQ(musd_fmod_iext.PlayFile(mid.c_str(), 1), 1);  // a song started later
  EXPECT_EQ(Rms(Render(0.2), 0, 8820), 0);
  musd_fmod_iext.gen.Set(MUSIP_VOLUME, 1.0f);  // changed while it plays
  EXPECT_GT(Rms(Render(0.2), 0, 8820), 0.001);
  musd_fmod_iext.gen.Stop();
  Render(2);
  EXPECT_LT(Rms(Render(0.2), 0, 8820), 1e-6);
}

TEST_F(ExtMusic, WhatIsNoMusicDoesNotPlay) {
  std::string junk = dir.file("junk.mus");
  FILE* f = fopen(junk.c_str(), "wb");
  fputs("this is not music at all, only some words of text", f);
  fclose(f);
  EXPECT_EQ(musd_fmod_iext.PlayFile(junk.c_str(), 1), 0);
  EXPECT_EQ(musd_fmod_iext.PlayFile(dir.file("missing.ogg").c_str(), 1), 0);
  memcpy(musd_fmod_iext.SongBuffer(4), "MUS\x1A", 4);
  EXPECT_EQ(musd_fmod_iext.PlayBuffer(1), 0);
  EXPECT_EQ(Rms(Render(0.1), 0, 4410), 0);
}

// MIDI files that lie about their lengths or leave a track open: each is
// refused before the synthesizer's player reads it (on the audio thread,
// under the music lock), from a file and from the song buffer alike.
TEST_F(ExtMusic, DamagedMidiFilesAreRefusedBeforeTheSynthesizerReadsThem) {
  const Bytes good = MidiFile();
  auto changed = [&good](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  Bytes noEnd(good.begin(), good.end() - 4);  // the last delta time and the end of track
  noEnd[21] = static_cast<uint8_t>(noEnd.size() - 22);
  Bytes longMeta = good;
  longMeta.insert(longMeta.begin() + 22, {0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F});
  longMeta[21] = static_cast<uint8_t>(longMeta.size() - 22);
  struct Case {
    const char* what;
    Bytes file;
    const char* why;
  } cases[] = {
      {"four bytes", Bytes{'M', 'T', 'h', 'd'}, "the header is cut off"},
      {"the header cut", Bytes(good.begin(), good.begin() + 16), "the header names 1 tracks and the file holds 0"},
      {"a header longer than the file", changed(4, {0x7F, 0xFF, 0xFF, 0xFF}), "a header of"},
      {"a track longer than the file", changed(18, {0xFF, 0xFF, 0xFF, 0x00}), "runs past the end of the file"},
      {"the file cut inside its track", Bytes(good.begin(), good.end() - 5), "runs past the end of the file"},
      {"no end of track", noEnd, "track 1 has no end of track"},
      {"a meta event longer than its track", longMeta, "track 1: an event of"},
      {"more tracks named than held", changed(10, {0x00, 0x09}), "the header names 9 tracks and the file holds 1"},
      {"a time division of 0", changed(12, {0x00, 0x00}), "a time division of 0"},
      {"a delta time of five bytes", changed(22, {0x80}), "track 1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(Mus_CheckMidi(c.file.data(), c.file.size(), &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    Save(dir.file("bad.mid"), c.file);
    EXPECT_EQ(musd_fmod_iext.PlayFile(dir.file("bad.mid").c_str(), 1), 0);
    memcpy(musd_fmod_iext.SongBuffer(static_cast<int>(c.file.size())), c.file.data(), c.file.size());
    EXPECT_EQ(musd_fmod_iext.PlayBuffer(1), 0);
    EXPECT_EQ(Rms(Render(0.1), 0, 4410), 0);
  }
  std::string why;
  EXPECT_TRUE(Mus_CheckMidi(good.data(), good.size(), &why)) << why;
  Save(dir.file("good.mid"), good);
  ASSERT_EQ(musd_fmod_iext.PlayFile(dir.file("good.mid").c_str(), 1), 1);
  EXPECT_GT(Rms(Render(0.2), 0, 8820), 0.001);
}

// An audio thread that keeps the music lock (stuck in a decoder) holds the
// main thread up once, for a bounded wait; from then on that music is off
// and no hold waits for the thread again.
TEST(MusicLock, AThreadThatKeepsTheLockTurnsTheMusicOffInsteadOfHoldingTheGame) {
  std::recursive_timed_mutex lock;
  std::atomic<bool> release{false}, taken{false};
  std::thread audio([&] {
    std::lock_guard<std::recursive_timed_mutex> hold(lock);
    taken = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool stuck = false;
  {
    MusMainHold first(lock, stuck, "Test");
    EXPECT_FALSE(first);
  }
  EXPECT_TRUE(stuck);
  {
    MusMainHold second(lock, stuck, "Test");
    EXPECT_FALSE(second) << "once stuck, never waits again";
  }
  release = true;
  audio.join();
  bool free = false;
  MusMainHold third(lock, free, "Test");
  EXPECT_TRUE(third);
  EXPECT_FALSE(free);
}

TEST(ExtMusicStart, RefusedWithTheReason) {
  ArgInit("Kelvarne");
  struct Case {
    float version;
    const char* audioDriver;
    const char* log;
  } cases[] = {
      {3.5f, "dummy",
       "QM_FModInit: You are using the wrong version of FMOD.DLL!\n  You should be using version 3.60.\n"},
      {3.75f, "no-such-driver", "QM_FModInit: Init failed. (Error initializing output device.)\n"},
  };
  for (const Case& c : cases) {
    musLibraryVersion = c.version;
    setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
    int result = -1;
    EXPECT_EQ(Captured([&] { result = musd_fmod.Init(); }), c.log);
    EXPECT_EQ(result, 0);
    // Without the driver the interfaces do nothing.
    EXPECT_EQ(musd_fmod_icd.gen.Init(), 0);
    EXPECT_EQ(musd_fmod_iext.PlayFile("x.ogg", 1), 0);
  }
  musLibraryVersion = 3.75f;
  unsetenv("SDL_AUDIODRIVER");
  ArgShutdown();
}

TEST(ExtMusicStart, CdWithoutDriveDoesNotStart) {
  if (CD_DrivePresent()) GTEST_SKIP() << "this machine has a CD drive";
  ArgInit("Kelvarne");
  MusOut_SetDeviceless(1);
  ASSERT_EQ(musd_fmod.Init(), 1);
  EXPECT_EQ(musd_fmod_icd.gen.Init(), 0);
  EXPECT_EQ(musd_fmod_icd.Play(1, 1), 0);
  musd_fmod.Shutdown();
  MusOut_SetDeviceless(0);
  ArgShutdown();
}

}  // namespace
