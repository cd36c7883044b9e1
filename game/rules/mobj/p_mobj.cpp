// The life of a map object: creation, state changes, removal, the engine
// flags and the visual values the renderer reads.
#include "game/rules/mobj/p_mobj.h"

#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

// Ring of pickups waiting to come back. The head is the next slot to write and the tail the oldest
// entry. Equal head and tail mean empty, so at most 127 of the 128 slots are in use.
ItemRespawnEntry itemRespawnQueue[ITEMQUEUESIZE];

namespace {

// A chain of zero-tic states longer than this is a loop: the object is
// held in the state reached for one tic instead of looping for ever.
constexpr int kMaxZeroTicChain = 1024;

State* StateTable() { return *engineTable.states; }

}  // namespace

// The index comes from pointer distance within the state table. A null state gives 0, the number
// P_ChangeMobjState takes as removal.
int P_StateNum(const MobjBase* mo) { return mo->state ? static_cast<int>(mo->state - StateTable()) : 0; }

// A thinker is recognised by its function pointer, so an object already marked as removed yields
// nullptr too. The cast relies on the thinker being at the very start of MobjBase.
Mobj* P_MobjOfThinker(Thinker* th) {
  return th->function == reinterpret_cast<ThinkFunc>(&P_MobjThinker) ? static_cast<Mobj*>(reinterpret_cast<MobjBase*>(th))
                                                                     : nullptr;
}

void P_LinkMobj(Mobj* mo) {
  int flags = 0;
  if (!(mo->flags & MF_NOSECTOR)) flags |= DDLINK_SECTOR;
  if (!(mo->flags & MF_NOBLOCKMAP)) flags |= DDLINK_BLOCKMAP;
  P_AttachMobj(mo, flags);
}

void P_UnlinkMobj(Mobj* mo) { P_DetachMobj(mo); }

Mobj* P_CreateMobj(fixed_t x, fixed_t y, fixed_t z, int type) {
  MobjInfo* info = &(*engineTable.mobjInfo)[type];
  // The memory comes zeroed, so pointers, momentum and counters not set below start as null or 0.
  Mobj* mo = static_cast<Mobj*>(Z_MallocClear(sizeof(Mobj), ZONE_LEVEL, nullptr));
  mo->type = type;
  mo->info = info;
  mo->x = x;
  mo->y = y;
  mo->radius = info->radius;
  mo->height = info->height;
  mo->flags = info->flags;
  mo->health = info->spawnHealth;
  mo->fakeFloorSector = -1;
  P_UpdateEngineFlags(mo);
  if (gameSkill != 4) mo->reactionTime = info->reactionTime;
  mo->lastLook = P_Random() % 16;

  mo->thinker.function = &P_MobjThinker;
  P_AppendThinker(&mo->thinker);
  // Unlike P_ChangeMobjState, this does not go on to call the state's action.
  P_ApplyMobjState(mo, info->spawnState);
  // Linking comes before the sector is read: the subsector pointer starts null in the cleared
  // memory, and P_MobjSector dereferences it unchecked.
  P_LinkMobj(mo);

  Sector* sec = P_MobjSector(mo);
  mo->floorz = mo->dropOffZ = sec->floorHeight;
  mo->ceilingz = sec->ceilingHeight;
  // ONFLOORZ and ONCEILINGZ are the lowest and highest fixed_t values and serve as markers, not
  // heights.
  if (z == ONFLOORZ)
    mo->z = mo->floorz;
  else if (z == ONCEILINGZ)
    mo->z = mo->ceilingz - info->height;
  else
    mo->z = z;
  return mo;
}

// Every pointer of the world that names the object is cleared, so that
// nothing reads it once the thinker list has freed it.
static void ForgetMobj(Mobj* gone) {
  Thinker* head = engineTable.thinkerHead;
  for (Thinker* th = head->next; th && th != head; th = th->next) {
    Mobj* mo = P_MobjOfThinker(th);
    if (!mo) continue;
    if (mo->target == gone) mo->target = nullptr;
    if (mo->tracer == gone) mo->tracer = nullptr;
    if (mo->onMobj == gone) mo->onMobj = nullptr;
  }
  for (Player& p : players)
    if (p.attacker == gone) p.attacker = nullptr;
  int numSectors = *engineTable.numSectors;
  Sector* sectors = *engineTable.sectors;
  for (int i = 0; i < numSectors; i++)
    if (sectors[i].soundTarget == gone) sectors[i].soundTarget = nullptr;
  if (lineTarget == gone) lineTarget = nullptr;
  // The collision code's trial record outlives the check that filled it, so it may still name the
  // object.
  if (trial.thing == gone) trial.thing = nullptr;
}

