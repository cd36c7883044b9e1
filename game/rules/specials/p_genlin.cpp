// Generalized line types: the seven families whose bits describe the mover
// a line starts, and the key test of the locked doors.
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"

namespace {
// Turns a generalized line number into movers: the family's base is subtracted, the remainder is
// sliced into bit fields, and one mover is started in each idle target sector. The starters share
// ForGenSectors, which picks the sectors and hands each to a lambda that creates the record and
// fills in speed, destination and type. Ceilings, crushers and lifts are also entered in an active
// list once filled in, so that stopped ones can be found again. The key test stands apart: no
// starter here calls it.
constexpr int kUnits = FRACUNIT;

// The trigger sits in the low three bits; of its eight values, 6 and 7 are the manual ones, which
// ignore the tag when choosing a sector.
bool Manual(const Line* line) { return (P_LineSpecial(line) & 7) >= 6; }

// Visits the sectors a generalized line acts on: its back sector for manual
// triggers, else the tagged sectors. `start` returns 1 when it started a
// mover on the sector; a busy sector is skipped (with a manual trigger that
// ends with 0).
template <typename F>
int ForGenSectors(Line* line, int kind, F start) {
  // Becomes 1 at the first success and stays so: the result tells whether a mover started, not how
  // many.
  int started = 0;
  if (Manual(line)) {
    Side* back = P_SideOfNumber(line->sideNum[1]);
    // A one-sided line has no back sector to move and ends here with 0.
    if (!back || !back->sector || back->sector->specialData[kind]) return 0;
    return start(back->sector) ? 1 : 0;
  }
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* s = &Sectors()[i];
    if (s->specialData[kind]) continue;
    if (start(s)) started = 1;
  }
  return started;
}

// The clamp works on whole units in 64 bits before the scaling: 32000 * 65536 is 2097152000, which
// still fits in 32 bits, while 40000 units would not.
fixed_t ClampUnits(int64_t units) { return static_cast<fixed_t>((units < -32000 ? -32000 : units > 32000 ? 32000 : units) * kUnits); }

MobjBase* Origin(Sector* s) { return reinterpret_cast<MobjBase*>(&s->soundOrg); }
}  // namespace

int P_StartGenFloor(Line* line) {
  // Bits 3-4 give the speed, 5 the model, 6 the direction, 7-9 the target, 10-11 the change and 12
  // crushing. A remainder of 0x450 thus means 4 units per tic, model from the line's front sector,
  // upwards, target 0, change 1.
  unsigned v = P_LineSpecial(line) - GEN_FLOOR;
  int speedBits = (v >> 3) & 3, modelBit = (v >> 5) & 1, up = (v >> 6) & 1, target = (v >> 7) & 7;
  int change = (v >> 10) & 3, crush = (v >> 12) & 1;
  static const fixed_t kSpeeds[4] = {kUnits, 2 * kUnits, 4 * kUnits, 8 * kUnits};
  return ForGenSectors(line, MOVER_FLOOR, [&](Sector* s) {
    Floor* f = P_NewFloor(s);
    f->crush = crush;
    f->direction = up ? 1 : -1;
    f->speed = kSpeeds[speedBits];
    f->type = 17;
    int dir = up ? 1 : -1;
    switch (target) {
      case 0: f->destHeight = P_HighestNeighborFloor(s); break;
      case 1: f->destHeight = P_LowestNeighborFloor(s); break;
      case 2:
        f->destHeight = up ? P_NextHigherNeighborFloor(s, s->floorHeight) : P_NextLowerNeighborFloor(s, s->floorHeight);
        break;
      case 3: f->destHeight = P_LowestNeighborCeiling(s); break;
      case 4: f->destHeight = s->ceilingHeight; break;
      case 5:
        // Adds or subtracts the texture height in whole units: a floor at 64 with a 72-unit
        // texture goes to 136 upwards or -8 downwards. The 64-bit sum lets a huge height be
        // clamped instead of wrapping.
        f->destHeight = ClampUnits(static_cast<int64_t>(P_ShortestLowerTexture(s) >> 16) * dir + (s->floorHeight >> 16));
        break;
      case 6: f->destHeight = s->floorHeight + dir * 24 * kUnits; break;
      default: f->destHeight = s->floorHeight + dir * 32 * kUnits; break;
    }
    if (change) {
      Sector* model = nullptr;
      // The model is sought by the destination height. Targets 3 and 4 are ceiling heights, so
      // they are matched against ceilings, the others against floors.
      if (modelBit)
        model = target == 3 || target == 4 ? P_CeilingModelSector(f->destHeight, s) : P_FloorModelSector(f->destHeight, s);
      else
        model = line->frontSector;
      // Without a model the floor still moves, but keeps type 17 and gets no new texture or
      // special.
      if (model) {
        f->texture = model->floorPic;
        // Change 1 clears the special, 2 keeps the sector's own and 3 takes the model's; the type
        // number repeats that choice as 19, 18 or 20.
        f->newSpecial = change == 1 ? 0 : change == 3 ? model->special : s->special;
        f->type = change == 1 ? 19 : change == 2 ? 18 : 20;
      }
    }
    return 1;
  });
}

