// The built-in driver on an OpenAL loopback device: what is played comes out
// of the rendered samples, the refresh streams samples longer than the ring,
// stop silences, 3D sounds fall off with distance and sit on the right side,
// and the sector reverb reaches the EFX effect. The clock moves with the
// rendered samples.
#define AL_ALEXT_PROTOTYPES 1
#include "engine/audio/sfx/sfx_openal.h"

#include <AL/al.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/sfx/sfx_driver.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_timer.h"
#include "engine/core/base/z_zone.h"

namespace {

// Both the loopback device and the frame arithmetic in Run and Rms use this rate: 10 ms is exactly
// 441 stereo frames, so steps that are multiples of 10 ms keep sound and clock together.
constexpr int kRate = 44100;
// Run moves this on as it renders. It starts at 1000, and the driver's end times count from that
// start, so the tests subtract 1000 before comparing them.
uint64_t g_nowMs = 1000;
uint64_t FakeClock() { return g_nowMs; }

// A sample of ms milliseconds whose signal is loud where loud(ms) says so:
// a square wave of 1/4 full scale around the format's silence.
struct TestSample {
  // The sign flips every 20 samples whatever the rate, so the tone is about 276 Hz at 11025 Hz and
  // about 1102 Hz at 44100 Hz. The record points into data: a copy of a TestSample would still
  // point at the first one's bytes.
  TestSample(int bytes, int rate, int ms, const std::function<bool(int)>& loud) {
    const int n = rate * ms / 1000;
    data.resize(static_cast<size_t>(n * bytes));
    for (int i = 0; i < n; ++i) {
      const bool on = loud(i * 1000 / rate);
      const int sign = (i / 20) % 2 ? 1 : -1;
      // 8-bit samples are unsigned with silence at 128, so loud means 96 or 160. 16-bit samples
      // swing by 8192 around 0, the same quarter of full scale, so one pair of thresholds fits
      // both formats.
      if (bytes == 1) data[static_cast<size_t>(i)] = static_cast<uint8_t>(128 + (on ? 32 * sign : 0));
      else {
        const int16_t v = static_cast<int16_t>(on ? 8192 * sign : 0);
        // Low byte first: -8192 is stored as 00 E0.
        data[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(v);
        data[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(v >> 8);
      }
    }
    // The size is in bytes and n in samples: one second of 16 bits at 22050 Hz gives 44100 and
    // 22050.
    sample = {1, data.data(), static_cast<int32_t>(data.size()), n, bytes, rate, 0};
  }
  std::vector<uint8_t> data;
  SfxSample sample;
};

bool Always(int) { return true; }

class BuiltInDriver : public testing::Test {
 protected:
  // The arguments, the clock and the loopback choice are in place before Init runs. The capture is
  // closed before the assertion, so a failed start can print what the driver logged.
  void SetUp() override {
    Z_InitWithSize(8 << 20);
    g_nowMs = 1000;
    Sys_SetClockSource(FakeClock);
    ArgInit(Args());
    QS_DSoundUseLoopback(kRate);
    testing::internal::CaptureStdout();
    const int ok = sfxd_dsound.Init();
    initLog = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << initLog;
  }
  // Undoes SetUp in reverse: the buffers go while the driver is still up, and the zone goes last.
  void TearDown() override {
    for (SfxBuffer* b : buffers) sfxd_dsound.DestroyBuffer(b);
    sfxd_dsound.Shutdown();
    QS_DSoundUseLoopback(0);
    Sys_SetClockSource(nullptr);
    ArgShutdown();
    Z_Shutdown();
  }
  // The reverb is left out where it would blur what is measured.
  virtual const char* Args() const { return "Kelvarne -noeax"; }
  // Hands the buffer to the fixture, which refreshes it in Run and destroys it in TearDown. A
  // refused buffer comes back null and is not recorded.
  SfxBuffer* Create(int flags, int bits, int rate) {
    SfxBuffer* b = sfxd_dsound.CreateBuffer(flags, bits, rate);
    if (b) buffers.push_back(b);
    return b;
  }
  // Renders ms milliseconds, refreshing the playing buffers every 100 ms as
  // the engine's refresh thread does; appends to out (stereo frames).
  void Run(int ms, bool refresh = true) {
    for (int done = 0; done < ms;) {
      // Cuts the step at the next multiple of 100 ms, so a refresh falls due at the same clock
      // times however the runs are divided. From 1250, a run of 200 ms goes 50, 100, 50 and
      // refreshes at 1300 and 1400.
      const int step = std::min(100 - static_cast<int>(g_nowMs % 100), ms - done);
      std::vector<int16_t> block(static_cast<size_t>(2 * kRate * step / 1000));
      QS_DSoundRender(block.data(), static_cast<int>(block.size() / 2));
      out.insert(out.end(), block.begin(), block.end());
      // The clock moves before the refresh, so the driver compares its end time with the moment
      // the rendered samples have reached.
      g_nowMs += static_cast<uint64_t>(step);
      done += step;
      if (refresh && g_nowMs % 100 == 0)
        for (SfxBuffer* b : buffers)
          if (b->flags & BUF_PLAYING) sfxd_dsound.Refresh(b);
    }
  }
  // Root mean square of one channel (0 left, 1 right, 2 both) of out, from
  // ms `from` to ms `to`.
  double Rms(int from, int to, int channel = 2) const {
    // Times count from the last out.clear(), not from the clock. A range past what was rendered
    // throws in at(), and an empty range gives NaN, so a test must run long enough first.
    double sum = 0;
    int n = 0;
    for (size_t f = static_cast<size_t>(kRate) * from / 1000; f < static_cast<size_t>(kRate) * to / 1000; ++f)
      for (int c = 0; c < 2; ++c)
        if (channel == 2 || channel == c) {
          const double v = out.at(2 * f + c);
          sum += v * v;
          ++n;
        }
    return std::sqrt(sum / n);
  }
  void Start(SfxBuffer* b, SfxSample* s, uint32_t flags = 0) {
    // Only the repeat bit is replaced. Others, such as BUF_SPATIAL, describe the buffer itself and
    // must survive a new start.
    b->flags = (b->flags & ~BUF_LOOPING) | flags;
    sfxd_dsound.Load(b, s);
    sfxd_dsound.Play(b);
  }

  std::string initLog;
  std::vector<SfxBuffer*> buffers;
  // Interleaved left and right samples. Successive runs append, so a test that runs 200 ms and
  // then 300 ms finds the second part at 200 to 500.
  std::vector<int16_t> out;
};

// Limits for Rms on the 16-bit scale. kLoud is under a fifth of the square wave's 8192, which
// leaves room for losses in panning and resampling.
constexpr double kLoud = 1500, kQuiet = 30;

TEST_F(BuiltInDriver, PlaysTheSampleAndEndsAtItsEndTime) {
  struct Case {
    int bits, rate, ms;
  } cases[] = {{8, 11025, 150}, {16, 44100, 100}, {16, 22050, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.rate << " Hz " << c.ms << " ms");
    out.clear();
    TestSample s(c.bits / 8, c.rate, c.ms, Always);
    SfxBuffer* b = Create(0, c.bits, c.rate);
    ASSERT_NE(b, nullptr);
    Start(b, &s.sample);
    EXPECT_EQ(b->flags & BUF_PLAYING, BUF_PLAYING);
    // Whole-number division twice: 150 ms at 11025 Hz is 1653 samples, which come back as 149 ms,
    // so the first case ends at 149 and not 150.
    EXPECT_EQ(b->endTime, static_cast<uint32_t>(g_nowMs - 1000 + s.sample.numSamples * 1000 / c.rate));
    // The extra 400 ms brings refreshes after the end time, and it is a refresh that ends the
    // sound: in the first case the one at 200 ms.
    Run(c.ms + 400);
    EXPECT_GT(Rms(10, c.ms - 10), kLoud);
    // After the sample the ring plays silence until the end time stops it.
    EXPECT_LT(Rms(c.ms + 5, c.ms + 400), kQuiet);
    // A sound that ran out is left as Stop leaves it: no longer playing, and stale.
    EXPECT_EQ(b->flags & (BUF_PLAYING | BUF_STALE), BUF_STALE);
  }
}

// The ring holds about 250 ms, so the first fill is all quiet and the loud part can only arrive
// through Refresh.
TEST_F(BuiltInDriver, RefreshStreamsASampleLongerThanTheRing) {
  // Quiet for 400 ms, then loud: only what the refresh copies in is loud.
  TestSample s(2, 22050, 1000, [](int ms) { return ms >= 400; });
  SfxBuffer* b = Create(0, 16, 22050);
  Start(b, &s.sample);
  EXPECT_EQ(b->written, b->length);
  Run(1300);
  EXPECT_LT(Rms(10, 390), kQuiet);
  EXPECT_GT(Rms(420, 990), kLoud);
  // Short windows, because a single late refill would vanish in the average over the whole loud
  // part.
  for (int t = 420; t < 980; t += 20) EXPECT_GT(Rms(t, t + 20), kLoud) << "gap at " << t << " ms";
  EXPECT_LT(Rms(1020, 1300), kQuiet);
  EXPECT_FALSE(b->flags & BUF_PLAYING);
}

// The 100 ms sample is shorter than the ring, so the copying has to wrap to the sample's start
// within one fill. Checking from 600 ms on covers data written well after that first fill.
TEST_F(BuiltInDriver, ARepeatingSampleKeepsRepeating) {
  TestSample s(2, 44100, 100, Always);
  SfxBuffer* b = Create(0, 16, 44100);
  Start(b, &s.sample, BUF_LOOPING);
  Run(1500);
  EXPECT_TRUE(b->flags & BUF_PLAYING);
  for (int t = 600; t < 1500; t += 20) EXPECT_GT(Rms(t, t + 20), kLoud) << "gap at " << t << " ms";
}

TEST_F(BuiltInDriver, StopSilencesAndPlayStartsAgainFromTheBeginning) {
  // Loud for its first 100 ms only.
  TestSample s(2, 44100, 1000, [](int ms) { return ms < 100; });
  SfxBuffer* b = Create(0, 16, 44100);
  Start(b, &s.sample);
  Run(200);
  sfxd_dsound.Stop(b);
  EXPECT_EQ(b->flags & (BUF_PLAYING | BUF_STALE), BUF_STALE);
  Run(300);
  EXPECT_GT(Rms(10, 90), kLoud);
  EXPECT_LT(Rms(210, 500), kQuiet);

  // The restart falls at 500 ms in out. By then the refreshes have moved past the first fill, so
  // Play has to fill the ring again from the sample's start: written is back at a full ring and
  // the stale mark is gone.
  sfxd_dsound.Play(b);
  EXPECT_EQ(b->flags & (BUF_PLAYING | BUF_STALE), BUF_PLAYING);
  EXPECT_EQ(b->written, b->length);
  Run(300);
  EXPECT_GT(Rms(510, 590), kLoud);
  EXPECT_LT(Rms(620, 800), kQuiet);

  // Reset forgets the sample; play without one does nothing.
  sfxd_dsound.Reset(b);
  EXPECT_EQ(b->sample, nullptr);
  sfxd_dsound.Play(b);
  EXPECT_EQ(b->flags & (BUF_PLAYING | BUF_STALE), 0u);
}

TEST_F(BuiltInDriver, LoadWhilePlayingGoesOnFromTheNewSamplesStart) {
  TestSample quiet(2, 44100, 1000, [](int) { return false; }), loud(2, 44100, 150, Always);
  SfxBuffer* b = Create(0, 16, 44100);
  Start(b, &quiet.sample, BUF_LOOPING);
  Run(300);
  // Calls Load alone, without Play: the buffer must keep playing and switch from the old data to
  // the new at 300 ms in out.
  sfxd_dsound.Load(b, &loud.sample);
  EXPECT_TRUE(b->flags & BUF_PLAYING);
  Run(300);
  EXPECT_LT(Rms(10, 300), kQuiet);
  EXPECT_GT(Rms(305, 445), kLoud);
}

// The ring lengths are a quarter second of bytes rounded up to a multiple of 8: 2756 becomes 2760,
// 5512 stays, and 22050 becomes 22056.
TEST_F(BuiltInDriver, BufferRecordAndRing) {
  struct Case {
    int bits, rate, length;
  } cases[] = {{8, 11025, 2760}, {16, 11025, 5512}, {16, 44100, 22056}};
  for (const Case& c : cases) {
    SfxBuffer* b = Create(SFXBF_3D, c.bits, c.rate);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->length, c.length);
    EXPECT_EQ(b->bytes, c.bits / 8);
    EXPECT_EQ(b->freq, c.rate);
    EXPECT_EQ(b->flags, BUF_SPATIAL);
    EXPECT_NE(b->ptr3D, nullptr);
    TestSample shortOne(c.bits / 8, c.rate, 50, Always), longOne(c.bits / 8, c.rate, 500, Always);
    sfxd_dsound.Load(b, &shortOne.sample);
    // The sample fits, so the write position stops right behind it: 50 ms of 8 bits at 11025 Hz
    // leaves both values at 551. The 500 ms sample below fills the ring, and the position wraps to
    // 0.
    EXPECT_EQ(b->cursor, shortOne.sample.size);
    EXPECT_EQ(b->written, shortOne.sample.size);
    sfxd_dsound.Load(b, &longOne.sample);
    EXPECT_EQ(b->cursor, 0);
    EXPECT_EQ(b->written, c.length);
    sfxd_dsound.Set(b, SBP_RATE_FACTOR, 2);
    EXPECT_EQ(b->freq, 2 * c.rate);
  }
  EXPECT_EQ(Create(0, 16, 11025)->ptr3D, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Create(0, 12, 11025), nullptr);
  // Compares only the start of the message, since the text inside the bracket is the driver's own
  // detail.
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("QS_DSoundError: Failed to create buffer. [", 0), 0u);
}

TEST_F(BuiltInDriver, RateFactorChangesSpeedAndEndTime) {
  struct Case {
    float factor;
    int ms;  // how long the 400 ms sample plays
  } cases[] = {{0.5f, 800}, {2, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    out.clear();
    TestSample s(2, 11025, 400, Always);
    SfxBuffer* b = Create(0, 16, 11025);
    // Set before Start, because the end time is worked out from the rate in force when playing
    // begins: 400 ms at factor 0.5 lasts 800 ms.
    sfxd_dsound.Set(b, SBP_RATE_FACTOR, c.factor);
    Start(b, &s.sample);
    EXPECT_EQ(b->endTime, static_cast<uint32_t>(g_nowMs - 1000 + c.ms));
    Run(1000);
    for (int t = 10; t < c.ms - 20; t += 20) EXPECT_GT(Rms(t, t + 20), kLoud) << "gap at " << t << " ms";
    EXPECT_LT(Rms(c.ms + 40, 1000), kQuiet);
  }
}

// All three positions lie straight ahead of the listener, so the direction never changes and the
// ratios measure distance alone. At 32 the source is inside the near distance of 64 and plays at
// full volume, which makes it the reference.
TEST_F(BuiltInDriver, ThreeDimensionalVolumeFallsWithDistance) {
  TestSample s(2, 44100, 100, Always);
  SfxBuffer* b = Create(SFXBF_3D, 16, 44100);
  float origin[3] = {0, 0, 0}, facing[2] = {0, 0};
  sfxd_dsound.Listenerv(SLP_POSITION, origin);
  sfxd_dsound.Listenerv(SLP_ORIENTATION, facing);
  sfxd_dsound.Set(b, SBP_NEAR_DISTANCE, 64);
  sfxd_dsound.Set(b, SBP_FAR_DISTANCE, 4096);
  float near[3] = {128, 0, 0}, far[3] = {1024, 0, 0}, inside[3] = {32, 0, 0};
  sfxd_dsound.Setv(b, SBP_POSITION, inside);
  Start(b, &s.sample, BUF_LOOPING);
  Run(1000);
  sfxd_dsound.Setv(b, SBP_POSITION, near);
  sfxd_dsound.Listener(SLP_COMMIT, 0);
  Run(500);
  sfxd_dsound.Setv(b, SBP_POSITION, far);
  sfxd_dsound.Listener(SLP_COMMIT, 0);
  Run(500);
  // Each window starts at least 100 ms after the move before it, so the change of gain is over
  // when measuring begins.
  const double atInside = Rms(600, 1000), atNear = Rms(1100, 1500), atFar = Rms(1600, 2000);
  EXPECT_GT(atInside, kLoud);
  // Inverse distance beyond the near distance: 64/128 and 64/1024.
  EXPECT_NEAR(atNear / atInside, 0.5, 0.1);
  EXPECT_NEAR(atFar / atInside, 0.0625, 0.03);
}

// Yaw is in degrees counter-clockwise from east, so 90 faces north and puts an eastern source on
// the right.
TEST_F(BuiltInDriver, SoundsComeFromTheirSide) {
  struct Case {
    const char* what;
    int flags;
    float pan;
    float position[3];
    float yaw;
    int louder;  // 0 left, 1 right
  } cases[] = {
      {"pan right", 0, 1, {}, 0, 1},
      {"pan left", 0, -0.8f, {}, 0, 0},
      {"east of a listener facing north", SFXBF_3D, 0, {200, 0, 0}, 90, 1},
      {"east of a listener facing south", SFXBF_3D, 0, {200, 0, 0}, 270, 0},
      {"north of a listener facing east", SFXBF_3D, 0, {0, 200, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out.clear();
    TestSample s(2, 44100, 100, Always);
    SfxBuffer* b = Create(c.flags, 16, 44100);
    float origin[3] = {0, 0, 0}, facing[2] = {c.yaw, 0}, pos[3] = {c.position[0], c.position[1], c.position[2]};
    sfxd_dsound.Listenerv(SLP_POSITION, origin);
    sfxd_dsound.Listenerv(SLP_ORIENTATION, facing);
    if (c.flags) {
      sfxd_dsound.Set(b, SBP_NEAR_DISTANCE, 256);
      sfxd_dsound.Setv(b, SBP_POSITION, pos);
    } else {
      sfxd_dsound.Set(b, SBP_PAN, c.pan);
    }
    Start(b, &s.sample, BUF_LOOPING);
    Run(300);
    // The buffer stays in the fixture's list, so it must stop before its sample goes out of scope.
    // Otherwise the next case's refreshes would read freed data and its sound would mix in.
    sfxd_dsound.Stop(b);
    const double side[2] = {Rms(20, 280, 0), Rms(20, 280, 1)};
    EXPECT_GT(side[c.louder], 2 * side[1 - c.louder]) << side[0] << " " << side[1];
  }
}

// Volumes become hundredths of a decibel, cut to the range -10000 to 0: 0.5 gives -602, and 1e-6
// would give -12000 but stops at -10000. Pans use the same scale with the sign giving the side,
// positive for right.
TEST_F(BuiltInDriver, VolumeAndPanConversions) {
  struct Case {
    float value;
    int volume;
  } volumes[] = {{0, -10000}, {-0.5f, -10000}, {1, 0}, {3, 0}, {0.5f, -602}, {1e-6f, -10000}};
  for (const Case& c : volumes) EXPECT_EQ(QS_VolumeToMB(c.value), c.volume) << c.value;
  Case pans[] = {{0, 0}, {0.5f, 602}, {-0.5f, -602}, {1, 10000}, {-1, -10000}, {2, 10000}};
  for (const Case& c : pans) EXPECT_EQ(QS_PanToMB(c.value), c.volume) << c.value;

  // Volume 0 silences, -1 is full volume.
  TestSample s(2, 44100, 100, Always);
  SfxBuffer* b = Create(0, 16, 44100);
  Start(b, &s.sample, BUF_LOOPING);
  // A negative value here differs from one given to QS_VolumeToMB: the conversion treats it as
  // silence, while the property takes -1 as full volume.
  sfxd_dsound.Set(b, SBP_VOLUME, 0);
  Run(300);
  sfxd_dsound.Set(b, SBP_VOLUME, -1);
  Run(300);
  EXPECT_LT(Rms(100, 300), kQuiet);
  EXPECT_GT(Rms(400, 600), kLoud);
}

// Starts the driver without -noeax, so that Init can set up the reverb.
class ReverbDriver : public BuiltInDriver {
 protected:
  const char* Args() const override { return "Kelvarne"; }
};

TEST_F(ReverbDriver, SectorReverbSetsTheEffectAtCommit) {
  struct Env {
    float space, decay;
    int environment;
  } envs[] = {{0.1f, 0.7f, 0}, {0.1f, 0.5f, 2}, {1.0f, 0.5f, 19}, {0.85f, 0, 7}, {0.65f, 0, 6}, {0.45f, 0, 8}};
  for (const Env& e : envs) EXPECT_EQ(QS_ReverbEnvironment(e.space, e.decay), e.environment) << e.space;

  const ALuint effect = QS_DSoundReverbEffect();
  if (!effect) GTEST_SKIP() << "the device has no EFX reverb";
  EXPECT_NE(initLog.find("QS_DSoundInit: EAX initialized.\n"), std::string::npos);
  // Reads the effect object straight from OpenAL, so the checks see what the driver really sent.
  // The -1 remains if the query fails.
  auto get = [&](ALenum param) {
    float v = -1;
    alGetEffectf(effect, param, &v);
    return v;
  };
  const EFXEAXREVERBPROPERTIES plain = EFX_REVERB_PRESET_PLAIN, cave = EFX_REVERB_PRESET_CAVE;
  // The order is volume, space, decay and a value for the high frequencies. Space 1.0 with decay
  // 0.5 is environment 19 above, whose preset is the plain one, and a decay of 0.5 leaves the
  // preset's decay time unchanged.
  float quietPlain[4] = {0.5f, 1.0f, 0.5f, 0.1f};
  sfxd_dsound.Listenerv(SLP_ENVIRONMENT, quietPlain);
  EXPECT_NE(get(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR), 1.3f);  // waits for the commit
  sfxd_dsound.Listener(SLP_COMMIT, 0);
  EXPECT_FLOAT_EQ(get(AL_EAXREVERB_DECAY_TIME), plain.flDecayTime);
  // Volume 0.5 passes through whole hundredths of a decibel, -602, and comes back as 0.500035,
  // hence the tolerance.
  EXPECT_NEAR(get(AL_EAXREVERB_GAIN), std::pow(10.0f, -602 / 2000.0f), 1e-4);
  EXPECT_FLOAT_EQ(get(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR), 1.3f);
  EXPECT_NEAR(get(AL_EAXREVERB_GAINHF), std::pow(10.0f, QS_VolumeToMB(plain.flGainHF * 1.21f) / 2000.0f), 1e-4);

  // The upper end of the ranges: decay 1 stretches the cave's decay time by 1.75, with a ceiling
  // of 20 seconds, and 1.2 in the last place cuts its high-frequency gain to a tenth.
  float longCave[4] = {1, 0.5f, 1, 1.2f};
  sfxd_dsound.Listenerv(SLP_ENVIRONMENT, longCave);
  sfxd_dsound.Listener(SLP_COMMIT, 0);
  EXPECT_FLOAT_EQ(get(AL_EAXREVERB_DECAY_TIME), std::min(cave.flDecayTime * 1.75f, 20.0f));
  EXPECT_FLOAT_EQ(get(AL_EAXREVERB_GAIN), 1);
  EXPECT_NEAR(get(AL_EAXREVERB_GAINHF), std::pow(10.0f, QS_VolumeToMB(cave.flGainHF * 0.1f) / 2000.0f), 1e-4);
}

TEST_F(ReverbDriver, RefusedReverbValuesAreReportedUnlessIgnored) {
  if (!QS_DSoundReverbEffect()) GTEST_SKIP() << "the device has no EFX reverb";
  struct Case {
    const char* args;
    const char* log;
  } cases[] = {
      {"Kelvarne", "QS_EAXSetf (prop:5 value:nan) failed. Result: a003.\n"
                   "QS_EAXSetf (prop:5 value:nan) failed. Result: a003.\n"},
      {"Kelvarne -eaxignore", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // SetUp has already started the driver with the class's own arguments, so it is restarted for
    // Init to run under this case's. No buffers exist yet that the shutdown could strand.
    sfxd_dsound.Shutdown();
    ArgShutdown();
    ArgInit(c.args);
    testing::internal::CaptureStdout();
    ASSERT_EQ(sfxd_dsound.Init(), 1);
    // Drops the start-up messages, so the next capture holds only what the commits print.
    testing::internal::GetCapturedStdout();
    float undefinedDecay[4] = {1, 0.5f, NAN, 0.5f};
    testing::internal::CaptureStdout();
    // Sends the same values twice: each commit reports the refusal again, so the log has two equal
    // lines.
    for (int i = 0; i < 2; ++i) {
      sfxd_dsound.Listenerv(SLP_ENVIRONMENT, undefinedDecay);
      sfxd_dsound.Listener(SLP_COMMIT, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log);
  }
}

}  // namespace
