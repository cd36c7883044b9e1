// The OpenAL layer shared by the sound driver libraries: the device and its
// context, the sources that stand for device buffers, the decibel and pan
// conversions of the sound interface and the reverb.
#pragma once

#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <AL/efx-presets.h>

#include "drivers/sound/common/sound_math.h"

#include <cstdint>

namespace kvsnd {

// Setting this environment variable to a non-empty value makes the drivers
// open OpenAL's loopback device (stereo float at 44100 Hz, rendered by the
// caller with alcRenderSamplesSOFT) in place of the default output.
constexpr const char* LOOPBACK_VARIABLE = "KV_SOUND_LOOPBACK";
constexpr int LOOPBACK_RATE = 44100;

// The result code of the last OpenAL call that failed or was checked.
extern uint32_t lastResult;

// Opens the output device; with wantEfx, a device without the effects
// extension is refused (closed) and false returned.
bool OpenDevice(bool wantEfx);
// Makes the context on the open device current.
bool CreateContext();
void CloseDevice();
bool DeviceOpen();
bool ContextReady();
// Mono sources the device can mix at once.
int MonoSources();
// alGetError, remembered as the last result; true when no error.
bool AlOk();

// A device buffer: one source playing one OpenAL buffer.
struct Voice {
  ALuint source;
  ALuint buffer;   // 0 while no audio data is attached
  int dataRate;    // rate of the attached data, Hz
  bool spatial;
  float volume;    // linear gain set by the driver
  float left;      // pan gains of a 2D voice
  float right;
};

// Makes a voice with a fresh source: a 3D one sits in the world, a 2D one
// at the listener (pan through its position). Null when OpenAL refuses.
Voice* NewVoice(bool spatial);
void FreeVoice(Voice* v);
// Attaches mono PCM (1 or 2 bytes per sample) to the voice.
enum VoiceDataResult { VOICE_DATA_OK, VOICE_DATA_NO_BUFFER, VOICE_DATA_NOT_STORED };
VoiceDataResult SetVoiceData(Voice* v, const void* data, int bytes, int bytesPer, int rate);
void DropVoiceData(Voice* v);
// Applies volume and pan gains.
void ApplyGains(Voice* v);
bool VoicePlaying(const Voice* v);

// Engine coordinates (x, y, z up) to OpenAL's (x right, y up, -z ahead).
void ToAl(const float* engine, float out[3]);
// Listener orientation from yaw and pitch in degrees (yaw 0 faces +x).
void Orientation(float yawDeg, float pitchDeg, float out[6]);
// Map units in one metre: the speed of sound in map units per second.
void SetUnitsPerMetre(float units);

// The reverb: one effect in one auxiliary slot that every voice sends to.
bool CreateReverb();
void DestroyReverb();
bool ReverbReady();
// Loads the properties into the effect and the effect into the slot.
bool ApplyReverb(const EFXEAXREVERBPROPERTIES& props);
// Connects the voice's send to the reverb slot (when there is one).
void ConnectSend(const Voice* v);

}  // namespace kvsnd
