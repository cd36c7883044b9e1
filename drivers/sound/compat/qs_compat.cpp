// qsKVCompat: every sound is copied whole, with a short fade to silence,
// into its own device buffer that the device plays (looping or once) by
// itself; the driver only polls it. Volume, pan, 3D, listener and reverb
// follow the engine's built-in driver.
#include <algorithm>
#include <cstring>

#include "drivers/sound/common/al_device.h"
#include "kv/imports.h"
#include "kv/sound_driver.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

// C linkage and default visibility keep the plain name in the library, so the loader can find each
// operation by name.
#define QS_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kvsnd;

namespace {

bool initialized = false;
bool verbose = false;
bool listener = false;
bool reverbOn = false;
// Set when a new environment arrives and cleared by the commit that loads it.
bool reverbPending = false;
EFXEAXREVERBPROPERTIES reverb = EFX_REVERB_PRESET_GENERIC;

// Prints lastResult as it stands, so call it before another OpenAL check can overwrite the code.
void Report(const char* op, const char* text) {
  Con_Log("%s(KVCompat): %s [Result = 0x%x]\n", op, text, lastResult);
}

Voice* VoiceOf(SfxBuffer* buf) { return buf ? static_cast<Voice*>(buf->ptr) : nullptr; }
// A 3D buffer holds the same voice in ptr and ptr3D, so only ptr is ever freed. For a 2D buffer
// this is null, which makes the 3D settings do nothing.
Voice* Control3D(SfxBuffer* buf) { return buf ? static_cast<Voice*>(buf->ptr3D) : nullptr; }

void ReleaseDeviceBuffer(SfxBuffer* buf) {
  FreeVoice(VoiceOf(buf));
  buf->ptr = nullptr;
  buf->ptr3D = nullptr;
}

// Start-up of the reverb: an effect slot that takes the reverb.
void StartReverb() {
  if (CreateReverb()) {
    reverbOn = true;
    reverb = EFX_REVERB_PRESET_GENERIC;
    if (verbose) Con_Log("QS_Init(KVCompat): EAX2 is available.\n");
  } else {
    // Unlike the success message this is logged without -verbose. Start-up goes on without reverb,
    // because reverbOn stays false.
    Report("QS_Init", "Sufficient EAX2 support not present.");
    DestroyReverb();
  }
}

}  // namespace

QS_EXPORT void QS_Listener(int property, float value);

QS_EXPORT int QS_Init() {
  // A repeated start succeeds without touching the running device.
  if (initialized) return 1;
  verbose = ArgPresent("-verbose") != 0;
  if (verbose) Con_Log("QS_Init(KVCompat): Initializing sound driver...\n");
  (void)BW_GetValue(EV_WINDOW_HANDLE);  // the output is not tied to a window here

  // Unless -noeax, the device must offer effects; without them a plain one.
  const bool tryEffects = !ArgPresent("-noeax");
  bool effects = false;
  if (tryEffects) {
    effects = OpenDevice(true);
    if (!effects) Report("QS_Init", "EAX 2 couldn't be initialized.");
  }
  // The refused device was closed by OpenDevice, so this opens it anew without asking for effects.
  // It's also the only attempt with -noeax.
  if (!effects && !OpenDevice(false)) {
    Report("QS_Init", "Failed to create dsound interface.");
    return 0;
  }
  if (!CreateContext()) {
    Report("QS_Init", "Couldn't set dSound coop level.");
    // Closing leaves no device behind, so a later QS_Init can start from the beginning.
    CloseDevice();
    return 0;
  }
  listener = true;
  reverbOn = false;
  reverbPending = false;
  // With -noeax no slot is made even on a device that could, so ConnectSend and the environment
  // setting then do nothing.
  if (tryEffects) StartReverb();
  if (verbose) Con_Log("QS_Init(KVCompat): Number of hardware 3D buffers: %i\n", MonoSources());
  SetUnitsPerMetre(36);
  alDopplerFactor(2);
  AlOk();
  initialized = true;
  return 1;
}

QS_EXPORT void QS_Shutdown() {
  if (!initialized) return;
  CloseDevice();
  listener = reverbOn = reverbPending = false;
  initialized = false;
}

