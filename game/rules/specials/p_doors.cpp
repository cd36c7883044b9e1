// Doors: tagged and manual doors, locked doors and the timed doors of the
// sector specials.
#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

namespace {
// Distance per thinker call. The fast door types overwrite it with 8 units after P_NewDoor has
// filled it in.
constexpr fixed_t kDoorSpeed = 2 * FRACUNIT;
// Counted in thinker calls, as the countdown drops by one on each.
constexpr int kDoorWait = 150;

// The cast works only while the sector's sound origin begins with the same layout as MobjBase.
MobjBase* Origin(Sector* s) { return reinterpret_cast<MobjBase*>(&s->soundOrg); }

// Callers pass a key slot and the one three places after it, and either will do. Reordering the
// KEY_ values would break that pairing.
bool HasKey(const Player* p, int a, int b) { return p->keys[a] || p->keys[b]; }

// A text of 0 or more needs a thing with a player, which both callers check first. A negative text
// gives the sound alone.
void Refuse(Mobj* thing, int text) {
  if (text >= 0) P_SetPlayerMessage(thing->player, G_Text(text));
  S_PlaySoundShared(SFX_OOF, thing);
}
}  // namespace

// The memory is cleared, so type, direction, line and light tag are zero until the caller sets
// them. The door takes the sector's ceiling slot at once, overwriting whatever is there, so
// starting one in play requires checking that slot first. EndDoor gives it back.
Door* P_NewDoor(Sector* sector) {
  Door* d = static_cast<Door*>(Z_MallocClear(sizeof(Door), ZONE_LEVEL_SPECIAL, nullptr));
  d->thinker.function = P_DoorThinker;
  P_AppendThinker(&d->thinker);
  sector->specialData[MOVER_CEILING] = d;
  d->sector = sector;
  d->speed = kDoorSpeed;
  d->topWait = kDoorWait;
  return d;
}

int P_StartDoors(Line* line, int type) {
  int started = 0;
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* s = &Sectors()[i];
    // One ceiling can have just one mover. A busy sector is skipped and does not count as started,
    // so a line whose tagged sectors are all busy returns 0.
    if (s->specialData[MOVER_CEILING]) continue;
    started = 1;
    Door* d = P_NewDoor(s);
    d->type = type;
    d->line = line;
    switch (type) {
      case 0:
      case 3:
      case 5:
      case 6:
        d->direction = 1;
        if (type >= 5) d->speed = 8 * FRACUNIT;
        // The door stops 4 units short of the lowest neighbouring ceiling: with neighbours at 128
        // and 96 it opens to 92.
        d->topHeight = P_LowestNeighborCeiling(s) - 4 * FRACUNIT;
        // A door already at its open height stays silent, yet it still runs and, for types 0 and
        // 5, will wait and close.
        if (d->topHeight != s->ceilingHeight) S_PlaySoundShared(type >= 5 ? SFX_BDOPN : SFX_DOROPN, Origin(s));
        break;
      case 1:
        d->direction = -1;
        // Type 1 closes first and reopens later, so the present ceiling is remembered as the
        // height to return to.
        d->topHeight = s->ceilingHeight;
        S_PlaySoundShared(SFX_DORCLS, Origin(s));
        break;
      case 2:
      case 7:
        d->direction = -1;
        if (type == 7) d->speed = 8 * FRACUNIT;
        d->topHeight = P_LowestNeighborCeiling(s) - 4 * FRACUNIT;
        S_PlaySoundShared(type == 7 ? SFX_BDCLS : SFX_DORCLS, Origin(s));
        break;
      default:
        d->direction = 1;
        d->topHeight = P_LowestNeighborCeiling(s) - 4 * FRACUNIT;
        break;
    }
  }
  return started;
}

// Works on the sector behind the line, not on tagged sectors. The key is checked before anything
// else, so it is also needed to reverse a keyed door that is already moving.
void P_UseDoor(Line* line, Mobj* thing) {
  unsigned special = P_LineSpecial(line);
  Player* p = thing->player;
  int need = -1, text = 0;
  switch (special) {
    case 26: case 32: need = KEY_BLUECARD, text = TXT_PD_BLUEK; break;
    case 27: case 34: need = KEY_YELLOWCARD, text = TXT_PD_YELLOWK; break;
    case 28: case 33: need = KEY_REDCARD, text = TXT_PD_REDK; break;
    default: break;
  }
  if (need >= 0) {
    // Without a player there are no keys to look at, so monsters are turned away from keyed doors
    // without a sound.
    if (!p) return;
    if (!HasKey(p, need, need + 3)) {
      Refuse(thing, text);
      return;
    }
  }
  Side* back = P_SideOfNumber(line->sideNum[1]);
  if (!back || !back->sector) {
    if (p) S_PlaySoundShared(SFX_OOF, thing);
    return;
  }
  Sector* s = back->sector;
  if (void* mover = s->specialData[MOVER_CEILING]) {
    Thinker* th = static_cast<Thinker*>(mover);
    // The slot may hold another kind of ceiling mover. Comparing the thinker function must come
    // before the cast to Door, and it relies on the thinker being the first member.
    if (th->function != P_DoorThinker) return;
    Door* d = static_cast<Door*>(mover);
    // Anyone can make a closing door open again, but only a player can send an opening or waiting
    // one down.
    if (d->direction == -1) {
      d->direction = 1;
    } else if (p) {
      d->direction = -1;
    }
    return;
  }
  S_PlaySoundShared(special == 117 || special == 118 ? SFX_BDOPN : SFX_DOROPN, Origin(s));
  Door* d = P_NewDoor(s);
  d->direction = 1;
  d->line = line;
  // For a manual door the line's tag selects the lights that follow the door, see Partway.
  d->lightTag = line->tag;
  switch (special) {
    case 31: case 32: case 33: case 34:
      d->type = 3;
      // The door will stay open, so the line is cleared here; its table entry has no CS_ONCE to do
      // it.
      line->special = 0;
      break;
    case 117:
      d->type = 5;
      d->speed = 8 * FRACUNIT;
      break;
    case 118:
      d->type = 6;
      d->speed = 8 * FRACUNIT;
      line->special = 0;
      break;
    default:
      d->type = 0;
      break;
  }
  d->topHeight = P_LowestNeighborCeiling(s) - 4 * FRACUNIT;
}

