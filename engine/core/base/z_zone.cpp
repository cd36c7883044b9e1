// Zone memory.
#include "engine/core/base/z_zone.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/core/console/con_msg.h"

namespace {

constexpr size_t kHeader = sizeof(ZoneBlock);
constexpr size_t kMB = 1048576;
constexpr size_t kDefaultZone = 40 * kMB;
constexpr size_t kMinZone = 16 * kMB;
constexpr size_t kMaxZone = 256 * kMB;
constexpr size_t kMinObtained = kMB + kMB / 2;
constexpr size_t kHeapStep = 0x10000;
// A free block with more than this many bytes to spare is split.
constexpr size_t kMinFragment = 64;

static_assert(kHeader % ZONE_ALIGN == 0, "block headers keep the data aligned");

MemZone* g_zone = nullptr;
void* g_zoneMemory = nullptr;  // what the heap gave, freed at shutdown

inline void* DataOf(ZoneBlock* b) { return reinterpret_cast<char*>(b) + kHeader; }

inline size_t RoundUp(size_t n) { return (n + ZONE_ALIGN - 1) & ~(ZONE_ALIGN - 1); }

// The header of a data address, or NULL when the address cannot be one of
// the zone's blocks in use.
ZoneBlock* BlockOf(void* ptr) {
  if (!g_zone || !ptr) return nullptr;
  uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
  uintptr_t first = reinterpret_cast<uintptr_t>(g_zone) + sizeof(MemZone) + kHeader;
  uintptr_t end = reinterpret_cast<uintptr_t>(g_zone) + g_zone->size;
  if (p < first || p >= end || p % ZONE_ALIGN) return nullptr;
  ZoneBlock* b = reinterpret_cast<ZoneBlock*>(p - kHeader);
  return b->id == ZONE_ID ? b : nullptr;
}

void SetupZone(void* memory, size_t size) {
  g_zoneMemory = memory;
  // The heap hands out 16-byte aligned memory; align anyway so that block
  // headers and data always are.
  uintptr_t base = reinterpret_cast<uintptr_t>(memory);
  uintptr_t aligned = (base + ZONE_ALIGN - 1) & ~(uintptr_t)(ZONE_ALIGN - 1);
  size -= aligned - base;
  size &= ~(ZONE_ALIGN - 1);

  MemZone* zone = reinterpret_cast<MemZone*>(aligned);
  zone->size = size;
  ZoneBlock* block = reinterpret_cast<ZoneBlock*>(aligned + sizeof(MemZone));
  zone->blocklist.next = zone->blocklist.prev = block;
  zone->blocklist.owner = reinterpret_cast<uintptr_t>(zone);
  zone->blocklist.tag = ZONE_STATIC;
  zone->blocklist.id = 0;
  zone->blocklist.size = 0;
  zone->rover = block;

  block->prev = block->next = &zone->blocklist;
  block->owner = 0;
  block->tag = 0;
  block->id = 0;
  block->size = size - sizeof(MemZone);
  g_zone = zone;
}

}  // namespace

size_t Z_ParseZoneSize(const char* text) {
  errno = 0;
  char* end = nullptr;
  long long value = strtoll(text, &end, 0);
  if (errno == ERANGE) value = value < 0 ? LLONG_MIN : LLONG_MAX;
  long long unit = 1;
  if (end && (*end == 'K' || *end == 'k')) unit = 1024;
  else if (end && (*end == 'M' || *end == 'm')) unit = (long long)kMB;
  // Clamp before scaling so that no product overflows.
  if (value <= 0) return kMinZone;
  if (value > (long long)kMaxZone / unit) return kMaxZone;
  size_t bytes = (size_t)(value * unit);
  if (bytes < kMinZone) return kMinZone;
  return bytes;
}