// Makes only the engine's record; the device side waits for QS_Load. 16 bits give 2 bytes per
// sample. rate stays the nominal rate, while freq follows the rate factor.
QS_EXPORT SfxBuffer* QS_CreateBuffer(int flags, int bits, int rate) {
  auto* buf = static_cast<SfxBuffer*>(Z_MallocClear(sizeof(SfxBuffer), ZONE_STATIC, nullptr));
  buf->bytes = bits / 8;
  buf->rate = rate;
  buf->freq = rate;
  SfxBufferFlagsAre(buf, (flags & SFXBF_3D) ? static_cast<uint32_t>(BUF_SPATIAL) : 0u);
  return buf;
}

QS_EXPORT void QS_DestroyBuffer(SfxBuffer* buf) {
  if (!buf) return;
  ReleaseDeviceBuffer(buf);
  Z_Free(buf);
}

// Replaces the whole voice. Volume, pan and 3D settings live in the voice, so a newly loaded
// sample starts at full volume, centred, until they are set again.
QS_EXPORT void QS_Load(SfxBuffer* buf, SfxSample* sample) {
  if (!buf || !sample) return;
  // Samples are compared by id, and a match leaves the voice alone, even while it plays.
  if (buf->sample && buf->sample->id == sample->id) return;
  ReleaseDeviceBuffer(buf);
  buf->sample = nullptr;  // its device buffer is gone

  const int bytesPer = buf->bytes == 2 ? 2 : 1;
  int count = std::max(0, sample->numSamples);
  if (!sample->data) count = 0;
  // The count never exceeds what size holds: 201 bytes of 16-bit data give at most 100 samples. No
  // data gives count 0 and a buffer of 32 silent samples.
  count = std::min(count, std::max(0, sample->size) / bytesPer);
  const int length = PaddedLength(count);
  auto* data = static_cast<uint8_t*>(Z_Malloc(static_cast<size_t>(length) * bytesPer, ZONE_STATIC, nullptr));
  if (count) memcpy(data, sample->data, static_cast<size_t>(count) * bytesPer);
  FillFade(data, count, length, bytesPer);

  Voice* voice = NewVoice(SfxBufferHas(buf, BUF_SPATIAL));
  // The data is declared at freq, not rate, so an earlier rate factor carries over with pitch 1.
  if (!voice || SetVoiceData(voice, data, length * bytesPer, bytesPer, buf->freq) != VOICE_DATA_OK) {
    if (verbose) Report("QS_Load", "Couldn't create a new buffer.");
    // voice may be null here, which FreeVoice accepts. The record is left without voice or sample,
    // so later calls to play or set it do nothing.
    FreeVoice(voice);
    Z_Free(data);
    return;
  }
  // alBufferData has made its own copy, so the padded one can go.
  Z_Free(data);
  ConnectSend(voice);
  buf->ptr = voice;
  buf->ptr3D = voice->spatial ? voice : nullptr;
  buf->sample = sample;
}

QS_EXPORT void QS_Stop(SfxBuffer* buf) {
  Voice* v = VoiceOf(buf);
  if (!v || !buf->sample) return;
  alSourceStop(v->source);
  AlOk();
  SfxBufferClear(buf, BUF_PLAYING);
}

// Stops first, because QS_Stop does nothing once the sample is cleared. The record keeps its
// format and can be loaded again.
QS_EXPORT void QS_Reset(SfxBuffer* buf) {
  if (!buf) return;
  QS_Stop(buf);
  buf->sample = nullptr;
  ReleaseDeviceBuffer(buf);
}

QS_EXPORT void QS_Play(SfxBuffer* buf) {
  Voice* v = VoiceOf(buf);
  if (!v || !buf->sample) return;
  // Rewinding makes each play begin at the first sample. Looping is read from the flags here, so a
  // changed flag counts from the next play.
  alSourceRewind(v->source);
  alSourcei(v->source, AL_LOOPING, SfxBufferHas(buf, BUF_LOOPING) ? AL_TRUE : AL_FALSE);
  alSourcePlay(v->source);
  if (AlOk()) SfxBufferSet(buf, BUF_PLAYING);
}

// Only clears the flag when the source has ended by itself; a looping source keeps it.
QS_EXPORT void QS_Refresh(SfxBuffer* buf) {
  Voice* v = VoiceOf(buf);
  if (!v) return;
  if (!VoicePlaying(v)) SfxBufferClear(buf, BUF_PLAYING);
}

