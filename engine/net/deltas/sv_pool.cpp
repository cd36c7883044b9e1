/*
 * Keeps each player's pending deltas and register, and carries acknowledged changes from the first
 * into the second. A node comes from Sv_NewDelta, is linked by Sv_AppendPending, and is unlinked
 * and given back by Sv_DropPending; Sv_AckDeltaSet applies a set's nodes to the register before it
 * drops them. A pending node hangs on two lists at once, the pool's list in the order of appending
 * and a chain for its thing, and both must stay in step. Sv_ResetDeltaPools has to run first for a
 * level, since it takes the images that Sv_ResetDeltaPool copies.
 */
#include "engine/net/deltas/sv_pool.h"

#include <cstring>

#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/deltas/sv_watch.h"
#include "engine/world/map/p_mapdata.h"
#include "kv/console.h"
#include "kv/defs.h"

DeltaPool deltaPools[MAXPLAYERS];

namespace {
// The level-start images.
std::vector<SectorDeltaBody> startSectors;
std::vector<SideDeltaBody> startSides;
std::vector<PolyDeltaBody> startPolys;
// One bit per player for every lump whose number that player knows.
std::vector<uint16_t> lumpKnown;
// Set by the first Sv_ResetDeltaPools; until then Sv_AdvanceRegisters does nothing.
bool registersUp = false;

// Freed delta nodes wait here for the next ones: every frame makes and every
// acknowledgement frees a few hundred. A build with the address checker
// frees them at once, so that it still finds a node used after its free.
std::vector<Delta*> spareDeltas;
// Bounds the memory the spare list can hold after a burst; nodes beyond it go back to the heap.
constexpr size_t MAX_SPARE_DELTAS = 8192;

void FreeDelta(Delta* d) {
#if defined(__SANITIZE_ADDRESS__)
  delete d;
#else
  if (spareDeltas.size() < MAX_SPARE_DELTAS) spareDeltas.push_back(d);
  else delete d;
#endif
}
}  // namespace

PolyDeltaBody Sv_PolyImage(int i) {
  const Polyobj* p = P_PolyobjAt(i);
  return PolyDeltaBody{i, p->destX, p->destY, p->speed, p->destAngle, p->angleSpeed};
}

namespace {

// The pending deltas and the register's map objects go.
void EmptyPool(DeltaPool& pool) {
  for (Delta* d = pool.head; d;) {
    // Read before the node is given back, because FreeDelta may delete it.
    Delta* next = d->next;
    FreeDelta(d);
    d = next;
  }
  pool.head = pool.tail = nullptr;
  pool.count = 0;
  pool.chains.clear();
  for (int i = 0; i < 256; i++) {
    pool.setFirst[i] = nullptr;
    pool.setCount[i] = 0;
  }
  pool.mobjs.clear();
  // The slots point at register entries and at the pending nodes just freed, so the pages have to
  // go along with both.
  for (auto& page : pool.slotPages) page.reset();
  pool.goneFresh.clear();
  pool.goneDue = true;
}

void ApplyPsprite(EnginePlayerSprite& dest, const EnginePlayerSprite& src, uint32_t f) {
  // The tics travel with the state, so that the countdown in Sv_AdvanceRegisters starts from the
  // value that belongs to it.
  if (f & PSDF_STATE) {
    dest.state = src.state;
    dest.tics = src.tics;
  }
  if (f & PSDF_LIGHT) dest.light = src.light;
  if (f & PSDF_ALPHA) dest.alpha = src.alpha;
  // These four bytes are the word that Sv_PspritePositionState reads.
  if (f & PSDF_STATEPOS) memcpy(dest.reserved, src.reserved, 4);
  if (f & PSDF_OFFSET) {
    dest.x = src.x;
    dest.y = src.y;
  }
}
}  // namespace

int32_t Sv_DeltaKey(const Delta* d) {
  switch (d->kind) {
    case DT_MOBJ: return d->mobj.thinker.id;
    case DT_PLAYER: return d->player.player;
    case DT_SECTOR: return d->sector.index;
    case DT_SIDE: return d->side.index;
    case DT_POLY: return d->poly.index;
    default: return d->lump.lump;
  }
}

