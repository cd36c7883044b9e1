/*
 * Converts the engine's volume, pan and reverb numbers into decibels, linear gains and EFX
 * presets, and works out the padding behind a sample. The functions keep no state and call no
 * device. Pan and volume pass through hundredths of a decibel and come back as gains, while both
 * reverb functions first pick an environment and then adjust its preset.
 */
#include "drivers/sound/common/sound_math.h"

#include <algorithm>
#include <cmath>

namespace kvsnd {

// The ends are settled before the logarithm, which has no finite value at 0. 0.5 gives -602, cut
// toward zero.
int VolumeToMb(float value) {
  if (value >= 1) return 0;
  if (value <= 0) return -10000;
  return std::max(-10000, static_cast<int>(2000 * std::log10(value)));
}

// The floor gives true zero instead of a tiny gain, and positive input is capped at full level.
float MbToGain(int mb) {
  if (mb <= -10000) return 0;
  return std::pow(10.0f, std::min(mb, 0) / 2000.0f);
}

int PanToDevice(float p) {
  if (p >= 1) return 10000;
  if (p <= -1) return -10000;
  if (p == 0) return 0;
  if (p > 0) return static_cast<int>(-2000 * std::log10(1 - p));
  return static_cast<int>(2000 * std::log10(1 + p));
}

// Only the side away from the pan is lowered: 602 gives left about 0.5, right 1.
void DevicePanGains(int pan, float* left, float* right) {
  *left = pan > 0 ? MbToGain(-pan) : 1;
  *right = pan < 0 ? MbToGain(pan) : 1;
}

void LinearPanGains(float pan, float* left, float* right) {
  float p = std::clamp(pan, -1.0f, 1.0f);
  *left = p > 0 ? 1 - p : 1;
  *right = p < 0 ? 1 + p : 1;
}

// 1000 gives 1047 / 32 = 32 blocks, so 1024; 0 or less gives 32.
int PaddedLength(int count) { return (std::max(count, 0) + 16 + 31) / 32 * 32; }

void FillFade(void* data, int count, int length, int bytesPer) {
  if (bytesPer == 2) {
    auto* out = static_cast<int16_t*>(data);
    const int s = 0, v = count > 0 ? out[count - 1] : s;
    // The first padding sample repeats the last value v, and each later one moves a sixteenth
    // nearer to silence s.
    for (int i = 0; count + i < length; i++)
      out[count + i] = static_cast<int16_t>(v + std::min(i * 0.0625f, 1.0f) * (s - v));
  } else {
    auto* out = static_cast<uint8_t*>(data);
    const int s = 128, v = count > 0 ? out[count - 1] : s;
    for (int i = 0; count + i < length; i++)
      out[count + i] = static_cast<uint8_t>(v + std::min(i * 0.0625f, 1.0f) * (s - v));
  }
}

int ReverbEnvironment(float space, float decay) {
  // A long decay lifts a small space to the generic environment.
  if (decay > 0.5f && space < 0.2f) space = 0.2f;
  if (space >= 1) return ENV_PLAIN;
  if (space >= 0.8f) return ENV_CONCERTHALL;
  if (space >= 0.6f) return ENV_AUDITORIUM;
  if (space >= 0.4f) return ENV_CAVE;
  if (space >= 0.2f) return ENV_GENERIC;
  return ENV_ROOM;
}

EFXEAXREVERBPROPERTIES EnvironmentPreset(int environment) {
  switch (environment) {
    case ENV_ROOM: return EFX_REVERB_PRESET_ROOM;
    case ENV_AUDITORIUM: return EFX_REVERB_PRESET_AUDITORIUM;
    case ENV_CONCERTHALL: return EFX_REVERB_PRESET_CONCERTHALL;
    case ENV_CAVE: return EFX_REVERB_PRESET_CAVE;
    case ENV_PLAIN: return EFX_REVERB_PRESET_PLAIN;
    default: return EFX_REVERB_PRESET_GENERIC;
  }
}

EFXEAXREVERBPROPERTIES ScaledReverb(const float* values) {
  float volume = values[0], space = values[1], decay = values[2], damping = values[3];
  EFXEAXREVERBPROPERTIES r = EnvironmentPreset(ReverbEnvironment(space, decay));
  r.flGain = MbToGain(VolumeToMb(volume));
  // Decay 0.5 keeps the preset's time and 1 multiplies it by 1.75.
  r.flDecayTime = std::clamp(r.flDecayTime * ((decay - 0.5f) * 1.5f + 1), 0.1f, 20.0f);
  float hf = std::max((1.2f - damping) * 1.1f, 0.1f);
  r.flGainHF = std::clamp(r.flGainHF * hf, 0.0f, 1.0f);
  r.flRoomRolloffFactor = 1.3f;
  return r;
}

EFXEAXREVERBPROPERTIES PresetReverb(const float* values) {
  float volume = values[0], space = values[1], decay = values[2], damping = values[3];
  EFXEAXREVERBPROPERTIES r = EnvironmentPreset(ReverbEnvironment(space, decay));
  r.flGain = std::clamp(volume, 0.0f, 1.0f);
  // Here the decay replaces the preset's time instead of scaling it.
  r.flDecayTime = decay + 0.05f;
  r.flDecayHFRatio = std::clamp(1.5f - damping, 0.1f, 2.0f);
  return r;
}

}  // namespace kvsnd
