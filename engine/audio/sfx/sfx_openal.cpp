// The built-in sound driver over OpenAL.
//
// Every buffer is a ring of a quarter second that its source plays round and
// round. The ring lives in memory and is handed to the source in segments:
// a segment is uploaded into its own OpenAL buffer and queued when the
// source is about to reach it, so that what lies ahead of the play position
// for about half a ring is committed (the region the device is playing) and
// the rest may be rewritten. The refresh of a buffer copies the next part of
// the sample behind the play position and commits the segments ahead.
#define AL_ALEXT_PROTOTYPES 1
#include "engine/audio/sfx/sfx_openal.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/audio/sfx/sfx_driver.h"
#include "kv/engine_exports.h"
#include "kv/zone_tags.h"

namespace {

// Each segment is about a thirty-second of a second of sound and has an OpenAL buffer of its own,
// because a buffer cannot be given new data while it is queued on a source.
constexpr int kSegments = 8;
constexpr int kMaxReported = 10;
// EAX environment numbers.
enum { ENV_GENERIC = 0, ENV_ROOM = 2, ENV_AUDITORIUM = 6, ENV_CONCERTHALL = 7, ENV_CAVE = 8, ENV_PLAIN = 19 };
// EAX listener property numbers, by which reverb failures are reported.
enum { EAXP_ROOM = 2, EAXP_ROOMHF = 3, EAXP_ROOMROLLOFF = 4, EAXP_DECAYTIME = 5, EAXP_ENVIRONMENT = 11 };

// The device buffer of one SfxBuffer.
struct Voice {
  ALuint source = 0;
  ALuint buffers[kSegments] = {};
  // One entry more than there are segments: the last holds the ring length, so the size of a
  // segment is the difference of two neighbours.
  int bounds[kSegments + 1] = {};  // ring offsets where the segments start
  std::vector<uint8_t> ring;
  ALenum format = 0;
  int rate = 0;
  // Commit reads this to decide how far ahead to queue, so it has to change together with AL_PITCH
  // on the source.
  float pitch = 1;  // playback frequency / rate
  int front = 0;   // segment the source plays now
  // Kept at kSegments - 1 or less. With all the segments queued the end of the committed data
  // would equal its start and could not be told from an empty queue.
  int queued = 0;  // segments queued from front on
  // StopDevice saves the play position here so that StartDevice can go on from it; Fill sets it to
  // 0 to begin the new contents at their start.
  int resume = 0;  // ring offset from which a stopped device starts
  bool running = false;
  std::mutex lock;  // the refresh thread and the main thread meet here
};

struct Driver {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  int lastResult = 0;
  // Reverb.
  bool eax = false;
  // Set by -eaxignore: failed reverb settings are then not logged.
  bool eaxIgnore = false;
  ALuint slot = 0, effect = 0;
  EFXEAXREVERBPROPERTIES reverb{};
  // SetEnvironment only stores a reverb and raises this; the device hears it when CommitReverb
  // runs.
  bool reverbPending = false;
  // Properties already reported as unknown to the device; -1 marks a free place, so QS_EAXInit has
  // to fill the table before the first report.
  int reported[kMaxReported];
};

Driver g;
int g_loopbackRate = 0;

bool Verbose() { return ArgPresent("-verbose"); }
// Truncation toward zero of a value from the engine, kept within the range
// of an int (NaN gives 0).
int Truncate(double x) { return std::isnan(x) ? 0 : static_cast<int>(std::clamp(x, -1e9, 1e9)); }
uint8_t Silence(const SfxBuffer* b) { return b->bytes == 1 ? 128 : 0; }
Voice* VoiceOf(SfxBuffer* b) { return static_cast<Voice*>(b->ptr); }

// Prints g.lastResult, so a caller stores the error code there before calling.
void QS_DSoundError(const char* text) { Con_Log("QS_DSoundError: %s [%x]\n", text, g.lastResult); }

// ---------------------------------------------------------------- the ring

int SegmentSize(const Voice* v, int s) { return v->bounds[s + 1] - v->bounds[s]; }

// Takes played segments off the head of the queue and moves front along the ring by the same
// count, which keeps front in step with the buffer at the head. Their buffers may then be uploaded
// again.
void Unqueue(Voice* v, int count) {
  ALuint ids[kSegments];
  alSourceUnqueueBuffers(v->source, count, ids);
  v->front = (v->front + count) % kSegments;
  v->queued -= count;
}

// The play position and the end of the committed data, ring offsets.
bool Positions(Voice* v, int* play, int* write) {
  // Drops an error left by an earlier call, so that the check below speaks for these queries
  // alone.
  alGetError();
  ALint processed = 0, offset = 0;
  alGetSourcei(v->source, AL_BUFFERS_PROCESSED, &processed);
  // This comes before the offset is read: OpenAL counts AL_BYTE_OFFSET from the head of the queue,
  // and the sum below counts it from front. A source that ran dry ends with nothing queued, and
  // its play position is then the start of the next segment.
  if (processed > 0) Unqueue(v, std::min<int>(processed, v->queued));
  alGetSourcei(v->source, AL_BYTE_OFFSET, &offset);
  const ALenum err = alGetError();
  if (err != AL_NO_ERROR) {
    g.lastResult = err;
    return false;
  }
  const int length = static_cast<int>(v->ring.size());
  const int start = v->bounds[v->front];
  *write = v->bounds[(v->front + v->queued) % kSegments];
  *play = v->queued ? (start + std::max(offset, 0)) % length : start;
  return true;
}

// Commits segments until half a ring of playing time (a faster buffer needs
// more of its ring) lies ahead of the play position, and starts the source
// again when it ran dry.
void Commit(Voice* v, int play) {
  const int length = static_cast<int>(v->ring.size());
  // Half the ring at pitch 1 or slower, three quarters at 1.5, and the whole ring from 2 up, where
  // the loop below stops at seven segments instead. With a ring of 2760 bytes played from 0 at
  // pitch 1 the target is 1380, which is four segments of 345.
  const int target = static_cast<int>(std::min(1.0f, std::max(1.0f, v->pitch) / 2) * static_cast<float>(length));
  auto ahead = [&] {
    // An empty queue needs its own answer when play lies inside the front segment. With play 700,
    // a segment start of 690 and a ring of 2760, the sum below would give 2750 and nothing would
    // be queued.
    if (!v->queued) return 0;
    const int write = v->bounds[(v->front + v->queued) % kSegments];
    return (write - play + length) % length;
  };
  while (v->queued < kSegments - 1 && ahead() < target) {
    const int s = (v->front + v->queued) % kSegments;
    // OpenAL copies the bytes here, so later writes to this part of the ring are not heard until
    // the segment is uploaded again on the next round.
    alBufferData(v->buffers[s], v->format, v->ring.data() + v->bounds[s], SegmentSize(v, s), v->rate);
    alSourceQueueBuffers(v->source, 1, &v->buffers[s]);
    ++v->queued;
  }
  ALint state = 0;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  // StartDevice calls this while running is still false, so the source does not start before its
  // offset is set. During a refresh running is true, and a source that used up its queue is
  // started again.
  if (v->running && state != AL_PLAYING) alSourcePlay(v->source);
}

// Halts the source but leaves the ring and the BUF_ flags alone. When the position cannot be read,
// resume keeps its earlier value.
void StopDevice(Voice* v) {
  if (!v->running) return;
  int play = 0, write = 0;
  if (Positions(v, &play, &write)) v->resume = play;
  alSourceStop(v->source);
  // Detaching works only on a stopped source. It releases the whole queue at once, played or not,
  // so all eight buffers can be filled again.
  alSourcei(v->source, AL_BUFFER, 0);
  v->running = false;
  v->queued = 0;
  v->front = 0;
}

// Queues from the segment that holds resume and begins inside it. With segments of 345 bytes and
// resume 700, front becomes 2, which starts at 690, and the source starts 10 bytes in. The caller
// holds the voice's lock when other threads can reach the buffer.
bool StartDevice(Voice* v) {
  if (v->running) return true;
  alGetError();
  alSourceStop(v->source);
  alSourcei(v->source, AL_BUFFER, 0);
  v->queued = 0;
  v->front = 0;
  while (v->front < kSegments - 1 && v->bounds[v->front + 1] <= v->resume) ++v->front;
  Commit(v, v->resume);
  alSourcei(v->source, AL_BYTE_OFFSET, v->resume - v->bounds[v->front]);
  v->running = true;
  alSourcePlay(v->source);
  const ALenum err = alGetError();
  if (err != AL_NO_ERROR) {
    g.lastResult = err;
    // Running is already true here, so StopDevice does its full work and the voice is left stopped
    // with an empty queue.
    StopDevice(v);
    return false;
  }
  return true;
}

// Loads the start of the sample into the ring; the device must be stopped. A sample shorter than
// the ring is followed by silence and the cursor stays at its end. A longer one fills the ring, so
// the cursor wraps to 0 and written tells the refresh where to go on reading.
void Fill(SfxBuffer* b, Voice* v) {
  SfxSample* s = b->sample;
  const int length = static_cast<int>(v->ring.size());
  const int n = std::min(length, std::max(s->size, 0));
  if (n > 0) memcpy(v->ring.data(), s->data, static_cast<size_t>(n));
  if (n < length) {
    memset(v->ring.data() + n, Silence(b), static_cast<size_t>(length - n));
    b->cursor = n;
  } else {
    b->cursor = 0;
  }
  b->written = n;
  SfxBufferClear(b, BUF_STALE);
  v->resume = 0;
}

// For callers that already hold the voice's lock, which is not recursive: QS_DSoundRefresh would
// block on itself if it called QS_DSoundStop. The stale flag makes the next play fill the ring
// from the start of the sample.
void StopLocked(SfxBuffer* b, Voice* v) {
  StopDevice(v);
  SfxBufferClear(b, BUF_PLAYING);
  SfxBufferSet(b, BUF_STALE);
}

// --------------------------------------------------------------- the reverb

bool ShouldReport(int property, ALenum result) {
  if (g.eaxIgnore) return false;
  // A property the device does not know is reported the first time only.
  if (result != AL_INVALID_ENUM) return true;
  for (int& p : g.reported) {
    if (p == property) return false;
    if (p == -1) {
      p = property;
      return true;
    }
  }
  return true;
}

void ReportSet(int property, bool isFloat, float value, ALenum result) {
  if (!ShouldReport(property, result)) return;
  if (isFloat) Con_Log("QS_EAXSetf (prop:%i value:%f) failed. Result: %x.\n", property, value, result);
  else Con_Log("QS_EAXSetdw (prop:%i value:%i) failed. Result: %x.\n", property, Truncate(value), result);
}

// Hundredths of a decibel, -10000 (silence) .. 0 (full), to a linear gain.
float MBToGain(int mb) { return mb <= -10000 ? 0.0f : mb >= 0 ? 1.0f : std::pow(10.0f, mb / 2000.0f); }

// The room preset also serves as the answer for a number not listed here.
EFXEAXREVERBPROPERTIES Preset(int env) {
  switch (env) {
    case ENV_GENERIC: return EFX_REVERB_PRESET_GENERIC;
    case ENV_AUDITORIUM: return EFX_REVERB_PRESET_AUDITORIUM;
    case ENV_CONCERTHALL: return EFX_REVERB_PRESET_CONCERTHALL;
    case ENV_CAVE: return EFX_REVERB_PRESET_CAVE;
    case ENV_PLAIN: return EFX_REVERB_PRESET_PLAIN;
    default: return EFX_REVERB_PRESET_ROOM;
  }
}

// Puts the pending reverb on the effect and the effect into the slot.
void CommitReverb() {
  if (!g.eax || !g.reverbPending) return;
  g.reverbPending = false;
  const EFXEAXREVERBPROPERTIES& r = g.reverb;
  struct Param {
    ALenum param;
    float value;
    int property;
    bool isFloat;
  } params[] = {
      {AL_EAXREVERB_DENSITY, r.flDensity, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_DIFFUSION, r.flDiffusion, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_GAIN, r.flGain, EAXP_ROOM, false},
      {AL_EAXREVERB_GAINHF, r.flGainHF, EAXP_ROOMHF, false},
      {AL_EAXREVERB_GAINLF, r.flGainLF, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_DECAY_TIME, r.flDecayTime, EAXP_DECAYTIME, true},
      {AL_EAXREVERB_DECAY_HFRATIO, r.flDecayHFRatio, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_DECAY_LFRATIO, r.flDecayLFRatio, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_REFLECTIONS_GAIN, r.flReflectionsGain, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_REFLECTIONS_DELAY, r.flReflectionsDelay, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_LATE_REVERB_GAIN, r.flLateReverbGain, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_LATE_REVERB_DELAY, r.flLateReverbDelay, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_ECHO_TIME, r.flEchoTime, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_ECHO_DEPTH, r.flEchoDepth, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_MODULATION_TIME, r.flModulationTime, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_MODULATION_DEPTH, r.flModulationDepth, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_HFREFERENCE, r.flHFReference, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_LFREFERENCE, r.flLFReference, EAXP_ENVIRONMENT, false},
      {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor, EAXP_ROOMROLLOFF, true},
  };
  // Clears old errors first, so that each failure in the loop is charged to the parameter that
  // caused it. A refused parameter is reported and the rest are still set.
  alGetError();
  for (const Param& p : params) {
    alEffectf(g.effect, p.param, p.value);
    const ALenum err = alGetError();
    if (err != AL_NO_ERROR) ReportSet(p.property, p.isFloat, p.value, err);
  }
  alEffectfv(g.effect, AL_EAXREVERB_REFLECTIONS_PAN, r.flReflectionsPan);
  alEffectfv(g.effect, AL_EAXREVERB_LATE_REVERB_PAN, r.flLateReverbPan);
  alEffecti(g.effect, AL_EAXREVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
  // A slot takes a copy of the effect's settings when the effect is attached, so the same effect
  // has to be attached again after every change or nothing new is heard.
  alAuxiliaryEffectSloti(g.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(g.effect));
  alGetError();
}

// The reverb of a sector environment: volume, space, decay, damping.
void SetEnvironment(const float* values) {
  const float volume = values[0], decay = values[2], damping = values[3];
  g.reverb = Preset(QS_ReverbEnvironment(values[1], decay));
  g.reverb.flGain = MBToGain(QS_VolumeToMB(volume));
  // A decay of 0.5 keeps the preset's time, 0 gives a quarter of it and 1 gives 1.75 times, so 2
  // seconds become 3.5. The clamp is the range OpenAL accepts for this parameter.
  g.reverb.flDecayTime = std::clamp(g.reverb.flDecayTime * ((decay - 0.5f) * 1.5f + 1), 0.1f, 20.0f);
  // Damping 0 gives a factor of 1.32 and damping 1 gives 0.22; the floor of 0.1 keeps stronger
  // damping from reaching zero or going negative.
  const float hf = std::max((1.2f - damping) * 1.1f, 0.1f);
  // The way through hundredths of a decibel also limits the result to 1, which matters because the
  // factor above can exceed 1.
  g.reverb.flGainHF = MBToGain(QS_VolumeToMB(g.reverb.flGainHF * hf));
  g.reverb.flRoomRolloffFactor = 1.3f;
  g.reverbPending = true;
}

// Finds out by trying: the value is really set on the effect, and the absence of an error counts
// as support. For the environment property the trial turns the effect into an EAX reverb.
bool HasSupport(int property, ALenum param, float value) {
  alGetError();
  if (property == EAXP_ENVIRONMENT) alEffecti(g.effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  else alEffectf(g.effect, param, value);
  const bool ok = alGetError() == AL_NO_ERROR;
  if (Verbose()) Con_Log("QS_EAXHasSupport: Property %i => %s\n", property, ok ? "Yes" : "No");
  return ok;
}

// Handles of 0 are skipped, so this also serves a start-up that stopped half-way and a second
// call. The context must still be current.
void ReleaseEax() {
  if (g.slot) alDeleteAuxiliaryEffectSlots(1, &g.slot);
  if (g.effect) alDeleteEffects(1, &g.effect);
  g.slot = g.effect = 0;
  g.eax = false;
}

// Returns false when there is no reverb, which the caller takes as a normal case: sound goes on
// without it. On that way out no slot or effect is kept.
bool QS_EAXInit() {
  ReleaseEax();
  std::fill(g.reported, g.reported + kMaxReported, -1);
  g.eaxIgnore = ArgPresent("-eaxignore");
  g.reverbPending = false;
  if (ArgPresent("-noeax") || !alcIsExtensionPresent(g.device, "ALC_EXT_EFX")) return false;
  alGetError();
  alGenAuxiliaryEffectSlots(1, &g.slot);
  if (alGetError() != AL_NO_ERROR) {
    g.slot = 0;
    return false;
  }
  alGenEffects(1, &g.effect);
  if (alGetError() != AL_NO_ERROR) {
    g.effect = 0;
    ReleaseEax();
    return false;
  }
  // The environment comes first because it sets the effect type, and the other parameters exist
  // only on an effect of that type. The first failure ends the chain.
  const bool all = HasSupport(EAXP_ENVIRONMENT, 0, 0) && HasSupport(EAXP_ROOM, AL_EAXREVERB_GAIN, 0.3f) &&
                   HasSupport(EAXP_DECAYTIME, AL_EAXREVERB_DECAY_TIME, 1.5f) &&
                   HasSupport(EAXP_ROOMHF, AL_EAXREVERB_GAINHF, 0.9f) &&
                   HasSupport(EAXP_ROOMROLLOFF, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, 0.0f);
  if (!all) {
    Con_Log("QS_EAXInit: Required EAX support missing.\n");
    ReleaseEax();
    return false;
  }
  g.eax = true;
  g.reverb = EFX_REVERB_PRESET_GENERIC;
  // The generic reverb goes into the slot at once, so the slot holds an effect before any sector
  // environment is set.
  g.reverbPending = true;
  CommitReverb();
  return true;
}

// ----------------------------------------------------------- the operations

void QS_DSoundShutdown() {
  // The order matters: deleting the reverb objects needs the current context, the context may not
  // be current when it is destroyed, and a device closes only after its contexts are gone.
  ReleaseEax();
  if (g.context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g.context);
  }
  if (g.device) alcCloseDevice(g.device);
  g.context = nullptr;
  g.device = nullptr;
}

int QS_DSoundInit() {
  // A second start-up keeps the open device, so a new loopback rate counts only after a shutdown.
  if (g.device) return 1;
  g.loopback = g_loopbackRate > 0;
  g.device = g.loopback ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
  if (!g.device) {
    g.lastResult = alcGetError(nullptr);
    QS_DSoundError("Failed to create the DS8 instance.");
    return 0;
  }
  if (Verbose() && !ArgPresent("-noeax") && alcIsExtensionPresent(g.device, "ALC_EXT_EFX"))
    Con_Log("QS_DSoundInit: DS8/EAX instance created.\n");
  // The loopback device renders plain stereo, whatever the user's settings.
  const ALCint loopbackAttrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                  ALC_FREQUENCY, g_loopbackRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
  // Failures from here on go through QS_DSoundShutdown, which clears the device pointer; otherwise
  // the next call would take the half-made device for a working one.
  g.context = alcCreateContext(g.device, g.loopback ? loopbackAttrs : nullptr);
  if (!g.context) {
    g.lastResult = alcGetError(g.device);
    QS_DSoundError("Failed to init DS8.");
    QS_DSoundShutdown();
    return 0;
  }
  if (!alcMakeContextCurrent(g.context)) {
    g.lastResult = alcGetError(g.device);
    QS_DSoundError("Failed to set cooperative level.");
    QS_DSoundShutdown();
    return 0;
  }
  // Sounds grow quieter beyond their near distance down to their far one.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  if (QS_EAXInit()) Con_Log("QS_DSoundInit: EAX initialized.\n");
  return 1;
}

SfxBuffer* QS_DSoundCreateBuffer(int flags, int bits, int rate) {
  if (!g.device || (bits != 8 && bits != 16) || rate <= 0 || rate > 200000) {
    g.lastResult = AL_INVALID_VALUE;
    QS_DSoundError("Failed to create buffer.");
    return nullptr;
  }
  const int bytes = bits / 8;
  // A quarter second of bytes, rounded up to a multiple of 8. At 22050 Hz and 16 bits that is
  // 44100 / 4 = 11025, which becomes 11032.
  const int length = (bytes * rate / 4 + 7) & ~7;
  Voice* v = new Voice;
  alGetError();
  alGenSources(1, &v->source);
  ALenum err = alGetError();
  if (err == AL_NO_ERROR) {
    alGenBuffers(kSegments, v->buffers);
    err = alGetError();
    if (err != AL_NO_ERROR) alDeleteSources(1, &v->source);
  }
  if (err != AL_NO_ERROR) {
    g.lastResult = err;
    delete v;
    QS_DSoundError("Failed to create buffer.");
    return nullptr;
  }
  v->ring.assign(static_cast<size_t>(length), bytes == 1 ? 128 : 0);
  v->format = bytes == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  v->rate = rate;
  // Segment starts are rounded down to a whole sample, so no 16-bit sample is split between two
  // buffers. In a ring of 11032 bytes the first boundary falls at 1379 and is moved to 1378.
  for (int i = 0; i <= kSegments; ++i) v->bounds[i] = i == kSegments ? length : (length * i / kSegments) & ~(bytes - 1);
  const bool spatial = flags & SFXBF_3D;
  if (spatial) {
    alSourcei(v->source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(v->source, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(v->source, AL_MAX_DISTANCE, 1e9f);
    alSourcef(v->source, AL_ROLLOFF_FACTOR, 1.0f);
    // The send is connected only here, so a source has reverb only if the reverb was running when
    // its buffer was made.
    if (g.eax) alSource3i(v->source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(g.slot), 0, AL_FILTER_NULL);
  } else {
    // A 2D buffer sits on the listener; its pan moves it to the side.
    alSourcei(v->source, AL_SOURCE_RELATIVE, AL_TRUE);
    // Without rolloff the position set by the pan changes the direction of the sound but not its
    // loudness.
    alSourcef(v->source, AL_ROLLOFF_FACTOR, 0.0f);
    alSource3f(v->source, AL_POSITION, 0, 0, 0);
  }
  SfxBuffer* b = static_cast<SfxBuffer*>(Z_MallocClear(sizeof(SfxBuffer), ZONE_STATIC, nullptr));
  b->ptr = v;
  // A non-null pointer marks a 3D buffer; the setters test it to ignore pan on 3D buffers and
  // positions and distances on 2D ones.
  b->ptr3D = spatial ? v : nullptr;
  b->bytes = bytes;
  b->rate = rate;
  SfxBufferFlagsAre(b, static_cast<uint32_t>(flags));
  b->length = length;
  b->freq = rate;
  return b;
}

// The source goes first, since OpenAL refuses to delete buffers that are still attached. The lock
// is not taken and dies with the voice, so no other thread may be using the buffer by now.
void QS_DSoundDestroyBuffer(SfxBuffer* b) {
  if (!b) return;
  if (Voice* v = VoiceOf(b)) {
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);
    alDeleteSources(1, &v->source);
    alDeleteBuffers(kSegments, v->buffers);
    delete v;
  }
  Z_Free(b);
}

// Replaces the sample under the lock, so a refresh sees either the old sample with its cursor or
// the new one with its own. The buffer keeps the pointer and reads from it at later refreshes, so
// the data must outlive its use here.
void QS_DSoundLoad(SfxBuffer* b, SfxSample* sample) {
  if (!b || !sample) return;
  Voice* v = VoiceOf(b);
  std::lock_guard<std::mutex> hold(v->lock);
  // A device that is playing goes on from the start of the new contents.
  const bool wasRunning = v->running;
  StopDevice(v);
  b->sample = sample;
  Fill(b, v);
  if (wasRunning) StartDevice(v);
}

void QS_DSoundStop(SfxBuffer* b) {
  Voice* v = VoiceOf(b);
  std::lock_guard<std::mutex> hold(v->lock);
  StopLocked(b, v);
}

// Stopping first clears BUF_PLAYING, so a refresh returns before it reads any data. With no sample
// there is nothing to reload, which is why the stale flag set by the stop is cleared again.
void QS_DSoundReset(SfxBuffer* b) {
  QS_DSoundStop(b);
  b->sample = nullptr;
  SfxBufferClear(b, BUF_STALE);
}

// Starts the buffer, or lets it go on if it plays already; the end time is then left as it was.
// Without a sample nothing happens, and the playing flag is set only when the device really
// started.
void QS_DSoundPlay(SfxBuffer* b) {
  if (!b->sample) return;
  Voice* v = VoiceOf(b);
  std::lock_guard<std::mutex> hold(v->lock);
  if (SfxBufferHas(b, BUF_STALE)) Fill(b, v);
  if (!SfxBufferHas(b, BUF_PLAYING)) {
    // A frequency of 0 plays at the rate the buffer was made with.
    const uint32_t freq = static_cast<uint32_t>(b->freq > 0 ? b->freq : b->rate);
    // The end is a point in time and not a ring position, because the source goes round the ring
    // without end. 11025 samples at 11025 Hz end 1000 ms from now.
    b->endTime = Sys_ElapsedMs() + static_cast<uint32_t>(b->sample->numSamples) * 1000u / freq;
  }
  if (StartDevice(v)) SfxBufferSet(b, BUF_PLAYING);
}

void QS_DSoundRefresh(SfxBuffer* b) {
  Voice* v = VoiceOf(b);
  std::lock_guard<std::mutex> hold(v->lock);
  SfxSample* s = b->sample;
  if (!s || !SfxBufferHas(b, BUF_PLAYING) || !v->running) return;
  int play = 0, write = 0;
  if (!Positions(v, &play, &write)) return;
  // A looping buffer has no end time to obey and runs until it is stopped.
  if (!SfxBufferHas(b, BUF_LOOPING) && Sys_ElapsedMs() >= b->endTime) {
    StopLocked(b, v);
    return;
  }
  const int length = b->length;
  const int cursor = b->cursor;
  // Between play and write lies committed data, in two pieces when write has wrapped below play. A
  // cursor in there has caught up with the play position, so there is nothing to copy in this
  // pass.
  const bool inPlay = play <= write ? cursor >= play && cursor <= write : cursor >= play || cursor <= write;
  if (!inPlay) {
    // The played part from the cursor up to play is free. With a ring of 2760, cursor 2500 and
    // play 100 it is 360 bytes, split into 260 at the end of the ring and 100 at its start.
    const int amount = cursor < play ? play - cursor : length - cursor + play;
    const int regions[2][2] = {{cursor, std::min(amount, length - cursor)},
                               {0, amount - std::min(amount, length - cursor)}};
    const uint8_t* data = static_cast<const uint8_t*>(s->data);
    for (const auto& region : regions) {
      const int at = region[0], size = region[1];
      if (size <= 0) continue;
      // The part of the region the sample can still fill; 0 once the sample is used up.
      const int k = std::max(0, std::min(size, s->size - b->written));
      if (k > 0) memcpy(v->ring.data() + at, data + b->written, static_cast<size_t>(k));
      b->written += k;
      b->cursor += k;
      // After a one-shot sample comes silence, so the old contents of the ring are not heard again
      // before the end time. A looping one leaves its cursor where the data ended, and a later
      // refresh goes on there from the start of the sample.
      if (k < size && !SfxBufferHas(b, BUF_LOOPING)) {
        memset(v->ring.data() + at + k, Silence(b), static_cast<size_t>(size - k));
        b->cursor += size - k;
      }
      if (b->cursor >= length) b->cursor = 0;
    }
    if (SfxBufferHas(b, BUF_LOOPING) && b->written >= s->size) b->written = 0;
  }
  // Runs after the copy, so that a segment uploaded now already holds the new bytes.
  Commit(v, play);
}

void QS_DSoundEvent(int) {}

void QS_DSoundSet(SfxBuffer* b, int property, float value) {
  Voice* v = VoiceOf(b);
  switch (property) {
    case SBP_VOLUME: {
      // Positive values are linear volumes. Zero and below are read as attenuation: -1 is full
      // volume, -0.5 gives -5000 and 0 gives -10000, which is silence, as is NaN.
      const int mb = value > 0 ? QS_VolumeToMB(value) : std::isnan(value) ? -10000 : Truncate((-1.0 - value) * 10000);
      alSourcef(v->source, AL_GAIN, MBToGain(mb));
      break;
    }
    case SBP_RATE_FACTOR: {
      // The product is cut to whole hertz: 11025 at a factor of 1.5 becomes 16537. An unchanged
      // frequency touches neither the lock nor the device.
      const int f = Truncate(static_cast<double>(b->rate) * value);
      if (f == b->freq) break;
      b->freq = f;
      // 0 is the rate at creation; the device plays 100 to 200000 Hz.
      const int played = f > 0 ? std::clamp(f, 100, 200000) : b->rate;
      // The refresh thread reads the pitch in Commit under the same lock.
      std::lock_guard<std::mutex> hold(v->lock);
      v->pitch = static_cast<float>(played) / static_cast<float>(b->rate);
      alSourcef(v->source, AL_PITCH, v->pitch);
      break;
    }
    case SBP_PAN: {
      // 2D buffers only. The far side is attenuated by the pan; the source
      // moves to the side that keeps the louder channel.
      if (b->ptr3D) break;
      const int mb = QS_PanToMB(value);
      // At most one side is below full, so the divisor that follows is 1. A pan of 0.5 gives 602,
      // left 0.5 and right 1, and so x 0.5 and z about -0.87: a point on the unit circle in front
      // of the listener.
      const float left = MBToGain(std::min(0, -mb)), right = MBToGain(std::min(0, mb));
      const float x = (right - left) / std::max(left, right);
      alSource3f(v->source, AL_POSITION, x, 0, -std::sqrt(std::max(0.0f, 1 - x * x)));
      break;
    }
    case SBP_NEAR_DISTANCE:
      if (b->ptr3D) alSourcef(v->source, AL_REFERENCE_DISTANCE, value);
      break;
    case SBP_FAR_DISTANCE:
      if (b->ptr3D) alSourcef(v->source, AL_MAX_DISTANCE, value);
      break;
    case SBP_LISTENER_RELATIVE:
      if (b->ptr3D) alSourcei(v->source, AL_SOURCE_RELATIVE, value != 0 ? AL_TRUE : AL_FALSE);
      break;
    default:
      break;
  }
}

// The engine's (x, y, z up) in OpenAL's space: y up, z toward the viewer.
void ToDevice(const float* in, float* out) {
  out[0] = in[0];
  out[1] = in[2];
  out[2] = -in[1];
}

void QS_DSoundSetv(SfxBuffer* b, int property, float* values) {
  if (!b->ptr3D || (property != SBP_POSITION && property != SBP_VELOCITY)) return;
  float p[3];
  ToDevice(values, p);
  alSourcefv(VoiceOf(b)->source, property == SBP_POSITION ? AL_POSITION : AL_VELOCITY, p);
}

void QS_DSoundListener(int property, float value) {
  if (!g.context) return;
  switch (property) {
    case SLP_COMMIT:
      CommitReverb();
      break;
    case SLP_UNITS_PER_METRE:
      // Metres per map unit set the speed of sound in map units.
      if (value > 0) alSpeedOfSound(343.3f * value);
      break;
    case SLP_DOPPLER_FACTOR:
      alDopplerFactor(value);
      break;
    default:
      break;
  }
}

void QS_DSoundListenerv(int property, float* values) {
  if (!g.context) return;
  switch (property) {
    case SLP_MIX_FORMAT: {
      // OpenAL mixes in floating point: only the rate can be asked for.
      if (ArgPresent("-nopsf") || g.loopback) break;
      // Only values[1], the rate, is passed on. The reset function belongs to the HRTF extension,
      // hence the test for that name.
      const ALCint attrs[] = {ALC_FREQUENCY, Truncate(values[1]), 0};
      if (alcIsExtensionPresent(g.device, "ALC_SOFT_HRTF")) alcResetDeviceSOFT(g.device, attrs);
      break;
    }
    case SLP_POSITION:
    case SLP_VELOCITY: {
      float p[3];
      ToDevice(values, p);
      alListenerfv(property == SLP_POSITION ? AL_POSITION : AL_VELOCITY, p);
      break;
    }
    case SLP_ORIENTATION: {
      // Yaw and pitch come in degrees. Yaw 90 with pitch 0 gives front (0, 1, 0) and top (0, 0,
      // 1), which ToDevice turns into (0, 0, -1) and (0, 1, 0), the direction OpenAL itself starts
      // with.
      const float yaw = values[0] / 180 * static_cast<float>(M_PI);
      const float pitch = values[1] / 180 * static_cast<float>(M_PI);
      const float front[3] = {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
      const float top[3] = {-std::cos(yaw) * std::sin(pitch), -std::sin(yaw) * std::sin(pitch), std::cos(pitch)};
      float o[6];
      ToDevice(front, o);
      ToDevice(top, o + 3);
      alListenerfv(AL_ORIENTATION, o);
      break;
    }
    case SLP_ENVIRONMENT:
      // Nothing is heard yet; the new reverb waits for SLP_COMMIT.
      if (g.eax) SetEnvironment(values);
      break;
    default:
      // Properties without a vector form, such as the commit, are handed on with a value of 0.
      QS_DSoundListener(property, 0);
      break;
  }
}

}  // namespace

int QS_VolumeToMB(float volume) {
  if (volume >= 1) return 0;
  if (!(volume > 0)) return -10000;  // NaN too
  // Half volume gives -602. The floor is reached at a volume of 0.00001.
  return std::max(-10000, static_cast<int>(2000 * std::log10(volume)));
}

int QS_PanToMB(float pan) {
  if (pan >= 1) return 10000;
  if (pan <= -1) return -10000;
  if (pan == 0 || std::isnan(pan)) return 0;
  // A pan of 0.5 gives 602 and one of -0.5 gives -602; the ends are answered above, where the
  // logarithm would be infinite.
  if (pan > 0) return static_cast<int>(-2000 * std::log10(1 - pan));
  return static_cast<int>(2000 * std::log10(1 + pan));
}

int QS_ReverbEnvironment(float space, float decay) {
  // A long decay lifts a very small space out of the room class: space 0.1 gives the generic
  // environment with decay 0.7 and the room with decay 0.3. The tests below run from large to
  // small, so the first match wins.
  if (decay > 0.5f && space < 0.2f) space = 0.2f;
  if (space >= 1) return ENV_PLAIN;
  if (space >= 0.8f) return ENV_CONCERTHALL;
  if (space >= 0.6f) return ENV_AUDITORIUM;
  if (space >= 0.4f) return ENV_CAVE;
  if (space >= 0.2f) return ENV_GENERIC;
  return ENV_ROOM;
}

void QS_DSoundUseLoopback(int rate) { g_loopbackRate = rate; }

// One frame is two values, so out must hold twice as many as frames. Without an open loopback
// device it is left untouched.
void QS_DSoundRender(int16_t* out, int frames) {
  if (g.device && g.loopback) alcRenderSamplesSOFT(g.device, out, frames);
}

unsigned QS_DSoundReverbEffect() { return g.eax ? g.effect : 0; }

// The entries are matched by position, so their order has to follow the fields of SfxDriver. The
// last one is left null.
SfxDriver sfxd_dsound = {
    QS_DSoundInit,  QS_DSoundShutdown, QS_DSoundCreateBuffer, QS_DSoundDestroyBuffer, QS_DSoundLoad,
    QS_DSoundReset, QS_DSoundPlay,     QS_DSoundStop,         QS_DSoundRefresh,       QS_DSoundEvent,
    QS_DSoundSet,   QS_DSoundSetv,     QS_DSoundListener,     QS_DSoundListenerv,     nullptr,
};
