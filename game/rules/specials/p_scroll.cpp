// Scrollers (walls, floors, ceilings, conveyors), sector friction, and the
// pushers (wind, current, point sources).
#include <climits>
#include <cmath>
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/zone_tags.h"

namespace {
// Sets up and runs the effects that act on sectors and walls over time. At level start the line
// specials are read once and turned into scroller and pusher thinkers, or into friction values
// stored in the sectors. Each thinker then works out its amount for the tic and either shifts
// texture offsets or adds momentum to the things it visits. The visiting callbacks get their input
// through a data pointer for scrollers and through the shared currentPusher for pushers.
constexpr int MT_PUSH = 139, MT_PULL = 140;
constexpr int MF2_WINDTHRUST = 0x8;

template <typename F>
void ForTagged(const Line* line, F f) {
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) f(i);
}

// The 2049-entry arctangent table: angle of the slope i / 2048.
angle_t TanToAngle(int i) {
  // Filled on the first call. Entry 2048 is slope 1, an eighth of a turn or 0x20000000; indexes
  // outside the table are clamped to its ends.
  static angle_t table[2049];
  static bool made = false;
  if (!made) {
    for (int k = 0; k <= 2048; k++)
      table[k] = static_cast<angle_t>(std::llround(std::atan(k / 2048.0) / (2 * 3.14159265358979323846) * 4294967296.0));
    made = true;
  }
  return table[i < 0 ? 0 : i > 2048 ? 2048 : i];
}

// The sum changes when either the floor or the ceiling moves, so one number is enough to follow
// both.
fixed_t Floor2(const Sector* s) { return s->floorHeight + s->ceilingHeight; }
}  // namespace

Scroller* P_AddScroller(int type, fixed_t dx, fixed_t dy, int control, int affectee, int accel) {
  Scroller* s = static_cast<Scroller*>(Z_MallocClear(sizeof(Scroller), ZONE_LEVEL_SPECIAL, nullptr));
  s->thinker.function = P_ScrollerThinker;
  s->type = type;
  s->dx = dx;
  s->dy = dy;
  s->accel = accel;
  s->control = control;
  // Takes the starting height as baseline, so a control sector at rest gives no scroll. Apart from
  // -1, the number must be a valid sector.
  if (control != -1) s->lastHeight = Floor2(&Sectors()[control]);
  s->affectee = affectee;
  P_AppendThinker(&s->thinker);
  return s;
}

// The scroll follows the line's direction; a line of no length gives no
// direction and scrolls nothing.
void P_AddWallScroller(fixed_t dx, fixed_t dy, const Line* l, int control, int accel) {
  if (l->sideNum[0] < 0) return;
  int64_t a = std::abs(l->dx), b = std::abs(l->dy);
  // With the longer side as divisor the slope is at most 1.0, and the shift by 5 below maps it to
  // 0 to 2048.
  if (a < b) std::swap(a, b);
  if (a == 0) {
    P_AddScroller(SCROLL_WALL, 0, 0, control, l->sideNum[0], accel);
    return;
  }
  fixed_t slope = FixedDiv(static_cast<fixed_t>(b), static_cast<fixed_t>(a));
  // A quarter turn is added so that the sine table yields the cosine; the longer side divided by
  // it is the line's length.
  angle_t angle = TanToAngle(slope >> 5) + ANG90;
  fixed_t sine = finesine[angle >> ANGLETOFINESHIFT];
  int64_t d = sine ? (a << 16) / sine : 0;
  if (d == 0) {
    P_AddScroller(SCROLL_WALL, 0, 0, control, l->sideNum[0], accel);
    return;
  }
  // Splits the scroll into parts along and across the wall. For a line running due east, a dx of 2
  // units gives an x of about -2 and a y of 0.
  fixed_t x = static_cast<fixed_t>(-(static_cast<int64_t>(dx) * l->dx + static_cast<int64_t>(dy) * l->dy) / d);
  fixed_t y = static_cast<fixed_t>((static_cast<int64_t>(dy) * l->dx - static_cast<int64_t>(dx) * l->dy) / d);
  P_AddScroller(SCROLL_WALL, x, y, control, l->sideNum[0], accel);
}