void P_DestroyMobj(Mobj* mo) {
  // A second call for the same object does nothing, so a pickup is not queued twice.
  if (mo->thinker.function == ThinkerRemoved()) return;
  if ((mo->flags & MF_SPECIAL) && !(mo->flags & MF_DROPPED) && mo->type != MT_NORESPAWN1 &&
      mo->type != MT_NORESPAWN2) {
    itemRespawnQueue[itemRespawnHead].thing = mo->spawnPoint;
    itemRespawnQueue[itemRespawnHead].time = leveltime;
    // The size is a power of two, so the mask wraps the index: 127 + 1 becomes 0.
    itemRespawnHead = (itemRespawnHead + 1) & (ITEMQUEUESIZE - 1);
    // A full ring gives up its oldest entry to make room for the new one.
    if (itemRespawnHead == itemRespawnTail) itemRespawnTail = (itemRespawnTail + 1) & (ITEMQUEUESIZE - 1);
  }
  P_UnlinkMobj(mo);
  S_StopMatchingSounds(0, mo);
  P_DiscardThinker(&mo->thinker);
  ForgetMobj(mo);
}

// Runs through states until one has a non-zero tic count. After a result of 0 the object is
// removed and the caller must leave it alone.
int P_ChangeMobjState(Mobj* mo, int state) {
  State* states = StateTable();
  for (int steps = 0;; steps++) {
    if (state == 0) {
      mo->state = nullptr;
      P_DestroyMobj(mo);
      return 0;
    }
    if (steps == kMaxZeroTicChain) {
      Con_Log("P_ChangeMobjState: zero-tic states loop at state %i; held for a tic.\n", state);
      mo->tics = 1;
      return 1;
    }
    P_ApplyMobjState(mo, state);
    // Cleared before the action runs, so a value set by the action lasts until the next state
    // change.
    mo->turnWithState = 0;
    State* st = &states[state];
    if (st->action) reinterpret_cast<void (*)(Mobj*)>(st->action)(mo);
    // The action may have removed the object; going on would give a removed object a new state.
    if (mo->thinker.function == ThinkerRemoved()) return 0;
    state = st->nextState < 0 ? 0 : st->nextState;
    // The count is read after the action, so an action that changes tics, or switches the state
    // itself, decides whether the chain goes on.
    if (mo->tics != 0) return 1;
  }
}

// ---- Engine flags and visual values

namespace {
void UpdateEngineFlags(Mobj* mo, bool client) {
  uint32_t dd = static_cast<uint32_t>(mo->ddflags);
  // Only an object the server sends can be a client's remote one.
  if ((dd & DDMF_REMOTE) && client) return;
  uint32_t f = static_cast<uint32_t>(mo->flags);
  // Apart from the kept top two bits, the flags are rebuilt from nothing, so a game flag that was
  // cleared also loses its engine flag.
  dd &= DDMF_KEEP;
  if (f & MF_LOCAL) dd |= DDMF_LOCAL;
  if (f & MF_SOLID) dd |= DDMF_SOLID;
  if (f & MF_MISSILE) dd |= DDMF_MISSILE;
  if (mo->type == MT_WALLSTATIC) dd |= DDMF_WALLSTATIC;
  if (mo->info && (mo->info->flags2 & 0x1)) dd |= DDMF_ALWAYSLIT;
  if ((mo->type >= 139 && mo->type <= 143) || (mo->dplayer && (mo->dplayer->flags & EPF_CAMERA)))
    dd |= DDMF_VIEWSELF;
  if (mo->type >= 91 && mo->type <= 96) dd |= DDMF_FLYING_HALO;
  if (f & MF_BRIGHTSHADOW)
    dd |= DDMF_BRIGHTSHADOW;
  else if (f & MF_SHADOW)
    dd |= DDMF_SHADOW;
  // True when exactly one of the two flags is set: a missile in flight, or one that
  // P_MissileExplode has switched from MF_MISSILE to MF_EXPLODED.
  if ((f & MF_FLOAT) || (((f & MF_EXPLODED) != 0) != ((f & MF_MISSILE) != 0))) dd |= DDMF_VIEWALIGN;
  // Both flag sets keep the translation in the same bits (0x0C000000), so no shift is needed.
  dd |= f & MF_TRANSLATION;
  mo->ddflags = static_cast<int32_t>(dd);
}
}  // namespace

