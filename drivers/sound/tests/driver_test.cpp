// The two sound driver libraries, opened through the engine's loader and
// driven on OpenAL's loopback device: what they play is rendered into memory
// and measured per side.
#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/base/z_zone.h"
#include "kv/sound_driver.h"

namespace {

// Half the output rate, so one test sample lasts two rendered frames.
constexpr int RATE = 22050;  // of the test samples
constexpr int OUT_RATE = 44100;

// Root mean square of each side; both() is the louder side, for tests that don't care about
// direction.
struct Level {
  double left = 0, right = 0;
  double both() const { return std::max(left, right); }
};

// Mono 16-bit samples: a 441 Hz tone of toneSamples, then silence.
struct Tone {
  // sample points into this vector, which is sized before the pointer is taken and must not grow
  // afterwards.
  std::vector<int16_t> pcm;
  SfxSample sample{};
  // One period is 50 samples. The peak of 12000 is about 0.37 of full scale and its RMS about
  // 0.26, well above the 0.05 that the tests take as audible.
  Tone(int id, int toneSamples, int totalSamples) : pcm(totalSamples) {
    for (int i = 0; i < toneSamples; i++)
      pcm[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 441 * i / RATE));
    sample = {id, pcm.data(), totalSamples * 2, totalSamples, 2, RATE, 0};
  }
};

// The parameter is the library's file name, so one test body runs against each driver.
class SoundDriver : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Must be in place before Init, because the device is chosen when it is opened.
    setenv("KV_SOUND_LOOPBACK", "1", 1);
    Z_InitWithSize(4 << 20);
    Sys_SetProgramDir(KV_RUN_DIR);
  }
  // Buffers go first, while the driver still has its context, then the driver, the library and
  // last the zone their memory came from. lib is null when a test has unloaded the library itself.
  void TearDown() override {
    if (lib) {
      for (SfxBuffer* b : buffers) drv.DestroyBuffer(b);
      if (started) drv.Shutdown();
      Sys_FreeLibrary(lib);
    }
    ArgShutdown();
    Z_Shutdown();
  }
  bool compat() const { return std::string(GetParam()) == "qsKVCompat.dll"; }

  // Opens the library and fetches the operations by name; the console text
  // of the start-up goes into startLog.
  void Start(const char* args = "Kelvarne") {
    // The arguments must be set before Init, which reads its switches from them.
    ArgInit(args);
    lib = Sys_LoadLibrary(GetParam());
    ASSERT_NE(lib, nullptr) << Sys_LibraryError();
    const char* names[] = {KV_SFX_DRIVER_NAMES};
    void* slots[15] = {};
    for (int i = 0; i < 15; i++) slots[i] = Sys_GetProcAddress(lib, names[i]);
    static_assert(sizeof(slots) == sizeof(SfxDriver));
    // Relies on SfxDriver being fifteen pointers in the order of the names; the assertion above
    // checks only the size.
    memcpy(&drv, slots, sizeof(drv));
    // The last slot may be null, so only the first fourteen are required.
    for (int i = 0; i < 14; i++) ASSERT_NE(slots[i], nullptr) << names[i];
    testing::internal::CaptureStdout();
    int ok = drv.Init();
    startLog = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << startLog;
    // Set only after a successful Init, so TearDown never shuts down a driver that didn't start.
    started = true;
  }
  // Every buffer is noted for TearDown, so tests must not destroy one themselves.
  SfxBuffer* Make(int flags) {
    SfxBuffer* b = drv.CreateBuffer(flags, 16, RATE);
    EXPECT_NE(b, nullptr);
    if (b) buffers.push_back(b);
    return b;
  }
  // Loads the tone but doesn't start it; the caller still has to call Play. The extra flags are
  // set before loading.
  SfxBuffer* Playing(const Tone& t, int flags = 0, uint32_t bufFlags = 0) {
    SfxBuffer* b = Make(flags);
    b->flags |= bufFlags;
    drv.Load(b, const_cast<SfxSample*>(&t.sample));
    return b;
  }
  // A loopback device advances only when it is asked for samples, so these calls are the tests'
  // clock: 44100 frames are one second, however fast the test runs. The output interleaves left
  // and right.
  static Level Render(int frames) {
    ALCdevice* dev = alcGetContextsDevice(alcGetCurrentContext());
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    alcRenderSamplesSOFT(dev, out.data(), frames);
    Level l;
    for (int i = 0; i < frames; i++) {
      l.left += out[2 * i] * out[2 * i];
      l.right += out[2 * i + 1] * out[2 * i + 1];
    }
    l.left = std::sqrt(l.left / frames);
    l.right = std::sqrt(l.right / frames);
    return l;
  }
  // The level of a 2D buffer playing the tone after one setting.
  Level LevelWith(int property, float value) {
    // One second of tone outlasts the 2560 frames rendered below, so the sound can't end during
    // the measurement.
    Tone t(1, RATE, RATE);
    SfxBuffer* b = Playing(t);
    drv.Set(b, property, value);
    drv.Play(b);
    // These frames are thrown away so that the level can settle after the start.
    Render(512);
    Level l = Render(2048);
    drv.Stop(b);
    // Lets the stopped sound die out before the next measurement.
    Render(512);
    return l;
  }

  void* lib = nullptr;
  SfxDriver drv{};
  bool started = false;
  std::string startLog;
  std::vector<SfxBuffer*> buffers;
};

