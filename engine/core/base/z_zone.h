// Zone memory: one block taken from the heap at start-up, cut into tagged
// blocks by a first-fit allocator with a roving start point. Blocks with a
// tag of ZONE_PURGEABLE or more are reclaimed by the allocator when it needs
// room; their owner variable is then set to NULL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/engine_exports.h"
#include "kv/zone_tags.h"

// Header in front of every block's data. The data address of a block is its
// header address plus sizeof(ZoneBlock); block sizes (header included) are
// multiples of ZONE_ALIGN, so every data address is ZONE_ALIGN-aligned.
struct alignas(16) ZoneBlock {
  size_t size;        // bytes of the block, header included
  uintptr_t owner;    // 0 free, ZONE_OWNER_NONE in use without owner, else the owner variable's address
  int32_t tag;        // purge tag
  int32_t id;         // ZONE_ID on every block in use, 0 on a freed one
  ZoneBlock* next;    // neighbours in address order; the ring runs through the list head
  ZoneBlock* prev;
};

enum : uintptr_t { ZONE_OWNER_NONE = 2 };
enum : int32_t { ZONE_ID = 0x1D4A11 };
constexpr size_t ZONE_ALIGN = 16;

// Zone header at the start of the zone block.
struct alignas(16) MemZone {
  size_t size;          // bytes of the whole zone block
  ZoneBlock blocklist;  // ring anchor: owner is the zone itself, tag 1
  ZoneBlock* rover;     // where the next search starts
};

// Takes the zone from the heap (size from -maxzone, default 40 MB, clamped to
// 16..256 MB) and stores the bytes obtained in *size.
void* Sys_AllocZoneMemory(size_t* size);

// The -maxzone value in bytes: an integer (decimal, 0x hexadecimal, leading 0
// octal) with an optional K/k or M/m unit, clamped to 16..256 MB.
size_t Z_ParseZoneSize(const char* text);

// Start-up: takes the zone memory with Sys_AllocZoneMemory.
void Z_Init();
// A zone of exactly the given size (at least a few hundred bytes).
void Z_InitWithSize(size_t bytes);
// Gives the whole zone block back to the heap.
void Z_Shutdown();

// Z_Malloc for a block that may not fit: NULL, and the zone as it was but
// for purged blocks, when the zone cannot give it. For sizes that come from
// outside data, so that a file too large is refused instead of ending the
// program.
void* Z_TryMalloc(size_t size, int tag, void* owner);

// Sets the owner word: the address of the owner variable, or
// (void*)ZONE_OWNER_NONE for none.
void Z_ChangeUser(void* ptr, void* owner);
int Z_GetTag(void* ptr);

// The zone header, for inspection (NULL before Z_Init).
MemZone* Z_Zone();
