// Ceilings and crushers, with the list of active ceilings that stopped
// crushers stay in.
#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

namespace {
// Starts, stops and moves ceilings, one record per sector, which hangs in the sector's slot, the
// thinker list and this list of active ceilings. P_StartCeilings makes a record and enters it, and
// P_CeilingThinker moves it each tic until it ends or turns round. Stopping takes away only the
// function and the direction, so the record keeps its sector occupied and P_ReactivateCeilings can
// find it here.
ActiveNode* activeCeilings = nullptr;

template <typename F>
void ForActiveCeilings(F f) {
  for (ActiveNode* n = activeCeilings; n;) {
    // Read before the call, so that f may take its own record out of the list.
    ActiveNode* next = n->next;
    f(static_cast<Ceiling*>(n->record));
    n = next;
  }
}
}  // namespace

// The node lies inside the record, so nothing is allocated and the record must not be freed while
// it is linked.
void P_AddActiveCeiling(Ceiling* c) {
  P_LinkActive(&activeCeilings, &c->listNode, c);
  c->node = &c->listNode;
}

void P_RemoveActiveCeiling(Ceiling* c) {
  c->sector->specialData[MOVER_CEILING] = nullptr;
  P_DiscardThinker(&c->thinker);
  // The node is part of the record, so the record still has to be there after P_DiscardThinker.
  P_UnlinkActive(c->node);
  c->node = nullptr;
}

int P_IsActiveCeiling(const void* record) {
  // Compares addresses without reading the record, so a pointer of another kind just gives 0.
  for (ActiveNode* n = activeCeilings; n; n = n->next)
    if (n->record == record) return 1;
  return 0;
}

void P_ClearActiveCeilings() {
  // Forgets the list without touching the nodes, which lie in the level's own records.
  activeCeilings = nullptr;
}

// The cleared record has no speed, direction or heights yet, and it is not in the active list: the
// caller sets the former and calls P_AddActiveCeiling.
Ceiling* P_NewCeiling(Sector* sector) {
  Ceiling* c = static_cast<Ceiling*>(Z_MallocClear(sizeof(Ceiling), ZONE_LEVEL_SPECIAL, nullptr));
  c->thinker.function = P_CeilingThinker;
  P_AppendThinker(&c->thinker);
  sector->specialData[MOVER_CEILING] = c;
  c->sector = sector;
  c->tag = sector->tag;
  c->texture = sector->ceilingPic;
  c->newSpecial = sector->special;
  return c;
}

int P_StopCeilings(Line* line) {
  int stopped = 0;
  ForActiveCeilings([&](Ceiling* c) {
    // One already stopped is passed over, or its saved direction would be overwritten with 0 and
    // it could not start again.
    if (c->tag != line->tag || c->direction == 0) return;
    c->oldDirection = c->direction;
    c->direction = 0;
    c->thinker.function = nullptr;
    stopped = 1;
  });
  return stopped;
}

int P_ReactivateCeilings(Line* line) {
  int restarted = 0;
  ForActiveCeilings([&](Ceiling* c) {
    if (c->tag != line->tag || c->direction != 0) return;
    c->direction = c->oldDirection;
    c->thinker.function = P_CeilingThinker;
    restarted = 1;
  });
  return restarted;
}

int P_StartCeilings(Line* line, int type) {
  int started = 0;
  // Stopped crushers with the line's tag go on first. Their sectors still hold a record, so the
  // loop below skips them and starts new ones only where the slot is free.
  if (type >= 5 && type <= 7) started = P_ReactivateCeilings(line);
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* s = &Sectors()[i];
    if (s->specialData[MOVER_CEILING]) continue;
    started = 1;
    Ceiling* c = P_NewCeiling(s);
    c->type = type;
    c->speed = FRACUNIT;
    c->direction = -1;
    switch (type) {
      case 0: c->bottomHeight = s->floorHeight; break;
      case 1:
        c->direction = 1;
        c->topHeight = P_HighestNeighborCeiling(s);
        break;
      case 2: c->bottomHeight = P_LowestNeighborCeiling(s); break;
      case 3: c->bottomHeight = P_HighestNeighborFloor(s); break;
      case 4: c->bottomHeight = s->floorHeight + 8 * FRACUNIT; break;
      case 5:
      case 6:
      case 7:
        c->crush = 1;
        if (type == 6) c->speed = 2 * FRACUNIT;
        c->topHeight = s->ceilingHeight;
        c->bottomHeight = s->floorHeight + 8 * FRACUNIT;
        break;
      default:
        c->bottomHeight = s->floorHeight;
        break;
    }
    P_AddActiveCeiling(c);
  }
  return started;
}

void P_CeilingThinker(void* self) {
  Ceiling* c = static_cast<Ceiling*>(self);
  Sector* s = c->sector;
  int t = c->type;
  // The changing kinds take the texture (9) and the special (10, 11) at the end.
  auto finishChange = [&]() {
    // Type 9 changes the texture alone and leaves the sector's special as it is.
    if (t != 9) s->special = static_cast<int16_t>(c->newSpecial);
    s->ceilingPic = c->texture;
    P_RemoveActiveCeiling(c);
  };
  if (c->direction == 1) {
    int result = P_MovePlane(s, c->speed, c->topHeight, 0, 1, 1);
    // The moving sound comes on every eighth tic; types 7 and 13 move without it, and 7 has a stop
    // sound at each end.
    if (!(leveltime & 7) && t != 7 && t != 13) P_SectorSound(s, SFX_STNMOV);
    if (result != PLANE_PASTDEST) return;
    switch (t) {
      case 1:
      case 8:
        P_RemoveActiveCeiling(c);
        break;
      case 7:
        P_SectorSound(s, SFX_PSTOP);
        c->direction = -1;
        break;
      case 5:
      case 6:
      case 12:
      case 13:
        c->direction = -1;
        break;
      case 9:
      case 10:
      case 11:
        finishChange();
        break;
      default:
        break;
    }
  } else if (c->direction == -1) {
    int result = P_MovePlane(s, c->speed, c->bottomHeight, c->crush, 1, -1);
    if (!(leveltime & 7) && t != 7 && t != 13) P_SectorSound(s, SFX_STNMOV);
    if (result == PLANE_PASTDEST) {
      switch (t) {
        case 0: case 2: case 3: case 4: case 8:
          P_RemoveActiveCeiling(c);
          break;
        case 6:
          c->direction = 1;
          break;
        case 7:
          P_SectorSound(s, SFX_PSTOP);
          [[fallthrough]];
        case 5:
          // Undoes the slowing from crushing, so the way up runs at full speed again. Type 6 is
          // never slowed and needs no reset.
          c->speed = FRACUNIT;
          c->direction = 1;
          break;
        case 9:
        case 10:
        case 11:
          finishChange();
          break;
        case 12:
        case 13:
          // Same limit as in the crushing branch: only those slow enough to have been braked get
          // their speed back.
          if (c->oldSpeed < 3 * FRACUNIT) c->speed = c->oldSpeed;
          c->direction = 1;
          break;
        default:
          break;
      }
    } else if (result == PLANE_CRUSHED) {
      // While something is in the way these kinds go down at an eighth of a unit per tic. The
      // speed stays low until the bottom is reached, even if the way becomes free.
      if (t == 4 || t == 5 || t == 7 || ((t == 12 || t == 13) && c->oldSpeed < 3 * FRACUNIT))
        c->speed = FRACUNIT / 8;
    }
  }
}
