// Inside the world deltas: the pools and their registers, shared by the
// builder, the writer and the acknowledgement.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/net/deltas/sv_delta.h"
#include "engine/world/map/p_mapdata.h"

// A map object of a register: its image, and the register's animation
// tic it was brought up to. An image runs the tics it missed when it is
// looked at (Sv_RegisterImage), as if every tic had run over it.
struct RegisterMobj {
  uint32_t tic;  // first, beside the image's header and place
  MobjBase mo;
};

// The pending deltas of one thing, oldest first.
struct DeltaChain {
  Delta* first;
  Delta* last;
};

// What a pool holds of one map object identity: its register entry (held
// by the pool's map), its pending deltas, and where the entry's image
// stands: its place at register tic `at` and the step it takes every tic
// (none for a player's object), so that a frame tells where the client has
// an object without running or reading the image.
struct MobjSlot {
  RegisterMobj* known = nullptr;
  DeltaChain pending{nullptr, nullptr};
  fixed_t x = 0, y = 0, stepX = 0, stepY = 0;
  uint32_t at = 0;
};

struct DeltaPool {
  uint8_t setId = 0;
  Delta* head = nullptr;  // pending, oldest first
  Delta* tail = nullptr;
  int count = 0;
  using Chain = DeltaChain;
  std::unordered_map<uint64_t, Chain> chains;  // pending deltas by thing, but map objects
  // Each set's deltas stand together in the pending list: its first one and
  // how many are left, so that an acknowledgement finds them at once.
  Delta* setFirst[256] = {};
  int setCount[256] = {};
  // The register.
  std::unordered_map<uint16_t, RegisterMobj> mobjs;
  // The slots of the identities, 256 to a page, a page made when one of its
  // identities first comes in: a frame finds an object's entry and pending
  // deltas without a look-up in the maps.
  std::unique_ptr<MobjSlot[]> slotPages[256];
  uint32_t registerTic = 0;  // one more at each tic of register animation
  // The register's objects were last checked for identities gone at this
  // count of P_ThinkerIdsLetGo; the identities come into it since then are
  // the only ones that may be gone while the count stays. goneDue asks for
  // a check of every object.
  uint32_t goneChecked = 0;
  std::vector<uint16_t> goneFresh;
  bool goneDue = true;
  PlayerDeltaBody players[MAXPLAYERS];
  bool playerKnown[MAXPLAYERS];
  std::vector<SectorDeltaBody> sectors;
  std::vector<SideDeltaBody> sides;
  std::vector<PolyDeltaBody> polys;
};

extern DeltaPool deltaPools[MAXPLAYERS];

inline uint64_t DeltaChainKey(int kind, int32_t key) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(kind)) << 32) | static_cast<uint32_t>(key);
}

// The register's image of a map object as of now.
MobjBase& Sv_RegisterImage(DeltaPool& pool, RegisterMobj& entry);
// The slot of an identity, or nullptr when its page was never made.
inline MobjSlot* Sv_MobjSlot(DeltaPool& pool, uint16_t id) {
  MobjSlot* page = pool.slotPages[id >> 8].get();
  return page ? &page[id & 255] : nullptr;
}
MobjSlot& Sv_MakeMobjSlot(DeltaPool& pool, uint16_t id);
// The register's entry of an identity, or nullptr.
inline RegisterMobj* Sv_FindRegistered(DeltaPool& pool, uint16_t id) {
  MobjSlot* slot = Sv_MobjSlot(pool, id);
  return slot ? slot->known : nullptr;
}
// The register's entry of an identity, made (zeroed, at the register's tic)
// when it holds none.
RegisterMobj& Sv_Register(DeltaPool& pool, uint16_t id);
// The slot takes the place and step of its entry's image, after the image
// changed other than by the tics it runs.
void Sv_NoteImagePlace(MobjSlot& slot);
// Where the register's image of the slot's object stands at the register's
// tic (what Sv_RegisterImage would make of it).
inline void Sv_ImagePlace(const DeltaPool& pool, const MobjSlot& slot, fixed_t* x, fixed_t* y) {
  const uint32_t tics = pool.registerTic - slot.at;
  *x = static_cast<fixed_t>(static_cast<uint32_t>(slot.x) + tics * static_cast<uint32_t>(slot.stepX));
  *y = static_cast<fixed_t>(static_cast<uint32_t>(slot.y) + tics * static_cast<uint32_t>(slot.stepY));
}
// The register forgets an identity.
void Sv_Unregister(DeltaPool& pool, uint16_t id);

// The pending deltas of a thing, or nullptr when it has none.
DeltaChain* Sv_PendingChain(DeltaPool& pool, int kind, int32_t key);
// The oldest pending delta of a thing, or nullptr.
Delta* Sv_OldestPending(DeltaPool& pool, int kind, int32_t key);
// Appends a new delta (flags, current set id, body) to the pending list.
void Sv_AppendPending(DeltaPool& pool, Delta* d);
void Sv_DropPending(DeltaPool& pool, Delta* d);
// The next set id. A new set takes the id of the set 256 frames ago: what
// is left of that old set is dropped, so that an acknowledgement of the new
// one cannot take it too (the next builds find its differences again).
void Sv_BeginDeltaSet(DeltaPool& pool);
// A zeroed delta of a kind, to build one in.
Delta Sv_BlankDelta(int kind);
// A fresh zeroed node of a kind.
Delta* Sv_NewDelta(int kind);

// The fields of `src` named by `flags` copied onto `dest` (of the same
// kind), as the client takes them from an entry.
void Sv_ApplyDelta(Delta* dest, const Delta* src);
// The same for a map object's image.
void Sv_ApplyMobjDelta(MobjBase& dest, const Delta* src);

// The live values of a sector, side or polyobject as its delta carries them.
inline SectorDeltaBody Sv_SectorImage(int i) {
  const Sector* s = P_SectorAt(i);
  SectorDeltaBody b{};
  b.index = i;
  b.floorPic = s->floorPic;
  b.ceilingPic = s->ceilingPic;
  b.lightLevel = s->lightLevel;
  memcpy(b.rgb, s->rgb, 3);
  b.planes[0] = s->planes[0];
  b.planes[1] = s->planes[1];
  return b;
}

inline SideDeltaBody Sv_SideImage(int i) {
  const Side* s = P_SideAt(i);
  return SideDeltaBody{i, s->topTexture, s->midTexture, s->bottomTexture};
}

PolyDeltaBody Sv_PolyImage(int index);

// The delta flags of what differs between two images.
uint32_t Sv_SectorDifferences(const SectorDeltaBody& a, const SectorDeltaBody& b);
uint32_t Sv_SideDifferences(const SideDeltaBody& now, const SideDeltaBody& base);

// Whether the lump's number is known to the player.
bool Sv_LumpKnown(int player, int lump);
void Sv_SetLumpKnown(int player, int lump);