void P_StartScrollers() {
  for (int i = 0; i < NumLines(); i++) {
    Line* l = &Lines()[i];
    unsigned s = P_LineSpecial(l);
    // The speed is a 32nd of the line's length: a 64-unit line scrolls 2 units per tic.
    fixed_t dx = l->dx >> 5, dy = l->dy >> 5;
    int control = -1, accel = 0;
    // Both ranges are mapped onto 250 to 254, so one switch serves all variants: 247 + 5 and 216 +
    // 36 both give 252. They differ only in having a control sector and in accelerating.
    if (s >= 245 && s <= 249) {
      control = P_SectorIndex(l->frontSector);
      s += 5;
    } else if (s >= 214 && s <= 218) {
      control = P_SectorIndex(l->frontSector);
      accel = 1;
      s += 36;
    }
    switch (s) {
      case 48: P_AddScroller(SCROLL_WALL, FRACUNIT, 0, -1, l->sideNum[0], 0); break;
      case 85: P_AddScroller(SCROLL_WALL, -FRACUNIT, 0, -1, l->sideNum[0], 0); break;
      case 250: ForTagged(l, [&](int k) { P_AddScroller(SCROLL_CEILING, -dx, dy, control, k, accel); }); break;
      case 251: ForTagged(l, [&](int k) { P_AddScroller(SCROLL_FLOOR, -dx, dy, control, k, accel); }); break;
      case 252:
      case 253:
        ForTagged(l, [&](int k) {
          if (s == 253) P_AddScroller(SCROLL_FLOOR, -dx, dy, control, k, accel);
          // Things get 0x1800 / 0x10000, or 3/32, of the scroll speed as momentum per tic. Special
          // 253 does this besides moving the texture, 252 does it alone.
          P_AddScroller(SCROLL_CARRY, FixedMul(dx, 0x1800), FixedMul(dy, 0x1800), control, k, accel);
        });
        break;
      case 254:
        // The control line carries the tag too and must not scroll itself.
        for (int k = P_NextTaggedLine(l, -1); k >= 0; k = P_NextTaggedLine(l, k))
          if (k != i) P_AddWallScroller(dx, dy, &Lines()[k], control, accel);
        break;
      case 255:
        // The side's own texture offsets serve as the speed here, read once at level start.
        if (Side* side = P_SideOfNumber(l->sideNum[0]))
          P_AddScroller(SCROLL_WALL, -side->textureOffset, side->rowOffset, -1, l->sideNum[0], 0);
        break;
      default:
        break;
    }
  }
}

namespace {
struct Carry {
  // The water height stays at INT_MIN when there is none, so that the test against it fails.
  fixed_t dx, dy, height, water;
};
int CarryThing(MobjBase* base, void* data) {
  Carry* c = static_cast<Carry*>(data);
  Mobj* mo = static_cast<Mobj*>(base);
  if (mo->flags & (MF_NOCLIP | MF_NOSECTOR)) return 1;
  // Things subject to gravity are carried when they touch the floor; below the water surface
  // floating ones are carried as well.
  if ((!(mo->flags & MF_NOGRAVITY) && mo->z <= c->height) || mo->z < c->water) {
    mo->momx += c->dx;
    mo->momy += c->dy;
  }
  return 1;
}
}  // namespace

void P_ScrollerThinker(void* self) {
  Scroller* s = static_cast<Scroller*>(self);
  fixed_t dx = s->dx, dy = s->dy;
  if (s->control >= 0 && s->control < NumSectors()) {
    fixed_t h = Floor2(&Sectors()[s->control]);
    // The scroll is scaled by the movement since the last tic: a dx of 2 units and a rise of 4
    // give 8, and a sector at rest gives 0.
    fixed_t delta = h - s->lastHeight;
    s->lastHeight = h;
    dx = FixedMul(dx, delta);
    dy = FixedMul(dy, delta);
  }
  if (s->accel) {
    // Accelerating scrollers add up their amounts, so they keep going after the control sector has
    // stopped.
    s->vdx += dx;
    s->vdy += dy;
    dx = s->vdx;
    dy = s->vdy;
  }
  if (!dx && !dy) return;
  switch (s->type) {
    case SCROLL_WALL:
      if (Side* side = P_SideOfNumber(s->affectee)) {
        side->textureOffset = FixedWrapAdd(side->textureOffset, dx);
        side->rowOffset = FixedWrapAdd(side->rowOffset, dy);
      }
      break;
    case SCROLL_FLOOR:
    case SCROLL_CEILING: {
      if (s->affectee < 0 || s->affectee >= NumSectors()) return;
      Sector* sec = &Sectors()[s->affectee];
      // Offsets 0 and 1 belong to the floor, 2 and 3 to the ceiling.
      int k = s->type == SCROLL_FLOOR ? 0 : 2;
      sec->flatOffset[k] += dx / 65536.0f;
      sec->flatOffset[k + 1] -= dy / 65536.0f;
      break;
    }
    case SCROLL_CARRY: {
      if (s->affectee < 0 || s->affectee >= NumSectors()) return;
      Sector* sec = &Sectors()[s->affectee];
      Carry c{dx, dy, sec->floorHeight, INT_MIN};
      if (sec->heightSector >= 0 && sec->heightSector < NumSectors()) {
        fixed_t w = Sectors()[sec->heightSector].floorHeight;
        // Water counts only if its surface lies above the real floor.
        if (w > c.height) c.water = w;
      }
      // A new count marks a new pass, so marks from earlier visits don't apply.
      ++*engineTable.validCount;
      P_ForEachMobjOfSector(sec, CarryThing, &c);
      break;
    }
    default:
      break;
  }
}

