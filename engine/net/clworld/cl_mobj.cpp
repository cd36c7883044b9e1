// The client's copies of the server's map objects: the list, the reader of
// the map-object section and the prediction of one tic.
#include <cstring>

#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/clworld/cl_internal.h"
#include "engine/net/clworld/cl_world_vars.h"
#include "engine/net/deltas/sv_delta_wire.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/thinkers/p_think.h"
#include "kv/zone_tags.h"

namespace {
// Keeps one ClientMobj for each server object in a circular list, fills it from the map-object
// section and carries it forward between frames. Cl_ReadMobjSection parses an entry into
// MobjFields, and in the applying pass finds or creates the copy and writes the fields into it. A
// copy that mirrors a player stays out of the world's links and hands its changed values to the
// player's real object instead. Cl_MoveMobjs then predicts up to clientPredictTics tics, a count
// that each applied frame sets back to 0.
ClientMobj listHead;  // the sentinel of the circular list
int predicted = 0;

constexpr int32_t KEPT_FLAGS = static_cast<int32_t>(0xC3100E00u);
constexpr int MAX_ZERO_TIC_STEPS = 64;  // a loop of zero-tic states ends here

// A null next means the sentinel was never linked. Walks over the list start with this call, since
// they end on reaching &listHead and not on null.
void EnsureList() {
  if (!listHead.next) listHead.next = listHead.prev = &listHead;
}

// Appends the copy at the tail with its id marked in use, but does not link it into the world: it
// has no position yet, so the caller does that after the fields are applied.
ClientMobj* Create(uint16_t id) {
  EnsureList();
  auto* c = static_cast<ClientMobj*>(Z_Malloc(sizeof(ClientMobj), ZONE_LEVEL, nullptr));
  memset(c, 0, sizeof(ClientMobj));
  c->mo.ddflags = static_cast<int32_t>(DDMF_REMOTE);
  c->mo.thinker.id = id;
  P_SetThinkerIdInUse(id, 1);
  c->prev = listHead.prev;
  c->next = &listHead;
  listHead.prev->next = c;
  listHead.prev = c;
  return c;
}

// Out of the list and the world, its id freed.
void Destroy(ClientMobj* c) {
  P_SetThinkerIdInUse(c->mo.thinker.id, 0);
  // A mirror has no links in the world to undo. Clearing the player's cmo lets a later player
  // entry take a mirror again even when it names the same id.
  int player = Cl_MirroredPlayer(c);
  if (player >= 0) {
    Cl_PlayerState(player)->cmo = nullptr;
  } else {
    P_DetachMobj(&c->mo);
  }
  c->prev->next = c->next;
  c->next->prev = c->prev;
  Z_Free(c);
}

// The fields of one entry as they came.
struct MobjFields {
  fixed_t x, y, z, momx, momy, momz;
  angle_t angle;
  int selector, selectorTop, state;
  int32_t ddflags;
  fixed_t radius, height, floorclip;
};

// The order of the reads is the order on the wire, and a field without its flag takes no bytes, so
// moving or skipping one read shifts everything after it.
void ReadFields(uint32_t flags, MobjFields& f) {
  if (flags & MDF_POS_X) f.x = Cl_ReadFixed();
  if (flags & MDF_POS_Y) f.y = Cl_ReadFixed();
  if (flags & MDF_POS_Z) f.z = Cl_ReadFixed();
  // Momentum comes in 1/256 units and becomes 16.16 fixed point: 384 * 256 = 0x18000, which is
  // 1.5.
  if (flags & MDF_MOM_X) f.momx = Net_ReadShort() * 256;
  if (flags & MDF_MOM_Y) f.momy = Net_ReadShort() * 256;
  if (flags & MDF_MOM_Z) f.momz = Net_ReadShort() * 256;
  if (flags & MDF_ANGLE) f.angle = static_cast<angle_t>(Net_ReadShort()) << 16;
  if (flags & MDF_SELECTOR) f.selector = static_cast<int16_t>(Net_ReadPackedShort());
  if (flags & MDF_SELSPEC) f.selectorTop = Net_ReadByte();
  if (flags & MDF_STATE) f.state = Net_ReadPackedShort();
  if (flags & MDF_FLAGS) f.ddflags = Net_ReadLong();
  if (flags & MDF_RADIUS) f.radius = Net_ReadByte() << 16;
  if (flags & MDF_HEIGHT) f.height = Net_ReadByte() << 16;
  // The byte counts quarter units: 6 << 14 = 0x18000, which is 1.5.
  if (flags & MDF_FLOORCLIP) f.floorclip = Net_ReadByte() << 14;
}

void Apply(uint32_t flags, const MobjFields& f, MobjBase& mo) {
  if (flags & MDF_POS_X) mo.x = f.x;
  if (flags & MDF_POS_Y) mo.y = f.y;
  if (flags & MDF_POS_Z) mo.z = f.z;
  if (flags & MDF_MOM_X) mo.momx = f.momx;
  if (flags & MDF_MOM_Y) mo.momy = f.momy;
  if (flags & MDF_MOM_Z) mo.momz = f.momz;
  if (flags & MDF_ANGLE) mo.angle = f.angle;
  if (flags & MDF_SELECTOR) mo.selector = f.selector;
  // Replaces only the top byte, and must follow the whole selector above, which would overwrite
  // it: selector 5 with top byte 2 gives 0x02000005.
  if (flags & MDF_SELSPEC)
    mo.selector = static_cast<int32_t>((static_cast<uint32_t>(mo.selector) & 0x00FFFFFFu) |
                                       static_cast<uint32_t>(f.selectorTop) << 24);
  if (flags & MDF_STATE) Cl_EnterState(&mo, f.state);
  // The result joins three parts: the local bits in KEPT_FLAGS, the server's bits within
  // DELTA_MOBJ_FLAG_MASK, and DDMF_REMOTE, which stays set whatever the server sends.
  if (flags & MDF_FLAGS)
    mo.ddflags = (mo.ddflags & KEPT_FLAGS) | (f.ddflags & static_cast<int32_t>(DELTA_MOBJ_FLAG_MASK)) |
                 static_cast<int32_t>(DDMF_REMOTE);
  if (flags & MDF_RADIUS) mo.radius = f.radius;
  if (flags & MDF_HEIGHT) mo.height = f.height;
  if (flags & MDF_FLOORCLIP) mo.floorclip = f.floorclip;
}

void RemoveStateZeroCopies() {
  EnsureList();
  for (ClientMobj* c = listHead.next; c != &listHead;) {
    // Taken before Destroy, which frees the node.
    ClientMobj* next = c->next;
    if (Cl_MirroredPlayer(c) < 0 && states && c->mo.state == &states[0]) Destroy(c);
    c = next;
  }
}
}  // namespace