// 100 dB below full scale; a threshold rather than exact zero, since the output is floating point.
constexpr double SILENT = 1e-5;

// The fifteenth operation is left out by both libraries, and a name that isn't an operation must
// not be found. The compat driver's empty log also shows that its reverb started, since a failure
// is logged even without -verbose.
TEST_P(SoundDriver, ExportsTheFourteenOperationsOnly) {
  Start();
  EXPECT_EQ(drv.Getv, nullptr);
  EXPECT_EQ(Sys_GetProcAddress(lib, "kv_engine_exports"), nullptr);
  if (compat())
    EXPECT_EQ(startLog, "");
  else
    EXPECT_NE(startLog.find("QS_Init(A3D): Number of 3D buffers: "), std::string::npos) << startLog;
}

// The record must be complete before any sample is loaded. length and endTime stay 0 after
// loading, and Reset takes the sample away but keeps the record.
TEST_P(SoundDriver, BufferRecordAndLoadedSample) {
  Start();
  SfxBuffer* b = Make(SFXBF_3D);
  EXPECT_EQ(b->bytes, 2);
  EXPECT_EQ(b->rate, RATE);
  EXPECT_EQ(b->freq, RATE);
  EXPECT_EQ(b->flags, static_cast<uint32_t>(BUF_SPATIAL));
  EXPECT_EQ(b->ptr3D, nullptr);  // no 3D control before a sample (and never in A3D)
  Tone t(7, 100, 100);
  drv.Load(b, &t.sample);
  EXPECT_EQ(b->sample, &t.sample);
  EXPECT_NE(b->ptr, nullptr);
  EXPECT_EQ(b->ptr3D != nullptr, compat());
  EXPECT_EQ(b->length, 0);
  EXPECT_EQ(b->endTime, 0u);
  drv.Reset(b);
  EXPECT_EQ(b->sample, nullptr);
  EXPECT_EQ(b->flags & BUF_PLAYING, 0u);
}

TEST_P(SoundDriver, PlayedSampleComesOutAndEnds) {
  Start();
  Tone t(1, RATE / 10, RATE / 10);  // 0.1 s
  SfxBuffer* b = Playing(t);
  EXPECT_LT(Render(1024).both(), SILENT);  // loaded, not played
  drv.Play(b);
  EXPECT_TRUE(b->flags & BUF_PLAYING);
  // The sound lasts about 4410 frames plus a little padding, so it is still playing after these
  // 2048.
  Level l = Render(2048);
  EXPECT_GT(l.left, 0.05);
  EXPECT_GT(l.right, 0.05);
  drv.Refresh(b);
  EXPECT_TRUE(b->flags & BUF_PLAYING);
  // Together with the 2048 frames before, this makes 6458, beyond the end even with padding.
  Render(OUT_RATE / 10);  // past the end
  drv.Refresh(b);
  EXPECT_FALSE(b->flags & BUF_PLAYING);
  EXPECT_LT(Render(1024).both(), SILENT);
}