void P_StartFriction() {
  for (int i = 0; i < NumSectors(); i++) {
    // All sectors get normal values first; the lines then override the tagged ones, and the last
    // line wins.
    Sectors()[i].friction = FRICTION_NORMAL;
    Sectors()[i].moveFactor = MOVEFACTOR_NORMAL;
  }
  for (int i = 0; i < NumLines(); i++) {
    Line* l = &Lines()[i];
    if (P_LineSpecial(l) != 223) continue;
    int length = P_QuickDistance(l->dx, l->dy) >> 16;
    // Longer lines are more slippery: length 0 gives 0xD000 and length 200 gives 65535, just below
    // FRACUNIT.
    int friction = (length * 7864) / 128 + 0xD000;
    // The factor is derived from the friction before it is clamped. Both formulas can fall below
    // zero at extreme lengths, which the minimum of 32 catches.
    int factor = friction > FRICTION_NORMAL ? ((0x10092 - friction) * 112) / 344 : ((friction - 0xDB34) * 10) / 128;
    if (friction > FRACUNIT) friction = FRACUNIT;
    if (friction < 0) friction = 0;
    if (factor < 32) factor = 32;
    ForTagged(l, [&](int k) {
      Sectors()[k].friction = friction;
      Sectors()[k].moveFactor = factor;
    });
  }
}

Mobj* P_FindPushSource(int sector) {
  if (sector < 0 || sector >= NumSectors()) return nullptr;
  // The first matching thing in the list is used; without one the result is null and no pusher is
  // made.
  for (MobjBase* mo = Sectors()[sector].thingList; mo; mo = mo->snext)
    if (mo->type == MT_PUSH || mo->type == MT_PULL) return static_cast<Mobj*>(mo);
  return nullptr;
}

Pusher* P_AddPusher(int type, fixed_t dx, fixed_t dy, Mobj* source, int affectee) {
  Pusher* p = static_cast<Pusher*>(Z_MallocClear(sizeof(Pusher), ZONE_LEVEL_SPECIAL, nullptr));
  p->thinker.function = P_PusherThinker;
  p->type = type;
  p->source = source;
  // Forces are kept in whole units, and a point source reaches twice its magnitude: a 100-unit
  // line has a radius of 200.
  p->xForce = dx >> 16;
  p->yForce = dy >> 16;
  p->magnitude = P_QuickDistance(p->xForce, p->yForce);
  if (source) {
    p->radius = p->magnitude * 2 * FRACUNIT;
    p->x = source->x;
    p->y = source->y;
  }
  p->affectee = affectee;
  P_AppendThinker(&p->thinker);
  return p;
}

void P_StartPushers() {
  for (int i = 0; i < NumLines(); i++) {
    Line* l = &Lines()[i];
    switch (P_LineSpecial(l)) {
      case 224: ForTagged(l, [&](int k) { P_AddPusher(PUSH_WIND, l->dx, l->dy, nullptr, k); }); break;
      case 225: ForTagged(l, [&](int k) { P_AddPusher(PUSH_CURRENT, l->dx, l->dy, nullptr, k); }); break;
      case 226:
        ForTagged(l, [&](int k) {
          if (Mobj* source = P_FindPushSource(k)) P_AddPusher(PUSH_POINT, l->dx, l->dy, source, k);
        });
        break;
      default:
        break;
    }
  }
}