int Cl_MirroredPlayer(const ClientMobj* cmo) {
  if (!cmo || !cmo->mo.dplayer) return -1;
  for (int i = 0; i < MAXPLAYERS; i++)
    if (BW_GetPlayerRecord(i) == cmo->mo.dplayer) return i;
  return -1;
}

MobjBase* Cl_PlayerRealMobj(int player) {
  EnginePlayer* pl = BW_GetPlayerRecord(player);
  return pl ? pl->mo : nullptr;
}

void Cl_LinkCopy(ClientMobj* cmo) {
  int flags = DDLINK_SECTOR;
  if (cmo->mo.ddflags & DDMF_SOLID) flags |= DDLINK_BLOCKMAP;
  P_AttachMobj(&cmo->mo, flags);
}

void Cl_EnterState(MobjBase* mo, int state) {
  if (!states || state < 0 || state >= countStates.num) return;
  P_ApplyMobjState(mo, state);
  // Follows states that last no time until one has tics or the chain ends. The variable state
  // keeps the last index entered, which the owner lookup below needs.
  for (int steps = 0; steps < MAX_ZERO_TIC_STEPS && mo->state && mo->state->tics == 0; steps++) {
    int next = mo->state->nextState;
    if (next < 0 || next >= countStates.num) break;
    P_ApplyMobjState(mo, next);
    state = next;
  }
  // The type is the owner's index in mobjInfo, found by pointer difference; a state without an
  // owner leaves 0.
  mo->type = 0;
  if (stateOwners && state < countStateOwners.num && stateOwners[state] && mobjInfo)
    mo->type = static_cast<int32_t>(stateOwners[state] - mobjInfo);
}

