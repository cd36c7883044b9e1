// The sound front end on the fake driver: start-up, sample data from lumps,
// links, distance, pitch, exclusion groups, the shared and per-player sends
// and the music requests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>

#include "engine/audio/s_frame.h"
#include "engine/audio/tests/sfx_fixture.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/files/f_stream.h"
#include "engine/core/base/m_args.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "kv/zone_tags.h"
#include "kv_test.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// The count in the header and the number of bytes that follow are separate arguments, so a lump
// can promise 5000 samples and hold 100. The filler 0x80 is the midpoint of unsigned 8-bit sound.
Bytes RawSound(int rate, uint32_t count, size_t actual) {
  Bytes b = {3, 0, static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(count),
             static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
  b.resize(8 + actual, 0x80);
  return b;
}

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A mono PCM WAV image of n samples.
Bytes Wav(int bits, int rate, int n) {
  // Bytes per sample, which with one channel is also the block align. The RIFF length below adds
  // 36 to the data: 4 for the form, 24 for the fmt chunk and 8 for the data header. A 16-bit image
  // of 300 samples has 600 bytes of data and states 636.
  int block = bits / 8;
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, static_cast<uint32_t>(36 + n * block));
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  Put32(b, 16);
  b.insert(b.end(), {1, 0, 1, 0});
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate * block));
  b.insert(b.end(), {static_cast<uint8_t>(block), 0, static_cast<uint8_t>(bits), 0});
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  Put32(b, static_cast<uint32_t>(n * block));
  b.resize(b.size() + static_cast<size_t>(n * block), 0x80);
  return b;
}

// Puts a real WAD file under the fake driver, so that sounds are found and read through the lump
// code. SetUp gives each sound the same good lump, and a test then redirects just the few it is
// about.
class FrontEnd : public SfxTest {
 protected:
  void SetUp() override {
    SfxTest::SetUp();
    M_ResetCheckedFiles();
    // Lump 0: a raw sound of 5000 samples; 1: one shorter than its header;
    // 2: a lump that says RIFF/WAVE but holds no WAV; 3: a rate of 0; 4: a
    // 16-bit WAV of 300 samples.
    std::vector<std::pair<std::string, Bytes>> lumps = {
        {"DSRAW", RawSound(11025, 5000, 5000)},
        {"DSSHORT", RawSound(11025, 5000, 100)},
        {"DSBADWAV", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'j', 'u', 'n', 'k'}},
        {"DSNORATE", RawSound(0, 10, 10)},
        {"DSWAV", Wav(16, 11025, 300)},
    };
    Bytes wad = {'P', 'W', 'A', 'D'};
    Put32(wad, static_cast<uint32_t>(lumps.size()));
    // Holds the place of the directory offset, which is not known until the lumps are laid out. It
    // is filled in further down.
    Put32(wad, 0);
    std::vector<uint32_t> at;
    for (auto& l : lumps) {
      at.push_back(static_cast<uint32_t>(wad.size()));
      wad.insert(wad.end(), l.second.begin(), l.second.end());
    }
    uint32_t dir = static_cast<uint32_t>(wad.size());
    // Bytes 8 to 11 are the field left at zero above. The directory starts where the last lump
    // ends.
    for (int i = 0; i < 4; i++) wad[8 + i] = static_cast<uint8_t>(dir >> (8 * i));
    for (size_t i = 0; i < lumps.size(); i++) {
      Put32(wad, at[i]);
      Put32(wad, static_cast<uint32_t>(lumps[i].second.size()));
      // Names take eight bytes, padded with zeros. DSBADWAV and DSNORATE fill all eight and so
      // have no terminator, which is why the array is appended by length and not as a string.
      char name[8] = {};
      strncpy(name, lumps[i].first.c_str(), 8);
      wad.insert(wad.end(), name, name + 8);
    }
    wadPath = temp.file("sounds.wad");
    FILE* f = fopen(wadPath.c_str(), "wb");
    fwrite(wad.data(), 1, wad.size(), f);
    fclose(f);
    Log([&] { W_AddFile(wadPath.c_str()); });
    // Starts at 1, since id 0 is not a playable sound. The lump name is set in both the sound info
    // and the definition, because the two are separate records.
    for (int i = 1; i < kSounds; i++) {
      info[i].lumpNum = W_FindNumForName("DSRAW");
      strcpy(info[i].lumpName, "DSRAW");
      strcpy(defsOfSounds[i].lumpName, "DSRAW");
    }
  }
  void TearDown() override {
    Log([] { S_ShutdownAudio(); });  // the music too: S_Init starts both
    // The audio has stopped by now, so the mapping and the lumps go away after their user, and the
    // base fixture last.
    F_ShutdownDirec();
    W_Shutdown();
    SfxTest::TearDown();
  }
  // Starts the audio; returns what it printed.
  std::string Init(const char* args = "Kelvarne", int* result = nullptr) {
    // The arguments have to be in place before S_Init runs, since switches such as -nosound change
    // what it does.
    ArgInit(args);
    int r = 0;
    std::string log = Log([&] { r = S_Init(); });
    if (result) *result = r;
    return log;
  }
  // Gives null when the sound holds no channel. Several tests use the result at once and so depend
  // on the sound having started.
  const SfxBuffer* BufferOf(int id) {
    int c = ChannelOf(id);
    return c < 0 ? nullptr : sfx.channels[c].buffer;
  }

  TempDir temp;
  std::string wadPath;
};