// The tone takes about 2200 frames and silence fills the rest of the second. A play that resumed
// where it stopped would therefore be silent, which tells it from a true restart.
TEST_P(SoundDriver, StopSilencesAndPlayStartsAgainFromTheBeginning) {
  Start();
  Tone t(1, RATE / 20, RATE);  // 0.05 s of tone, then silence
  SfxBuffer* b = Playing(t);
  drv.Play(b);
  EXPECT_GT(Render(1024).both(), 0.05);
  Render(OUT_RATE / 10);
  EXPECT_LT(Render(1024).both(), SILENT);  // inside the silent part
  drv.Stop(b);
  EXPECT_FALSE(b->flags & BUF_PLAYING);
  drv.Play(b);
  EXPECT_GT(Render(1024).both(), 0.05);  // the tone again
  drv.Stop(b);
  Render(256);
  EXPECT_LT(Render(1024).both(), SILENT);
}

// A sound that played once would have ended long before the half second is over, so both the flag
// and the level prove the loop.
TEST_P(SoundDriver, RepeatingSoundLoopsByItself) {
  Start();
  Tone t(1, RATE / 20, RATE / 20);
  SfxBuffer* b = Playing(t, 0, BUF_LOOPING);
  drv.Play(b);
  Render(OUT_RATE / 2);  // ten times its length
  drv.Refresh(b);
  EXPECT_TRUE(b->flags & BUF_PLAYING);
  EXPECT_GT(Render(1024).both(), 0.05);
}

// An unchanged ptr shows that the same id caused no reload. The second sample has id 2, so it
// replaces the first and stays silent until it is played.
TEST_P(SoundDriver, LoadingTheSameSampleAgainKeepsItPlaying) {
  Start();
  Tone t(1, RATE, RATE), other(2, RATE, RATE);
  SfxBuffer* b = Playing(t);
  drv.Play(b);
  void* device = b->ptr;
  drv.Load(b, &t.sample);
  EXPECT_EQ(b->ptr, device);
  drv.Refresh(b);
  EXPECT_TRUE(b->flags & BUF_PLAYING);
  EXPECT_GT(Render(1024).both(), 0.05);
  drv.Load(b, &other.sample);  // a new sample stops the old one
  EXPECT_EQ(b->sample, &other.sample);
  Render(256);
  EXPECT_LT(Render(1024).both(), SILENT);
}

// Levels are compared with full volume, so the mixer's own scaling drops out. Volume 2 must equal
// 1.
TEST_P(SoundDriver, VolumeScalesTheOutput) {
  Start();
  double full = LevelWith(SBP_VOLUME, 1).both();
  ASSERT_GT(full, 0.05);
  struct Case {
    float volume;
    double ratio;
  } cases[] = {{0.5f, 0.5}, {0.1f, 0.1}, {0, 0}, {2, 1}};
  for (const Case& c : cases)
    EXPECT_NEAR(LevelWith(SBP_VOLUME, c.volume).both() / full, c.ratio, 0.02) << c.volume;
}

TEST_P(SoundDriver, PanMovesTheSoundBetweenTheSides) {
  Start();
  Level centre = LevelWith(SBP_PAN, 0);
  EXPECT_NEAR(centre.left / centre.right, 1, 0.02);
  Level left = LevelWith(SBP_PAN, -1), right = LevelWith(SBP_PAN, 1), half = LevelWith(SBP_PAN, 0.5f);
  // Even at full pan the sides need not be wholly apart, so the test asks for a ratio and not for
  // silence.
  EXPECT_GT(left.left, 4 * left.right);
  EXPECT_GT(right.right, 4 * right.left);
  EXPECT_GT(half.right, 1.2 * half.left);
  // Half pan must lean to the right less strongly than full pan.
  EXPECT_LT(half.right, right.right / right.left * half.left);
}

// At double speed 0.1 s of sound takes 0.05 s, so after 0.07 s the fast buffer has ended and the
// slow one is still playing.
TEST_P(SoundDriver, RateFactorShortensTheSound) {
  Start();
  Tone t(1, RATE / 10, RATE / 10);
  SfxBuffer* slow = Playing(t), *fast = Playing(t);
  drv.Set(fast, SBP_RATE_FACTOR, 2);
  EXPECT_EQ(fast->freq, 2 * RATE);
  drv.Play(slow);
  drv.Play(fast);
  Render(OUT_RATE * 7 / 100);  // 0.07 s
  drv.Refresh(slow);
  drv.Refresh(fast);
  EXPECT_TRUE(slow->flags & BUF_PLAYING);
  EXPECT_FALSE(fast->flags & BUF_PLAYING);
}

