// The plane-moving step shared by every mover, and the floors, stairs,
// floor texture changes and elevators built on it.
#include <climits>
#include <cstring>
#include <vector>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

namespace {
constexpr fixed_t kNoHeight = 32000 * FRACUNIT;

// Returns a reference, so assigning to it moves the plane: 0 is the floor, anything else the
// ceiling.
fixed_t& Plane(Sector* s, int which) { return which ? s->ceilingHeight : s->floorHeight; }

// The plane goes back to `old` after something did not fit.
void Undo(Sector* s, int which, fixed_t old, int crush) {
  Plane(s, which) = old;
  // P_MovePlane has already recorded a target and speed, so both are reset to match a plane at
  // rest. The second height change then fits the sector's things to the restored height.
  s->planes[which].target = old;
  s->planes[which].speed = 0;
  P_SectorHeightChanged(s, crush);
}

// Makes the last, shortened step. PLANE_PASTDEST is returned even if something did not fit and the
// step was undone, so the mover finishes instead of trying again.
int Arrive(Sector* s, int which, fixed_t dest, int crush) {
  fixed_t old = Plane(s, which);
  Plane(s, which) = dest;
  if (P_SectorHeightChanged(s, crush)) Undo(s, which, old, crush);
  return PLANE_PASTDEST;
}

// One step; nothing failed to fit: 0, else (unless crushing) the step is undone: 1.
int Step(Sector* s, int which, fixed_t to, int crush) {
  fixed_t old = Plane(s, which);
  Plane(s, which) = to;
  if (!P_SectorHeightChanged(s, crush)) return PLANE_OK;
  // Only a crush of exactly 1 keeps the plane at its new height with something in the way. The
  // caller is told PLANE_CRUSHED in both cases.
  if (crush != 1) Undo(s, which, old, crush);
  return PLANE_CRUSHED;
}
}  // namespace

// Moves the floor (which 0) or the ceiling (which 1) by one step. Landing exactly on the
// destination still returns PLANE_OK, and the next call reports the arrival: a floor at 8 going to
// 0 by 4 gives OK at 4, OK at 0, then PLANE_PASTDEST. Movers must therefore keep calling until
// they see it. A floor going down and a ceiling going up make room, so they never return
// PLANE_CRUSHED.
int P_MovePlane(Sector* s, fixed_t speed, fixed_t dest, int crush, int which, int direction) {
  s->planes[which].target = dest;
  s->planes[which].speed = speed;
  if (which == 0) {
    if (direction < 0) {
      if (s->floorHeight - speed >= dest) {
        s->floorHeight -= speed;
        P_SectorHeightChanged(s, crush);
        return PLANE_OK;
      }
      return Arrive(s, 0, dest, crush);
    }
    // A rising floor stops at the ceiling, and below a sinking ceiling stops at the floor, so the
    // planes do not cross whatever destination was asked for.
    if (dest > s->ceilingHeight) dest = s->ceilingHeight;
    if (s->floorHeight + speed > dest) return Arrive(s, 0, dest, crush);
    return Step(s, 0, s->floorHeight + speed, crush);
  }
  if (direction < 0) {
    if (dest < s->floorHeight) dest = s->floorHeight;
    if (s->ceilingHeight - speed < dest) return Arrive(s, 1, dest, crush);
    return Step(s, 1, s->ceilingHeight - speed, crush);
  }
  if (s->ceilingHeight + speed > dest) return Arrive(s, 1, dest, crush);
  s->ceilingHeight += speed;
  P_SectorHeightChanged(s, crush);
  return PLANE_OK;
}

// ---- Floors
Floor* P_NewFloor(Sector* sector) {
  Floor* f = static_cast<Floor*>(Z_MallocClear(sizeof(Floor), ZONE_LEVEL_SPECIAL, nullptr));
  f->thinker.function = P_FloorThinker;
  P_AppendThinker(&f->thinker);
  sector->specialData[MOVER_FLOOR] = f;
  f->sector = sector;
  // The sector's own texture and special are the defaults, so a type that copies them on arrival
  // changes nothing if no model sector was found.
  f->texture = sector->floorPic;
  f->newSpecial = sector->special;
  return f;
}