void Cl_CopyMirrorToReal(const MobjBase& from, MobjBase* real, uint32_t flags) {
  if (!real) return;
  if (flags & MDF_POS) {
    // The links depend on the position, so the object is detached before it moves and attached
    // again after. A change in one coordinate brings all three over, since the mirror holds the
    // full position.
    P_DetachMobj(real);
    real->x = from.x;
    real->y = from.y;
    real->z = from.z;
    P_AttachMobj(real, DDLINK_SECTOR | DDLINK_BLOCKMAP);
    real->floorz = from.floorz;
    real->ceilingz = from.ceilingz;
  }
  if (flags & MDF_MOM_X) real->momx = from.momx;
  if (flags & MDF_MOM_Y) real->momy = from.momy;
  if (flags & MDF_MOM_Z) real->momz = from.momz;
  if (flags & MDF_ANGLE) {
    real->angle = from.angle;
    real->visAngle = static_cast<int16_t>(from.angle >> 16);
  }
  if (flags & MDF_STATE) {
    real->sprite = from.sprite;
    real->frame = from.frame;
    real->state = from.state;
    real->tics = from.tics;
  }
  if (flags & MDF_FLAGS) real->ddflags = from.ddflags;
  if (flags & MDF_RADIUS) real->radius = from.radius;
  if (flags & MDF_HEIGHT) real->height = from.height;
  if (flags & MDF_FLOORCLIP) real->floorclip = from.floorclip;
  // Only the low 24 bits come from the mirror; the real object keeps its own top byte.
  if (flags & (MDF_SELECTOR | MDF_SELSPEC))
    real->selector = static_cast<int32_t>((static_cast<uint32_t>(real->selector) & 0xFF000000u) |
                                          (static_cast<uint32_t>(from.selector) & 0x00FFFFFFu));
}

ClientMobj* Cl_FindMobj(int id) {
  EnsureList();
  if (id <= 0) return nullptr;
  for (ClientMobj* c = listHead.next; c != &listHead; c = c->next)
    if (c->mo.thinker.id == id) return c;
  return nullptr;
}

bool Cl_ReadMobjSection(FrameRead& r) {
  for (;;) {
    const uint16_t id = static_cast<uint16_t>(Net_ReadShort());
    if (netBuffer.readShort) return r.Fail("map objects cut short");
    if (id == DSET_END_MOBJS) return true;
    const uint32_t flags = static_cast<uint16_t>(Net_ReadShort());
    MobjFields f{};
    if (flags) ReadFields(flags, f);
    if (netBuffer.readShort) return r.Fail("a map object cut short");
    if ((flags & MDF_STATE) && (!states || f.state >= countStates.num)) return r.Fail("a map object's state out of range");
    if (!r.apply) {
      // The checking pass creates nothing, so the ids of objects to come are noted here. The
      // player section can then accept an id that is not in the list yet.
      if (flags) r.See(id);
      continue;
    }

    ClientMobj* c = Cl_FindMobj(id);
    const bool isNew = !c;
    if (!c) c = Create(id);
    if (!flags) {
      Destroy(c);
      continue;
    }
    const int player = Cl_MirroredPlayer(c);
    bool unlinked = false;
    // Position and DDMF_SOLID decide how a copy is linked, so its old links must go before Apply
    // changes either one. A new copy has no links yet, and a mirror has none at all.
    if (!isNew && player < 0 && (flags & (MDF_POS | MDF_FLAGS))) {
      P_DetachMobj(&c->mo);
      unlinked = true;
    }
    Apply(flags, f, c->mo);
    if ((isNew || unlinked) && player < 0) Cl_LinkCopy(c);
    // The floor and ceiling heights are not in the entry; they come from a position check at the
    // new place, and must be set before the mirror is copied to the real object below.
    if (flags & MDF_POS) {
      P_ClientCheckPosition(&c->mo, c->mo.x, c->mo.y, c->mo.z);
      c->mo.floorz = P_ClientCheckResult().floorZ;
      c->mo.ceilingz = P_ClientCheckResult().ceilingZ;
    }
    if (player >= 0) Cl_CopyMirrorToReal(c->mo, Cl_PlayerRealMobj(player), flags);
  }
}

