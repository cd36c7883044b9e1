// The sound driver interface: the table of driver operations, the buffer
// and sample records that cross between the engine and a driver library,
// and the numbering of properties and events.
#pragma once

#include <cstdint>

// A sound sample, owned by the engine's sample cache.
struct SfxSample {
  int32_t id;          // sound number
  void* data;          // mono PCM: unsigned 8-bit (silence 128) or signed 16-bit little-endian
  int32_t size;        // bytes of data
  int32_t numSamples;  // samples in data
  int32_t bytesPer;    // 1 or 2
  int32_t rate;        // Hz
  int32_t group;       // exclusion group, 0 none
};

enum : uint32_t {
  BUF_PLAYING = 0x1,
  BUF_SPATIAL = 0x2,
  BUF_LOOPING = 0x4,
  BUF_STALE = 0x10000,  // the built-in driver's ring no longer holds the sample's start
};

// A sound buffer, made by the driver's CreateBuffer from the engine's zone.
struct SfxBuffer {
  void* ptr;            // the driver's device buffer or source
  void* ptr3D;          // its 3D control, NULL for a 2D buffer
  SfxSample* sample;    // last loaded, NULL after Reset; not owned
  int32_t bytes;        // bytes per sample: 1 or 2
  int32_t rate;         // Hz at creation
  uint32_t flags;       // BUF_*
  int32_t length;       // bytes of the streaming ring (built-in driver)
  int32_t cursor;       // ring offset of the next write (built-in driver)
  int32_t written;      // bytes of the sample copied into the ring (built-in driver)
  uint32_t endTime;     // real time in ms at which a non-repeating sound ends (built-in driver)
  int32_t freq;         // current playback frequency, Hz
};

// A buffer's flags are read by the engine's thread while the refresh thread
// may change them (a sound that ends stops itself): every access is atomic.
inline uint32_t SfxBufferFlags(const SfxBuffer* b) { return __atomic_load_n(&b->flags, __ATOMIC_ACQUIRE); }
inline bool SfxBufferHas(const SfxBuffer* b, uint32_t flag) { return (SfxBufferFlags(b) & flag) != 0; }
inline void SfxBufferSet(SfxBuffer* b, uint32_t flag) { __atomic_fetch_or(&b->flags, flag, __ATOMIC_ACQ_REL); }
inline void SfxBufferClear(SfxBuffer* b, uint32_t flag) { __atomic_fetch_and(&b->flags, ~flag, __ATOMIC_ACQ_REL); }
inline void SfxBufferFlagsAre(SfxBuffer* b, uint32_t flags) { __atomic_store_n(&b->flags, flags, __ATOMIC_RELEASE); }

// Creation flag of CreateBuffer.
enum { SFXBF_3D = 0x2 };

// Buffer properties (Set, Setv).
enum {
  SBP_VOLUME = 0,
  SBP_RATE_FACTOR = 1,
  SBP_PAN = 2,
  SBP_NEAR_DISTANCE = 3,
  SBP_FAR_DISTANCE = 4,
  SBP_POSITION = 5,
  SBP_VELOCITY = 6,
  SBP_LISTENER_RELATIVE = 7,
};

// Listener properties (Listener, Listenerv).
enum {
  SLP_COMMIT = 0,
  SLP_MIX_FORMAT = 1,
  SLP_UNITS_PER_METRE = 2,
  SLP_DOPPLER_FACTOR = 3,
  SLP_POSITION = 4,
  SLP_VELOCITY = 5,
  SLP_ORIENTATION = 6,
  SLP_ENVIRONMENT = 7,
};

// Events (Event).
enum { SEV_PASS_START = 0, SEV_PASS_END = 1 };

// The fifteen operations, in slot order. A driver library exports the first
// fourteen under the names "QS_Init" ... "QS_Listenerv"; slot 14 (QS_Getv)
// is never called.
struct SfxDriver {
  int (*Init)();
  void (*Shutdown)();
  SfxBuffer* (*CreateBuffer)(int flags, int bits, int rate);
  void (*DestroyBuffer)(SfxBuffer* buf);
  void (*Load)(SfxBuffer* buf, SfxSample* sample);
  void (*Reset)(SfxBuffer* buf);
  void (*Play)(SfxBuffer* buf);
  void (*Stop)(SfxBuffer* buf);
  void (*Refresh)(SfxBuffer* buf);
  void (*Event)(int event);
  void (*Set)(SfxBuffer* buf, int property, float value);
  void (*Setv)(SfxBuffer* buf, int property, float* values);
  void (*Listener)(int property, float value);
  void (*Listenerv)(int property, float* values);
  void (*Getv)();
};

// The exported names of the slots, in slot order.
#define KV_SFX_DRIVER_NAMES                                                                                \
  "QS_Init", "QS_Shutdown", "QS_CreateBuffer", "QS_DestroyBuffer", "QS_Load", "QS_Reset", "QS_Play",         \
      "QS_Stop", "QS_Refresh", "QS_Event", "QS_Set", "QS_Setv", "QS_Listener", "QS_Listenerv", "QS_Getv"