// Starts a floor in each tagged sector whose floor slot is free and returns 1 if there was at
// least one. The cases below only override the defaults: one unit per call, upwards, no crushing.
int P_StartFloors(Line* line, int type) {
  int started = 0;
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* s = &Sectors()[i];
    if (s->specialData[MOVER_FLOOR]) continue;
    Floor* f = P_NewFloor(s);
    started = 1;
    f->type = type;
    f->speed = FRACUNIT;
    f->direction = 1;
    switch (type) {
      case 0:
        f->direction = -1;
        f->destHeight = P_HighestNeighborFloor(s);
        break;
      case 1:
        f->direction = -1;
        f->destHeight = P_LowestNeighborFloor(s);
        break;
      case 2:
        f->direction = -1;
        f->speed = 4 * FRACUNIT;
        f->destHeight = P_HighestNeighborFloor(s);
        // Type 2 stops 8 units above the highest neighbour, for example at 72 for a neighbour at
        // 64. A floor already level with it stays there instead of rising by 8.
        if (f->destHeight != s->floorHeight) f->destHeight += 8 * FRACUNIT;
        break;
      case 3:
      case 13:
        f->destHeight = P_LowestNeighborCeiling(s);
        if (f->destHeight > s->ceilingHeight) f->destHeight = s->ceilingHeight;
        if (type == 13) {
          f->crush = 1;
          // The crushing type stops 8 units short of the height that type 3 reaches.
          f->destHeight -= 8 * FRACUNIT;
        }
        break;
      case 4:
      case 14:
        if (type == 14) f->speed = 4 * FRACUNIT;
        f->destHeight = P_NextHigherNeighborFloor(s, s->floorHeight);
        break;
      case 5:
        f->direction = -1;
        f->destHeight = P_NextLowerNeighborFloor(s, s->floorHeight);
        break;
      case 8: {
        fixed_t h = P_ShortestLowerTexture(s);
        f->destHeight = s->floorHeight + (h == kNoHeight ? kNoHeight : h);
        break;
      }
      case 9:
        f->direction = -1;
        f->destHeight = P_LowestNeighborFloor(s);
        // The model is looked up now but its texture and special are applied only on arrival, by
        // P_FloorThinker.
        if (Sector* model = P_FloorModelSector(f->destHeight, s)) {
          f->texture = model->floorPic;
          f->newSpecial = model->special;
        }
        break;
      case 10:
        f->destHeight = s->floorHeight + 24 * FRACUNIT;
        break;
      case 12:
        f->destHeight = s->floorHeight + 24 * FRACUNIT;
        // Unlike type 9, type 12 takes the texture and special from the line's front sector at
        // once, before the floor has moved.
        s->floorPic = line->frontSector->floorPic;
        s->special = line->frontSector->special;
        break;
      case 16:
        f->destHeight = s->floorHeight + 512 * FRACUNIT;
        break;
      default:
        // An unknown type aims at the present height, so the first thinker call arrives and
        // removes the mover.
        f->destHeight = s->floorHeight;
        break;
    }
  }
  return started;
}

namespace {
// The stair lock of the generalized stairs: the chain is unlocked once
// every step of it has arrived.
void ReleaseStairLock(Sector* s) {
  Sector* secs = Sectors();
  int n = NumSectors();
  auto valid = [n](int i) { return i >= 0 && i < n; };
  // A lock of -2 marks a step still moving, -1 one that has arrived, 0 a free one. Sectors outside
  // such a chain leave here.
  if (s->stairLock != -2) return;
  s->stairLock = -1;
  Sector* t = s;
  int steps = 0;
  // An index outside the sector array ends the chain. The step count stops the walk if the links
  // form a loop.
  while (valid(t->stairPrev) && steps++ < n) {
    t = &secs[t->stairPrev];
    // Another step is still moving, so this one stays at -1 and the last to arrive frees them all.
    // With three steps, the first two arrivals return early and the third clears the chain.
    if (t->stairLock == -2) return;
  }
  t = s;
  steps = 0;
  while (valid(t->stairNext) && steps++ < n) {
    t = &secs[t->stairNext];
    if (t->stairLock == -2) return;
  }
  steps = 0;
  // The walk above has left t at the far end, so going back through the previous links reaches
  // every step.
  for (;;) {
    t->stairLock = 0;
    if (!valid(t->stairPrev) || steps++ >= n) break;
    t = &secs[t->stairPrev];
  }
}
}  // namespace