void Cl_MoveMobjs() {
  EnsureList();
  if (predicted >= clientPredictTics) return;
  predicted++;
  for (ClientMobj* c = listHead.next; c != &listHead; c = c->next) {
    MobjBase& mo = c->mo;
    const int player = Cl_MirroredPlayer(c);
    if (player >= 0) {
      Cl_PredictPlayer(player);
    } else {
      // A plain copy slides by its momentum with no collision test. It is relinked only when x or
      // y changes.
      if (mo.momx || mo.momy) {
        P_DetachMobj(&mo);
        mo.x = P_WrapAdd(mo.x, mo.momx);
        mo.y = P_WrapAdd(mo.y, mo.momy);
        Cl_LinkCopy(c);
      }
      mo.z = P_WrapAdd(mo.z, mo.momz);
    }
    const State* before = mo.state;
    // Tics of -1 hold a state for good. Otherwise a state with 2 tics goes to 1 on this call and
    // gives way to its next state on the following one.
    if (mo.state && mo.tics != -1 && --mo.tics <= 0) {
      const int next = mo.state->nextState;
      if (next < 0) mo.tics = -1;
      else P_ApplyMobjState(&mo, next);
    }
    mo.visAngle = static_cast<int16_t>(mo.angle >> 16);
    // The server sends a state only when it does not follow from the last
    // one: another player's real object, the one drawn, goes through the
    // states its mirror goes through (a death falls all the way down).
    if (player >= 0 && player != (bw_values.consolePlayer & 15) && mo.state != before)
      Cl_CopyMirrorToReal(mo, Cl_PlayerRealMobj(player), MDF_STATE);
  }
  // Done after the walk, which still needs each node's next pointer.
  RemoveStateZeroCopies();
}

void Cl_FramePredictionRestart() { predicted = 0; }
int Cl_PredictedTics() { return predicted; }

int Cl_MobjCount() {
  EnsureList();
  int n = 0;
  for (ClientMobj* c = listHead.next; c != &listHead; c = c->next) n++;
  return n;
}

// Drops the copies without reading or freeing them, so it does not depend on their memory still
// being there. Cl_DestroyWorldCopy frees them first.
void Cl_ResetMobjList() {
  listHead.next = listHead.prev = &listHead;
  Cl_ClearPlayerStates();
  Cl_ClearMovers(false);
  bw_values.gotFrame = 0;
  predicted = 0;
}

void Cl_InitWorldCopy() {
  Cl_ResetMobjList();
  Cl_ClearMovers(false);
}

void Cl_DestroyWorldCopy() {
  EnsureList();
  for (ClientMobj* c = listHead.next; c != &listHead;) {
    ClientMobj* next = c->next;
    if (Cl_MirroredPlayer(c) < 0) P_DetachMobj(&c->mo);
    P_SetThinkerIdInUse(c->mo.thinker.id, 0);
    Z_Free(c);
    c = next;
  }
  // Must come before Cl_ResetMobjList, whose Cl_ClearMovers(false) empties the slots and would
  // leave the movers' thinkers with nothing pointing to them.
  Cl_ClearMovers(true);
  Cl_ResetMobjList();
}

void Cl_ForEachCopy(void (*f)(ClientMobj* cmo)) {
  EnsureList();
  for (ClientMobj* c = listHead.next; c != &listHead; c = c->next) f(c);
}