int32_t Sv_PspritePositionState(const EnginePlayerSprite& sprite) {
  int32_t v;
  memcpy(&v, sprite.reserved, sizeof v);
  return v;
}

Delta Sv_BlankDelta(int kind) {
  Delta d;
  memset(static_cast<void*>(&d), 0, sizeof d);
  d.kind = kind;
  return d;
}

Delta* Sv_NewDelta(int kind) {
  Delta* d;
  if (!spareDeltas.empty()) {
    d = spareDeltas.back();
    spareDeltas.pop_back();
  } else {
    d = new Delta;
  }
  // A node from the spare list still holds its old links, flags and body, so all of it is cleared,
  // union included. The caller fills it in and hands it to Sv_AppendPending.
  memset(static_cast<void*>(d), 0, sizeof *d);
  d->kind = kind;
  return d;
}

void Sv_BeginDeltaSet(DeltaPool& pool) {
  // The id wraps, so 255 is followed by 0. Deltas still pending from 256 sets ago under the same
  // id are dropped first: an acknowledgement names just the id and could not tell the two sets
  // apart.
  pool.setId = static_cast<uint8_t>(pool.setId + 1);
  while (Delta* old = pool.setFirst[pool.setId]) Sv_DropPending(pool, old);
}

DeltaChain* Sv_PendingChain(DeltaPool& pool, int kind, int32_t key) {
  if (kind == DT_MOBJ) {
    MobjSlot* slot = Sv_MobjSlot(pool, static_cast<uint16_t>(key));
    // A slot outlives its chain, so an empty chain is reported as none. Chains in the map need no
    // such test, as Sv_DropPending erases them with their last delta.
    return slot && slot->pending.first ? &slot->pending : nullptr;
  }
  auto it = pool.chains.find(DeltaChainKey(kind, key));
  return it == pool.chains.end() ? nullptr : &it->second;
}

MobjSlot& Sv_MakeMobjSlot(DeltaPool& pool, uint16_t id) {
  // The high byte of the id picks the page and the low byte the slot: id 0x1234 is slot 0x34 of
  // page 0x12. Pages are made on first use, with their slots value-initialised, and stay until the
  // pool is emptied.
  std::unique_ptr<MobjSlot[]>& page = pool.slotPages[id >> 8];
  if (!page) page = std::make_unique<MobjSlot[]>(256);
  return page[id & 255];
}

RegisterMobj& Sv_Register(DeltaPool& pool, uint16_t id) {
  MobjSlot& slot = Sv_MakeMobjSlot(pool, id);
  // An object already registered keeps its entry and its values; only a new one is zeroed below.
  if (slot.known) return *slot.known;
  RegisterMobj& entry = pool.mobjs[id];
  memset(static_cast<void*>(&entry.mo), 0, sizeof entry.mo);
  // The entry starts at the present tic, so that Sv_RegisterImage does not replay tics from before
  // it existed.
  entry.tic = pool.registerTic;
  // The slot keeps the address of the entry, so entries of pool.mobjs must not move when others
  // are added or erased.
  slot.known = &entry;
  Sv_NoteImagePlace(slot);
  // Its object may be gone already.
  if (pool.goneFresh.size() < 4096) pool.goneFresh.push_back(id);
  else pool.goneDue = true;
  return entry;
}

// Copies place and step per tic into the slot, with the tic they hold for, which is enough to
// reckon a later place without the entry: x 100, step 3, noted at tic 10, gives 112 at tic 14.
// Player objects get step 0 because Sv_RegisterImage does not move them. The slot must have a
// known entry.
void Sv_NoteImagePlace(MobjSlot& slot) {
  const RegisterMobj& entry = *slot.known;
  slot.x = entry.mo.x;
  slot.y = entry.mo.y;
  slot.stepX = entry.mo.dplayer ? 0 : entry.mo.momx;
  slot.stepY = entry.mo.dplayer ? 0 : entry.mo.momy;
  slot.at = entry.tic;
}