int P_StartGenCeiling(Line* line) {
  // The bit layout is that of P_StartGenFloor; only the meaning of the targets is mirrored.
  unsigned v = P_LineSpecial(line) - GEN_CEILING;
  int speedBits = (v >> 3) & 3, modelBit = (v >> 5) & 1, up = (v >> 6) & 1, target = (v >> 7) & 7;
  int change = (v >> 10) & 3, crush = (v >> 12) & 1;
  static const fixed_t kSpeeds[4] = {kUnits, 2 * kUnits, 4 * kUnits, 8 * kUnits};
  return ForGenSectors(line, MOVER_CEILING, [&](Sector* s) {
    Ceiling* c = P_NewCeiling(s);
    c->crush = crush;
    c->direction = up ? 1 : -1;
    c->speed = c->oldSpeed = kSpeeds[speedBits];
    c->type = 8;
    int dir = up ? 1 : -1;
    fixed_t dest;
    switch (target) {
      case 0: dest = P_HighestNeighborCeiling(s); break;
      case 1: dest = P_LowestNeighborCeiling(s); break;
      case 2:
        dest = up ? P_NextHigherNeighborCeiling(s, s->ceilingHeight) : P_NextLowerNeighborCeiling(s, s->ceilingHeight);
        break;
      case 3: dest = P_HighestNeighborFloor(s); break;
      case 4: dest = s->floorHeight; break;
      case 5:
        dest = ClampUnits(static_cast<int64_t>(P_ShortestUpperTexture(s) >> 16) * dir + (s->ceilingHeight >> 16));
        break;
      case 6: dest = s->ceilingHeight + dir * 24 * kUnits; break;
      default: dest = s->ceilingHeight + dir * 32 * kUnits; break;
    }
    // Only the limit on the side of travel is written; the other stays as P_NewCeiling left it.
    if (up)
      c->topHeight = dest;
    else
      c->bottomHeight = dest;
    if (change) {
      Sector* model = nullptr;
      // Here targets 3 and 4 are floor heights, so the model search swaps sides compared with the
      // floors.
      if (modelBit)
        model = target == 3 || target == 4 ? P_FloorModelSector(dest, s) : P_CeilingModelSector(dest, s);
      else
        model = line->frontSector;
      if (model) {
        c->texture = model->ceilingPic;
        c->newSpecial = change == 1 ? 0 : change == 3 ? model->special : s->special;
        c->type = change == 1 ? 10 : change == 2 ? 9 : 11;
      }
    }
    P_AddActiveCeiling(c);
    return 1;
  });
}

