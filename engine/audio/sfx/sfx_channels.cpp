// The sound-effect channels: each owns one driver buffer; a new sound takes
// a channel by priority; once a pass the volumes, pans, 3D positions and the
// listener are updated; a refresh thread keeps the playing buffers fed.
//
// The refresh thread is held off (Sfx_SetRefreshAllowed(0)) around every
// destroy, load and reset of a buffer and every free of cached data: the
// thread looks at the allowed flag under a mutex before each pass, and a
// hold waits until a pass in progress has ended.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <set>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "engine/audio/sfx/sfx_driver.h"
#include "engine/audio/sfx/sfx_local.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_thread.h"
#include "engine/core/system/sys_timer.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/bsp/r_bsp.h"
#include "kv/game_api.h"
#include "kv/zone_tags.h"

// Plays sound effects on a fixed set of channels through the table of a driver. Sfx_Init picks the
// driver, allocates the channels and starts the refresh thread. Sfx_PlaySample gets the converted
// sample from the cache, chooses a channel, then loads and starts its buffer. Sfx_Tick applies
// changed settings, trims the cache and moves the playing sounds and the listener. The state is
// shared through sfx, and code that destroys or loads a buffer first stops the refresh thread with
// Sfx_SetRefreshAllowed, whose holds do not nest: one allow ends them all.
int sfxRate = 11025;
int sfx16Bit = 0;
int sfx3D = 0;
float sfxReverbVolume = 1.0f;
uint8_t sfxInfo = 0;

SfxState sfx = {};
// When set, it answers in place of P_SoundEmitterFacts; Facts has already cleared the output and
// turned away null emitters.
int (*sfxEmitterFactsHook)(MobjBase* emitter, SfxEmitterFacts* out) = nullptr;

namespace {
SfxDriver* g_driverOverride = nullptr;

// Guards the three flags below, not the channels or their buffers; those are protected by the hold
// that the flags make up.
std::mutex g_mutex;
std::condition_variable g_cv;
bool g_allowed = false;
bool g_refreshing = false;
bool g_stop = false;
SysThread* g_thread = nullptr;
std::atomic<int> g_heartbeat{0};

double RealSeconds() { return Sys_ElapsedMs64() / 1000.0; }

MobjBase* ConsoleMobj() {
  EnginePlayer* p = BW_GetPlayerRecord(bw_values.consolePlayer);
  return p ? p->mo : nullptr;
}

bool Facts(MobjBase* mo, SfxEmitterFacts* out) {
  memset(out, 0, sizeof(*out));
  if (!mo) return false;
  if (sfxEmitterFactsHook) return sfxEmitterFactsHook(mo, out);
  return P_SoundEmitterFacts(mo, out) != 0;
}

// Far emitters on a large map can be more than 32768 units away on both axes:
// the sum is taken in 64 bits and held at the largest distance there is.
fixed_t ApproxDistance(int64_t dx, int64_t dy) {
  int64_t ax = std::llabs(dx);
  int64_t ay = std::llabs(dy);
  // The longer side plus half the shorter: 300 and 400 give 550 where the true distance is 500.
  int64_t d = ax + ay - (ax < ay ? ax : ay) / 2;
  return d > INT32_MAX ? INT32_MAX : fixed_t(d);
}

bool Playing(const SoundChannel& ch) { return ch.buffer && SfxBufferHas(ch.buffer, BUF_PLAYING); }

bool Spatial(const SoundChannel& ch) { return ch.buffer && SfxBufferHas(ch.buffer, BUF_SPATIAL); }

float ChannelRating(const SoundChannel& ch) {
  if (!Playing(ch)) return -1000;
  return Sfx_RatePriority(ch.emitter, (ch.flags & CHANF_UNPOSITIONED) ? nullptr : ch.origin, ch.volume,
                          ch.startTime);
}

void StopChannel(SoundChannel& ch) {
  if (ch.buffer) sfx.driver->Stop(ch.buffer);
}

// --- Refresh thread ---

int RefreshThread(void*) {
  std::unique_lock<std::mutex> lock(g_mutex);
  while (!g_stop) {
    g_heartbeat ^= 1;
    if (g_allowed) {
      g_refreshing = true;
      // The pass runs without the mutex; g_refreshing tells a caller asking for a hold that it
      // must wait for the end.
      lock.unlock();
      for (int i = 0; i < sfx.numChannels; i++) {
        SfxBuffer* buf = sfx.channels[i].buffer;
        if (buf && SfxBufferHas(buf, BUF_PLAYING)) sfx.driver->Refresh(buf);
      }
      lock.lock();
      g_refreshing = false;
      g_cv.notify_all();
      // The wait ends early only for a stop. Allowing refresh again does not bring the next pass
      // forward.
      g_cv.wait_for(lock, std::chrono::milliseconds(100), [] { return g_stop; });
    } else {
      g_cv.wait(lock, [] { return g_stop || g_allowed; });
    }
  }
  return 0;
}

void StartRefresh() {
  {
    // All flags are set before the thread exists; g_stop may still be true from an earlier
    // StopRefresh.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_refreshing = false;
    g_allowed = true;
    g_stop = false;
  }
  g_thread = Sys_StartThread(RefreshThread, nullptr, 3);
  if (!g_thread) Con_FatalError("Sfx_StartRefresh: Failed to start refresh.\n");
}

void StopRefresh() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stop = true;
  }
  g_cv.notify_all();
  if (g_thread) Sys_JoinThread(g_thread);
  g_thread = nullptr;
}

