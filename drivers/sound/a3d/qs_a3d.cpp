// qsKVA3D: each engine buffer is one positional source holding a whole
// sample; the output mixes, positions and reverberates them. The engine's
// pass events frame the changes: event 0 begins a frame of changes and
// event 1 submits it.
#include <algorithm>
#include <cstring>

#include "drivers/sound/common/al_device.h"
#include "kv/imports.h"
#include "kv/sound_driver.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

// Implements the engine's sound driver entry points on OpenAL. QS_Init opens the device and
// context that the rest depends on, and QS_Shutdown closes them. Each SfxBuffer carries a Voice in
// its ptr field; the buffer calls fetch it with VoiceOf and return quietly when there is none. A
// sample must be loaded before a buffer can play, and buf->sample is the mark of that which the
// play and stop calls test. Listener calls act on the whole output and are ignored until
// initialisation has succeeded.
#define QS_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kvsnd;

namespace {

bool initialized = false;
bool verbose = false;

// Prints lastResult as it stands at the call, so report a failure before making further driver
// calls, as QS_Init does ahead of CloseDevice.
void Report(const char* op, const char* text) {
  Con_Log("%s(A3D): %s [Result = 0x%x]\n", op, text, lastResult);
}

Voice* VoiceOf(SfxBuffer* buf) { return buf ? static_cast<Voice*>(buf->ptr) : nullptr; }

// The reverb is created on the first environment change, not in QS_Init, so sources loaded earlier
// may have no send to it yet.
void SetReverb(const float* values) {
  if (!ReverbReady() && !CreateReverb()) return;  // tried again next time
  ApplyReverb(PresetReverb(values));
}

}  // namespace

QS_EXPORT void QS_Listener(int property, float value);

QS_EXPORT int QS_Init() {
  if (initialized) return 1;
  verbose = ArgPresent("-verbose") != 0;
  if (verbose) Con_Log("QS_Init(A3D): Starting A3D 3.0...\n");
  if (!OpenDevice(false)) {
    Report("QS_Init", "Couldn't create A3D.");
    return 0;
  }
  (void)BW_GetValue(EV_WINDOW_HANDLE);  // the output is not tied to a window here
  if (!CreateContext()) {
    Report("QS_Init", "Couldn't set cooperative level to normal.");
    // Closing the device here leaves nothing half open, so a later QS_Init can start from the
    // beginning.
    CloseDevice();
    return 0;
  }
  SetUnitsPerMetre(36);
  alDopplerFactor(1.5f);
  AlOk();
  Con_Log("QS_Init(A3D): Number of 3D buffers: %i\n", MonoSources());
  initialized = true;
  return 1;
}

QS_EXPORT void QS_Shutdown() {
  if (!initialized) return;
  CloseDevice();
  initialized = false;
}

QS_EXPORT SfxBuffer* QS_CreateBuffer(int flags, int bits, int rate) {
  // The voice comes first: when none can be had, no zone memory has been taken and there is
  // nothing to undo.
  Voice* v = NewVoice((flags & SFXBF_3D) != 0);
  if (!v) return nullptr;
  auto* buf = static_cast<SfxBuffer*>(Z_Malloc(sizeof(SfxBuffer), ZONE_STATIC, nullptr));
  memset(buf, 0, sizeof(*buf));
  buf->ptr = v;
  buf->bytes = bits / 8;
  buf->rate = rate;
  buf->freq = rate;
  SfxBufferFlagsAre(buf, (flags & SFXBF_3D) ? static_cast<uint32_t>(BUF_SPATIAL) : 0u);
  return buf;
}

QS_EXPORT void QS_DestroyBuffer(SfxBuffer* buf) {
  if (!buf) return;
  // The voice is reached through buf, so it has to go before the buffer's own memory.
  FreeVoice(VoiceOf(buf));
  Z_Free(buf);
}

QS_EXPORT void QS_Load(SfxBuffer* buf, SfxSample* sample) {
  Voice* v = VoiceOf(buf);
  if (!v || !sample) return;
  // Samples are compared by id, not by pointer; reloading the same one keeps the data already on
  // the voice.
  if (buf->sample && buf->sample->id == sample->id) return;
  if (buf->sample) DropVoiceData(v);
  // Cleared before the new data is set, so a failed load leaves an empty buffer that QS_Play
  // ignores.
  buf->sample = nullptr;
  const int bytesPer = buf->bytes == 2 ? 2 : 1;
  // Rounds down to whole samples: 1001 bytes of 16-bit data become 1000. Missing data or a
  // negative size gives 0.
  int size = sample->data ? std::max(0, sample->size) / bytesPer * bytesPer : 0;
  VoiceDataResult result = SetVoiceData(v, sample->data, size, bytesPer, buf->rate);
  if (result != VOICE_DATA_OK) {
    if (verbose)
      Report("QS_Load", result == VOICE_DATA_NO_BUFFER ? "Failed to allocate audio data." : "Failed to lock source.");
    return;
  }
  ConnectSend(v);
  buf->sample = sample;
}