int P_StartGenDoor(Line* line) {
  unsigned v = P_LineSpecial(line) - GEN_DOOR;
  int speedBits = (v >> 3) & 3, kind = (v >> 5) & 3, waitBits = (v >> 8) & 3;
  static const int kWaits[4] = {35, 150, 300, 1050};
  // Speed bits 0 to 3 give 2, 4, 8 and 16 units per tic; from 8 on the door counts as fast, which
  // here affects only its type number.
  bool fast = speedBits >= 2;
  return ForGenSectors(line, MOVER_CEILING, [&](Sector* s) {
    Door* d = P_NewDoor(s);
    d->speed = (2 * kUnits) << speedBits;
    d->topWait = kWaits[waitBits];
    d->line = line;
    // For other triggers the tag already names the sectors to move, so only manual doors can use
    // it for lights.
    d->lightTag = Manual(line) ? line->tag : 0;
    switch (kind) {
      case 0:
      case 1:
        d->direction = 1;
        // An open door stops 4 units short of the lowest neighboring ceiling: with that at 128,
        // the top is 124. If the ceiling is there already, the sound is left out.
        d->topHeight = P_LowestNeighborCeiling(s) - 4 * kUnits;
        if (d->topHeight != s->ceilingHeight) S_PlaySoundShared(SFX_BDOPN, Origin(s));
        d->type = kind == 0 ? (fast ? 9 : 8) : (fast ? 11 : 10);
        break;
      case 2:
        d->direction = -1;
        // The door closes first, so the present ceiling height is kept as the height to open to.
        d->topHeight = s->ceilingHeight;
        S_PlaySoundShared(SFX_DORCLS, Origin(s));
        d->type = fast ? 15 : 14;
        break;
      default:
        d->direction = -1;
        d->topHeight = P_LowestNeighborCeiling(s) - 4 * kUnits;
        S_PlaySoundShared(SFX_DORCLS, Origin(s));
        d->type = fast ? 13 : 12;
        break;
    }
    return 1;
  });
}

int P_StartGenLockedDoor(Line* line) {
  unsigned v = P_LineSpecial(line) - GEN_LOCKED;
  // Only speed and one kind bit are read; the wait is fixed at 150 tics. Bits 6-9 describe the
  // keys and matter to P_CheckDoorKeys alone.
  int speedBits = (v >> 3) & 3, kind = (v >> 5) & 1;
  return ForGenSectors(line, MOVER_CEILING, [&](Sector* s) {
    Door* d = P_NewDoor(s);
    d->speed = (2 * kUnits) << speedBits;
    d->topWait = 150;
    d->line = line;
    d->lightTag = Manual(line) ? line->tag : 0;
    d->direction = 1;
    d->topHeight = P_LowestNeighborCeiling(s) - 4 * kUnits;
    bool fast = d->speed >= 8 * kUnits;
    d->type = kind == 0 ? (fast ? 9 : 8) : (fast ? 11 : 10);
    // Unlike in P_StartGenDoor, the speed also picks the opening sound.
    S_PlaySoundShared(fast ? SFX_BDOPN : SFX_DOROPN, Origin(s));
    return 1;
  });
}