void P_FloorThinker(void* self) {
  Floor* f = static_cast<Floor*>(self);
  Sector* s = f->sector;
  int result = P_MovePlane(s, f->speed, f->destHeight, f->crush, 0, f->direction);
  // The moving sound is repeated on every eighth level tic, not on each call.
  if (!(leveltime & 7)) P_SectorSound(s, SFX_STNMOV);
  if (result != PLANE_PASTDEST) return;
  s->planes[0].speed = 0;
  auto takeAll = [&]() {
    s->special = static_cast<int16_t>(f->newSpecial);
    s->floorPic = f->texture;
  };
  // Which types change texture and special depends on the direction: 15 does so only when rising,
  // 9 only when not.
  if (f->direction == 1) {
    if (f->type == 15) takeAll();
    if (f->type == 19 || f->type == 20) takeAll();
    if (f->type == 18) s->floorPic = f->texture;
  } else {
    if (f->type == 9) takeAll();
    if (f->type == 18) s->floorPic = f->texture;
    if (f->type == 19 || f->type == 20) takeAll();
  }
  s->specialData[MOVER_FLOOR] = nullptr;
  P_DiscardThinker(&f->thinker);
  ReleaseStairLock(s);
  P_SectorSound(s, SFX_PSTOP);
}

// ---- Stairs
int P_BuildStairs(Line* line, int kind) {
  int started = 0;
  // Kind 1 works out its step from the map, kind 2 climbs 16 units fast and crushing, and the rest
  // climb 8 units slowly.
  fixed_t step = kind == 1 ? P_StairStepSize(line) : kind == 2 ? 16 * FRACUNIT : 8 * FRACUNIT;
  fixed_t speed = kind == 2 ? 4 * FRACUNIT : FRACUNIT / 4;
  int crush = kind == 2 ? 1 : 0;
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* s = &Sectors()[i];
    if (s->specialData[MOVER_FLOOR]) continue;
    started = 1;
    Floor* f = P_NewFloor(s);
    f->type = 21;
    f->direction = 1;
    f->speed = speed;
    f->crush = crush;
    fixed_t height = s->floorHeight + step;
    f->destHeight = height;
    // The first sector's texture is kept for the whole chain, and a neighbour with a different one
    // ends the stairs.
    int texture = s->floorPic;
    for (int guard = 0; guard < NumSectors(); guard++) {
      Sector* next = nullptr;
      for (int k = 0; k < s->lineCount; k++) {
        Line* l = s->lines[k];
        // Only lines whose front faces the current step are followed, so the way a line faces
        // decides where the stairs go.
        if (!(l->flags & ML_TWOSIDED) || l->frontSector != s || !l->backSector) continue;
        Sector* b = l->backSector;
        // Earlier steps already hold a floor mover, so this test also keeps the chain from turning
        // back on itself.
        if (b->floorPic != texture || b->specialData[MOVER_FLOOR]) continue;
        next = b;
        break;
      }
      if (!next) break;
      // Each step is raised one step size above the destination before it, not above its own
      // floor: from 0 by 8 the destinations are 8, 16, 24.
      height += step;
      s = next;
      f = P_NewFloor(s);
      f->type = 21;
      f->direction = 1;
      f->speed = speed;
      f->crush = kind != 0;
      f->destHeight = height;
    }
  }
  return started;
}