// --- Channel buffers ---

void CreateChannels(int num2D, int bits, int rate) {
  float format[2] = {static_cast<float>(bits), static_cast<float>(rate)};
  sfx.driver->Listenerv(SLP_MIX_FORMAT, format);
  for (int i = 0; i < sfx.numChannels; i++) {
    SoundChannel& ch = sfx.channels[i];
    // The first num2D channels get plain buffers, the others spatial ones. A channel whose buffer
    // could not be made stays in the array with a null pointer, which the loops over the channels
    // test for.
    ch.buffer = sfx.driver->CreateBuffer(i < num2D ? 0 : static_cast<int>(BUF_SPATIAL), bits, rate);
    if (!ch.buffer) Con_Log("Sfx_CreateChannels: Failed to create buffer for #%i.\n", i);
  }
}

void DestroyChannels() {
  // The thread reads these pointers without a lock. Once they are null it skips the channels, so
  // refresh may be allowed again before new buffers exist.
  Sfx_SetRefreshAllowed(0);
  for (int i = 0; i < sfx.numChannels; i++) {
    SoundChannel& ch = sfx.channels[i];
    if (ch.buffer) sfx.driver->DestroyBuffer(ch.buffer);
    ch.buffer = nullptr;
  }
  Sfx_SetRefreshAllowed(1);
}

void RebuildChannels() {
  DestroyChannels();
  CreateChannels(sfx.spatialMode ? SFX_2D_CHANNELS_IN_3D : sfx.numChannels, sfx.bits, sfx.rate);
}

void InitChannels() {
  sfx.numChannels = SFX_DEFAULT_CHANNELS;
  int at = ArgFindWithParams("-sfxchan", 1);
  if (at) {
    int n = atoi(Argv(at + 1));
    if (n < 1) n = 1;
    // Sfx_PlaySample keeps its ratings in arrays of SFX_MAX_CHANNELS, so more channels would
    // overrun them.
    if (n > SFX_MAX_CHANNELS) n = SFX_MAX_CHANNELS;
    sfx.numChannels = n;
    Con_Log("Sfx_InitChannels: %i channels.\n", n);
  }
  sfx.channels = static_cast<SoundChannel*>(
      Z_MallocClear(sizeof(SoundChannel) * sfx.numChannels, ZONE_STATIC, nullptr));
  CreateChannels(sfx.spatialMode ? SFX_2D_CHANNELS_IN_3D : sfx.numChannels, sfx.bits, sfx.rate);
}

void ClearReverb() {
  // Forgetting the sector makes the next Sfx_ApplyListener that finds one send its environment
  // again.
  sfx.reverbSector = nullptr;
  float zero[4] = {0, 0, 0, 0};
  sfx.driver->Listenerv(SLP_ENVIRONMENT, zero);
  sfx.driver->Listener(SLP_COMMIT, 0);
}