void Sv_Unregister(DeltaPool& pool, uint16_t id) {
  // The pointer is cleared before the entry it names is erased. The slot's pending chain is left
  // alone.
  if (MobjSlot* slot = Sv_MobjSlot(pool, id)) slot->known = nullptr;
  pool.mobjs.erase(id);
}

Delta* Sv_OldestPending(DeltaPool& pool, int kind, int32_t key) {
  DeltaChain* chain = Sv_PendingChain(pool, kind, key);
  return chain ? chain->first : nullptr;
}

void Sv_AppendPending(DeltaPool& pool, Delta* d) {
  d->next = nullptr;
  d->prev = pool.tail;
  if (pool.tail) pool.tail->next = d;
  else pool.head = d;
  pool.tail = d;
  pool.count++;
  // Only the first delta of a set is noted here; the rest are found by following next while the id
  // stays the same. The deltas of one set must therefore be appended without another set's between
  // them.
  if (!pool.setFirst[d->setId]) pool.setFirst[d->setId] = d;
  pool.setCount[d->setId]++;
  d->sameNext = nullptr;
  d->samePrev = nullptr;
  DeltaChain* chain;
  if (d->kind == DT_MOBJ) {
    chain = &Sv_MakeMobjSlot(pool, d->mobj.thinker.id).pending;
  } else {
    // Yields the chain already there or a new empty one, which the code below treats alike.
    auto [it, fresh] = pool.chains.try_emplace(DeltaChainKey(d->kind, Sv_DeltaKey(d)), DeltaChain{nullptr, nullptr});
    chain = &it->second;
  }
  if (chain->last) {
    d->samePrev = chain->last;
    chain->last->sameNext = d;
    chain->last = d;
  } else {
    chain->first = chain->last = d;
  }
}

void Sv_DropPending(DeltaPool& pool, Delta* d) {
  // The set's start moves to the neighbour if that belongs to the same set. With deltas A and B in
  // set 7, dropping A leaves B as the start, and dropping B then leaves none.
  if (pool.setFirst[d->setId] == d) pool.setFirst[d->setId] = d->next && d->next->setId == d->setId ? d->next : nullptr;
  pool.setCount[d->setId]--;
  if (d->prev) d->prev->next = d->next;
  else pool.head = d->next;
  if (d->next) d->next->prev = d->prev;
  else pool.tail = d->prev;
  pool.count--;
  // The key is read from the delta's body, so this has to come before FreeDelta.
  if (DeltaChain* chain = Sv_PendingChain(pool, d->kind, Sv_DeltaKey(d))) {
    if (d->samePrev) d->samePrev->sameNext = d->sameNext;
    else chain->first = d->sameNext;
    if (d->sameNext) d->sameNext->samePrev = d->samePrev;
    else chain->last = d->samePrev;
    if (!chain->first && d->kind != DT_MOBJ) pool.chains.erase(DeltaChainKey(d->kind, Sv_DeltaKey(d)));
  }
  FreeDelta(d);
}

// Copies the flagged fields alone, so the rest of the image keeps what earlier deltas brought. A
// gone object is zeroed except for its id.
void Sv_ApplyMobjDelta(MobjBase& d, const Delta* src) {
  const uint32_t f = src->flags;
  const MobjBase& s = src->mobj;
  if (f & MDF_GONE) {
    uint16_t id = d.thinker.id;
    memset(static_cast<void*>(&d), 0, sizeof d);
    d.thinker.id = id;
    return;
  }
  d.thinker.id = s.thinker.id;
  if (f & MDF_POS_X) d.x = s.x;
  if (f & MDF_POS_Y) d.y = s.y;
  if (f & MDF_POS_Z) d.z = s.z;
  if (f & MDF_MOM_X) d.momx = s.momx;
  if (f & MDF_MOM_Y) d.momy = s.momy;
  if (f & MDF_MOM_Z) d.momz = s.momz;
  if (f & MDF_ANGLE) d.angle = s.angle;
  if (f & MDF_SELECTOR) d.selector = s.selector;
  if (f & MDF_STATE) {
    d.state = s.state;
    // The countdown restarts at the state's full length, not at what the live object had left.
    // Without a state it is -1, which Sv_RegisterImage does not count down.
    d.tics = s.state ? s.state->tics : -1;
  }
  if (f & MDF_RADIUS) d.radius = s.radius;
  if (f & MDF_HEIGHT) d.height = s.height;
  if (f & MDF_FLAGS) d.ddflags = s.ddflags;
  if (f & MDF_FLOORCLIP) d.floorclip = s.floorclip;
  // Copied without a flag, because it decides whether momentum moves the image between deltas.
  d.dplayer = s.dplayer;
}