// Follows the chain from the first tagged sector without moving anything, then divides the climb
// to the nearest suitable floor by the number of steps. With base 0, three steps and a floor at
// 48, each step is 16 units.
fixed_t P_StairStepSize(Line* line) {
  int first = P_NextTaggedSector(line, -1);
  if (first < 0) return 8 * FRACUNIT;
  int n = NumSectors();
  // No movers exist yet to mark the steps taken, so visited does that. It also ends the walk,
  // since no sector can enter the chain twice.
  std::vector<uint8_t> visited(static_cast<size_t>(n), 0);
  Sector* secs = Sectors();
  fixed_t base = secs[first].floorHeight;
  int count = 0;
  // The visited sectors in order.
  std::vector<int> chain(static_cast<size_t>(n));
  int cur = first;
  while (cur >= 0) {
    visited[cur] = 1;
    chain[count++] = cur;
    Sector* s = &secs[cur];
    int next = -1;
    for (int k = 0; k < s->lineCount; k++) {
      Line* l = s->lines[k];
      if (!(l->flags & ML_TWOSIDED) || l->frontSector != s || !l->backSector) continue;
      int b = P_SectorIndex(l->backSector);
      if (l->backSector->floorPic != s->floorPic || visited[b]) continue;
      next = b;
      break;
    }
    cur = next;
  }
  int64_t best = INT_MAX;
  for (int c = 0; c < count; c++) {
    Sector* s = &secs[chain[c]];
    for (int k = 0; k < s->lineCount; k++) {
      Line* l = s->lines[k];
      if (!(l->flags & ML_TWOSIDED)) continue;
      Sector* o = P_OtherSector(l, s);
      // A bordering sector is considered only if its flags masked with 0x300 equal 0x100 and its
      // ceiling height and both textures match the step's.
      if (!o || (o->flags & 0x300) != 0x100 || o->ceilingHeight != s->ceilingHeight || o->floorPic != s->floorPic ||
          o->ceilingPic != s->ceilingPic)
        continue;
      fixed_t h = P_NextHigherNeighborFloor(o, base);
      if (h > base && h < best) best = h;
    }
  }
  if (base < best && best != INT_MAX) {
    // The count is at least 1 because the first sector is always in the chain. A step that is too
    // small or too large becomes 8 units: a climb of 12 over three steps would give 4.
    fixed_t step = static_cast<fixed_t>((best - base) / count);
    if (step < 8 * FRACUNIT || step > 0x17FFFF) step = 8 * FRACUNIT;
    return step;
  }
  return 8 * FRACUNIT;
}

int P_ChangeFloorTextures(Line* line, int kind) {
  int found = 0;
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* s = &Sectors()[i];
    // Set before the model is looked up, so a tagged sector counts even when no model is found and
    // it stays unchanged.
    found = 1;
    Sector* model = kind == 0 ? line->frontSector : P_FloorModelSector(s->floorHeight, s);
    if (!model) continue;
    s->floorPic = model->floorPic;
    s->special = model->special;
  }
  return found;
}

// ---- Elevators
void P_ElevatorThinker(void* self) {
  Elevator* e = static_cast<Elevator*>(self);
  Sector* s = e->sector;
  int result;
  // The plane that could be blocked moves first, the ceiling going down and the floor going up. If
  // it is held, the other waits too, which keeps the height between them.
  if (e->direction < 0) {
    result = P_MovePlane(s, e->speed, e->ceilingDest, 0, 1, -1);
    if (result == PLANE_OK || result == PLANE_PASTDEST) P_MovePlane(s, e->speed, e->floorDest, 0, 0, -1);
  } else {
    result = P_MovePlane(s, e->speed, e->floorDest, 0, 0, 1);
    if (result == PLANE_OK || result == PLANE_PASTDEST) P_MovePlane(s, e->speed, e->ceilingDest, 0, 1, 1);
  }
  if (!(leveltime & 7)) S_PlaySoundShared(SFX_STNMOV, reinterpret_cast<MobjBase*>(&s->soundOrg));
  // Only the first plane's result decides the end, so both destinations must be equally far away
  // for the second to arrive in the same call.
  if (result == PLANE_PASTDEST) {
    // An elevator occupies both slots, and both must be freed before other movers can use the
    // sector.
    s->specialData[MOVER_FLOOR] = s->specialData[MOVER_CEILING] = nullptr;
    P_DiscardThinker(&e->thinker);
    P_SectorSound(s, SFX_PSTOP);
  }
}