// Passes mean nothing to this driver: settings go to OpenAL at once, except the reverb, which
// waits for its commit.
QS_EXPORT void QS_Event(int) {}

// Without a loaded sample there is no voice, and the setting is dropped, not remembered.
QS_EXPORT void QS_Set(SfxBuffer* buf, int property, float value) {
  Voice* v = VoiceOf(buf);
  if (!v) return;
  Voice* v3 = Control3D(buf);
  switch (property) {
    case SBP_VOLUME:
      // Zero and below count from -1: -1 is full level, -0.8 about -2000 hundredths, so gain 0.1,
      // and 0 is silence.
      v->volume = MbToGain(value > 0 ? VolumeToMb(value) : static_cast<int>((-1 - value) * 10000));
      ApplyGains(v);
      break;
    case SBP_RATE_FACTOR: {
      // The factor applies to the nominal rate, so repeated calls don't multiply up. Rate 22050
      // with factor 2 gives 44100, and pitch 2 if the data was loaded at 22050.
      int f = static_cast<int>(buf->rate * value);
      if (f != buf->freq) {
        buf->freq = f;
        if (f > 0 && v->dataRate > 0) alSourcef(v->source, AL_PITCH, static_cast<float>(f) / v->dataRate);
      }
      break;
    }
    case SBP_PAN:
      if (!v->spatial) {  // 3D buffers have no pan
        DevicePanGains(PanToDevice(value), &v->left, &v->right);
        ApplyGains(v);
      }
      break;
    case SBP_NEAR_DISTANCE:
      // OpenAL refuses negative distances, hence the floor at 0.
      if (v3) alSourcef(v3->source, AL_REFERENCE_DISTANCE, std::max(value, 0.0f));
      break;
    case SBP_FAR_DISTANCE:
      if (v3) alSourcef(v3->source, AL_MAX_DISTANCE, std::max(value, 0.0f));
      break;
    case SBP_LISTENER_RELATIVE:
      if (v3) alSourcei(v3->source, AL_SOURCE_RELATIVE, value != 0 ? AL_TRUE : AL_FALSE);
      break;
    default:
      return;
  }
  AlOk();
}

QS_EXPORT void QS_Setv(SfxBuffer* buf, int property, float* values) {
  Voice* v3 = Control3D(buf);
  if (!v3 || !values) return;
  float p[3];
  ToAl(values, p);
  if (property == SBP_POSITION)
    alSourcefv(v3->source, AL_POSITION, p);
  else if (property == SBP_VELOCITY)
    alSourcefv(v3->source, AL_VELOCITY, p);
  AlOk();
}

QS_EXPORT void QS_Listener(int property, float value) {
  if (!listener) return;
  switch (property) {
    case SLP_COMMIT:
      // Changes since the last commit cost one load of the effect, and a commit without a change
      // costs none.
      if (reverbOn && reverbPending) {
        ApplyReverb(reverb);
        reverbPending = false;
      }
      break;
    case SLP_UNITS_PER_METRE:
      SetUnitsPerMetre(value);
      break;
    case SLP_DOPPLER_FACTOR:
      if (value >= 0) alDopplerFactor(value);
      AlOk();
      break;
    default:
      break;
  }
}

QS_EXPORT void QS_Listenerv(int property, float* values) {
  if (!listener || !values) return;
  // Six floats because the orientation writes two vectors; position and velocity use the first
  // three.
  float v[6];
  switch (property) {
    case SLP_POSITION:
      ToAl(values, v);
      alListenerfv(AL_POSITION, v);
      break;
    case SLP_VELOCITY:
      ToAl(values, v);
      alListenerfv(AL_VELOCITY, v);
      break;
    case SLP_ORIENTATION:
      Orientation(values[0], values[1], v);
      alListenerfv(AL_ORIENTATION, v);
      break;
    case SLP_ENVIRONMENT:
      if (reverbOn) {
        reverb = ScaledReverb(values);
        reverbPending = true;
      }
      return;
    default:
      // Properties without a vector form go to the scalar version with value 0, so a commit sent
      // this way still works.
      QS_Listener(property, 0);
      return;
  }
  AlOk();
}
