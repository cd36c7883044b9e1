// The sound effects below the front end: the channels with their driver
// buffers, the refresh thread that keeps the buffers fed, and the cache of
// samples converted to the mixing format.
#pragma once

#include <cstdint>

#include "engine/audio/s_main.h"
#include "kv/sound_driver.h"

struct EnginePlayer;

// ---- Settings ----
extern int sfxRate;              // sound-rate: 11025, 22050 or 44100
extern int sfx16Bit;             // sound-16bit
extern int sfx3D;                // sound-3d
extern float sfxReverbVolume;    // sound-reverb-volume
extern uint8_t sfxInfo;          // sound-info

// The distances, in map units, of full volume and of silence.
constexpr int SFX_MIN_DISTANCE = 256;
constexpr int SFX_MAX_DISTANCE = 2025;
constexpr int SFX_DEFAULT_CHANNELS = 16;
constexpr int SFX_MAX_CHANNELS = 64;
constexpr int SFX_2D_CHANNELS_IN_3D = 4;

// ---- What the sound effects read of map objects ----
// A map object's or a sector sound origin's facts, from the world model.
struct SfxEmitterFacts {
  fixed_t pos[3];        // x, y, z
  int isMobj;            // a game map object: the fields below are its own
  fixed_t height;
  fixed_t mom[3];        // momentum, per tic
  angle_t angle;
  const EnginePlayer* player;  // NULL when the object has no player
  const void* sector;    // the sector of its subsector, NULL when unknown
  float reverb[4];       // that sector's volume, space, decay, damping
};
// Fills the facts of an emitter; 0 when the object is not known
// (s_environ.cpp).
int P_SoundEmitterFacts(MobjBase* emitter, SfxEmitterFacts* out);
// Takes the place of P_SoundEmitterFacts when set (tests).
extern int (*sfxEmitterFactsHook)(MobjBase* emitter, SfxEmitterFacts* out);

// ---- Channels ----
enum { CHANF_UNPOSITIONED = 0x1, CHANF_FULL_RANGE = 0x2 };
enum { PLAYF_FULL_RANGE = 0x8, PLAYF_LOOP = 0x10 };

struct SoundChannel {
  int flags;          // CHANF_*
  SfxBuffer* buffer;  // NULL when its creation failed
  MobjBase* emitter;
  float origin[3];    // map units
  float volume;       // 1 full
  float frequency;    // factor on the sample's rate
  int startTime;      // game tic
};

struct SfxState {
  int available;
  SfxDriver* driver;
  SoundChannel* channels;
  int numChannels;
  int spatialMode;   // 3D mode in force
  int last3D;        // sound-3d last seen
  int bits, rate;    // mixing format in force
  int last16Bit, lastRate;
  MobjBase* listener;
  const void* reverbSector;
  int heartbeat;
  double lastTrim, lastUpdate;  // real seconds
};
extern SfxState sfx;

// The driver table of a driver type (0 built-in; 1, 2, 3 the libraries
// "KVA3D", "KVOpenAL", "KVCompat"), started; NULL when it is missing or its
// start-up failed.
SfxDriver* Sfx_Driver(int type);
// The driver every later start-up takes in place of the chosen one; NULL
// goes back to the choice by options (tests).
void Sfx_UseDriver(SfxDriver* driver);
// The bit the refresh thread toggles on each pass.
int Sfx_Heartbeat();

int Sfx_Init();
void Sfx_Terminate();
void Sfx_SilenceAll();
void Sfx_Tick();
void Sfx_PlaySample(const SfxSample* request, float volume, float frequency, MobjBase* emitter,
                    const float* origin, int flags);
void Sfx_StopMatching(int sound, MobjBase* emitter);
void Sfx_StopGroupSounds(int group, MobjBase* emitter);
int Sfx_AnyPlaying(int sound, MobjBase* emitter);
void Sfx_ResetChannelsOfSample(int sound);
int Sfx_CountChannelsOfSample(int sound);
void Sfx_ClearEmitters();
void Sfx_DrawChannelInfo();
void Sfx_SetRefreshAllowed(int allowed);
void Sfx_ApplyChannel(SoundChannel* ch);
void Sfx_ApplyListener();
float Sfx_RatePriority(MobjBase* emitter, const float* origin, float volume, int startTic);
// The distance from the listener to an emitter or a point (0 without a
// listener).
float Sfx_EmitterDistance(MobjBase* listener, MobjBase* emitter, const float* point);

// ---- Sample cache ----
struct SampleCacheEntry {
  SampleCacheEntry* next;
  SampleCacheEntry* prev;
  SfxSample sample;
  int hits;
  int lastUsed;  // game tic
};
constexpr int SFX_CACHE_ENTRY_COST = 44;
constexpr int SFX_CACHE_LIMIT = 1024 * 1024;
constexpr int SFX_CACHE_MAX_AGE = 2100;  // tics
// The most bytes one converted sound may take (minutes of sound; more would
// not fit the memory zone): a longer one is refused and not played.
constexpr int64_t SFX_MAX_SAMPLE_BYTES = 32 * 1024 * 1024;

void Sfx_ClearCacheList();
SampleCacheEntry* Sfx_FindCacheNode(int id);
// The request converted to the mixing format and cached; NULL (said in the
// log, once for each sound) when the converted sound would be too large.
SampleCacheEntry* Sfx_CacheSample(const SfxSample* request);
void Sfx_ConvertSample(const SfxSample* request, SfxSample* converted);
void Sfx_TrimCache();
void Sfx_FreeCacheNode(SampleCacheEntry* entry);
void Sfx_EmptyCache();
// The list's sentinel: its next is the newest entry.
SampleCacheEntry* Sfx_CacheList();
// Total bytes of the cached data and number of entries.
void Sfx_CacheStats(int* bytes, int* entries);
