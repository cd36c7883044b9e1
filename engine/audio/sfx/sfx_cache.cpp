// The cache of samples converted to the mixing format: one entry per sound,
// newest first, bounded by age and by total size.
#include <cstring>
#include <set>

#include "engine/audio/sfx/sfx_local.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/console/con_msg.h"
#include "kv/zone_tags.h"

namespace {
// Holds sounds converted to the current mixing rate and width in a circular doubly linked list
// whose sentinel is g_head, so linking and unlinking need no null tests. Sfx_CacheSample looks a
// sound up by id, converts it through Sfx_ConvertSample on a miss or a format change, and links a
// new entry right behind the sentinel. Channel buffers keep pointers into these entries, so a
// sound's channels are reset before its data is freed. Sfx_TrimCache relies on the hits and
// lastUsed that Sfx_PlaySample writes.
SampleCacheEntry g_head = {&g_head, &g_head, {}, 0, 0};

// Whole-number division: 11025 Hz mixed at 44100 gives 4, while 44100 mixed at 11025 gives 0,
// raised to 1, so the sound keeps its own rate.
int OutputFactor(const SfxSample* request) {
  int factor = request->rate > 0 ? sfx.rate / request->rate : 1;
  return factor < 1 ? 1 : factor;
}

// Sample i of 8- or 16-bit data, in the output width.
inline int ReadSample(const SfxSample* in, int i, bool widen) {
  if (in->bytesPer == 2) return static_cast<const int16_t*>(in->data)[i];
  int s = static_cast<const uint8_t*>(in->data)[i];
  // Unsigned 8-bit data is silent at 128; widening maps 128 to 0, 0 to -32768 and 255 to 32512.
  return widen ? (s - 128) * 256 : s;
}

inline void WriteSample(void* out, int bytesPer, int i, int value) {
  if (bytesPer == 2) static_cast<int16_t*>(out)[i] = static_cast<int16_t>(value);
  else static_cast<uint8_t*>(out)[i] = static_cast<uint8_t>(value);
}
}  // namespace

SampleCacheEntry* Sfx_CacheList() { return &g_head; }

// Frees nothing, so it is only for a list known to be empty; Sfx_EmptyCache gives the memory back.
void Sfx_ClearCacheList() { g_head.next = g_head.prev = &g_head; }

SampleCacheEntry* Sfx_FindCacheNode(int id) {
  for (SampleCacheEntry* e = g_head.next; e != &g_head; e = e->next)
    if (e->sample.id == id) return e;
  return nullptr;
}

// The caller sizes out->data for the input count times the factor. With 8-bit output, input 0, 8
// becomes 0, 4, 8, 8 at factor 2 and 0, 2, 4, 6, 8, 8, 8, 8 at factor 4.
void Sfx_ConvertSample(const SfxSample* in, SfxSample* out) {
  int factor = OutputFactor(in);
  bool widen = in->bytesPer == 1 && out->bytesPer == 2;
  int count = in->numSamples;
  if (factor == 1) {
    if (!widen) {
      memcpy(out->data, in->data, static_cast<size_t>(count) * in->bytesPer);
      return;
    }
    for (int i = 0; i < count; i++) WriteSample(out->data, 2, i, ReadSample(in, i, true));
    return;
  }
  // Linear interpolation for 2 and 4; other factors repeat each sample.
  int o = 0;
  for (int i = 0; i < count; i++) {
    int a = ReadSample(in, i, widen);
    bool last = i == count - 1;
    // The last sample has no neighbour, so it stands in for one and nothing past the input is
    // read.
    int b = last ? a : ReadSample(in, i + 1, widen);
    if (factor == 2) {
      WriteSample(out->data, out->bytesPer, o++, a);
      WriteSample(out->data, out->bytesPer, o++, last ? a : (a + b) >> 1);
    } else if (factor == 4) {
      if (last) {
        for (int k = 0; k < 4; k++) WriteSample(out->data, out->bytesPer, o++, a);
      } else {
        int m = (a + b) >> 1;
        WriteSample(out->data, out->bytesPer, o++, a);
        WriteSample(out->data, out->bytesPer, o++, (a + m) >> 1);
        WriteSample(out->data, out->bytesPer, o++, m);
        WriteSample(out->data, out->bytesPer, o++, (m + b) >> 1);
      }
    } else {
      for (int k = 0; k < factor; k++) WriteSample(out->data, out->bytesPer, o++, a);
    }
  }
}