void SetSpatialMode(int on) {
  if (on == sfx.spatialMode) return;
  sfx.spatialMode = on;
  // Whether a buffer is spatial is fixed when it is created, so a change of mode needs new ones
  // and cuts what is playing.
  RebuildChannels();
  ClearReverb();
}

void SetMixFormat(int bits, int rate) {
  if (bits == sfx.bits && rate == sfx.rate) return;
  sfx.bits = bits;
  sfx.rate = rate;
  // Buffers go first because they can point at cached samples; the cache follows because its
  // entries are in the old format.
  RebuildChannels();
  Sfx_EmptyCache();
}

// The first channel of the given kind and format that is not playing.
SoundChannel* FindIdle(bool spatial, const SfxSample* sample, int pass) {
  for (int i = 0; i < sfx.numChannels; i++) {
    SoundChannel& ch = sfx.channels[i];
    if (!ch.buffer || Playing(ch) || Spatial(ch) != spatial) continue;
    if (ch.buffer->bytes != sample->bytesPer || ch.buffer->rate != sample->rate) continue;
    // Pass 0 wants a buffer already holding this sample, pass 1 an empty one, and pass 2 takes
    // whatever matches in kind and format.
    if (pass == 0 && ch.buffer->sample != sample) continue;
    if (pass == 1 && ch.buffer->sample) continue;
    return &ch;
  }
  return nullptr;
}
}  // namespace

void Sfx_UseDriver(SfxDriver* driver) { g_driverOverride = driver; }

SfxDriver* Sfx_Driver(int type) {
  SfxDriver* driver = nullptr;
  if (g_driverOverride) {
    driver = g_driverOverride;
  } else if (type == 0) {
    driver = &sfxd_dsound;
  } else if (type >= 1 && type <= 3) {
    static const char* const names[] = {"KVA3D", "KVOpenAL", "KVCompat"};
    return QS_StartDriver(names[type - 1]);
  } else {
    Con_FatalError("Sfx_Driver: Unknown driver type %i.\n", type);
  }
  if (!driver || !driver->Init || !driver->Init()) return nullptr;
  return driver;
}

int Sfx_Init() {
  if (ArgPresent("-nosfx")) {
    Con_Log("Sfx_Init: Disabled.\n");
    // Counts as success: sfx.available stays 0, and playing and ticking return at once.
    return 1;
  }
  if (sfx.available) return 1;
  int type = 0;
  const char* what = "DirectSound...\n";
  if (ArgPresent("-a3d")) type = 1, what = "A3D...\n";
  else if (ArgPresent("-oal")) type = 2, what = "OpenAL...\n";
  else if (ArgPresent("-csd")) type = 3, what = "Compatible...\n";
  Con_Log("Sfx_Init: Initializing %s", what);
  sfx.driver = Sfx_Driver(type);
  if (!sfx.driver) {
    Con_Log("Sfx_Init: Driver init failed. Sfx is disabled.\n");
    return 0;
  }
  sfx.driver->Listener(SLP_UNITS_PER_METRE, 30);
  sfx.driver->Listener(SLP_DOPPLER_FACTOR, 1);
  // Starts in 2D, 8 bits and 11025 Hz, with the last values to match; the first Sfx_Tick compares
  // them with the settings and rebuilds the channels where they differ.
  sfx.spatialMode = 0;
  sfx.last3D = 0;
  sfx.bits = 8;
  sfx.rate = 11025;
  sfx.last16Bit = 0;
  sfx.lastRate = 11025;
  sfx.lastTrim = sfx.lastUpdate = RealSeconds();
  InitChannels();
  Sfx_ClearCacheList();
  sfx.available = 1;
  ClearReverb();
  StartRefresh();
  return 1;
}

void Sfx_Terminate() {
  if (!sfx.available) return;
  // Has to come while sfx.available is still set, as a hold asked for later returns without
  // waiting.
  Sfx_SetRefreshAllowed(0);
  sfx.available = 0;
  // The thread is joined before the buffers and the channel array it walks are destroyed.
  StopRefresh();
  Sfx_EmptyCache();
  for (int i = 0; i < sfx.numChannels; i++)
    if (sfx.channels[i].buffer) sfx.driver->DestroyBuffer(sfx.channels[i].buffer);
  Z_Free(sfx.channels);
  sfx.channels = nullptr;
  sfx.numChannels = 0;
  if (sfx.driver->Shutdown) sfx.driver->Shutdown();
  sfx.driver = nullptr;
  sfx.listener = nullptr;
  sfx.reverbSector = nullptr;
}