void* Sys_AllocZoneMemory(size_t* size) {
  size_t want = kDefaultZone;
  if (ArgFindWithParams("-maxzone", 1)) want = Z_ParseZoneSize(ArgNextParam());

  void* memory = nullptr;
  while (want > 0 && !(memory = malloc(want))) want = want > kHeapStep ? want - kHeapStep : 0;
  if (!memory) want = 0;

  Con_Log("  %.1f Mb allocated for zone.\n", (double)want / kMB);
  Con_Log("  ZoneBase: 0x%lX.\n", (unsigned long)reinterpret_cast<uintptr_t>(memory));
  if (want < kMinObtained) {
    free(memory);
    Con_FatalError("  Insufficient memory!");
  }
  *size = want;
  return memory;
}

void Z_Init() {
  Z_Shutdown();
  size_t size = 0;
  void* memory = Sys_AllocZoneMemory(&size);
  SetupZone(memory, size);
}

void Z_InitWithSize(size_t bytes) {
  Z_Shutdown();
  if (bytes < sizeof(MemZone) + 4 * kHeader) Con_FatalError("Z_InitWithSize: a zone of %zu bytes is too small", bytes);
  void* memory = malloc(bytes);
  if (!memory) Con_FatalError("  Insufficient memory!");
  SetupZone(memory, bytes);
}

void Z_Shutdown() {
  free(g_zoneMemory);
  g_zoneMemory = nullptr;
  g_zone = nullptr;
}

MemZone* Z_Zone() { return g_zone; }

void Z_Free(void* ptr) {
  ZoneBlock* block = BlockOf(ptr);
  if (!block) Con_FatalError("Z_Free: freed a pointer without ZONEID");

  if (block->owner > 256) *reinterpret_cast<void**>(block->owner) = nullptr;
  block->owner = 0;
  block->tag = 0;
  block->id = 0;

  ZoneBlock* other = block->prev;
  if (!other->owner) {
    // Merge into the free block in front.
    other->size += block->size;
    other->next = block->next;
    other->next->prev = other;
    if (block == g_zone->rover) g_zone->rover = other;
    block = other;
  }
  other = block->next;
  if (!other->owner) {
    // Merge the free block behind into this one.
    block->size += other->size;
    block->next = other->next;
    block->next->prev = block;
    if (other == g_zone->rover) g_zone->rover = block;
  }
}

namespace {
// The block, or (when it cannot be had and `fatal` is false) NULL.
void* Allocate(size_t size, int tag, void* owner, bool fatal) {
  // Block size with the header, rounded for alignment; a request too large
  // for any zone saturates so that the search fails.
  size_t blockSize = size > SIZE_MAX / 2 ? SIZE_MAX / 2 : RoundUp(size + kHeader);
  if (!g_zone) Con_FatalError("Z_Malloc: the zone is not initialised");
  // A block larger than the whole zone can never be had: without a fatal
  // error nothing is purged for it.
  if (!fatal && blockSize > g_zone->size) return nullptr;

  ZoneBlock* base = g_zone->rover;
  if (!base->prev->owner) base = base->prev;
  ZoneBlock* scan = base;
  ZoneBlock* start = base->prev;

  do {
    if (scan == start) {
      if (!fatal) return nullptr;
      Con_FatalError(
          "Z_Malloc: Failed on allocation of %zu bytes.\n"
          "  Please increase the size of the memory zone with the -maxzone option.",
          blockSize);
    }
    if (scan->owner) {
      if (scan->tag < ZONE_PURGEABLE) {
        // Not purgeable: step over it.
        base = scan = scan->next;
      } else {
        // Purge it; it may merge with the free blocks around it.
        base = base->prev;
        Z_Free(DataOf(scan));
        base = base->next;
        scan = base->next;
      }
    } else {
      scan = scan->next;
    }
  } while (base->owner || base->size < blockSize);

  // Checked before the block is touched, so that the zone stays whole.
  if (!owner && tag >= ZONE_PURGEABLE) Con_FatalError("Z_Malloc: an owner is required for purgable blocks");

  size_t extra = base->size - blockSize;
  if (extra > kMinFragment) {
    ZoneBlock* rest = reinterpret_cast<ZoneBlock*>(reinterpret_cast<char*>(base) + blockSize);
    rest->size = extra;
    rest->owner = 0;
    rest->tag = 0;
    rest->id = 0;
    rest->prev = base;
    rest->next = base->next;
    rest->next->prev = rest;
    base->next = rest;
    base->size = blockSize;
  }

  if (owner) {
    base->owner = reinterpret_cast<uintptr_t>(owner);
    *static_cast<void**>(owner) = DataOf(base);
  } else {
    base->owner = ZONE_OWNER_NONE;
  }
  base->tag = tag;
  base->id = ZONE_ID;
  g_zone->rover = base->next;
  return DataOf(base);
}
}  // namespace