// The same rule for whole deltas: the key is copied in any case, other fields by their flags, and
// a lump body as it is. Both deltas must be of the same kind, since src's kind picks the union
// member for both.
void Sv_ApplyDelta(Delta* dest, const Delta* src) {
  const uint32_t f = src->flags;
  switch (src->kind) {
    case DT_MOBJ: Sv_ApplyMobjDelta(dest->mobj, src); return;
    case DT_PLAYER: {
      PlayerDeltaBody& d = dest->player;
      const PlayerDeltaBody& s = src->player;
      d.player = s.player;
      if (f & PDF_MOBJ) d.mobjId = s.mobjId;
      if (f & PDF_FORWARDMOVE) d.forwardMove = s.forwardMove;
      if (f & PDF_SIDEMOVE) d.sideMove = s.sideMove;
      if (f & PDF_ANGLE) d.angle = s.angle;
      if (f & PDF_TURN) d.turn = s.turn;
      if (f & PDF_FRICTION) d.friction = s.friction;
      if (f & PDF_EXTRALIGHT) {
        d.extraLight = s.extraLight;
        d.fixedColormap = s.fixedColormap;
      }
      if (f & PDF_FILTER) d.filter = s.filter;
      if (f & PDF_CLYAW) d.clAngle = s.clAngle;
      if (f & PDF_CLPITCH) d.lookDir = s.lookDir;
      if (f & PDF_PSPRITES) {
        // Each sprite has its own byte of flags in the upper half. With flags 0x00214000, sprite 0
        // gets 0x21, that is state and light, and sprite 1 gets 0 and stays unchanged.
        ApplyPsprite(d.psprites[0], s.psprites[0], (f >> PDF_PSPRITE0_SHIFT) & 0xFF);
        ApplyPsprite(d.psprites[1], s.psprites[1], (f >> PDF_PSPRITE1_SHIFT) & 0xFF);
      }
      return;
    }
    case DT_SECTOR: {
      SectorDeltaBody& d = dest->sector;
      const SectorDeltaBody& s = src->sector;
      d.index = s.index;
      if (f & SDF_FLOORPIC) d.floorPic = s.floorPic;
      if (f & SDF_CEILPIC) d.ceilingPic = s.ceilingPic;
      if (f & SDF_LIGHT) d.lightLevel = s.lightLevel;
      if (f & SDF_FLOOR_TARGET) d.planes[0].target = s.planes[0].target;
      if (f & SDF_FLOOR_SPEED) d.planes[0].speed = s.planes[0].speed;
      if (f & SDF_FLOOR_TEXMOVE) memcpy(d.planes[0].texMove, s.planes[0].texMove, sizeof d.planes[0].texMove);
      if (f & SDF_CEIL_TARGET) d.planes[1].target = s.planes[1].target;
      if (f & SDF_CEIL_SPEED) d.planes[1].speed = s.planes[1].speed;
      if (f & SDF_CEIL_TEXMOVE) memcpy(d.planes[1].texMove, s.planes[1].texMove, sizeof d.planes[1].texMove);
      if (f & SDF_COLOR_RED) d.rgb[0] = s.rgb[0];
      if (f & SDF_COLOR_GREEN) d.rgb[1] = s.rgb[1];
      if (f & SDF_COLOR_BLUE) d.rgb[2] = s.rgb[2];
      return;
    }
    case DT_SIDE: {
      SideDeltaBody& d = dest->side;
      const SideDeltaBody& s = src->side;
      d.index = s.index;
      if (f & SIDF_TOPTEX) d.topTexture = s.topTexture;
      if (f & SIDF_MIDTEX) d.midTexture = s.midTexture;
      if (f & SIDF_BOTTOMTEX) d.bottomTexture = s.bottomTexture;
      return;
    }
    case DT_POLY: {
      PolyDeltaBody& d = dest->poly;
      const PolyDeltaBody& s = src->poly;
      d.index = s.index;
      if (f & PODF_DEST_X) d.destX = s.destX;
      if (f & PODF_DEST_Y) d.destY = s.destY;
      if (f & PODF_SPEED) d.speed = s.speed;
      if (f & PODF_DEST_ANGLE) d.destAngle = s.destAngle;
      if (f & PODF_ANGSPEED) d.angleSpeed = s.angleSpeed;
      return;
    }
    default: dest->lump = src->lump; return;
  }
}

