#include "engine/world/thinkers/p_think.h"

#include <cstring>

#include "engine/core/modules/bw_game.h"
#include "engine/world/links/p_links.h"
#include "engine/world/particles/pg_main.h"

Thinker thinkerCap;
int haloOccludeSpeed = 48;

namespace {
// Value query of the game module that names a second map-object thinker.
constexpr int GAME_VALUE_MOBJ_THINKER = 40;
// Marks a discarded thinker that was a map object, so that the pass that
// frees it can take it out of the world's links first.
constexpr uint8_t DISCARDED_MOBJ = 0x1;

uint8_t idMap[65536 / 8];
uint16_t idCursor = 0;
uint32_t idsLetGo = 0;  // one more whenever identities are freed

bool IdUsed(uint16_t id) { return idMap[id >> 3] & (1 << (id & 7)); }
void SetId(uint16_t id) { idMap[id >> 3] |= static_cast<uint8_t>(1 << (id & 7)); }
void ClearId(uint16_t id) {
  idMap[id >> 3] &= static_cast<uint8_t>(~(1 << (id & 7)));
  idsLetGo++;
}

// The next free identity after the cursor; 0 when every one is in use.
uint16_t NewId() {
  for (int tries = 0; tries < 65536; ++tries) {
    ++idCursor;  // 16-bit wrap
    if (!IdUsed(idCursor)) {
      SetId(idCursor);
      return idCursor;
    }
  }
  static bool told = false;
  if (!told) Con_Log("P_AppendThinker: all map-object identities are in use.\n");
  told = true;
  return 0;
}

void Unlink(Thinker* t) {
  t->next->prev = t->prev;
  t->prev->next = t->next;
}

// The game's second map-object thinker (its value 40), or NULL.
ThinkFunc OtherMobjThinker() {
  return gx.G_GetValue ? reinterpret_cast<ThinkFunc>(gx.G_GetValue(GAME_VALUE_MOBJ_THINKER)) : nullptr;
}

bool IsMobjThinker(ThinkFunc f, ThinkFunc other) {
  if (!f || f == ThinkerRemoved()) return false;
  return (gx.MobjThinker && f == gx.MobjThinker) || (other && f == other);
}
}  // namespace

int P_IsMobjThinker(ThinkFunc f) { return IsMobjThinker(f, OtherMobjThinker()); }

extern "C" void P_ResetThinkers() {
  thinkerCap.prev = thinkerCap.next = &thinkerCap;
  memset(idMap, 0, sizeof(idMap));
  idsLetGo++;
  SetId(0);
}

extern "C" int P_AppendThinker(Thinker* t) {
  thinkerCap.prev->next = t;
  t->next = &thinkerCap;
  t->prev = thinkerCap.prev;
  thinkerCap.prev = t;
  t->unused[0] = 0;
  t->id = P_IsMobjThinker(t->function) ? NewId() : 0;
  return t->id;
}

extern "C" void P_DiscardThinker(Thinker* t) {
  if (P_IsMobjThinker(t->function)) t->unused[0] |= DISCARDED_MOBJ;
  if (t->id) ClearId(t->id);
  t->function = ThinkerRemoved();
}

extern "C" void P_TickThinkers() {
  Thinker* t = thinkerCap.next;
  if (!t) return;  // before the first reset
  while (t != &thinkerCap) {
    Thinker* next = t->next;
    if (t->function == ThinkerRemoved()) {
      // A map object that was discarded while still linked into its sector,
      // its blockmap cell or its lines is taken out first, so that no
      // iterator can reach its freed memory.
      if (t->unused[0] & DISCARDED_MOBJ) P_DetachMobj(reinterpret_cast<MobjBase*>(t));
      Unlink(t);
      Z_Free(t);
    } else if (t->function) {
      t->function(t);
      next = t->next;  // what the think function left after it
    }
    t = next;
  }
}

int P_IterateThinkers(int mobjsOnly, int (*fn)(Thinker* th, void* data), void* data) {
  if (!thinkerCap.next) return 1;
  for (Thinker* t = thinkerCap.next; t != &thinkerCap;) {
    Thinker* next = t->next;
    bool take = mobjsOnly ? P_IsMobjThinker(t->function) : t->function != ThinkerRemoved();
    if (take && !fn(t, data)) return 0;
    t = next;
  }
  return 1;
}

void P_TicUpdate() {
  if (!thinkerCap.next) return;
  PG_SpawnFlatGenerators();
  const int r = haloOccludeSpeed < 0 ? 0 : haloOccludeSpeed;  // forced below its range: halos stay
  const ThinkFunc other = OtherMobjThinker();
  for (Thinker* t = thinkerCap.next; t != &thinkerCap; t = t->next) {
    if (!IsMobjThinker(t->function, other)) continue;
    MobjBase* mo = reinterpret_cast<MobjBase*>(t);
    int level = mo->halo & 0x7F;
    if (mo->halo & 0x80) {
      level = r >= 127 - level ? 127 : level + r;
    } else {
      level = r >= level ? 0 : level - r;
    }
    mo->halo = static_cast<uint8_t>((mo->halo & 0x80) | level);
  }
}

uint16_t P_ThinkerIdCursor() { return idCursor; }
void P_SetThinkerIdCursor(uint16_t cursor) { idCursor = cursor; }
int P_ThinkerIdInUse(uint16_t id) { return IdUsed(id); }
uint32_t P_ThinkerIdsLetGo() { return idsLetGo; }
void P_SetThinkerIdInUse(uint16_t id, int used) {
  if (!id) return;
  if (used) SetId(id);
  else ClearId(id);
}