int P_StartGenLift(Line* line) {
  unsigned v = P_LineSpecial(line) - GEN_LIFT;
  int speedBits = (v >> 3) & 3, delayBits = (v >> 6) & 3, target = (v >> 8) & 3;
  static const int kDelays[4] = {35, 105, 175, 350};
  // Stopped lifts still occupy their sector's floor slot, so ForGenSectors would skip them; they
  // have to be woken separately.
  if (target == 3) P_ReactivatePlats(line->tag);
  return ForGenSectors(line, MOVER_FLOOR, [&](Sector* s) {
    Plat* p = P_NewPlat(s);
    // P_PlatThinker removes type 5 once it is back at the top, while type 6 keeps cycling.
    p->type = target == 3 ? 6 : 5;
    p->tag = line->tag;
    p->speed = (2 * kUnits) << speedBits;
    p->wait = kDelays[delayBits];
    p->high = s->floorHeight;
    p->status = PLAT_DOWN;
    switch (target) {
      case 0: p->low = P_LowestNeighborFloor(s); break;
      case 1: p->low = P_NextLowerNeighborFloor(s, s->floorHeight); break;
      case 2: p->low = P_LowestNeighborCeiling(s); break;
      default: {
        p->low = P_LowestNeighborFloor(s);
        fixed_t high = P_HighestNeighborFloor(s);
        // The upper end is at least the sector's own floor, so the lift's range includes where it
        // starts.
        p->high = high < s->floorHeight ? s->floorHeight : high;
        p->status = P_Random() & 1;
        break;
      }
    }
    // Keeps the lower end from lying above the start: with the floor at 64 and the lowest
    // neighboring ceiling at 128, low becomes 64.
    if (target != 1 && p->low > s->floorHeight) p->low = s->floorHeight;
    S_PlaySoundShared(SFX_PSTART, Origin(s));
    P_AddActivePlat(p);
    return 1;
  });
}

int P_StartGenStairs(Line* line) {
  unsigned special = P_LineSpecial(line);
  unsigned v = special - GEN_STAIRS;
  static const fixed_t kSpeeds[4] = {kUnits / 4, kUnits / 2, 2 * kUnits, 4 * kUnits};
  static const fixed_t kSteps[4] = {4 * kUnits, 8 * kUnits, 16 * kUnits, 24 * kUnits};
  fixed_t speed = kSpeeds[(v >> 3) & 3], step = kSteps[(v >> 6) & 3];
  int dir = (v >> 8) & 1 ? 1 : -1;
  bool anyTexture = (v >> 9) & 1;
  Sector* secs = Sectors();
  int started = ForGenSectors(line, MOVER_FLOOR, [&](Sector* s) {
    // A nonzero lock marks a sector that already belongs to a staircase.
    if (s->stairLock != 0) return false;
    Floor* f = P_NewFloor(s);
    f->type = 22;
    f->direction = dir;
    f->speed = speed;
    f->destHeight = s->floorHeight + step * dir;
    s->stairLock = -2;
    s->stairPrev = s->stairNext = -1;
    int texture = s->floorPic;
    Sector* cur = s;
    fixed_t height = f->destHeight;
    // Follows the chain one step at a time. Each step taken gets a lock and a floor mover, so it
    // can't be picked twice, and the guard bounds the loop by the sector count.
    for (int guard = 0; guard < NumSectors(); guard++) {
      Sector* next = nullptr;
      for (int k = 0; k < cur->lineCount; k++) {
        Line* l = cur->lines[k];
        Sector* b = l->backSector;
        // Only lines whose front faces the current step lead on, so the way the lines face sets
        // the course of the stairs.
        if (l->frontSector != cur || !b) continue;
        // The texture compared is that of the first step, not of the previous one. The first line
        // that passes all tests wins.
        if ((!anyTexture && b->floorPic != texture) || b->specialData[MOVER_FLOOR] || b->stairLock != 0) continue;
        next = b;
        break;
      }
      if (!next) break;
      cur->stairNext = P_SectorIndex(next);
      next->stairPrev = P_SectorIndex(cur);
      next->stairNext = -1;
      next->stairLock = -2;
      // Heights build on the previous destination, whatever floor the next sector has: from 0 with
      // 8-unit steps upwards they are 8, 16, 24.
      height += step * dir;
      Floor* nf = P_NewFloor(next);
      nf->type = 22;
      nf->direction = dir;
      nf->speed = speed;
      nf->destHeight = height;
      cur = next;
    }
    (void)secs;
    return true;
  });
  // Flips the direction bit, so the next use of a tagged line builds the opposite way.
  if (started && !Manual(line)) line->special = static_cast<int16_t>(special ^ 0x100);
  return started;
}