bool Sv_LumpKnown(int player, int lump) {
  // A number outside the table counts as not known. Player 3 is bit 3 of the mask, so mask 0x0008
  // means that this player alone knows the lump.
  return lump >= 0 && static_cast<size_t>(lump) < lumpKnown.size() && (lumpKnown[static_cast<size_t>(lump)] >> player & 1);
}

void Sv_SetLumpKnown(int player, int lump) {
  if (lump < 0) return;
  if (static_cast<size_t>(lump) >= lumpKnown.size()) {
    // Grows to the full lump count at once where that covers the number, so that a run of new
    // lumps does not resize the table each time.
    size_t size = static_cast<size_t>(numlumps > lump ? numlumps : lump + 1);
    lumpKnown.resize(size, 0);
  }
  lumpKnown[static_cast<size_t>(lump)] |= static_cast<uint16_t>(1u << player);
}

void Sv_ResetDeltaPool(int player) {
  if (player < 0 || player >= MAXPLAYERS) return;
  DeltaPool& pool = deltaPools[player];
  EmptyPool(pool);
  memset(pool.players, 0, sizeof pool.players);
  memset(pool.playerKnown, 0, sizeof pool.playerKnown);
  // Before the first Sv_ResetDeltaPools the images are empty, and so are these lists; the index
  // checks of the readers and of Sv_AckDeltaSet cover that case.
  pool.sectors = startSectors;
  pool.sides = startSides;
  pool.polys = startPolys;
  pool.setId = 0;
  // Takes this player's bit alone out of each mask: for player 2, 0x0007 becomes 0x0003.
  for (uint16_t& mask : lumpKnown) mask = static_cast<uint16_t>(mask & ~(1u << player));
}

void Sv_ResetDeltaPools() {
  for (DeltaPool& pool : deltaPools) {
    EmptyPool(pool);
    pool.sectors.clear();
    pool.sides.clear();
    pool.polys.clear();
    pool.setId = 0;
  }
  startSectors.clear();
  startSides.clear();
  startPolys.clear();
  // The images are read from the live map, so the level has to be set up by now and not yet
  // changed by play.
  for (int i = 0; i < bw_map.numSectors; i++) startSectors.push_back(Sv_SectorImage(i));
  for (int i = 0; i < bw_map.numSides; i++) startSides.push_back(Sv_SideImage(i));
  for (int i = 0; i < bw_map.numPolyobjs; i++) startPolys.push_back(Sv_PolyImage(i));
  Sv_WatchReset();
  // A new level may come with other files: lump numbers are learnt anew.
  lumpKnown.assign(static_cast<size_t>(numlumps > 0 ? numlumps : 0), 0);
  registersUp = true;
  // The other pools stay empty until Sv_ResetDeltaPool is called for their player.
  for (int i = 0; i < MAXPLAYERS; i++)
    if (BW_GetPlayerRecord(i)->inGame) Sv_ResetDeltaPool(i);
}

