// The drivers' conversions: decibels and pan, the fade after a whole sample,
// the reverb environments and their scaling.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drivers/sound/common/sound_math.h"

namespace {

using namespace kvsnd;

// Results are cut toward zero, so 0.99999 gives 0 and not -1. Values past either end are held at
// the limit, among them 1e-6, which would come to -12000.
TEST(SoundConversions, VolumeAndPanToHundredthsOfADecibel) {
  struct Case {
    float value;
    int hundredths;
  } volumes[] = {{0, -10000}, {1, 0}, {2, 0}, {0.5f, -602}, {-0.5f, -10000}, {1e-6f, -10000}, {0.99999f, 0}},
    pans[] = {{0, 0}, {1, 10000}, {2, 10000}, {0.5f, 602}, {-0.5f, -602}, {-1, -10000}, {-0.75f, -1204}};
  for (const Case& c : volumes) EXPECT_EQ(VolumeToMb(c.value), c.hundredths) << c.value;
  for (const Case& c : pans) EXPECT_EQ(PanToDevice(c.value), c.hundredths) << c.value;
  EXPECT_FLOAT_EQ(MbToGain(-10000), 0);
  // The tolerance is needed because -602 was itself cut from about -602.06.
  EXPECT_NEAR(MbToGain(-602), 0.5, 0.001);
}

// The linear pan keeps one side at 1 and lowers the other. Pans 2 and -3 show the clamp to the
// ends.
TEST(SoundConversions, PanGainsOfTheTwoSides) {
  struct Case {
    float pan, left, right;
  } cases[] = {{-0.5f, 1, 0.5f}, {2, 0, 1}, {0, 1, 1}, {0.25f, 0.75f, 1}, {-3, 1, 0}};
  for (const Case& c : cases) {
    float l, r;
    LinearPanGains(c.pan, &l, &r);
    EXPECT_FLOAT_EQ(l, c.left) << c.pan;
    EXPECT_FLOAT_EQ(r, c.right) << c.pan;
  }
  float l, r;
  // The way through decibels should end at the same gains: -0.5 gives -602, so right is about 0.5
  // and left stays 1.
  DevicePanGains(PanToDevice(-0.5f), &l, &r);
  EXPECT_FLOAT_EQ(l, 1);
  EXPECT_NEAR(r, 0.5, 0.001);
}

TEST(SoundConversions, WholeSampleBufferFadesToSilence) {
  // 1000 and 1008 both fit into 1024 with their 16 extra samples. 1009 needs 1025, which rounds up
  // to 1056.
  EXPECT_EQ(PaddedLength(1000), 1024);
  EXPECT_EQ(PaddedLength(1008), 1024);
  EXPECT_EQ(PaddedLength(1009), 1056);
  EXPECT_EQ(PaddedLength(0), 32);

  std::vector<uint8_t> u8(1024, 0);
  // 228 lies 100 above the 8-bit silence of 128, so each step falls by 6.25, cut to a whole
  // number: 228, 221.75, 215.5.
  u8[999] = 228;
  FillFade(u8.data(), 1000, 1024, 1);
  const int expect8[] = {228, 221, 215, 209, 203, 196, 190, 184, 178, 171, 165, 159, 153, 146, 140, 134};
  for (int i = 0; i < 16; i++) EXPECT_EQ(u8[1000 + i], expect8[i]) << i;
  for (int i = 16; i < 24; i++) EXPECT_EQ(u8[1000 + i], 128) << i;

  // The filler 7 would show up wherever the padding was not written.
  std::vector<int16_t> s16(1024, 7);
  s16[999] = -1000;
  FillFade(s16.data(), 1000, 1024, 2);
  EXPECT_EQ(s16[999], -1000);  // the sample itself is kept
  EXPECT_EQ(s16[1000], -1000);
  // One step is 62.5, so the exact value is -937.5, cut toward zero.
  EXPECT_EQ(s16[1001], -937);
  EXPECT_EQ(s16[1008], -500);
  EXPECT_EQ(s16[1015], -62);
  for (int i = 1016; i < 1024; i++) EXPECT_EQ(s16[i], 0) << i;

  // With no last sample to fade from, the padding is silence from its first sample.
  std::vector<uint8_t> empty(32, 0);
  FillFade(empty.data(), 0, 32, 1);
  for (uint8_t v : empty) EXPECT_EQ(v, 128);
}

// Checks each threshold at its exact value. Decay 0.7 lifts space 0.1 to generic, while exactly
// 0.5 does not.
TEST(SoundConversions, ReverbEnvironmentBySpaceAndDecay) {
  struct Case {
    float space, decay;
    int env;
  } cases[] = {
      {0.1f, 0.7f, ENV_GENERIC}, {0.1f, 0.5f, ENV_ROOM},        {1.0f, 0, ENV_PLAIN},
      {0.8f, 0, ENV_CONCERTHALL}, {0.6f, 0, ENV_AUDITORIUM},   {0.4f, 0, ENV_CAVE},
      {0.2f, 0, ENV_GENERIC},    {0.19f, 0.2f, ENV_ROOM},
  };
  for (const Case& c : cases) EXPECT_EQ(ReverbEnvironment(c.space, c.decay), c.env) << c.space << " " << c.decay;
}

TEST(SoundConversions, ScaledReverbOverThePreset) {
  const EFXEAXREVERBPROPERTIES generic = EFX_REVERB_PRESET_GENERIC;
  float values[4] = {0.5f, 0.1f, 1.0f, 0.2f};  // decay above 0.5 lifts the space to generic
  EFXEAXREVERBPROPERTIES r = ScaledReverb(values);
  EXPECT_NEAR(r.flGain, 0.5, 0.001);
  // (1 - 0.5) * 1.5 + 1 = 1.75.
  EXPECT_NEAR(r.flDecayTime, generic.flDecayTime * 1.75f, 0.001);
  // (1.2 - 0.2) * 1.1 = 1.1.
  EXPECT_NEAR(r.flGainHF, generic.flGainHF * 1.1f, 0.001);
  EXPECT_FLOAT_EQ(r.flRoomRolloffFactor, 1.3f);

  // Decay 40 gives a factor of 60.25 and -40 a negative one, so both limits are reached. Damping 0
  // asks for 1.32 times the preset's level, and damping 2 falls below the floor.
  struct Case {
    float decay, damping, decayTime, gainHF;
  } limits[] = {
      {40, 0.2f, 20, generic.flGainHF * 1.1f},    // decay kept within 20 s
      {-40, 0.2f, 0.1f, generic.flGainHF * 1.1f}, // and above 0.1 s
      {1, 0, generic.flDecayTime * 1.75f, 1},     // never above full level
      {1, 2, generic.flDecayTime * 1.75f, generic.flGainHF * 0.1f},  // damping factor at least 0.1
  };
  for (const Case& c : limits) {
    // Space 0.3 is generic by itself, so the decay changes only the time.
    float v[4] = {1, 0.3f, c.decay, c.damping};
    EFXEAXREVERBPROPERTIES s = ScaledReverb(v);
    EXPECT_NEAR(s.flDecayTime, c.decayTime, 0.001) << c.decay << " " << c.damping;
    EXPECT_NEAR(s.flGainHF, c.gainHF, 0.001) << c.decay << " " << c.damping;
  }

  float preset[4] = {0.4f, 1.0f, 0.3f, 0.5f};
  EFXEAXREVERBPROPERTIES p = PresetReverb(preset);
  const EFXEAXREVERBPROPERTIES plain = EFX_REVERB_PRESET_PLAIN;
  EXPECT_FLOAT_EQ(p.flGain, 0.4f);
  EXPECT_FLOAT_EQ(p.flDecayTime, 0.35f);
  // Density is not among the fields changed, so it shows which preset space 1 picked.
  EXPECT_FLOAT_EQ(p.flDensity, plain.flDensity);
}

}  // namespace