TEST_F(FrontEnd, StartUp) {
  struct Case {
    const char* args;
    int dedicated, driverWorks;
    int result;
    const char* first;  // the sound effects' lines; the music's may follow
    const char* last;
  } cases[] = {
      {"Kelvarne", 1, 1, 1, "", ""},  // a dedicated server starts nothing
      {"Kelvarne -nosound", 0, 1, 1, "", ""},
      {"Kelvarne", 0, 0, 0, "Sfx_Init: Initializing DirectSound...\nSfx_Init: Driver init failed. Sfx is disabled.\n",
       "S_Init: Errors during initialization..\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    bw_values.dedicated = c.dedicated;
    fake.initResult = c.driverWorks;
    int result = -1;
    std::string log = Init(c.args, &result);
    // Only the start and the end of the log are compared, because the music may print lines of its
    // own in between.
    EXPECT_EQ(log.substr(0, strlen(c.first)), c.first);
    EXPECT_TRUE(log.size() >= strlen(c.last) && log.compare(log.size() - strlen(c.last), std::string::npos, c.last) == 0)
        << log;
    // An empty prefix and an empty suffix match any log, so the cases that must print nothing need
    // this check of their own.
    if (!*c.first) {
      EXPECT_EQ(log, "");
    }
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(sfx.available);
    // Without sound effects every call is harmless.
    S_FrameUpdate();
    S_EndFrame();
    S_DrawSoundInfo();
    S_PlaySoundLocal(1, nullptr);
    EXPECT_EQ(S_SoundIsPlaying(0, nullptr), 0);
    S_StopEverything();
    S_ShutdownAudio();
    // Covers the whole run of calls above: with the effects off, none of them may reach the
    // driver.
    EXPECT_TRUE(fake.calls.empty());
  }
  // With the driver up, the passes frame the driver's events.
  bw_values.dedicated = 0;
  fake.initResult = 1;
  Init();
  EXPECT_TRUE(sfx.available);
  // Drops what start-up sent to the driver, so that the comparison below sees just the two events
  // of one frame.
  fake.calls.clear();
  clockMs += 100;
  S_FrameUpdate();
  S_EndFrame();
  EXPECT_EQ(fake.calls, (Strings{"Event 0", "Event 1"}));
}

TEST_F(FrontEnd, SampleDataOfLumps) {
  Init();
  info[2].lumpNum = W_FindNumForName("DSSHORT");
  info[3].lumpNum = W_FindNumForName("DSBADWAV");
  fake.calls.clear();
  S_PlaySoundLocal(1, nullptr);
  // A load is recorded as the sound id, the data length in bytes, the bytes per sample and the
  // rate. The length is not a sample count: the 16-bit lump of 300 samples further down shows up
  // as 600 and 2.
  EXPECT_EQ(fake.Calls("Load"), Strings{"Load 1 5000 1 11025"});
  EXPECT_EQ(Log([] { S_PlaySoundLocal(2, nullptr); }),
            "S_LocalSound: Sound lump DSSHORT is shorter than its header says.\n");
  info[4].lumpNum = W_FindNumForName("DSNORATE");
  EXPECT_EQ(Log([] { S_PlaySoundLocal(4, nullptr); }), "S_LocalSound: Sound lump DSNORATE has no sample rate.\n");
  // Searched rather than compared whole, because the WAV loader can print a line of its own first:
  // the four bytes after WAVE are too few for a chunk header.
  std::string log = Log([] { S_PlaySoundLocal(3, nullptr); });
  EXPECT_NE(log.find("S_LocalSound: WAV data in lump DSBADWAV is bad.\n"), std::string::npos) << log;
  // Still the one load of sound 1. The three bad lumps were turned away before the driver saw any
  // data.
  EXPECT_EQ(fake.Calls("Load").size(), 1u);
  info[6].lumpNum = W_FindNumForName("DSWAV");
  fake.calls.clear();
  S_PlaySoundLocal(6, nullptr);
  EXPECT_EQ(fake.Calls("Load"), Strings{"Load 6 600 2 11025"});

  // A definition's own WAV file comes first; when it does not load, the lump.
  Bytes file = Wav(8, 11025, 40);
  FILE* f = fopen(temp.file("own.wav").c_str(), "wb");
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  // Sound 7 names a file that exists and sound 8 one that does not. The expected loads tell them
  // apart: 40 bytes come from the file, 5000 from the DSRAW lump that sound 8 falls back on.
  snprintf(defsOfSounds[7].ext, sizeof defsOfSounds[7].ext, "%s", temp.file("own.wav").c_str());
  snprintf(defsOfSounds[8].ext, sizeof defsOfSounds[8].ext, "%s", temp.file("none.wav").c_str());
  fake.calls.clear();
  S_PlaySoundLocal(7, nullptr);
  S_PlaySoundLocal(8, nullptr);
  EXPECT_EQ(fake.Calls("Load"), (Strings{"Load 7 40 1 11025", "Load 8 5000 1 11025"}));
  // The lumps stay purgeable after use.
  EXPECT_EQ(Z_GetTag(W_CacheLumpNum(info[1].lumpNum, ZONE_CACHE)), ZONE_CACHE);

  // Without a valid lump number the call is fatal instead of being skipped, and the message quotes
  // the lump name from the definition, not the one in the sound info.
  info[5].lumpNum = -1;
  strcpy(defsOfSounds[5].lumpName, "DSNONE");
  EXPECT_FATAL(S_PlaySoundLocal(5, nullptr), "S_LocalSound: Sound snd5 has a bad lump: 'DSNONE'.");
}

TEST_F(FrontEnd, IgnoredSounds) {
  Init();
  fake.calls.clear();
  // Playable ids run from 1 to kSounds - 1, so 0 and kSounds are the nearest values outside on
  // either side.
  for (int sound : {0, -1, kSounds, 0x00FFFFFF}) S_PlaySoundLocal(sound, nullptr);
  S_PlaySoundLocalAtVolume(1, nullptr, 0);
  // The zero setting comes last. Set earlier, it would silence the calls above as well and hide
  // whether their own ids and volume are what stops them.
  bw_values.sfxVolume = 0;
  S_PlaySoundLocal(1, nullptr);
  EXPECT_EQ(fake.calls, Strings{});
}

TEST_F(FrontEnd, Links) {
  Init();
  // 1 -> 2 -> ... -> 12: the tenth link, to 11, is the last followed.
  for (int i = 1; i < 12; i++) info[i].link = &info[i + 1];
  // The expected results show what these do: a pitch of 64 halves the rate and a volume of 127
  // doubles the requested 1. The 256 on sound 12 would give another rate if the walk went one step
  // too far. Sound 14 leaves both at zero and must come out unchanged at 1 and 1.
  info[11].linkPitch = 64;
  info[11].linkVolume = 127;
  info[12].linkPitch = 256;  // never reached
  // 14 -> 15 with no pitch and no volume of its own.
  info[14].link = &info[15];
  struct Case {
    int sound, plays;
    float rate, volume;
  } cases[] = {{1, 11, 0.5f, 2}, {14, 15, 1, 1}};
  for (const Case& c : cases) {
    S_PlaySoundLocal(c.sound, nullptr);
    const SfxBuffer* buf = BufferOf(c.plays);
    ASSERT_NE(buf, nullptr) << c.sound;
    EXPECT_FLOAT_EQ(fake.props[buf][SBP_RATE_FACTOR], c.rate);
    EXPECT_FLOAT_EQ(fake.props[buf][SBP_VOLUME], c.volume);
  }
}

TEST_F(FrontEnd, DistanceCutOff) {
  Init();
  FakeMobj near, far;
  near.At(2000, 0);
  far.At(3000, 0);
  // Full range can be asked for in two ways, by this flag on the sound or by a bit in the id
  // passed to the call. The table tries both with the emitter that is otherwise too far away.
  info[4].flags = SOUNDF_FULL_RANGE;
  const float farPoint[3] = {0, 2500, 0};
  struct Case {
    int sound;
    FakeMobj* emitter;
    const float* point;
    bool plays;
  } cases[] = {
      {1, &near, nullptr, true},
      {1, &far, nullptr, false},  // no channel is taken at all
      {1, nullptr, farPoint, false},
      {1 | SOUND_FULL_RANGE, &far, nullptr, true},
      {4, &far, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    fake.calls.clear();
    S_LocalSound(c.sound, c.emitter ? c.emitter->mo() : nullptr, c.point, 1);
    // A refused sound must not even have its samples loaded, so the number of loads tells whether
    // it got past the distance check.
    EXPECT_EQ(fake.Calls("Load").size(), c.plays ? 1u : 0u);
    // Zero and null match whatever is playing. Clearing the channels keeps one case from
    // influencing the next.
    Sfx_StopMatching(0, nullptr);
  }
  // Without a listener there is no distance.
  BW_GetPlayerRecord(0)->mo = nullptr;
  // The emitter is the far one that was refused above, so the load counted below can only come
  // from the missing listener.
  fake.calls.clear();
  S_PlaySoundLocal(1, far.mo());
  EXPECT_EQ(fake.Calls("Load").size(), 1u);
}

TEST_F(FrontEnd, PitchJitter) {
  // Both flags are set, so the two jitters may add up: the bound below is about 0.0863 to either
  // side of 1.
  info[6].flags = SOUNDF_PITCH_JITTER_SMALL | SOUNDF_PITCH_JITTER_LARGE;
  for (const char* args : {"Kelvarne -nopitch", "Kelvarne"}) {
    SCOPED_TRACE(args);
    Init(args);
    bool jittered = false;
    // A single random draw may well be zero, so one changed rate among twenty plays is enough to
    // prove the jitter. The bound, in contrast, is checked on each play.
    for (int i = 0; i < 20; i++) {
      S_PlaySoundLocal(6, nullptr);
      float f = fake.props[BufferOf(6)][SBP_RATE_FACTOR];
      EXPECT_LE(std::abs(f - 1), 0.02745098f + 0.05882353f);
      jittered |= f != 1;
      Sfx_StopMatching(0, nullptr);
    }
    EXPECT_EQ(jittered, strstr(args, "-nopitch") == nullptr);
    // The audio is started again in the next round with other arguments, so this round has to end
    // it.
    S_ShutdownAudio();
  }
}

TEST_F(FrontEnd, ExclusionGroupsAndLoops) {
  Init();
  FakeMobj a, b;
  // Sounds 2 and 3 share a group but not a rule: 2 stops the group on its own emitter, while the
  // flag on 3 widens that to any emitter.
  defsOfSounds[2].group = defsOfSounds[3].group = 9;
  info[3].flags = SOUNDF_GROUP_ANY_EMITTER;
  S_PlaySoundLocal(2, a.mo());
  S_PlaySoundLocal(2, b.mo());  // stops the group's sounds of b only
  EXPECT_EQ(Sfx_CountChannelsOfSample(2), 2);
  // Replaces the sound that a already plays, so the count stays at 2: the new one of a and the
  // untouched one of b.
  S_PlaySoundLocal(2, a.mo());
  EXPECT_EQ(Sfx_CountChannelsOfSample(2), 2);
  S_PlaySoundLocal(3, a.mo());  // of every emitter
  EXPECT_EQ(Sfx_CountChannelsOfSample(2), 0);
  EXPECT_EQ(Sfx_CountChannelsOfSample(3), 1);

  info[7].flags = SOUNDF_LOOP;
  S_PlaySoundLocal(7, nullptr);
  // Sound 7 loops by its own flag and 8 by the bit in the id. Sound 9 has neither and shows that
  // looping is not the default.
  S_PlaySoundLocal(8 | SOUND_LOOP, nullptr);
  S_PlaySoundLocal(9, nullptr);
  EXPECT_TRUE(BufferOf(7)->flags & BUF_LOOPING);
  EXPECT_TRUE(BufferOf(8)->flags & BUF_LOOPING);
  EXPECT_FALSE(BufferOf(9)->flags & BUF_LOOPING);
  // The loop bit is not part of a sound's identity: asking and stopping with it both find sound 8,
  // and sound 7, which loops too, plays on.
  EXPECT_EQ(S_SoundIsPlaying(8 | SOUND_LOOP, nullptr), 1);
  S_StopMatchingSounds(8 | SOUND_LOOP, nullptr);
  EXPECT_EQ(S_SoundIsPlaying(8, nullptr), 0);
  EXPECT_EQ(S_SoundIsPlaying(7, nullptr), 1);
}

TEST_F(FrontEnd, SharedAndPerPlayerSounds) {
  Init();
  bw_values.consolePlayer = 2;
  // The console player is no longer 0, so the listener has to be attached to the record of player
  // 2.
  BW_GetPlayerRecord(2)->mo = ear.mo();
  struct Case {
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    void (*play)();
    bool local;
  } cases[] = {
      {[] { S_PlaySoundForPlayer(1, nullptr, 3); }, false},
      {[] { S_PlaySoundForPlayer(1, nullptr, 2); }, true},
      {[] { S_PlaySoundShared(1, nullptr); }, true},
      {[] { S_PlaySoundSharedAtVolume(1, nullptr, 0.5f); }, true},
      {[] { S_PlaySoundLocalAtPoint(1, nullptr); }, true},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    fake.calls.clear();
    cases[i].play();
    // A sound meant for player 3 must stay silent here, while the one for player 2, the console
    // player, and the shared ones are heard.
    EXPECT_EQ(fake.Calls("Play").size(), cases[i].local ? 1u : 0u) << i;
    Sfx_StopMatching(0, nullptr);
  }
}

TEST_F(FrontEnd, MusicAnswers) {
  // A local table stands in for the global definitions, which are saved and put back at the end.
  // The loop uses EXPECT and not ASSERT, since an early return would leave the global pointing at
  // this dead array.
  MusicDef music[2] = {};
  strcpy(music[0].id, "intro");
  strcpy(music[1].id, "e1m1");
  MusicDef* savedMusic = defs.music;
  int savedCount = defs.count[DEFK_MUSIC].num;
  defs.music = music;
  defs.count[DEFK_MUSIC].num = 2;
  ArgInit("Kelvarne -verbose");
  // The order of the checks shows in the results. An unknown id is reported even on a dedicated
  // server and gives 0, while a valid index there gives 1 without a word. The audio is never
  // started in this test, so a request that passes the checks is logged and still gives 0.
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
  for (const Case& c : cases) {
    bw_values.dedicated = c.dedicated;
    bw_values.musicVolume = c.volume;
    int result = -1;
    // The call is chosen by whether the case has an id. The index is then unused, as in the intro
    // case, where it is just 0.
    std::string log = Log([&] { result = c.id ? S_StartMusic(c.id, 1) : S_StartMusicByIndex(c.index, 0); });
    EXPECT_EQ(result, c.result) << (c.id ? c.id : "") << c.index;
    EXPECT_EQ(log, c.log) << (c.id ? c.id : "") << c.index;
  }
  // Comes before the definitions are put back, so that the music code lets go of the local table
  // while it still exists.
  S_HaltMusic();
  defs.music = savedMusic;
  defs.count[DEFK_MUSIC].num = savedCount;
}

}  // namespace