// The listener at the origin looking north (yaw 90); 3D sources around it.
class SpatialDriver : public SoundDriver {
 protected:
  // Loads before setting anything, because the compat driver ignores settings on a buffer without
  // a voice. The commit comes before Play so that the first frames already use the position.
  Level At(float x, float y, float nearD, float farD, float relative = 0) {
    Tone t(1, RATE, RATE);
    SfxBuffer* b = Make(SFXBF_3D);
    drv.Load(b, &t.sample);
    drv.Set(b, SBP_NEAR_DISTANCE, nearD);
    drv.Set(b, SBP_FAR_DISTANCE, farD);
    drv.Set(b, SBP_LISTENER_RELATIVE, relative);
    float pos[3] = {x, y, 0};
    drv.Setv(b, SBP_POSITION, pos);
    drv.Listener(SLP_COMMIT, 0);
    drv.Play(b);
    Render(512);
    Level l = Render(2048);
    drv.Stop(b);
    Render(512);
    return l;
  }
  // Yaw alone turns the listener and pitch stays 0; 90 looks along +y, so +x is on the right.
  void Face(float yaw, float x = 0, float y = 0) {
    float orient[2] = {yaw, 0}, pos[3] = {x, y, 0};
    drv.Listenerv(SLP_ORIENTATION, orient);
    drv.Listenerv(SLP_POSITION, pos);
    drv.Listener(SLP_COMMIT, 0);
  }
};

// The sources are 100 units away, inside the near distance of 200, so distance doesn't change the
// level and only the side is tested.
TEST_P(SpatialDriver, PositionAndOrientationGiveTheSide) {
  Start();
  Face(90);
  Level east = At(100, 0, 200, 1000), west = At(-100, 0, 200, 1000);
  EXPECT_GT(east.right, 2 * east.left);
  EXPECT_GT(west.left, 2 * west.right);
  Face(270);  // turned round: east is on the left
  Level turned = At(100, 0, 200, 1000);
  EXPECT_GT(turned.left, 2 * turned.right);
  // Moved past the source: it is now to the west of the listener.
  Face(90, 200, 0);
  // The listener stands at x = 200, so the source at 100 is 100 units to its left.
  Level passed = At(100, 0, 200, 1000);
  EXPECT_GT(passed.left, 2 * passed.right);
}

// Sources are straight ahead, so both sides are equal and only distance counts. The level is near
// / distance, with the distance held between near and far: 64 / 640 = 0.1, and 64 / 128 = 0.5 once
// far stops it.
TEST_P(SpatialDriver, NearAndFarDistancesShapeTheLevel) {
  Start();
  Face(90);
  double nearLevel = At(0, 64, 64, 10000).both();
  ASSERT_GT(nearLevel, 0.05);
  struct Case {
    float y, nearD, farD;
    double ratio;  // to the level at the near distance
  } cases[] = {
      {32, 64, 10000, 1},    // inside the near distance: not attenuated
      {640, 64, 10000, 0.1},  // ten times as far: a tenth
      {640, 64, 128, 0.5},   // beyond the far distance it grows no quieter
  };
  for (const Case& c : cases)
    EXPECT_NEAR(At(0, c.y, c.nearD, c.farD).both() / nearLevel, c.ratio, 0.03) << c.y << " " << c.farD;
}

// Facing south, the listener has west on its right, so the world source is on the same side as the
// relative one. The pan cancels out of the ratio, which leaves 200 / 4900, about 0.04.
TEST_P(SpatialDriver, ListenerRelativePositionFollowsTheListener) {
  Start();
  Face(270, 5000, 0);  // far away, looking south
  // Relative to the listener, +x is on its right wherever it stands.
  Level rel = At(100, 0, 200, 100000, 1);
  EXPECT_GT(rel.right, 2 * rel.left);
  Level world = At(100, 0, 200, 100000, 0);  // 4900 units away
  EXPECT_NEAR(world.both() / rel.both(), 200.0 / 4900, 0.01);
}