// The door type comes from the table and the key from the line's number. A thing without a player
// is refused whatever the number.
int P_UseLockedDoor(Line* line, int type, Mobj* thing) {
  Player* p = thing->player;
  if (!p) return 0;
  int need = -1, text = 0;
  switch (P_LineSpecial(line)) {
    case 99: case 133: need = KEY_BLUECARD, text = TXT_PD_BLUEO; break;
    case 134: case 135: need = KEY_REDCARD, text = TXT_PD_REDO; break;
    case 136: case 137: need = KEY_YELLOWCARD, text = TXT_PD_YELLOWO; break;
    default: break;
  }
  if (need >= 0 && !HasKey(p, need, need + 3)) {
    Refuse(thing, text);
    return 0;
  }
  return P_StartDoors(line, type);
}

void P_SpawnDoorCloseIn30(Sector* s) {
  s->special = 0;
  Door* d = P_NewDoor(s);
  d->type = 0;
  // Direction 0 is the waiting state, so the door begins as if it had just opened: after 1050
  // calls it closes, and type 0 then ends at the floor.
  d->direction = 0;
  d->countdown = 1050;
}

void P_SpawnDoorRaiseIn5Mins(Sector* s) {
  s->special = 0;
  Door* d = P_NewDoor(s);
  d->type = 4;
  // Direction 2 is a first delay. When it runs out the thinker turns type 4 into type 0, so the
  // door opens, waits and closes once like an ordinary one.
  d->direction = 2;
  d->topHeight = P_LowestNeighborCeiling(s) - 4 * FRACUNIT;
  d->countdown = 10500;
}

namespace {
void Partway(Door* d) {
  // Only P_UseDoor sets the light tag, so tagged and timed doors leave the lights alone.
  if (!d->lightTag || !d->line) return;
  Sector* s = d->sector;
  // An open height equal to the floor would make the divisor below zero. Otherwise, with floor 0,
  // open height 92 and ceiling 46, the lights get one half.
  if (d->topHeight == s->floorHeight) return;
  P_LightTaggedPartway(d->line, FixedDiv(s->ceilingHeight - s->floorHeight, d->topHeight - s->floorHeight));
}

void EndDoor(Door* d) {
  // The slot is freed so that the sector can take a new mover. The door must not be touched after
  // this call.
  d->sector->specialData[MOVER_CEILING] = nullptr;
  P_DiscardThinker(&d->thinker);
}
}  // namespace

void P_DoorThinker(void* self) {
  Door* d = static_cast<Door*>(self);
  Sector* s = d->sector;
  switch (d->direction) {
    case 0:
      // The decrement comes first, so a countdown of 150 acts on the 150th call. It has to be set
      // above zero when entering a waiting state.
      if (--d->countdown) return;
      switch (d->type) {
        case 0: case 8: d->direction = -1; S_PlaySoundShared(SFX_DORCLS, Origin(s)); break;
        case 1: case 14: d->direction = 1; S_PlaySoundShared(SFX_DOROPN, Origin(s)); break;
        case 5: case 9: d->direction = -1; S_PlaySoundShared(SFX_BDCLS, Origin(s)); break;
        case 15: d->direction = 1; S_PlaySoundShared(SFX_BDOPN, Origin(s)); break;
        default: break;
      }
      return;
    case 2:
      if (--d->countdown) return;
      if (d->type == 4) {
        d->direction = 1;
        d->type = 0;
        S_PlaySoundShared(SFX_DOROPN, Origin(s));
      }
      return;
    case 1: {
      int result = P_MovePlane(s, d->speed, d->topHeight, 0, 1, 1);
      Partway(d);
      if (result != PLANE_PASTDEST) return;
      switch (d->type) {
        case 0: case 5: case 8: case 9:
          d->direction = 0;
          d->countdown = d->topWait;
          break;
        case 1: case 3: case 6: case 10: case 11: case 14: case 15:
          EndDoor(d);
          break;
        default:
          break;
      }
      return;
    }
    case -1: {
      // The floor height is read anew on each call, so a door closing over a moving floor still
      // meets it.
      int result = P_MovePlane(s, d->speed, s->floorHeight, 0, 1, -1);
      Partway(d);
      if (result == PLANE_PASTDEST) {
        switch (d->type) {
          case 0: case 2: case 5: case 7: case 8: case 9: case 12: case 13:
            EndDoor(d);
            break;
          case 1:
            // Type 1 has closed and now waits 1050 calls before it reopens to the remembered
            // height.
            d->direction = 0;
            d->countdown = 1050;
            break;
          case 14: case 15:
            d->direction = 0;
            d->countdown = d->topWait;
            break;
          default:
            break;
        }
      } else if (result == PLANE_CRUSHED) {
        switch (d->type) {
          // The blocked step has been undone. These close-only types keep trying on later calls,
          // while the others go back up.
          case 2: case 7: case 12: case 13: break;
          default:
            d->direction = 1;
            S_PlaySoundShared(SFX_DOROPN, Origin(s));
            break;
        }
      }
      return;
    }
    default:
      return;
  }
}
