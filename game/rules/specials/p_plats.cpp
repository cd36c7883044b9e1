// Platforms: lifts, perpetual platforms, raisers and toggles, with the list
// of active platforms that stopped ones stay in.
#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

namespace {
// Moves floors up and down as a small state machine per platform, whose status is up, down,
// waiting or stasis. A starter creates the record with P_NewPlat, fills it in and then links it
// into the active list; the thinker moves it until its type says it is done. Stopping only takes
// away the thinker function, so the record keeps its list place and its sector's floor slot until
// it is woken by tag.
ActiveNode* activePlats = nullptr;

template <typename F>
void ForActivePlats(F f) {
  for (ActiveNode* n = activePlats; n;) {
    // The successor is read first, so the callback may unlink the current platform.
    ActiveNode* next = n->next;
    f(static_cast<Plat*>(n->record));
    n = next;
  }
}
}  // namespace

void P_AddActivePlat(Plat* p) {
  P_LinkActive(&activePlats, &p->listNode, p);
  p->node = &p->listNode;
}

void P_RemoveActivePlat(Plat* p) {
  // Frees the floor slot, so that the sector can be triggered again.
  p->sector->specialData[MOVER_FLOOR] = nullptr;
  P_DiscardThinker(&p->thinker);
  P_UnlinkActive(p->node);
  p->node = nullptr;
}

int P_IsActivePlat(const void* record) {
  for (ActiveNode* n = activePlats; n; n = n->next)
    if (n->record == record) return 1;
  return 0;
}

void P_ClearActivePlats() {
  // Only the head is dropped and no node is read, so this works even when the records are already
  // gone.
  activePlats = nullptr;
}

Plat* P_NewPlat(Sector* sector) {
  Plat* p = static_cast<Plat*>(Z_MallocClear(sizeof(Plat), ZONE_LEVEL_SPECIAL, nullptr));
  p->thinker.function = P_PlatThinker;
  P_AppendThinker(&p->thinker);
  sector->specialData[MOVER_FLOOR] = p;
  p->sector = sector;
  // Raisers set no low mark of their own; this one is where they return to when blocked.
  p->low = sector->floorHeight;
  return p;
}

void P_StopPlats(Line* line) {
  ForActivePlats([&](Plat* p) {
    // A platform already in stasis is skipped, or its saved status would be overwritten with
    // stasis and lost.
    if (p->tag != line->tag || p->status == PLAT_STASIS) return;
    p->oldStatus = p->status;
    p->status = PLAT_STASIS;
    p->thinker.function = nullptr;
  });
}

void P_ReactivatePlats(int tag) {
  ForActivePlats([&](Plat* p) {
    if (p->tag != tag || p->status != PLAT_STASIS) return;
    // A toggle has saved the move it finished, so it wakes in the opposite direction; the others
    // resume the move they were stopped in.
    p->status = p->type == 7 ? (p->oldStatus == PLAT_UP ? PLAT_DOWN : PLAT_UP) : p->oldStatus;
    p->thinker.function = P_PlatThinker;
  });
}

int P_StartPlats(Line* line, int type, int amount) {
  int started = 0;
  if (type == 0) P_ReactivatePlats(line->tag);
  if (type == 7) {
    P_ReactivatePlats(line->tag);
    // A toggle line reports success even if it only woke platforms or found none.
    started = 1;
  }
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* s = &Sectors()[i];
    if (s->specialData[MOVER_FLOOR]) continue;
    started = 1;
    Plat* p = P_NewPlat(s);
    p->type = type;
    p->tag = line->tag;
    MobjBase* origin = reinterpret_cast<MobjBase*>(&s->soundOrg);
    auto lowest = [&]() {
      fixed_t low = P_LowestNeighborFloor(s);
      return low < s->floorHeight ? low : s->floorHeight;
    };
    switch (type) {
      case 0: {
        p->speed = FRACUNIT;
        p->low = lowest();
        fixed_t high = P_HighestNeighborFloor(s);
        p->high = high > s->floorHeight ? high : s->floorHeight;
        p->wait = 105;
        p->status = P_Random() & 1;
        S_PlaySoundShared(SFX_PSTART, origin);
        break;
      }
      case 1:
      case 4:
        p->speed = type == 4 ? 8 * FRACUNIT : 4 * FRACUNIT;
        p->low = lowest();
        p->high = s->floorHeight;
        p->wait = 105;
        p->status = PLAT_DOWN;
        S_PlaySoundShared(SFX_PSTART, origin);
        break;
      case 2:
      case 3:
        p->speed = FRACUNIT / 2;
        s->floorPic = line->frontSector->floorPic;
        p->high = type == 2 ? s->floorHeight + amount * FRACUNIT : P_NextHigherNeighborFloor(s, s->floorHeight);
        // Harmless as a count, since types 2 and 3 are removed on arrival before they would wait.
        p->wait = 0;
        p->status = PLAT_UP;
        if (type == 3) s->special = 0;
        S_PlaySoundShared(SFX_STNMOV, origin);
        break;
      case 7:
        p->speed = FRACUNIT;
        p->wait = 105;
        p->crush = 1;
        // The ends are swapped for a toggle: its move down aims at the ceiling height and its move
        // up at the old floor.
        p->low = s->ceilingHeight;
        p->high = s->floorHeight;
        p->status = PLAT_DOWN;
        break;
      default:
        break;
    }
    P_AddActivePlat(p);
  }
  return started;
}

void P_PlatThinker(void* self) {
  Plat* p = static_cast<Plat*>(self);
  Sector* s = p->sector;
  MobjBase* origin = reinterpret_cast<MobjBase*>(&s->soundOrg);
  // At either end a toggle rests in stasis, the others wait.
  auto arrive = [&]() {
    if (p->type == 7) {
      p->oldStatus = p->status;
      p->status = PLAT_STASIS;
      p->thinker.function = nullptr;
    } else {
      p->count = p->wait;
      p->status = PLAT_WAITING;
      S_PlaySoundShared(SFX_PSTOP, origin);
    }
  };
  switch (p->status) {
    case PLAT_UP: {
      int result = P_MovePlane(s, p->speed, p->high, p->crush, 0, 1);
      if ((p->type == 2 || p->type == 3) && !(leveltime & 7)) S_PlaySoundShared(SFX_STNMOV, origin);
      // A blocked platform that doesn't crush turns back down; one that crushes keeps pushing.
      if (result == PLANE_CRUSHED && !p->crush) {
        p->count = p->wait;
        p->status = PLAT_DOWN;
        S_PlaySoundShared(SFX_PSTART, origin);
      } else if (result == PLANE_PASTDEST) {
        arrive();
        // Types 1 to 5 end at the top, while 0 and 6 go on cycling and 7 rests in stasis. Removal
        // comes last because the arrival still writes to the record.
        if (p->type >= 1 && p->type <= 5) P_RemoveActivePlat(p);
      }
      break;
    }
    case PLAT_DOWN: {
      int result = P_MovePlane(s, p->speed, p->low, 0, 0, -1);
      if (result == PLANE_PASTDEST) {
        arrive();
        // A raiser gets here only after being blocked, and is then dropped at its starting height.
        if (p->type == 2 || p->type == 3) P_RemoveActivePlat(p);
      }
      break;
    }
    case PLAT_WAITING:
      if (--p->count == 0) {
        // The end it stands at decides the way: up from the low mark, else down.
        p->status = s->floorHeight == p->low ? PLAT_UP : PLAT_DOWN;
        S_PlaySoundShared(SFX_PSTART, origin);
      }
      break;
    default:
      break;
  }
}