void Sfx_SilenceAll() {
  if (!sfx.available) return;
  sfx.reverbSector = nullptr;
  for (int i = 0; i < sfx.numChannels; i++) StopChannel(sfx.channels[i]);
  Sfx_EmptyCache();
}

// Holds are not counted: a second one returns at once, and a single allow ends both. The refresh
// thread must not ask for a hold itself, since it would wait for its own pass to end.
void Sfx_SetRefreshAllowed(int allowed) {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (!allowed) {
    if (!sfx.available || !g_thread || !g_allowed) return;
    g_allowed = false;
    // Waiting releases the mutex, which the thread needs to finish its pass and clear
    // g_refreshing.
    g_cv.wait(lock, [] { return !g_refreshing; });
  } else {
    g_allowed = true;
    g_cv.notify_all();
  }
}

// An emitter is measured with the approximation, taken twice to add the height, and a bare point
// with the true root. An unknown listener or emitter counts as distance 0, that is, as close by.
float Sfx_EmitterDistance(MobjBase* listener, MobjBase* emitter, const float* point) {
  SfxEmitterFacts ear;
  if (!Facts(listener, &ear)) return 0;
  if (emitter) {
    SfxEmitterFacts src;
    if (!Facts(emitter, &src)) return 0;
    fixed_t flat = ApproxDistance(int64_t{src.pos[0]} - ear.pos[0], int64_t{src.pos[1]} - ear.pos[1]);
    return ApproxDistance(flat, int64_t{src.pos[2]} - ear.pos[2]) / 65536.0f;
  }
  if (!point) return 0;
  float d[3];
  for (int k = 0; k < 3; k++) d[k] = point[k] - ear.pos[k] / 65536.0f;
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

float Sfx_RatePriority(MobjBase* emitter, const float* origin, float volume, int startTic) {
  // A sound loses 200 points in 35 tics. One of volume 1 at distance 400 that began 35 tics ago
  // rates 1000 - 200 - 200 = 600.
  int age = (bw_values.gameTic - startTic) * 1000 / 175;
  if (!sfx.listener || (!emitter && !origin)) return 1000 * volume - age;
  return 1000 * volume - Sfx_EmitterDistance(sfx.listener, emitter, emitter ? nullptr : origin) / 2 - age;
}

void Sfx_ApplyChannel(SoundChannel* ch) {
  SfxBuffer* buf = ch->buffer;
  if (!buf) return;
  SfxEmitterFacts src;
  bool known = Facts(ch->emitter, &src);
  if (known) {
    // The place is kept in the channel, so a sound whose emitter is cleared goes on from where it
    // last was.
    for (int k = 0; k < 3; k++) ch->origin[k] = src.pos[k] / 65536.0f;
    if (src.isMobj) ch->origin[2] += src.height / 65536.0f / 2;
  }
  sfx.driver->Set(buf, SBP_RATE_FACTOR, ch->frequency);
  float base = bw_values.sfxVolume * ch->volume / 255.0f;
  bool isListener = ch->emitter && ch->emitter == sfx.listener;
  if (SfxBufferHas(buf, BUF_SPATIAL)) {
    sfx.driver->Set(buf, SBP_VOLUME, base);
    float zero[3] = {0, 0, 0};
    if (isListener) {
      sfx.driver->Set(buf, SBP_LISTENER_RELATIVE, 1);
      sfx.driver->Setv(buf, SBP_POSITION, zero);
    } else {
      sfx.driver->Set(buf, SBP_LISTENER_RELATIVE, 0);
      sfx.driver->Setv(buf, SBP_POSITION, ch->origin);
    }
    float vel[3] = {0, 0, 0};
    // Momentum is fixed point per tic; 2 units a tic become 70 a second.
    if (known && src.isMobj && !isListener)
      for (int k = 0; k < 3; k++) vel[k] = src.mom[k] / 65536.0f * 35;
    sfx.driver->Setv(buf, SBP_VELOCITY, vel);
    return;
  }
  float gain = 1, pan = 0;
  if (!(ch->flags & CHANF_UNPOSITIONED) && !isListener) {
    float d = Sfx_EmitterDistance(sfx.listener, nullptr, ch->origin);
    if (d < SFX_MIN_DISTANCE || (ch->flags & CHANF_FULL_RANGE)) {
      gain = 1;
    } else if (d > SFX_MAX_DISTANCE) {
      gain = 0;
    } else {
      float c = (d - SFX_MIN_DISTANCE) / (SFX_MAX_DISTANCE - SFX_MIN_DISTANCE);
      // Falls fast, then runs out to nothing: c = 0 gives 1, c = 0.5 gives 0.1 and c = 1 gives 0.
      gain = 0.125f / (c + 0.125f) * (1 - c);
    }
    SfxEmitterFacts ear;
    if (Facts(sfx.listener, &ear)) {
      // Saved and put back so that the angle call cannot leave the view position changed.
      fixed_t savedX = bw_values.viewX, savedY = bw_values.viewY;
      angle_t toOrigin = R_AngleBetweenPoints(ear.pos[0], ear.pos[1], static_cast<fixed_t>(ch->origin[0] * 65536),
                                              static_cast<fixed_t>(ch->origin[1] * 65536));
      bw_values.viewX = savedX;
      bw_values.viewY = savedY;
      // Unsigned subtraction wraps, so the difference lies in 0 to 360 degrees before it is
      // brought into -180 to 180.
      double a = static_cast<angle_t>(toOrigin - ear.angle) / 4294967296.0 * 360;
      if (a > 180) a -= 360;
      if (a >= -90 && a <= 90) {
        pan = static_cast<float>(-a / 90);
      } else {
        // Behind the listener the pan comes back to the middle while the sound grows quieter: 90
        // degrees gives -1 at full gain, 135 gives -0.5 at 0.75, and 180 gives 0 at half.
        pan = static_cast<float>(a > 0 ? (a - 180) / 90 : (a + 180) / 90);
        gain *= (1 + std::fabs(pan)) / 2;
      }
    }
  }
  sfx.driver->Set(buf, SBP_VOLUME, gain * base);
  sfx.driver->Set(buf, SBP_PAN, pan);
}

void Sfx_ApplyListener() {
  if (!sfx.available || !sfx.spatialMode || bw_values.sfxVolume == 0) return;
  SfxEmitterFacts ear;
  if (Facts(sfx.listener, &ear)) {
    float pos[3] = {ear.pos[0] / 65536.0f, ear.pos[1] / 65536.0f, (ear.pos[2] + ear.height) / 65536.0f - 5};
    sfx.driver->Listenerv(SLP_POSITION, pos);
    float orient[2] = {static_cast<float>(ear.angle / 4294967296.0 * 360),
                       ear.player ? ear.player->lookDir * 85 / 110 : 0};
    sfx.driver->Listenerv(SLP_ORIENTATION, orient);
    float vel[3];
    for (int k = 0; k < 3; k++) vel[k] = ear.mom[k] / 65536.0f * 35;
    sfx.driver->Listenerv(SLP_VELOCITY, vel);
    // Sent only on entering another sector; setting reverbSector to null elsewhere forces it to be
    // sent again.
    if (ear.sector && ear.sector != sfx.reverbSector) {
      sfx.reverbSector = ear.sector;
      float env[4] = {ear.reverb[0] * sfxReverbVolume, ear.reverb[1], ear.reverb[2], ear.reverb[3]};
      sfx.driver->Listenerv(SLP_ENVIRONMENT, env);
    }
  }
  sfx.driver->Listener(SLP_COMMIT, 0);
}

void Sfx_PlaySample(const SfxSample* request, float volume, float frequency, MobjBase* emitter,
                    const float* origin, int flags) {
  // A sound with neither emitter nor origin takes a plain 2D buffer even in 3D mode.
  bool spatial = sfx.spatialMode && (emitter || origin);
  if (!sfx.available || request->id < 1 || request->id >= countSounds.num || volume <= 0) return;

  SampleCacheEntry* entry = Sfx_CacheSample(request);
  if (!entry) return;  // refused: this sound only
  SfxSample* sample = &entry->sample;
  int now = bw_values.gameTic;
  float rating = Sfx_RatePriority(emitter, origin, volume, now);

  float ratings[SFX_MAX_CHANNELS];
  bool rated = false;
  // Rates the channels at most once per call, and only when a sound's limit or the lack of a
  // fitting idle channel calls for it.
  auto rateAll = [&] {
    if (rated) return;
    for (int i = 0; i < sfx.numChannels; i++) ratings[i] = ChannelRating(sfx.channels[i]);
    rated = true;
  };
  auto playsThis = [&](const SoundChannel& ch) {
    return Playing(ch) && ch.buffer->sample && ch.buffer->sample->id == sample->id;
  };

  int most = sounds ? sounds[sample->id].channels : 0;
  if (most > 0) {
    rateAll();
    bool stopped[SFX_MAX_CHANNELS] = {};
    int count = 0;
    for (int i = 0; i < sfx.numChannels; i++)
      if (playsThis(sfx.channels[i])) count++;
    // Makes room under the sound's own limit, where 0 means none. With a limit of 2, copies rated
    // 900 and 400 and a new one at 600, the 400 is stopped; were both above 600, the new sound
    // would be dropped.
    while (count >= most) {
      int lowest = -1;
      for (int i = 0; i < sfx.numChannels; i++) {
        if (stopped[i] || !playsThis(sfx.channels[i]) || ratings[i] > rating) continue;
        if (lowest < 0 || ratings[i] <= ratings[lowest]) lowest = i;
      }
      if (lowest < 0) return;
      StopChannel(sfx.channels[lowest]);
      stopped[lowest] = true;
      count--;
    }
  }

  // Sfx_TrimCache reads both: lastUsed for age, hits to choose what goes when the cache is too
  // large.
  entry->hits++;
  entry->lastUsed = now;
  // From here to the end the refresh thread is held, so every return on the way has to allow it
  // again.
  Sfx_SetRefreshAllowed(0);

  SoundChannel* ch = nullptr;
  for (int pass = 0; pass < 3 && !ch; pass++) ch = FindIdle(spatial, sample, pass);
  if (!ch) {
    rateAll();
    int lowest = -1;
    // No idle buffer has the right format: an idle one of the same kind comes first, then the
    // lowest-rated playing channel that does not outrank the new sound. On a tie the later channel
    // is taken.
    for (int i = 0; i < sfx.numChannels && !ch; i++) {
      SoundChannel& c = sfx.channels[i];
      if (!c.buffer || Spatial(c) != spatial) continue;
      if (!Playing(c)) {
        ch = &c;
      } else if (ratings[i] <= rating && (lowest < 0 || ratings[i] <= ratings[lowest])) {
        lowest = i;
      }
    }
    if (!ch && lowest >= 0) {
      ch = &sfx.channels[lowest];
      StopChannel(*ch);
    }
    if (!ch) {
      Sfx_SetRefreshAllowed(1);
      return;
    }
  }

  // A buffer keeps the format it was created with, so another rate or width needs a new one.
  if (ch->buffer->rate != sample->rate || ch->buffer->bytes != sample->bytesPer) {
    const int oldBits = ch->buffer->bytes * 8, oldRate = ch->buffer->rate;
    const int kind = spatial ? static_cast<int>(BUF_SPATIAL) : 0;
    sfx.driver->DestroyBuffer(ch->buffer);
    ch->buffer = sfx.driver->CreateBuffer(kind, sample->bytesPer * 8, sample->rate);
    if (!ch->buffer) {
      // A format the driver refuses (a rate of 0, or above what it plays)
      // costs this sound only: the channel gets a buffer of its old format.
      static std::set<int> said;
      if (said.insert(sample->id).second)
        Con_Log("Sfx_PlaySample: The driver refuses sound %i (%i bits at %i Hz).\n", sample->id,
                sample->bytesPer * 8, sample->rate);
      ch->buffer = sfx.driver->CreateBuffer(kind, oldBits, oldRate);
      Sfx_SetRefreshAllowed(1);
      return;
    }
  }

  if (flags & PLAYF_LOOP) SfxBufferSet(ch->buffer, BUF_LOOPING);
  else SfxBufferClear(ch->buffer, BUF_LOOPING);
  // Settings of the channel's last sound must not carry over; Sfx_ApplyChannel below reads flags,
  // volume, emitter and origin.
  ch->flags = 0;
  ch->volume = volume;
  ch->frequency = frequency;
  if (!emitter && !origin) {
    ch->emitter = nullptr;
    ch->flags |= CHANF_UNPOSITIONED;
  } else {
    ch->emitter = emitter;
    if (origin) memcpy(ch->origin, origin, sizeof(ch->origin));
  }
  if (flags & PLAYF_FULL_RANGE) ch->flags |= CHANF_FULL_RANGE;

  sfx.driver->Load(ch->buffer, sample);
  Sfx_ApplyChannel(ch);
  if (spatial) {
    bool full = ch->flags & CHANF_FULL_RANGE;
    // Full range pushes the distances out to 10000 and 20000, the 3D counterpart of the gain of 1
    // that Sfx_ApplyChannel gives such sounds in 2D.
    sfx.driver->Set(ch->buffer, SBP_NEAR_DISTANCE, full ? 10000 : SFX_MIN_DISTANCE);
    sfx.driver->Set(ch->buffer, SBP_FAR_DISTANCE, full ? 20000 : SFX_MAX_DISTANCE);
  }
  sfx.driver->Listener(SLP_COMMIT, 0);
  sfx.driver->Play(ch->buffer);
  Sfx_SetRefreshAllowed(1);
  ch->startTime = now;
}

// Zero for the sound and null for the emitter each match anything, so passing both stops every
// channel playing a sample.
void Sfx_StopMatching(int sound, MobjBase* emitter) {
  if (!sfx.available) return;
  for (int i = 0; i < sfx.numChannels; i++) {
    SoundChannel& ch = sfx.channels[i];
    if (!Playing(ch) || !ch.buffer->sample) continue;
    if (sound && ch.buffer->sample->id != sound) continue;
    if (emitter && ch.emitter != emitter) continue;
    StopChannel(ch);
  }
}

void Sfx_StopGroupSounds(int group, MobjBase* emitter) {
  if (!sfx.available || !group) return;
  for (int i = 0; i < sfx.numChannels; i++) {
    SoundChannel& ch = sfx.channels[i];
    if (!Playing(ch) || !ch.buffer->sample || ch.buffer->sample->group != group) continue;
    if (emitter && ch.emitter != emitter) continue;
    StopChannel(ch);
  }
}

// Unlike in the stop functions, a null emitter is no wildcard: it matches channels without an
// emitter.
int Sfx_AnyPlaying(int sound, MobjBase* emitter) {
  if (!sfx.available) return 0;
  for (int i = 0; i < sfx.numChannels; i++) {
    SoundChannel& ch = sfx.channels[i];
    if (!Playing(ch) || !ch.buffer->sample || ch.emitter != emitter) continue;
    const SfxSample* s = ch.buffer->sample;
    if (sound && s->id != sound) continue;
    if (SfxBufferHas(ch.buffer, BUF_LOOPING)) return 1;
    if (s->rate <= 0 || ch.frequency <= 0) continue;
    // Length in tics: 22050 samples at 11025 Hz and frequency 1 last 70. A buffer still marked as
    // playing past that no longer counts.
    double length = s->numSamples / (s->rate * static_cast<double>(ch.frequency)) * 35;
    if (bw_values.gameTic - ch.startTime < length) return 1;
  }
  return 0;
}

void Sfx_ResetChannelsOfSample(int sound) {
  if (!sfx.available) return;
  Sfx_SetRefreshAllowed(0);
  for (int i = 0; i < sfx.numChannels; i++) {
    SoundChannel& ch = sfx.channels[i];
    if (ch.buffer && ch.buffer->sample && ch.buffer->sample->id == sound) sfx.driver->Reset(ch.buffer);
  }
  Sfx_SetRefreshAllowed(1);
}

int Sfx_CountChannelsOfSample(int sound) {
  int count = 0;
  for (int i = 0; i < sfx.numChannels; i++) {
    const SoundChannel& ch = sfx.channels[i];
    if (Playing(ch) && ch.buffer->sample && ch.buffer->sample->id == sound) count++;
  }
  return count;
}

void Sfx_ClearEmitters() {
  // The level's objects are gone: so is the listener's, until the next update.
  sfx.listener = nullptr;
  for (int i = 0; i < sfx.numChannels; i++) sfx.channels[i].emitter = nullptr;
  sfx.reverbSector = nullptr;
}

void Sfx_Tick() {
  if (!sfx.available) return;
  sfx.driver->Event(SEV_PASS_START);
  if (sfx3D != sfx.last3D) {
    sfx.last3D = sfx3D;
    SetSpatialMode(sfx3D ? 1 : 0);
  }
  if (sfxRate != 11025 && sfxRate != 22050 && sfxRate != 44100) {
    Con_Log("sound-rate corrected to 11025.\n");
    sfxRate = 11025;
  }
  if (sfx16Bit != sfx.last16Bit || sfxRate != sfx.lastRate) {
    sfx.last16Bit = sfx16Bit;
    sfx.lastRate = sfxRate;
    SetMixFormat(sfx16Bit ? 16 : 8, sfxRate);
  }
  double now = RealSeconds();
  if (now - sfx.lastTrim >= 10) {
    sfx.lastTrim = now;
    Sfx_TrimCache();
  }
  // Runs on real time, at most once in about 57 ms, however often this is called.
  if (now - sfx.lastUpdate >= 2.0 / 35) {
    sfx.lastUpdate = now;
    // Set before the channels are updated, since their gain and pan are taken from it.
    sfx.listener = ConsoleMobj();
    for (int i = 0; i < sfx.numChannels; i++)
      if (Playing(sfx.channels[i])) Sfx_ApplyChannel(&sfx.channels[i]);
    Sfx_ApplyListener();
  }
}

int Sfx_Heartbeat() { return g_heartbeat; }

void Sfx_DrawChannelInfo() {
  char text[200];
  qgl.QG_Color3f(1, 1, 0);
  if (!sfx.available) {
    FR_DrawString("Sfx disabled", 0, 0);
    return;
  }
  if (g_heartbeat) FR_DrawString("!", 0, 0);
  int h = FR_StringHeight("W") - 3;
  int bytes, entries;
  Sfx_CacheStats(&bytes, &entries);
  qgl.QG_Color3f(1, 1, 1);
  snprintf(text, sizeof(text), "Cached:%i (%i)", bytes, entries);
  FR_DrawString(text, 10, 0);
  for (int i = 0; i < sfx.numChannels; i++) {
    const SoundChannel& ch = sfx.channels[i];
    const SfxBuffer* buf = ch.buffer;
    if (Playing(ch)) qgl.QG_Color3f(1, 1, 1);
    else qgl.QG_Color3f(1, 1, 0);
    snprintf(text, sizeof(text), "%02i: %c%c%c v=%3.1f f=%3.3f start=%i endtime=%u", i,
             (ch.flags & CHANF_UNPOSITIONED) ? '.' : 'O', (ch.flags & CHANF_FULL_RANGE) ? '.' : 'A',
             ch.emitter ? 'E' : '.', ch.volume, ch.frequency, ch.startTime, buf ? buf->endTime : 0u);
    // Two rows for each channel below the cache line: channel 0 uses rows 1 and 2, channel 1 rows
    // 3 and 4.
    FR_DrawString(text, 5, (2 * i + 1) * h);
    if (!buf) continue;
    snprintf(text, sizeof(text), "    %c%c%c%c id=%03i ln=%05i b=%i rt=%2i bs=%05i (C%05i/W%05i)",
             SfxBufferHas(buf, BUF_SPATIAL) ? '3' : '.', SfxBufferHas(buf, BUF_PLAYING) ? 'P' : '.',
             SfxBufferHas(buf, BUF_LOOPING) ? 'R' : '.', SfxBufferHas(buf, BUF_STALE) ? 'L' : '.',
             buf->sample ? buf->sample->id : 0, buf->sample ? buf->sample->size : 0, buf->bytes, buf->rate / 1000,
             buf->length, buf->cursor, buf->written);
    FR_DrawString(text, 5, (2 * i + 2) * h);
  }
}
