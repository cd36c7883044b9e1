/*
 * Owns one OpenAL device, its context and an optional reverb as globals in this namespace, and
 * wraps sources and their buffers as voices. The required order is device, context, then reverb
 * and voices, because the later calls work on the current context. Most wrappers end in AlOk,
 * which clears OpenAL's error flag and keeps a failing code in lastResult for the caller's log. A
 * voice is made empty, given sample data, then steered through its gains and position. The reverb
 * is one effect loaded into one slot that voices are connected to.
 */
#include "drivers/sound/common/al_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kv/imports.h"
#include "kv/zone_tags.h"

namespace kvsnd {

// A successful check leaves the old code in place, so the value means something only right after a
// failure.
uint32_t lastResult = 0;

namespace {

ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
ALuint reverbEffect = 0;
ALuint reverbSlot = 0;
constexpr float SPEED_OF_SOUND = 343.3f;  // metres per second

// Unset and empty both mean the normal output. OpenDevice and CreateContext each ask, so the
// variable must not change between the two calls.
bool LoopbackWanted() {
  const char* v = getenv(LOOPBACK_VARIABLE);
  return v && *v;
}

bool AlcOk() {
  ALCenum err = alcGetError(device);
  if (err != ALC_NO_ERROR) lastResult = err;
  return err == ALC_NO_ERROR;
}

}  // namespace

bool AlOk() {
  ALenum err = alGetError();
  if (err != AL_NO_ERROR) lastResult = err;
  return err == AL_NO_ERROR;
}

// An already open device is accepted at once, without testing wantEfx again. On failure device is
// null, so a caller may try again with lower demands.
bool OpenDevice(bool wantEfx) {
  if (device) return true;
  device = LoopbackWanted() ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
  if (!device) {
    // With no device to ask, the reason for a failed open is read from the null device.
    lastResult = alcGetError(nullptr);
    return false;
  }
  if (wantEfx && !alcIsExtensionPresent(device, ALC_EXT_EFX_NAME)) {
    // A missing extension raises no OpenAL error, so a code is set by hand for the caller's
    // report.
    lastResult = AL_INVALID_OPERATION;
    alcCloseDevice(device);
    device = nullptr;
    return false;
  }
  return true;
}

bool CreateContext() {
  if (!device) return false;
  if (context) return true;
  // Zero-terminated pairs of attribute and value. A loopback device has no format of its own, so
  // channels, sample type and rate must be given; HRTF and the limiter are off because both would
  // alter the rendered levels.
  const ALCint loopback[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                             ALC_FREQUENCY, LOOPBACK_RATE, ALC_HRTF_SOFT, ALC_FALSE,
                             ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
  context = alcCreateContext(device, LoopbackWanted() ? loopback : nullptr);
  if (!context) {
    // Called only to store the device's error in lastResult.
    AlcOk();
    return false;
  }
  if (!alcMakeContextCurrent(context)) {
    AlcOk();
    alcDestroyContext(context);
    context = nullptr;
    return false;
  }
  // Clears any stale error, so the first AlOk afterwards judges only its own calls.
  alGetError();
  return true;
}

// The order matters: the reverb's objects need the current context, a context must be released
// before it is destroyed, and a device closes only once its contexts are gone.
void CloseDevice() {
  DestroyReverb();
  if (context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    context = nullptr;
  }
  if (device) {
    alcCloseDevice(device);
    device = nullptr;
  }
}

bool DeviceOpen() { return device != nullptr; }
bool ContextReady() { return context != nullptr; }

int MonoSources() {
  ALCint n = 0;
  if (device) alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &n);
  return n;
}

// The source is generated before the memory is taken, so a refusal by OpenAL leaves nothing to
// undo.
Voice* NewVoice(bool spatial) {
  if (!context) return nullptr;
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (!AlOk()) return nullptr;
  auto* v = static_cast<Voice*>(Z_Malloc(sizeof(Voice), ZONE_STATIC, nullptr));
  *v = Voice{};
  v->source = source;
  v->spatial = spatial;
  v->volume = 1;
  v->left = v->right = 1;
  // A 2D voice uses its position only for pan: relative keeps it fixed to the listener, and zero
  // rolloff stops distance from changing its level.
  if (!spatial) {
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
  }
  ApplyGains(v);
  AlOk();
  return v;
}

void FreeVoice(Voice* v) {
  if (!v) return;
  DropVoiceData(v);
  alDeleteSources(1, &v->source);
  AlOk();
  Z_Free(v);
}

// The old buffer goes first. Any bytesPer other than 2 is taken as 8-bit, whose samples are
// unsigned in OpenAL.
VoiceDataResult SetVoiceData(Voice* v, const void* data, int bytes, int bytesPer, int rate) {
  DropVoiceData(v);
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (!AlOk()) return VOICE_DATA_NO_BUFFER;
  alBufferData(buffer, bytesPer == 2 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8, data, bytes, rate);
  if (AlOk()) alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
  if (!AlOk()) {
    alDeleteBuffers(1, &buffer);
    return VOICE_DATA_NOT_STORED;
  }
  v->buffer = buffer;
  v->dataRate = rate;
  return VOICE_DATA_OK;
}

// Stop, detach, delete: OpenAL won't swap the buffer of a playing source or delete a buffer still
// attached to one. Zeroing the name makes a second call harmless.
void DropVoiceData(Voice* v) {
  if (!v->buffer) return;
  alSourceStop(v->source);
  alSourcei(v->source, AL_BUFFER, 0);
  alDeleteBuffers(1, &v->buffer);
  AlOk();
  v->buffer = 0;
}

void ApplyGains(Voice* v) {
  if (v->spatial) {
    alSourcef(v->source, AL_GAIN, v->volume);
    return;
  }
  // A 2D voice sits on a circle around the listener; the angle gives the
  // balance of the two sides (constant-power pan), the gain the louder one.
  float l = std::clamp(v->left, 0.0f, 1.0f), r = std::clamp(v->right, 0.0f, 1.0f);
  float louder = std::max(l, r);
  // Equal sides give angle 0, straight ahead. Left 1 and right 0.5 give about -0.64 radians, so
  // the position is (-0.6, 0, -0.8). With both sides at 0 the gain is 0 and the angle is of no
  // matter.
  float theta = louder > 0 ? 2 * std::atan2(r, l) - static_cast<float>(M_PI) / 2 : 0;
  alSource3f(v->source, AL_POSITION, std::sin(theta), 0, -std::cos(theta));
  alSourcef(v->source, AL_GAIN, v->volume * louder);
}

bool VoicePlaying(const Voice* v) {
  // If the query fails, the preset value makes the voice count as stopped.
  ALint state = AL_STOPPED;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

// North (0, 1, 0) becomes (0, 0, -1), straight ahead. The arrays must not overlap, since out[1] is
// written before e[1] is read.
void ToAl(const float* e, float out[3]) {
  out[0] = e[0];
  out[1] = e[2];
  out[2] = -e[1];
}

// Fills out with the front vector, then the top one, as AL_ORIENTATION expects. Yaw 90 with pitch
// 0 gives (0, 0, -1) and (0, 1, 0); a positive pitch looks up.
void Orientation(float yawDeg, float pitchDeg, float out[6]) {
  float yaw = yawDeg / 180 * static_cast<float>(M_PI), pitch = pitchDeg / 180 * static_cast<float>(M_PI);
  // Front and top in engine axes, then as OpenAL vectors.
  float front[3] = {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
  float top[3] = {-std::cos(yaw) * std::sin(pitch), -std::sin(yaw) * std::sin(pitch), std::cos(pitch)};
  ToAl(front, out);
  ToAl(top, out + 3);
}

void SetUnitsPerMetre(float units) {
  // 36 units per metre give about 12359 units per second; zero or less leaves the speed as it was.
  if (units > 0) alSpeedOfSound(SPEED_OF_SOUND * units);
  AlOk();
}

// A non-zero slot means both objects exist. When a step fails, what was made before it is deleted
// and both names stay 0.
bool CreateReverb() {
  if (reverbSlot) return true;
  if (!context || !alcIsExtensionPresent(device, ALC_EXT_EFX_NAME)) {
    lastResult = AL_INVALID_OPERATION;
    return false;
  }
  alGetError();
  alGenEffects(1, &reverbEffect);
  if (!AlOk()) {
    reverbEffect = 0;
    return false;
  }
  alEffecti(reverbEffect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
  if (AlOk()) {
    alGenAuxiliaryEffectSlots(1, &reverbSlot);
    if (AlOk()) return true;
    reverbSlot = 0;
  }
  alDeleteEffects(1, &reverbEffect);
  reverbEffect = 0;
  return false;
}

// Empties the slot before deleting it. Errors are thrown away here, so lastResult keeps the
// earlier failure.
void DestroyReverb() {
  if (reverbSlot) {
    alAuxiliaryEffectSloti(reverbSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    alDeleteAuxiliaryEffectSlots(1, &reverbSlot);
  }
  if (reverbEffect) alDeleteEffects(1, &reverbEffect);
  reverbSlot = reverbEffect = 0;
  alGetError();
}

bool ReverbReady() { return reverbSlot != 0; }

bool ApplyReverb(const EFXEAXREVERBPROPERTIES& p) {
  if (!reverbSlot) return false;
  alGetError();
  ALuint e = reverbEffect;
  // OpenAL rejects a value outside its range, so each one is clamped to the effect's limits first.
  alEffectf(e, AL_REVERB_DENSITY, std::clamp(p.flDensity, AL_REVERB_MIN_DENSITY, AL_REVERB_MAX_DENSITY));
  alEffectf(e, AL_REVERB_DIFFUSION, std::clamp(p.flDiffusion, AL_REVERB_MIN_DIFFUSION, AL_REVERB_MAX_DIFFUSION));
  alEffectf(e, AL_REVERB_GAIN, std::clamp(p.flGain, AL_REVERB_MIN_GAIN, AL_REVERB_MAX_GAIN));
  alEffectf(e, AL_REVERB_GAINHF, std::clamp(p.flGainHF, AL_REVERB_MIN_GAINHF, AL_REVERB_MAX_GAINHF));
  alEffectf(e, AL_REVERB_DECAY_TIME, std::clamp(p.flDecayTime, AL_REVERB_MIN_DECAY_TIME, AL_REVERB_MAX_DECAY_TIME));
  alEffectf(e, AL_REVERB_DECAY_HFRATIO,
            std::clamp(p.flDecayHFRatio, AL_REVERB_MIN_DECAY_HFRATIO, AL_REVERB_MAX_DECAY_HFRATIO));
  alEffectf(e, AL_REVERB_REFLECTIONS_GAIN,
            std::clamp(p.flReflectionsGain, AL_REVERB_MIN_REFLECTIONS_GAIN, AL_REVERB_MAX_REFLECTIONS_GAIN));
  alEffectf(e, AL_REVERB_REFLECTIONS_DELAY,
            std::clamp(p.flReflectionsDelay, AL_REVERB_MIN_REFLECTIONS_DELAY, AL_REVERB_MAX_REFLECTIONS_DELAY));
  alEffectf(e, AL_REVERB_LATE_REVERB_GAIN,
            std::clamp(p.flLateReverbGain, AL_REVERB_MIN_LATE_REVERB_GAIN, AL_REVERB_MAX_LATE_REVERB_GAIN));
  alEffectf(e, AL_REVERB_LATE_REVERB_DELAY,
            std::clamp(p.flLateReverbDelay, AL_REVERB_MIN_LATE_REVERB_DELAY, AL_REVERB_MAX_LATE_REVERB_DELAY));
  alEffectf(e, AL_REVERB_AIR_ABSORPTION_GAINHF,
            std::clamp(p.flAirAbsorptionGainHF, AL_REVERB_MIN_AIR_ABSORPTION_GAINHF,
                       AL_REVERB_MAX_AIR_ABSORPTION_GAINHF));
  alEffectf(e, AL_REVERB_ROOM_ROLLOFF_FACTOR,
            std::clamp(p.flRoomRolloffFactor, AL_REVERB_MIN_ROOM_ROLLOFF_FACTOR, AL_REVERB_MAX_ROOM_ROLLOFF_FACTOR));
  // The limit by air absorption is worked out from the speed of sound, which
  // is in map units here: it would silence the high frequencies altogether.
  alEffecti(e, AL_REVERB_DECAY_HFLIMIT, AL_FALSE);
  // A slot copies the effect when it is attached, so the new values are heard only after attaching
  // it again.
  alAuxiliaryEffectSloti(reverbSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(e));
  return AlOk();
}

// Uses send 0 without a filter. A voice made before the reverb exists isn't connected and needs
// another call afterwards.
void ConnectSend(const Voice* v) {
  if (!reverbSlot || !v) return;
  alSource3i(v->source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(reverbSlot), 0, AL_FILTER_NULL);
  AlOk();
}

}  // namespace kvsnd