void P_UpdateEngineFlags(Mobj* mo) {
  // The client value is asked for only when the object is marked remote, the one case where it
  // matters.
  UpdateEngineFlags(mo, (static_cast<uint32_t>(mo->ddflags) & DDMF_REMOTE) && BW_GetValue(EV_CLIENT));
}

// Asks once whether this is a client, not once for each object.
void P_UpdateAllEngineFlags() {
  int numSectors = *engineTable.numSectors;
  Sector* sectors = *engineTable.sectors;
  const bool client = BW_GetValue(EV_CLIENT) != 0;
  for (int i = 0; i < numSectors; i++)
    for (MobjBase* mo = sectors[i].thingList; mo; mo = mo->snext) UpdateEngineFlags(static_cast<Mobj*>(mo), client);
}

int P_MobjSectorLight(MobjBase* mo) {
  if (!mo || !mo->subsector || !mo->subsector->sector) return 255;
  int light = mo->subsector->sector->lightLevel;
  return light < 0 ? 0 : light > 255 ? 255 : light;
}

void P_SetStepOffsets(Mobj* mo, fixed_t dx, fixed_t dy) {
  // Turns 16.16 into 8.8 fixed point and points back to where the step began: a step of 16 units
  // is stored as -4096.
  mo->visOffset[0] = static_cast<int16_t>(-dx >> 8);
  mo->visOffset[1] = static_cast<int16_t>(-dy >> 8);
}

void P_SetFloatOffset(Mobj* mo, fixed_t dz) { mo->visOffset[2] = static_cast<int16_t>(-dz >> 8); }

void P_ClearVisualOffsets(Mobj* mo) { mo->visOffset[0] = mo->visOffset[1] = mo->visOffset[2] = 0; }

void P_TurnVisualAngle(Mobj* mo) {
  int16_t target = static_cast<int16_t>(mo->angle >> 16);
  if ((mo->flags & MF_MISSILE) || !(mo->flags & MF_COUNTKILL)) {
    mo->visAngle = target;
    return;
  }
  // The 16-bit wrap picks the shorter way round: from 0xF000 to 0x1000 gives +0x2000, not a turn
  // through most of the circle.
  int d = static_cast<int16_t>(static_cast<uint16_t>(target) - static_cast<uint16_t>(mo->visAngle));
  int ad = std::abs(d);
  int step;
  if (mo->turnWithState) {
    // Dividing by the tics left spreads the turn over the state, so it ends with the state's last
    // tic.
    step = mo->tics > 0 ? ad / mo->tics : ad;
    if (step < 1) step = 1;
  } else {
    int h = mo->height >> 16;
    h = h < 30 ? 30 : h > 60 ? 60 : h;
    // Taller objects turn more slowly. At height 56 a quarter turn (16384) gives a step of 2340;
    // the limits are about 10 and 90 degrees a tic.
    step = ad * 8 / h;
    step = step < 1820 ? 1820 : step > 16384 ? 16384 : step;
  }
  if (ad <= step)
    mo->visAngle = target;
  else
    mo->visAngle = static_cast<int16_t>(mo->visAngle + (d > 0 ? step : -step));
}

void P_PackHealthBits(Mobj* mo) {
  int spawn = mo->info ? mo->info->spawnHealth : 0;
  if (spawn <= 0) return;
  // Health in eighths of the spawn health, held to 0..7 in bits 24 to 26: 60 of 100 gives 4, and
  // full health gives 7. The 64-bit product cannot overflow.
  int64_t eighths = static_cast<int64_t>(mo->health) * 8 / spawn;
  int h = eighths < 0 ? 0 : eighths > 7 ? 7 : static_cast<int>(eighths);
  mo->selector = (mo->selector & ~0x07000000) | (h << 24);
}

void P_PackTranslucency(Mobj* mo) {
  // The top three bits take the translucency in steps of 32, so 128 becomes 4. The mask leaves the
  // health bits below untouched.
  mo->selector = static_cast<int32_t>((static_cast<uint32_t>(mo->selector) & 0x1FFFFFFFu) |
                                      (static_cast<uint32_t>(mo->translucency >> 5) << 29));
}