QS_EXPORT void QS_Stop(SfxBuffer* buf) {
  Voice* v = VoiceOf(buf);
  if (!v || !buf->sample) return;
  alSourceStop(v->source);
  alSourceRewind(v->source);
  AlOk();
  SfxBufferClear(buf, BUF_PLAYING);
}

QS_EXPORT void QS_Reset(SfxBuffer* buf) {
  Voice* v = VoiceOf(buf);
  if (!v) return;
  // Must precede clearing the sample, because QS_Stop does nothing for a buffer without one.
  QS_Stop(buf);
  buf->sample = nullptr;
  DropVoiceData(v);
}

QS_EXPORT void QS_Play(SfxBuffer* buf) {
  Voice* v = VoiceOf(buf);
  if (!v || !buf->sample) return;
  ConnectSend(v);  // the reverb may have come after the load
  alSourcei(v->source, AL_LOOPING, SfxBufferHas(buf, BUF_LOOPING) ? AL_TRUE : AL_FALSE);
  alSourcePlay(v->source);
  if (AlOk()) SfxBufferSet(buf, BUF_PLAYING);
}

QS_EXPORT void QS_Refresh(SfxBuffer* buf) {
  Voice* v = VoiceOf(buf);
  if (!v) return;
  // A source that runs out by itself does not update the engine's flag, so it is brought in line
  // here.
  if (!VoicePlaying(v)) SfxBufferClear(buf, BUF_PLAYING);
}

QS_EXPORT void QS_Event(int type) {
  if (type == SEV_PASS_START)
    alDeferUpdatesSOFT();
  else if (type == SEV_PASS_END)
    alProcessUpdatesSOFT();
}

QS_EXPORT void QS_Set(SfxBuffer* buf, int property, float value) {
  Voice* v = VoiceOf(buf);
  if (!v) return;
  switch (property) {
    case SBP_VOLUME:
      v->volume = std::max(value, 0.0f);
      ApplyGains(v);
      break;
    case SBP_RATE_FACTOR: {
      // The rate in whole hertz decides whether the pitch is touched: 11025 at factor 1.5 gives
      // 16537, and a factor that yields the same number again is skipped. A factor of zero or less
      // is recorded in freq but leaves the source's pitch alone.
      int f = static_cast<int>(buf->rate * value);
      if (f != buf->freq) {
        buf->freq = f;
        if (value > 0) alSourcef(v->source, AL_PITCH, value);
      }
      break;
    }
    case SBP_PAN: {
      // The pan gains stay on the voice beside its volume, so changing either one keeps the other.
      LinearPanGains(value, &v->left, &v->right);
      ApplyGains(v);
      break;
    }
    case SBP_NEAR_DISTANCE:
    case SBP_FAR_DISTANCE: {
      // Both distances are read back first, so that the one not being set is written again
      // unchanged.
      float nearD = 1, farD = 1;
      alGetSourcef(v->source, AL_REFERENCE_DISTANCE, &nearD);
      alGetSourcef(v->source, AL_MAX_DISTANCE, &farD);
      (property == SBP_NEAR_DISTANCE ? nearD : farD) = std::max(value, 0.0f);
      alSourcef(v->source, AL_REFERENCE_DISTANCE, nearD);
      alSourcef(v->source, AL_MAX_DISTANCE, farD);
      break;
    }
    case SBP_LISTENER_RELATIVE:
      alSourcei(v->source, AL_SOURCE_RELATIVE, value != 0 ? AL_TRUE : AL_FALSE);
      break;
    default:
      return;
  }
  AlOk();
}

QS_EXPORT void QS_Setv(SfxBuffer* buf, int property, float* values) {
  Voice* v = VoiceOf(buf);
  if (!v || !values) return;
  float p[3];
  ToAl(values, p);
  if (property == SBP_POSITION)
    alSourcefv(v->source, AL_POSITION, p);
  else if (property == SBP_VELOCITY)
    alSourcefv(v->source, AL_VELOCITY, p);
  AlOk();
}

QS_EXPORT void QS_Listener(int property, float value) {
  if (!initialized) return;
  if (property == SLP_UNITS_PER_METRE) {
    SetUnitsPerMetre(value);
  } else if (property == SLP_DOPPLER_FACTOR) {
    if (value >= 0) alDopplerFactor(value);
    AlOk();
  }
}

QS_EXPORT void QS_Listenerv(int property, float* values) {
  if (!initialized || !values) return;
  // Orientation needs all six floats, a forward and an up vector; position and velocity use the
  // first three.
  float v[6];
  switch (property) {
    case SLP_MIX_FORMAT:
      return;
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
      SetReverb(values);
      return;
    default:
      QS_Listener(property, 0);
      return;
  }
  AlOk();
}