namespace {
Pusher* currentPusher = nullptr;

int WindPushThing(MobjBase* base, void*) {
  Pusher* p = currentPusher;
  Mobj* mo = static_cast<Mobj*>(base);
  MobjInfo* info = mo->info;
  if (!mo->player && !(info && (info->flags2 & MF2_WINDTHRUST))) return 1;
  if (mo->flags & (MF_NOGRAVITY | MF_NOCLIP)) return 1;
  Sector* sec = &Sectors()[p->affectee];
  int fx = p->xForce, fy = p->yForce;
  bool full = false, half = false;
  bool deep = sec->heightSector >= 0 && sec->heightSector < NumSectors();
  fixed_t w = deep ? Sectors()[sec->heightSector].floorHeight : 0;
  if (p->type == PUSH_WIND) {
    if (!deep) {
      full = mo->z > mo->floorz;
      // Wind pushes fully above the water. Below the surface, a player gets half while the eyes
      // are above it and nothing once they are under; other things get half.
      half = !full;
    } else if (mo->z > w) {
      full = true;
    } else if (mo->player) {
      half = mo->player->plr && mo->player->plr->viewZ >= w;
    } else {
      half = true;
    }
  } else {
    // A current works only at or below the water surface, or on the floor where there is no water.
    full = deep ? mo->z <= w : mo->z <= sec->floorHeight;
  }
  if (half) fx >>= 1, fy >>= 1;
  if (!full && !half) return 1;
  // A force of 32 adds 16384, a quarter of a unit per tic.
  mo->momx += fx << 9;
  mo->momy += fy << 9;
  return 1;
}

int PointPushThing(MobjBase* base, void*) {
  Pusher* p = currentPusher;
  Mobj* mo = static_cast<Mobj*>(base);
  if (mo->flags & MF_NOCLIP) return 1;
  bool alive = mo->health > 0 && mo->info && mo->info->seeState;
  if (!alive && !(mo->flags & MF_SHOOTABLE)) return 1;
  fixed_t dist = P_QuickDistance(mo->x - p->x, mo->y - p->y);
  // The shift by 17 halves the distance in units, so a magnitude of 100 ends at 200 units,
  // matching the radius.
  if (((p->magnitude - (dist >> 17)) << 8) <= 0) return 1;
  int64_t u = (mo->x - p->x) >> 16, v = (mo->y - p->y) >> 16;
  // The push falls with the square of the distance: magnitude 100 at 64 units gives about 3.1
  // units per tic. The added 1 avoids a division by zero at the source itself.
  int64_t speed = (static_cast<int64_t>(p->magnitude) << 23) / (u * u + v * v + 1);
  if (speed <= 0 || !P_HasLineOfSight(mo, p->source)) return 1;
  angle_t angle = R_AngleBetweenPoints(mo->x, mo->y, p->source->x, p->source->y);
  // The angle points to the source, which pulls; half a turn makes it push away.
  if (p->source->type == MT_PUSH) angle += ANG180;
  mo->momx += FixedMul(static_cast<fixed_t>(speed), finecosine[angle >> ANGLETOFINESHIFT]);
  mo->momy += FixedMul(static_cast<fixed_t>(speed), finesine[angle >> ANGLETOFINESHIFT]);
  return 1;
}
}  // namespace

void P_PusherThinker(void* self) {
  Pusher* p = static_cast<Pusher*>(self);
  if (p->affectee < 0 || p->affectee >= NumSectors()) return;
  Sector* sec = &Sectors()[p->affectee];
  // The sector's flag is tested each tic, so clearing it suspends the pusher without removing it.
  if (!(sec->special & 0x200)) return;
  // Must be set before any visit, as the callbacks read it instead of their data argument.
  currentPusher = p;
  if (p->type != PUSH_POINT) {
    ++*engineTable.validCount;
    P_ForEachMobjOfSector(sec, WindPushThing, nullptr);
    return;
  }
  if (!p->source) return;
  fixed_t ox = *engineTable.blockmapOriginX, oy = *engineTable.blockmapOriginY;
  fixed_t r = p->radius;
  // The block range is widened by MAXRADIUS, so that large things listed in a bordering block are
  // visited too.
  int xl = (p->x - r - ox - MAXRADIUS) >> MAPBLOCKSHIFT, xh = (p->x + r - ox + MAXRADIUS) >> MAPBLOCKSHIFT;
  int yl = (p->y - r - oy - MAXRADIUS) >> MAPBLOCKSHIFT, yh = (p->y + r - oy + MAXRADIUS) >> MAPBLOCKSHIFT;
  trial.box[BOXLEFT] = p->x - r;
  trial.box[BOXRIGHT] = p->x + r;
  trial.box[BOXBOTTOM] = p->y - r;
  trial.box[BOXTOP] = p->y + r;
  for (int bx = xl; bx <= xh; bx++)
    for (int by = yl; by <= yh; by++) P_ForEachMobjInBlock(bx, by, PointPushThing, nullptr);
}