int P_StartGenCrusher(Line* line) {
  unsigned v = P_LineSpecial(line) - GEN_CRUSHER;
  static const fixed_t kSpeeds[4] = {kUnits, 2 * kUnits, 4 * kUnits, 8 * kUnits};
  fixed_t speed = kSpeeds[(v >> 3) & 3];
  bool silent = (v >> 6) & 1;
  // Stopped crushers keep their ceiling slot and are restarted first; the loop below then reaches
  // only idle sectors.
  int restarted = P_ReactivateCeilings(line);
  int started = ForGenSectors(line, MOVER_CEILING, [&](Sector* s) {
    Ceiling* c = P_NewCeiling(s);
    c->crush = 1;
    c->direction = -1;
    c->topHeight = s->ceilingHeight;
    // The crusher stops 8 units above the floor, so it never closes fully.
    c->bottomHeight = s->floorHeight + 8 * kUnits;
    c->speed = c->oldSpeed = speed;
    c->type = silent ? 13 : 12;
    P_AddActiveCeiling(c);
    return 1;
  });
  return restarted || started;
}

int P_CheckDoorKeys(Line* line, Mobj* thing) {
  Player* p = thing->player;
  if (!p) return 0;
  unsigned v = P_LineSpecial(line) - GEN_LOCKED;
  // Key 0 accepts any key, 1-3 a card, 4-6 a skull and 7 a full set. A remainder of 0x240 means
  // key 1 with the either bit, so a red skull opens the door too.
  int key = (v >> 6) & 7;
  bool either = (v >> 9) & 1;
  const int32_t* k = p->keys;
  bool red = k[KEY_REDCARD] || k[KEY_REDSKULL], blue = k[KEY_BLUECARD] || k[KEY_BLUESKULL],
       yellow = k[KEY_YELLOWCARD] || k[KEY_YELLOWSKULL];
  bool pass;
  int text = -1;
  const char* message = nullptr;
  switch (key) {
    case 0:
      pass = red || blue || yellow;
      message = "You need a key (any type) to open this door";
      break;
    case 1: pass = k[KEY_REDCARD] || (either && k[KEY_REDSKULL]); text = either ? TXT_PD_REDO : TXT_PD_REDK; break;
    case 2: pass = k[KEY_BLUECARD] || (either && k[KEY_BLUESKULL]); text = either ? TXT_PD_BLUEO : TXT_PD_BLUEK; break;
    case 3:
      pass = k[KEY_YELLOWCARD] || (either && k[KEY_YELLOWSKULL]);
      text = either ? TXT_PD_YELLOWO : TXT_PD_YELLOWK;
      break;
    case 4: pass = k[KEY_REDSKULL] || (either && k[KEY_REDCARD]); text = either ? TXT_PD_REDO : TXT_PD_REDK; break;
    case 5: pass = k[KEY_BLUESKULL] || (either && k[KEY_BLUECARD]); text = either ? TXT_PD_BLUEO : TXT_PD_BLUEK; break;
    case 6:
      pass = k[KEY_YELLOWSKULL] || (either && k[KEY_YELLOWCARD]);
      text = either ? TXT_PD_YELLOWO : TXT_PD_YELLOWK;
      break;
    default:
      // With the either bit one key of each color is enough, so three can do; otherwise all six
      // slots must be filled.
      if (either) {
        pass = red && blue && yellow;
        message = "Three colour keys (card or skull) required";
      } else {
        pass = true;
        for (int i = 0; i < 6; i++) pass = pass && k[i];
        message = "You need all six keys to open this door";
      }
      break;
  }
  if (pass) return 1;
  // Each key value sets either a literal message or a text number, and the literal wins.
  P_SetPlayerMessage(p, message ? message : G_Text(text));
  if (key == 0)
    S_PlaySoundForPlayer(SFX_OOF, nullptr, static_cast<int>(p - players));
  else
    S_PlaySoundShared(SFX_OOF, thing);
  return 0;
}