// An id with nothing pending, such as one acknowledged twice, finds no first delta and changes
// nothing.
void Sv_AckDeltaSet(int player, int setId) {
  if (player < 0 || player >= MAXPLAYERS) return;
  DeltaPool& pool = deltaPools[player];
  if (setId < 0 || setId > 255) return;
  // The register entries the set's objects go into lie anywhere in memory:
  // the slot of the delta after the next one and the entry of the next one
  // are asked for ahead of their turn.
  auto slotOf = [&](const Delta* a) -> const MobjSlot* {
    return a && a->setId == setId && a->kind == DT_MOBJ ? Sv_MobjSlot(pool, a->mobj.thinker.id) : nullptr;
  };
  for (Delta* d = pool.setFirst[setId]; d && d->setId == setId;) {
    Delta* next = d->next;
    if (const MobjSlot* slot = slotOf(next ? next->next : nullptr)) __builtin_prefetch(slot);
    if (const MobjSlot* slot = slotOf(next); slot && slot->known) {
      const char* entry = reinterpret_cast<const char*>(slot->known);
      for (size_t at = 0; at < sizeof(RegisterMobj); at += 64) __builtin_prefetch(entry + at, 1);
    }
    // Into the register.
    switch (d->kind) {
      case DT_MOBJ: {
        uint16_t id = d->mobj.thinker.id;
        if (d->flags & MDF_GONE) {
          Sv_Unregister(pool, id);
          break;
        }
        // Sv_RegisterImage first runs the entry up to the present tic and only then is the delta
        // applied; the other way round, the tics still owed would be run on top of the new values.
        // The place is noted last, from the finished image.
        RegisterMobj& entry = Sv_Register(pool, id);
        Sv_ApplyMobjDelta(Sv_RegisterImage(pool, entry), d);
        Sv_NoteImagePlace(*Sv_MobjSlot(pool, id));
        break;
      }
      case DT_PLAYER: {
        int which = d->player.player;
        if (which < 0 || which >= MAXPLAYERS) break;
        Delta image = Sv_BlankDelta(DT_PLAYER);
        // The first acknowledged delta about a player starts from a zeroed image, so fields it
        // does not carry read as 0.
        if (pool.playerKnown[which]) image.player = pool.players[which];
        Sv_ApplyDelta(&image, d);
        pool.players[which] = image.player;
        pool.playerKnown[which] = true;
        break;
      }
      case DT_SECTOR:
      case DT_SIDE:
      case DT_POLY: {
        int index = Sv_DeltaKey(d);
        Delta image = Sv_BlankDelta(d->kind);
        // A negative index becomes a huge number in the cast and fails the same test as one past
        // the end; such a delta is dropped without effect.
        if (d->kind == DT_SECTOR && static_cast<size_t>(index) < pool.sectors.size()) {
          image.sector = pool.sectors[static_cast<size_t>(index)];
          Sv_ApplyDelta(&image, d);
          pool.sectors[static_cast<size_t>(index)] = image.sector;
        } else if (d->kind == DT_SIDE && static_cast<size_t>(index) < pool.sides.size()) {
          image.side = pool.sides[static_cast<size_t>(index)];
          Sv_ApplyDelta(&image, d);
          pool.sides[static_cast<size_t>(index)] = image.side;
        } else if (d->kind == DT_POLY && static_cast<size_t>(index) < pool.polys.size()) {
          image.poly = pool.polys[static_cast<size_t>(index)];
          Sv_ApplyDelta(&image, d);
          pool.polys[static_cast<size_t>(index)] = image.poly;
        }
        break;
      }
      default: Sv_SetLumpKnown(player, d->lump.lump); break;
    }
    // Older deltas of the same thing lose what this one carried.
    for (Delta* o = d->samePrev; o;) {
      Delta* older = o->samePrev;
      // An older delta acknowledged later would otherwise put an outdated value back. If the older
      // one has MDF_POS_X and MDF_ANGLE (0x41) and this one carries MDF_POS_X (0x01), 0x40 stays
      // pending; with no flags left it is dropped.
      o->flags &= ~d->flags;
      if (!o->flags) {
        // Keeps the outer walk off a node that is about to be freed.
        if (o == next) next = o->next;
        Sv_DropPending(pool, o);
      }
      o = older;
    }
    Sv_DropPending(pool, d);
    d = next;
  }
}