TEST_P(SoundDriver, ReverbLeavesATailAfterTheSound) {
  Start();
  auto tail = [&](bool withReverb) {
    if (withReverb) {
      float env[4] = {1, 0.7f, 0.9f, 0.3f};
      // Pass events and commit are both sent, so the environment takes effect whichever of them
      // the driver waits for.
      drv.Event(SEV_PASS_START);
      drv.Listenerv(SLP_ENVIRONMENT, env);
      drv.Listener(SLP_COMMIT, 0);
      drv.Event(SEV_PASS_END);
    }
    Tone t(1, RATE / 10, RATE / 10);
    SfxBuffer* b = Playing(t);
    drv.Play(b);
    // 0.2 s is twice the length of the sound, so whatever is heard afterwards is reverb.
    Render(OUT_RATE / 5);
    drv.Refresh(b);
    EXPECT_FALSE(b->flags & BUF_PLAYING);
    return Render(2048).both();
  };
  // The dry case has to come first, because the environment stays set once it has been given.
  EXPECT_LT(tail(false), SILENT);
  EXPECT_GT(tail(true), 1e-3);
}

// Unknown property 99 must be ignored, and no OpenAL error may be left pending. Reading the values
// back shows that the doppler factor and the speed of sound arrived, and the last check that sound
// still plays.
TEST_P(SoundDriver, ListenerPropertiesAreAccepted) {
  Start();
  float mix[2] = {16, 44100}, vel[3] = {10, 20, 0};
  drv.Listenerv(SLP_MIX_FORMAT, mix);
  drv.Listenerv(SLP_VELOCITY, vel);
  drv.Listener(SLP_UNITS_PER_METRE, 36);
  drv.Listener(SLP_DOPPLER_FACTOR, 1);
  drv.Listener(99, 1);
  drv.Listenerv(99, vel);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_FACTOR), 1);
  EXPECT_NEAR(alGetFloat(AL_SPEED_OF_SOUND), 343.3f * 36, 1);
  EXPECT_GT(LevelWith(SBP_VOLUME, 1).both(), 0.05);
}

class CompatDriver : public SoundDriver {
 protected:
  // The level after a 0.1 s sound has ended: only reverb is left.
  double TailAfter(const std::function<void()>& change) {
    // The change comes before the buffer is made, so the whole sound runs under the new setting.
    change();
    Tone t(1, RATE / 10, RATE / 10);
    SfxBuffer* b = Playing(t);
    drv.Play(b);
    Render(OUT_RATE / 5);
    return Render(2048).both();
  }
};

// Starts the library once per set of arguments. The absent text "[Result" would appear in any
// failure report, and with -noeax nothing may mention EAX at all.
TEST_P(CompatDriver, StartUpMessages) {
  struct Case {
    const char* args;
    std::vector<const char*> present, absent;
  } cases[] = {
      {"Kelvarne -verbose",
       {"QS_Init(KVCompat): Initializing sound driver...\n", "QS_Init(KVCompat): EAX2 is available.\n",
        "QS_Init(KVCompat): Number of hardware 3D buffers: "},
       {"[Result"}},
      {"Kelvarne -verbose -noeax",
       {"QS_Init(KVCompat): Initializing sound driver...\n", "QS_Init(KVCompat): Number of hardware 3D buffers: "},
       {"EAX"}},
  };
  for (const Case& c : cases) {
    Start(c.args);
    for (const char* text : c.present) EXPECT_NE(startLog.find(text), std::string::npos) << c.args << ": " << text;
    for (const char* text : c.absent) EXPECT_EQ(startLog.find(text), std::string::npos) << c.args << ": " << text;
    drv.Shutdown();
    started = false;
    Sys_FreeLibrary(lib);
    // Tells TearDown that this library is already gone; the last round leaves nothing for it to
    // unload.
    lib = nullptr;
    ArgShutdown();
  }
}

// The first sound is played with the environment set but not committed. The second sends only the
// commit, so its tail proves that the waiting values were kept.
TEST_P(CompatDriver, ReverbWaitsForTheCommitAndNeedsEffects) {
  float env[4] = {1, 0.7f, 0.9f, 0.3f};
  Start();
  EXPECT_LT(TailAfter([&] { drv.Listenerv(SLP_ENVIRONMENT, env); }), SILENT);  // not committed
  EXPECT_GT(TailAfter([&] { drv.Listener(SLP_COMMIT, 0); }), 1e-3);
}

