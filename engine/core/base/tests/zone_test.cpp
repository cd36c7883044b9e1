// Zone memory: allocation, splitting, purging, freeing by tag, resizing and
// the fatal paths.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/base/z_zone.h"
#include "kv_test.h"

namespace {

// Checks the zone allocator through its public calls and by reading the block headers directly. A
// zone is a ring of blocks closed by the list head, each header standing just before the bytes
// handed to the caller. An owner of 0 marks a block as free, while an owned block holds either the
// address of a caller's variable or ZONE_OWNER_NONE. The helpers walk this ring or step back from
// a pointer to its header, so they need a live zone. Misuse and damaged rings are expected to end
// in a fatal error with an exact message.
constexpr size_t kHeader = sizeof(ZoneBlock);

// The list head lies inside the zone header and is no real block; the walks start after it and
// stop on coming back to it.
ZoneBlock* Head() { return &Z_Zone()->blocklist; }
// Also used on freed pointers: the header bytes are still inside the zone, which lets the tests
// see that the id was cleared.
ZoneBlock* HeaderOf(void* p) { return reinterpret_cast<ZoneBlock*>(static_cast<char*>(p) - kHeader); }

// Returns the size with the header included, so callers must add kHeader to a request before
// comparing; 0 means that no block is free.
size_t LargestFree() {
  size_t best = 0;
  for (ZoneBlock* b = Head()->next; b != Head(); b = b->next)
    if (!b->owner && b->size > best) best = b->size;
  return best;
}

int FreeBlockCount() {
  int n = 0;
  for (ZoneBlock* b = Head()->next; b != Head(); b = b->next) n += b->owner == 0;
  return n;
}

class Zone : public ::testing::Test {
 protected:
  void SetUp() override { Z_InitWithSize(64 * 1024); }
  void TearDown() override { Z_Shutdown(); }
  // Bytes of the single free block of a fresh zone.
  size_t FreshBlock() { return Head()->next->size; }
};

TEST_F(Zone, FreshZoneIsOneFreeBlock) {
  ZoneBlock* b = Head()->next;
  EXPECT_EQ(b->next, Head());
  EXPECT_EQ(b->prev, Head());
  EXPECT_EQ(b->owner, 0u);
  EXPECT_EQ(Z_Zone()->rover, b);
  EXPECT_EQ(b->size, Z_Zone()->size - sizeof(MemZone));
  Z_CheckHeap();
}

// Block sizes are the request plus the header rounded up to 16 bytes; the
// free block is split only when more than 64 bytes would be left over.
TEST_F(Zone, SplitsOnlyWithMoreThan64BytesToSpare) {
  struct Case {
    const char* name;
    // With 65 to spare, the request plus header is whole - 65, which rounds up to whole - 64 and
    // leaves 64, not enough to split. With 80 the size is already a multiple of 16, and the 80
    // bytes left become a free block.
    long spareRaw;  // free block size - (request + header)
    bool split;
  };
  const Case cases[] = {
      {"exact fit", 0, false},
      {"64 to spare", 64, false},
      {"65 to spare rounds down to 64", 65, false},
      {"79 to spare rounds down to 64", 79, false},
      {"80 to spare", 80, true},
      {"208 to spare", 208, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs the single free block of a fresh zone, since the request is worked out from
    // its size.
    Z_InitWithSize(64 * 1024);
    size_t whole = FreshBlock();
    size_t request = whole - kHeader - c.spareRaw;
    void* p = Z_Malloc(request, ZONE_STATIC, nullptr);
    ZoneBlock* b = HeaderOf(p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    if (c.split) {
      EXPECT_EQ(b->size, whole - c.spareRaw);
      ASSERT_NE(b->next, Head());
      EXPECT_EQ(b->next->owner, 0u);
      EXPECT_EQ(b->next->size, static_cast<size_t>(c.spareRaw));
      // The rover moves on to the remainder, where the next search begins.
      EXPECT_EQ(Z_Zone()->rover, b->next);
    } else {
      // Without a split the spare bytes stay in the block, so its size is more than was asked for.
      EXPECT_EQ(b->size, whole);
      EXPECT_EQ(b->next, Head());
    }
    EXPECT_EQ(b->owner, ZONE_OWNER_NONE);
    Z_CheckHeap();
  }
}

TEST_F(Zone, OwnerVariableFollowsTheBlock) {
  void* slot = nullptr;
  void* p = Z_Malloc(100, ZONE_CACHE, &slot);
  EXPECT_EQ(slot, p);
  EXPECT_EQ(Z_GetTag(p), ZONE_CACHE);
  // Freeing writes null through the owner, so the variable can't keep pointing at memory that is
  // gone.
  Z_Free(p);
  EXPECT_EQ(slot, nullptr);
}

// A zone full of purgeable cached blocks gives room to a new allocation by
// purging only as many of them as it needs, clearing their owner variables.
TEST_F(Zone, AllocationPurgesCachedBlocksThroughTheirOwners) {
  char* keep = static_cast<char*>(Z_Malloc(1000, ZONE_STATIC, nullptr));
  memset(keep, 0x5A, 1000);
  std::vector<void*> slots(200, nullptr);
  // The loop stops while a block of 1000 bytes plus header and rounding still fits, so filling the
  // zone never purges a block itself.
  size_t n = 0;
  while (LargestFree() >= 1000 + kHeader + 16) Z_Malloc(1000, ZONE_CACHE, &slots[n++]);
  ASSERT_GT(n, 10u);

  void* big = Z_Malloc(2500, ZONE_LEVEL, nullptr);
  size_t purged = 0;
  for (size_t i = 0; i < n; ++i) {
    // A null slot is the sign of a purge, because the zone clears the owner variable when it takes
    // the block.
    if (!slots[i]) {
      ++purged;
      continue;
    }
    EXPECT_EQ(Z_GetTag(slots[i]), ZONE_CACHE);
    char* s = static_cast<char*>(slots[i]);
    // A cached block that survived must lie wholly before or wholly after the new one.
    EXPECT_TRUE(s + 1000 <= static_cast<char*>(big) || s >= static_cast<char*>(big) + 2500);
  }
  // One cached block and the free tail hold little more than 2000 bytes together, short of the
  // 2500 asked for, so at least two must go.
  EXPECT_GE(purged, 2u);
  EXPECT_LE(purged, 4u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(keep[i], 0x5A);
  Z_CheckHeap();
}

TEST_F(Zone, FreeMergesWithFreeNeighbours) {
  void* p[5];
  // The first and last blocks stay in use: p[4] keeps the holes away from the free tail, and p[0]
  // leads to the merged block.
  for (void*& q : p) q = Z_Malloc(200, ZONE_STATIC, nullptr);
  size_t blockSize = HeaderOf(p[1])->size;
  Z_Free(p[1]);
  Z_Free(p[3]);
  EXPECT_EQ(FreeBlockCount(), 3);  // two holes and the tail
  // The block between the two holes joins both at once, giving one free block of three times the
  // size.
  Z_Free(p[2]);
  EXPECT_EQ(FreeBlockCount(), 2);
  ZoneBlock* merged = HeaderOf(p[0])->next;
  EXPECT_EQ(merged->owner, 0u);
  EXPECT_EQ(merged->size, 3 * blockSize);
  EXPECT_EQ(merged->next, HeaderOf(p[4]));
  Z_CheckHeap();
}

TEST_F(Zone, FreeTagRangeFreesLevelBlocksOnly) {
  struct Kept {
    int tag;
    void* owner;
  };
  void* cacheSlot = nullptr;
  void* purgeSlot = nullptr;
  void* a = Z_Malloc(64, 50, nullptr);
  // This block is freed before the sweep, so freeing its neighbour merges blocks while the ring is
  // being walked, and the sweep must still reach the ones behind it.
  void* hole = Z_Malloc(64, ZONE_STATIC, nullptr);
  void* b = Z_Malloc(64, 51, nullptr);
  void* c = Z_Malloc(64, 99, nullptr);
  void* s = Z_Malloc(64, ZONE_STATIC, nullptr);
  void* d = Z_Malloc(64, 50, nullptr);
  void* cached = Z_Malloc(64, ZONE_CACHE, &cacheSlot);
  void* purge = Z_Malloc(64, ZONE_PURGEABLE, &purgeSlot);
  void* e = Z_Malloc(64, 49, nullptr);
  Z_Free(hole);  // a level block followed by a free one

  // Both ends of the range count: tags 50 and 99 are freed, and 49 stays.
  Z_FreeTagRange(50, 99);
  Z_CheckHeap();
  for (void* gone : {a, b, c, d}) EXPECT_EQ(HeaderOf(gone)->id, 0);
  EXPECT_EQ(Z_GetTag(s), ZONE_STATIC);
  EXPECT_EQ(Z_GetTag(e), 49);
  EXPECT_EQ(Z_GetTag(cached), ZONE_CACHE);
  EXPECT_EQ(cacheSlot, cached);
  EXPECT_EQ(Z_GetTag(purge), ZONE_PURGEABLE);
  EXPECT_EQ(purgeSlot, purge);
  // The freed blocks a, b and c merge with the hole into one; d stands alone between blocks still
  // in use.
  EXPECT_EQ(FreeBlockCount(), 3);  // a..c, d, and the tail
}

TEST_F(Zone, ResizeKeepsContentsAndTheOldTag) {
  // NULL allocates with the given tag.
  char* p = static_cast<char*>(Z_Resize(nullptr, 32, ZONE_LEVEL));
  EXPECT_EQ(Z_GetTag(p), ZONE_LEVEL);
  for (int i = 0; i < 32; ++i) p[i] = static_cast<char>(i + 1);

  // Shrinking keeps the first bytes and the old tag; the given tag is unused.
  char* small = static_cast<char*>(Z_Resize(p, 16, ZONE_STATIC));
  EXPECT_EQ(Z_GetTag(small), ZONE_LEVEL);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(small[i], i + 1);
  // Even shrinking moves the data to another block, so the caller must go on with the returned
  // pointer and drop the old one.
  EXPECT_NE(small, p);
  EXPECT_EQ(HeaderOf(p)->id, 0);

  // Growing with clearing keeps the old bytes and zeroes the rest.
  void* junk = Z_Malloc(200, ZONE_STATIC, nullptr);
  memset(junk, 0xEE, 200);
  Z_Free(junk);  // the grown block may land on dirty memory
  // Only the first 16 bytes come from the old block; 16 to 159 must be zero.
  char* grown = static_cast<char*>(Z_ResizeClear(small, 160, ZONE_STATIC));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i + 1);
  for (int i = 16; i < 160; ++i) ASSERT_EQ(grown[i], 0) << i;

  char* cleared = static_cast<char*>(Z_ResizeClear(nullptr, 48, ZONE_STATIC));
  for (int i = 0; i < 48; ++i) ASSERT_EQ(cleared[i], 0);
  Z_CheckHeap();
}

TEST_F(Zone, ResizeDropsTheOwner) {
  void* slot = nullptr;
  void* p = Z_Malloc(40, ZONE_STATIC, &slot);
  void* q = Z_Resize(p, 80, ZONE_STATIC);
  // The old owner variable is cleared and the new block has none, so a caller who wants one must
  // set it again with Z_ChangeUser.
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(HeaderOf(q)->owner, ZONE_OWNER_NONE);
}

TEST_F(Zone, MisuseIsFatal) {
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* message;
  };
  // Static and therefore zeroed, so no block id is found in it; the offset of 64 used below leaves
  // room for the header that is read before the pointer.
  static char outside[256] alignas(16);
  // Freeing NULL is fatal here, unlike with the C library's free. The size in the "too large"
  // message is the one actually searched for: 1048576 bytes plus the header, rounded up to 16,
  // makes 1048624.
  const Case cases[] = {
      {"purgeable without owner", [] { Z_Malloc(10, ZONE_CACHE, nullptr); },
       "Z_Malloc: an owner is required for purgable blocks"},
      {"too large", [] { Z_Malloc(1 << 20, ZONE_STATIC, nullptr); },
       "Z_Malloc: Failed on allocation of 1048624 bytes.\n  Please increase the size of the memory zone with the -maxzone option."},
      {"free outside the zone", [] { Z_Free(outside + 64); }, "Z_Free: freed a pointer without ZONEID"},
      {"free NULL", [] { Z_Free(nullptr); }, "Z_Free: freed a pointer without ZONEID"},
      {"double free",
       [] {
         void* p = Z_Malloc(10, ZONE_STATIC, nullptr);
         // A second block in use keeps the freed one from merging with the free tail.
         Z_Malloc(10, ZONE_STATIC, nullptr);
         Z_Free(p);
         Z_Free(p);
       },
       "Z_Free: freed a pointer without ZONEID"},
      {"free inside a block",
       [] { Z_Free(static_cast<char*>(Z_Malloc(100, ZONE_STATIC, nullptr)) + 48); },
       "Z_Free: freed a pointer without ZONEID"},
      {"change tag of freed",
       [] {
         void* p = Z_Malloc(10, ZONE_STATIC, nullptr);
         Z_Malloc(10, ZONE_STATIC, nullptr);
         Z_Free(p);
         Z_ChangeTag(p, ZONE_LEVEL);
       },
       "Z_ChangeTag: freed a pointer without ZONEID"},
      {"purgeable tag without owner", [] { Z_ChangeTag(Z_Malloc(10, ZONE_STATIC, nullptr), ZONE_CACHE); },
       "Z_ChangeTag: an owner is required for purgable blocks"},
      {"change user of non-block", [] { Z_ChangeUser(outside + 64, nullptr); }, "Z_ChangeUser: block without ZONEID"},
      {"purgeable block given no owner",
       [] {
         // Static because the zone keeps the address of the owner variable after the lambda has
         // ended.
         static void* slot = nullptr;
         Z_ChangeUser(Z_Malloc(10, ZONE_CACHE, &slot), nullptr);
       },
       "Z_ChangeUser: an owner is required for purgable blocks"},
      {"tag of non-block", [] { Z_GetTag(outside + 64); }, "Z_GetTag: block without ZONEID"},
      {"resize of non-block", [] { Z_Resize(outside + 64, 10, ZONE_STATIC); }, "Z_Free: freed a pointer without ZONEID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Z_InitWithSize(64 * 1024);
    EXPECT_FATAL(c.run(), c.message);
    // A refused call must leave the ring whole, so the heap is checked after each fatal error too.
    Z_CheckHeap();
  }
}

TEST_F(Zone, ChangeTagToPurgeableNeedsOwner) {
  void* slot = nullptr;
  void* p = Z_Malloc(10, ZONE_STATIC, &slot);
  // Allowed because the block already has an owner; without one the same change is fatal.
  Z_ChangeTag(p, ZONE_CACHE);
  EXPECT_EQ(Z_GetTag(p), ZONE_CACHE);
  // Handing the block to no owner keeps it from purging through a stale slot.
  void* q = Z_Malloc(10, ZONE_LEVEL, nullptr);
  Z_ChangeUser(q, &slot);
  Z_Free(q);
  // The slot held a pointer before, so null here shows that freeing q wrote through the owner it
  // was given.
  EXPECT_EQ(slot, nullptr);
}

// No owner (NULL) keeps a block in use: it is neither merged into the free
// space nor handed out again.
TEST_F(Zone, ChangingTheUserToNoneKeepsTheBlockInUse) {
  void* slot = nullptr;
  auto* p = static_cast<char*>(Z_Malloc(100, ZONE_STATIC, &slot));
  Z_ChangeUser(p, nullptr);
  // ZONE_OWNER_NONE is not 0, and that difference is what keeps a block without an owner from
  // counting as free.
  EXPECT_EQ(HeaderOf(p)->owner, ZONE_OWNER_NONE);
  memset(p, 0x5A, 100);
  for (int i = 0; i < 8; i++) {
    void* q = Z_Malloc(100, ZONE_STATIC, nullptr);
    EXPECT_NE(q, p);
    // Had p's memory been handed out again, this would wipe the 0x5A pattern checked below.
    memset(q, 0, 100);
  }
  EXPECT_EQ(p[0], 0x5A);
  EXPECT_EQ(p[99], 0x5A);
  Z_CheckHeap();
  Z_Free(p);
}

TEST_F(Zone, CheckHeapFindsBrokenRing) {
  struct Case {
    const char* name;
    std::function<void(ZoneBlock*, ZoneBlock*)> corrupt;  // (a block in use, the free block after it)
    const char* message;
  };
  // Each entry breaks one rule of the ring: a block's size must reach exactly to the next block,
  // the next block must link back to it, and two free blocks may not stand side by side.
  const Case cases[] = {
      {"size", [](ZoneBlock* b, ZoneBlock*) { b->size += 16; },
       "Z_CheckHeap: block size does not touch the next block\n"},
      {"back link", [](ZoneBlock* b, ZoneBlock* f) { f->prev = b->prev; },
       "Z_CheckHeap: next block doesn't have proper back link\n"},
      {"two free", [](ZoneBlock* b, ZoneBlock*) { b->owner = 0; }, "Z_CheckHeap: two consecutive free blocks\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Z_InitWithSize(64 * 1024);
    // This block comes before the one to be damaged, so the "back link" case points the free block
    // at a real but wrong neighbour.
    Z_Malloc(100, ZONE_STATIC, nullptr);
    void* p = Z_Malloc(100, ZONE_STATIC, nullptr);
    // Passing here shows that the fatal error below comes from the damage alone.
    Z_CheckHeap();
    c.corrupt(HeaderOf(p), HeaderOf(p)->next);
    EXPECT_FATAL(Z_CheckHeap(), c.message);
  }
}

TEST(ZoneSize, ParsesNumberAndUnitAndClamps) {
  constexpr size_t MB = 1048576;
  struct Case {
    const char* text;
    size_t bytes;
  };
  // Results are held between 16 and 256 MB, and numbers too big to represent end at the upper
  // limit. A leading 0x means hexadecimal and a leading 0 octal, so 0200000000 is 2 * 8^8 =
  // 33554432 bytes. The unit must follow the digits directly: "40 M" is read as 40 bytes and
  // raised to 16 MB.
  const Case cases[] = {
      {"8M", 16 * MB},          {"512M", 256 * MB},     {"32768K", 32 * MB},   {"32768k", 32 * MB},
      {"20m", 20 * MB},         {"20Mb", 20 * MB},      {"0x2000000", 32 * MB}, {"0200000000", 32 * MB},
      {"33554432", 32 * MB},    {"40 M", 16 * MB},     {"", 16 * MB},          {"big", 16 * MB},
      {"-5M", 16 * MB},         {"99999999999999999999999M", 256 * MB},      {"4194303K", 256 * MB},
  };
  for (const Case& c : cases) EXPECT_EQ(Z_ParseZoneSize(c.text), c.bytes) << '"' << c.text << '"';
}

// The zone size comes from -maxzone or its alias -mem, through the command
// line; the start-up path logs what it got.
TEST(ZoneSize, StartUpTakesTheSizeFromTheCommandLine) {
  struct Case {
    const char* commandLine;
    const char* logged;
  };
  // No option, or an option without a value, gives 40 MB. Option names match in either case, and
  // 0x1380000 is 20447232 bytes, or 19.5 MB.
  const Case cases[] = {
      {"prog", "  40.0 Mb allocated for zone.\n"},
      {"prog -maxzone", "  40.0 Mb allocated for zone.\n"},
      {"prog -maxzone 8M", "  16.0 Mb allocated for zone.\n"},
      {"prog -MEM 512M", "  256.0 Mb allocated for zone.\n"},
      {"prog -mem 32768K", "  32.0 Mb allocated for zone.\n"},
      {"prog -maxzone 0x1380000", "  19.5 Mb allocated for zone.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    ArgInit(c.commandLine);
    // The alias has to be in place before Z_Init looks up the option, or the -mem cases would fall
    // back to the default.
    ArgAddAlias("-maxzone", "-mem");
    testing::internal::CaptureStdout();
    Z_Init();
    std::string log = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the start, so the size must be the
    // first thing logged.
    EXPECT_EQ(log.rfind(c.logged, 0), 0u) << log;
    char base[64];
    snprintf(base, sizeof base, "  ZoneBase: 0x%lX.\n", (unsigned long)reinterpret_cast<uintptr_t>(Z_Zone()));
    EXPECT_NE(log.find(base), std::string::npos) << log;
    // The zone holds the whole block: one free block after the header.
    Z_Free(Z_Malloc(1000, ZONE_STATIC, nullptr));
    Z_CheckHeap();
    Z_Shutdown();
  }
  ArgShutdown();
}

}  // namespace