void* Z_Malloc(size_t size, int tag, void* owner) { return Allocate(size, tag, owner, true); }

void* Z_TryMalloc(size_t size, int tag, void* owner) { return Allocate(size, tag, owner, false); }

void* Z_MallocClear(size_t size, int tag, void* owner) {
  void* p = Z_Malloc(size, tag, owner);
  memset(p, 0, size);
  return p;
}

namespace {
void* Resize(void* ptr, size_t size, int tag, bool clear) {
  if (!ptr) return clear ? Z_MallocClear(size, tag, nullptr) : Z_Malloc(size, tag, nullptr);
  ZoneBlock* old = BlockOf(ptr);
  if (!old) Con_FatalError("Z_Free: freed a pointer without ZONEID");
  size_t oldLength = old->size - kHeader;
  void* p = Z_Malloc(size, old->tag, nullptr);
  size_t copied = size < oldLength ? size : oldLength;
  memcpy(p, ptr, copied);
  if (clear && size > copied) memset(static_cast<char*>(p) + copied, 0, size - copied);
  Z_Free(ptr);
  return p;
}
}  // namespace

void* Z_Resize(void* ptr, size_t size, int tag) { return Resize(ptr, size, tag, false); }

void* Z_ResizeClear(void* ptr, size_t size, int tag) { return Resize(ptr, size, tag, true); }

void Z_FreeTagRange(int lowTag, int highTag) {
  if (!g_zone) return;
  ZoneBlock* head = &g_zone->blocklist;
  for (ZoneBlock* block = head->next; block != head;) {
    ZoneBlock* next = block->next;
    if (block->owner && block->tag >= lowTag && block->tag <= highTag) {
      // A free block behind merges into this one: go on after it.
      if (!next->owner) next = next->next;
      Z_Free(DataOf(block));
    }
    block = next;
  }
}

void Z_ChangeTag(void* ptr, int tag) {
  ZoneBlock* block = BlockOf(ptr);
  if (!block) Con_FatalError("Z_ChangeTag: freed a pointer without ZONEID");
  if (tag >= ZONE_PURGEABLE && block->owner < 256)
    Con_FatalError("Z_ChangeTag: an owner is required for purgable blocks");
  block->tag = tag;
}

void Z_ChangeUser(void* ptr, void* owner) {
  ZoneBlock* block = BlockOf(ptr);
  if (!block) Con_FatalError("Z_ChangeUser: block without ZONEID");
  // No owner keeps the block in use (owner 0 would mark it free), as
  // Z_Malloc does; a purgable block needs one.
  if (!owner) {
    if (block->tag >= ZONE_PURGEABLE) Con_FatalError("Z_ChangeUser: an owner is required for purgable blocks");
    owner = reinterpret_cast<void*>(ZONE_OWNER_NONE);
  }
  block->owner = reinterpret_cast<uintptr_t>(owner);
}

int Z_GetTag(void* ptr) {
  ZoneBlock* block = BlockOf(ptr);
  if (!block) Con_FatalError("Z_GetTag: block without ZONEID");
  return block->tag;
}

void Z_CheckHeap() {
  if (!g_zone) return;
  ZoneBlock* head = &g_zone->blocklist;
  for (ZoneBlock* block = head->next; block->next != head; block = block->next) {
    if (reinterpret_cast<char*>(block) + block->size != reinterpret_cast<char*>(block->next))
      Con_FatalError("Z_CheckHeap: block size does not touch the next block\n");
    if (block->next->prev != block)
      Con_FatalError("Z_CheckHeap: next block doesn't have proper back link\n");
    if (!block->owner && !block->next->owner)
      Con_FatalError("Z_CheckHeap: two consecutive free blocks\n");
  }
}