// The same values and commit as with effects, so only the switch can explain the silence.
TEST_P(CompatDriver, NoReverbWithNoEax) {
  float env[4] = {1, 0.7f, 0.9f, 0.3f};
  Start("Kelvarne -noeax");
  EXPECT_LT(TailAfter([&] {
              drv.Listenerv(SLP_ENVIRONMENT, env);
              drv.Listener(SLP_COMMIT, 0);
            }),
            SILENT);
}

TEST_P(CompatDriver, VolumeAtOrBelowZeroCountsFromMinusOne) {
  Start();
  double full = LevelWith(SBP_VOLUME, 1).both();
  EXPECT_NEAR(LevelWith(SBP_VOLUME, -1).both() / full, 1, 0.02);
  // The gain is 10 to the power of -2000 / 2000, which is 0.1.
  EXPECT_NEAR(LevelWith(SBP_VOLUME, -0.8f).both() / full, 0.1, 0.01);  // -2000 hundredths of a decibel
}

// A setting made before loading is dropped, so freq stays at the nominal rate until the factor is
// set again on the loaded buffer.
TEST_P(CompatDriver, SettingsWaitForALoadedSample) {
  Start();
  SfxBuffer* b = Make(0);
  drv.Set(b, SBP_RATE_FACTOR, 2);
  EXPECT_EQ(b->freq, RATE);
  Tone t(1, RATE / 10, RATE / 10);
  drv.Load(b, &t.sample);
  drv.Set(b, SBP_RATE_FACTOR, 2);
  EXPECT_EQ(b->freq, 2 * RATE);
}

// Adds nothing; the separate name lets these tests run for one library only.
class A3DDriver : public SoundDriver {};

// Changes made between the two pass events are held back until the second. Outside a pass a change
// is heard without any further call.
TEST_P(A3DDriver, PassEventsFrameTheChanges) {
  Start("Kelvarne -verbose");
  EXPECT_NE(startLog.find("QS_Init(A3D): Starting A3D 3.0...\n"), std::string::npos) << startLog;
  Tone t(1, RATE, RATE);
  SfxBuffer* b = Playing(t);
  drv.Play(b);
  Render(512);
  drv.Event(SEV_PASS_START);
  drv.Set(b, SBP_VOLUME, 0);
  EXPECT_GT(Render(1024).both(), 0.05);  // not submitted yet
  drv.Event(SEV_PASS_END);
  Render(256);
  EXPECT_LT(Render(1024).both(), SILENT);
  drv.Set(b, SBP_VOLUME, 1);  // outside a frame: at once
  Render(256);
  EXPECT_GT(Render(1024).both(), 0.05);
}

// The buffer is older than the reverb, so making the reverb must also reach buffers already
// loaded. No commit is sent here.
TEST_P(A3DDriver, ReverbIsMadeOnFirstUse) {
  Start();
  float env[4] = {1, 0.7f, 0.9f, 0.3f}, quiet[4] = {0, 0.7f, 0.9f, 0.3f};
  Tone t(1, RATE / 10, RATE / 10);
  SfxBuffer* b = Playing(t);  // loaded before the reverb exists
  drv.Listenerv(SLP_ENVIRONMENT, env);
  drv.Play(b);
  Render(OUT_RATE / 5);
  EXPECT_GT(Render(2048).both(), 1e-3);
  drv.Listenerv(SLP_ENVIRONMENT, quiet);  // a later change reaches the same reverb
  // One second lets the old tail fade, so the last check hears only the play under the silent
  // environment.
  Render(OUT_RATE);
  drv.Play(b);
  Render(OUT_RATE / 5);
  EXPECT_LT(Render(2048).both(), SILENT);
}

// Shared tests run for both libraries; the two suites at the end are bound to the one driver whose
// behaviour they describe.
INSTANTIATE_TEST_SUITE_P(Drivers, SoundDriver, testing::Values("qsKVCompat.dll", "qsKVA3D.dll"));
INSTANTIATE_TEST_SUITE_P(Drivers, SpatialDriver, testing::Values("qsKVCompat.dll", "qsKVA3D.dll"));
INSTANTIATE_TEST_SUITE_P(Drivers, CompatDriver, testing::Values("qsKVCompat.dll"));
INSTANTIATE_TEST_SUITE_P(Drivers, A3DDriver, testing::Values("qsKVA3D.dll"));

}  // namespace