// Runs the entry tic by tic up to the pool's count, so objects nobody looks at cost nothing each
// tic. It changes the entry, even when called just to read it.
MobjBase& Sv_RegisterImage(DeltaPool& pool, RegisterMobj& entry) {
  MobjBase& mo = entry.mo;
  for (; entry.tic != pool.registerTic; entry.tic++) {
    // With 2 tics left, the first pass leaves 1 and the second reaches 0 and enters the next
    // state. A count of -1 holds the state for good, and at most one state change happens per tic.
    if (mo.state && mo.tics >= 0 && --mo.tics <= 0) {
      int next = mo.state->nextState;
      if (next >= 0 && next < countStates.num) {
        mo.state = &states[next];
        mo.tics = mo.state->tics;
      } else {
        // A next state outside the table stops the animation in the present state.
        mo.tics = -1;
      }
    }
    if (!mo.dplayer) {
      // Plain momentum without collision: momx 3 over 4 tics moves x by 12.
      mo.x += mo.momx;
      mo.y += mo.momy;
      mo.z += mo.momz;
    }
  }
  return mo;
}

void Sv_AdvanceRegisters() {
  if (!registersUp) return;
  for (int i = 0; i < MAXPLAYERS; i++) {
    if (!BW_GetPlayerRecord(i)->inGame) continue;
    DeltaPool& pool = deltaPools[i];
    pool.registerTic++;  // the map objects run it when looked at
    for (int p = 0; p < MAXPLAYERS; p++) {
      if (!pool.playerKnown[p]) continue;
      // The count stops at 1 and the state is left as it is; a weapon sprite's next state has to
      // come in a delta.
      for (EnginePlayerSprite& psp : pool.players[p].psprites)
        if (psp.tics > 1) psp.tics--;
    }
  }
}

// A player number out of range gives 0, which is also a valid set id.
int Sv_CurrentSetId(int player) { return player >= 0 && player < MAXPLAYERS ? deltaPools[player].setId : 0; }

int Sv_PendingCount(int player) { return player >= 0 && player < MAXPLAYERS ? deltaPools[player].count : 0; }

const Delta* Sv_FirstPending(int player) {
  return player >= 0 && player < MAXPLAYERS ? deltaPools[player].head : nullptr;
}

const MobjBase* Sv_RegisterMobj(int player, uint16_t id) {
  if (player < 0 || player >= MAXPLAYERS) return nullptr;
  DeltaPool& pool = deltaPools[player];
  RegisterMobj* entry = Sv_FindRegistered(pool, id);
  // The entry is brought up to the present tic before its address is handed out. The pointer lasts
  // until the object is unregistered or the pool emptied.
  return entry ? &Sv_RegisterImage(pool, *entry) : nullptr;
}

bool Sv_RegisterKnowsLump(int player, int lump) { return player >= 0 && player < MAXPLAYERS && Sv_LumpKnown(player, lump); }

// The pointer goes into the player's own list and does not outlast the next reset of the pool.
const SectorDeltaBody* Sv_RegisterSector(int player, int index) {
  if (player < 0 || player >= MAXPLAYERS || index < 0) return nullptr;
  auto& v = deltaPools[player].sectors;
  return static_cast<size_t>(index) < v.size() ? &v[static_cast<size_t>(index)] : nullptr;
}

const SideDeltaBody* Sv_RegisterSide(int player, int index) {
  if (player < 0 || player >= MAXPLAYERS || index < 0) return nullptr;
  auto& v = deltaPools[player].sides;
  return static_cast<size_t>(index) < v.size() ? &v[static_cast<size_t>(index)] : nullptr;
}

const PolyDeltaBody* Sv_RegisterPoly(int player, int index) {
  if (player < 0 || player >= MAXPLAYERS || index < 0) return nullptr;
  auto& v = deltaPools[player].polys;
  return static_cast<size_t>(index) < v.size() ? &v[static_cast<size_t>(index)] : nullptr;
}

const PlayerDeltaBody* Sv_RegisterPlayer(int player, int which) {
  if (player < 0 || player >= MAXPLAYERS || which < 0 || which >= MAXPLAYERS) return nullptr;
  // Null until a delta about that player has been acknowledged, as the zeroed record would
  // otherwise pass for real values.
  return deltaPools[player].playerKnown[which] ? &deltaPools[player].players[which] : nullptr;
}
