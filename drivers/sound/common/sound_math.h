// The conversions of the sound drivers: decibels, pan, the fade after a
// whole-sample device buffer and the reverb environments. No device needed.
#pragma once

#include <AL/efx-presets.h>

#include <cstdint>

namespace kvsnd {

// Linear volume to hundredths of a decibel, -10000..0.
int VolumeToMb(float value);
// Hundredths of a decibel to a linear gain (-10000 and below is silence).
float MbToGain(int mb);
// Pan -1..1 to the device pan in hundredths of a decibel, -10000..10000.
int PanToDevice(float pan);
// Device pan to the gains of the two sides.
void DevicePanGains(int pan, float* left, float* right);
// Pan -1..1 straight to the gains of the two sides (no decibels).
void LinearPanGains(float pan, float* left, float* right);

// Samples of a whole-sample device buffer: the sample, then at least 16
// more, rounded up to a multiple of 32.
int PaddedLength(int count);
// Writes the padding after count samples up to length: a fade from the last
// sample value to silence over 16 samples, then silence.
void FillFade(void* data, int count, int length, int bytesPer);

// Reverb environment numbers.
enum {
  ENV_GENERIC = 0,
  ENV_ROOM = 2,
  ENV_AUDITORIUM = 6,
  ENV_CONCERTHALL = 7,
  ENV_CAVE = 8,
  ENV_PLAIN = 19,
};
int ReverbEnvironment(float space, float decay);
EFXEAXREVERBPROPERTIES EnvironmentPreset(int environment);
// The sector reverb (volume, space, decay, damping) over the environment's
// preset: room level, decay time scaled, high frequencies damped.
EFXEAXREVERBPROPERTIES ScaledReverb(const float* values);
// The reverb as one preset record: environment, volume, decay d + 0.05,
// damping as the high-frequency decay ratio.
EFXEAXREVERBPROPERTIES PresetReverb(const float* values);

}  // namespace kvsnd