SampleCacheEntry* Sfx_CacheSample(const SfxSample* request) {
  int factor = OutputFactor(request);
  // A multiple of the source rate: 8000 Hz mixed at 44100 has factor 5 and is stored at 40000 Hz.
  int outRate = request->rate * factor;
  int outBytes = (sfx.bits == 16 && request->bytesPer == 1) ? 2 : request->bytesPer;
  // A low rate with many samples multiplies to more than an int holds.
  int64_t bytes = static_cast<int64_t>(request->numSamples < 0 ? 0 : request->numSamples) * outBytes * factor;
  if (bytes > SFX_MAX_SAMPLE_BYTES) {
    static std::set<int> said;
    if (said.insert(request->id).second)
      Con_Log("Sfx_CacheSample: Sound %i is too long (%lld bytes at %i Hz); it is not played.\n", request->id,
              static_cast<long long>(bytes), outRate);
    return nullptr;
  }
  int outSize = static_cast<int>(bytes);

  SampleCacheEntry* entry = Sfx_FindCacheNode(request->id);
  if (entry) {
    if (entry->sample.bytesPer * 8 == sfx.bits && entry->sample.rate == sfx.rate) return entry;
    // Made for another mixing format: convert it again.
    Sfx_ResetChannelsOfSample(request->id);
    // The reset above ends by allowing refresh again, so the hold has to be taken anew for the
    // free.
    Sfx_SetRefreshAllowed(0);
    Z_Free(entry->sample.data);
    // If the allocation below fails, Sfx_FreeCacheNode must find null here, not a pointer already
    // freed.
    entry->sample.data = nullptr;
    Sfx_SetRefreshAllowed(1);
  }
  // The converted sound may not fit in the memory zone beside the rest:
  // then it is not played, and no entry is left without its data.
  void* data = Z_TryMalloc(outSize > 0 ? outSize : 1, ZONE_STATIC, nullptr);
  if (!data) {
    static std::set<int> said;
    if (said.insert(request->id).second)
      Con_Log("Sfx_CacheSample: Sound %i does not fit in memory (%d bytes at %i Hz); it is not played.\n",
              request->id, outSize, outRate);
    if (entry) Sfx_FreeCacheNode(entry);
    return nullptr;
  }
  if (!entry) {
    entry = static_cast<SampleCacheEntry*>(Z_MallocClear(sizeof(SampleCacheEntry), ZONE_STATIC, nullptr));
    entry->next = g_head.next;
    entry->prev = &g_head;
    g_head.next->prev = entry;
    g_head.next = entry;
  }
  SfxSample& s = entry->sample;
  s.id = request->id;
  s.data = data;
  s.size = outSize;
  s.numSamples = request->numSamples * factor;
  s.bytesPer = outBytes;
  s.rate = outRate;
  s.group = request->group;
  Sfx_ConvertSample(request, &s);
  entry->hits = 0;
  return entry;
}

void Sfx_FreeCacheNode(SampleCacheEntry* entry) {
  Sfx_SetRefreshAllowed(0);
  Sfx_ResetChannelsOfSample(entry->sample.id);
  entry->prev->next = entry->next;
  entry->next->prev = entry->prev;
  if (entry->sample.data) Z_Free(entry->sample.data);
  Z_Free(entry);
  Sfx_SetRefreshAllowed(1);
}

void Sfx_EmptyCache() {
  while (g_head.next != &g_head) Sfx_FreeCacheNode(g_head.next);
}

void Sfx_TrimCache() {
  if (!sfx.available) return;
  int now = bw_values.gameTic;
  for (SampleCacheEntry* e = g_head.next; e != &g_head;) {
    // Read before the free, which destroys the entry's own link.
    SampleCacheEntry* next = e->next;
    if (now - e->lastUsed > SFX_CACHE_MAX_AGE) Sfx_FreeCacheNode(e);
    e = next;
  }
  long total = 0;
  for (SampleCacheEntry* e = g_head.next; e != &g_head; e = e->next) total += e->sample.size + SFX_CACHE_ENTRY_COST;
  while (total > SFX_CACHE_LIMIT) {
    SampleCacheEntry* lowest = nullptr;
    for (SampleCacheEntry* e = g_head.next; e != &g_head; e = e->next) {
      // A playing sound is never chosen here; when only playing ones are left, the loop ends with
      // the cache above its limit. On equal hits the newest entry goes first.
      if (Sfx_CountChannelsOfSample(e->sample.id) > 0) continue;
      if (!lowest || e->hits < lowest->hits) lowest = e;
    }
    if (!lowest) break;
    total -= lowest->sample.size + SFX_CACHE_ENTRY_COST;
    Sfx_FreeCacheNode(lowest);
  }
}

void Sfx_CacheStats(int* bytes, int* entries) {
  *bytes = 0;
  *entries = 0;
  for (SampleCacheEntry* e = g_head.next; e != &g_head; e = e->next) {
    *bytes += e->sample.size;
    (*entries)++;
  }
}
