// Hitscan aiming and shooting, the use action and radius attacks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/inter/p_inter.h"
#include "game/rules/mobj/p_maputil.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/values.h"

// Traces lines through the map for aiming, shooting and using, and spreads blast damage over
// nearby blockmap cells. Each entry function fills file-level state and hands a callback to a
// traversal; the callback reads that state and answers 1 to go on or 0 to stop. Aiming leaves its
// result in lineTarget and aimSlope. Firing overwrites aimSlope and attackRange, so take what you
// need from an aim before the next shot.
Mobj* lineTarget = nullptr;
fixed_t aimSlope = 0;
fixed_t attackRange = 0;

namespace {

// Both traces set shooter and shootZ; the slope window belongs to aiming alone and damage to
// firing alone.
struct ShotState {
  Mobj* shooter;
  fixed_t shootZ;
  fixed_t topSlope, bottomSlope;
  int damage;
} shot;

bool IsSky(const Sector* sec) { return sec->ceilingPic == BW_GetValue(EV_SKYFLATNUM); }

const Divline* Trace() { return reinterpret_cast<const Divline*>(BW_GetValue(EV_TRACE_ADDRESS)); }

// A height over the shot's, in 64 bits: both may lie anywhere in the fixed
// range.
fixed_t OverShot(int64_t z) { return FixedClamp(z - shot.shootZ); }

// Narrows the slope window at each two-sided line until a target shows through it or it closes.
// Slopes are height over distance: an opening whose bottom is 64 units above the shot, 256 units
// away, lifts bottomSlope to 0.25.
int AimCallback(Intercept* in) {
  fixed_t dist = FixedMul(attackRange, in->frac);
  if (in->isaline) {
    Line* li = in->d.line;
    if (!li->backSector) return 0;
    LineOpening op = P_LineOpening(li);
    if (op.bottom >= op.top) return 0;
    // Equal floors form no step, so they leave the window alone; the ceilings are treated
    // likewise.
    if (li->frontSector->floorHeight != li->backSector->floorHeight) {
      fixed_t slope = FixedDiv(OverShot(op.bottom), dist);
      if (slope > shot.bottomSlope) shot.bottomSlope = slope;
    }
    if (li->frontSector->ceilingHeight != li->backSector->ceilingHeight) {
      fixed_t slope = FixedDiv(OverShot(op.top), dist);
      if (slope < shot.topSlope) shot.topSlope = slope;
    }
    return shot.topSlope > shot.bottomSlope;
  }
  Mobj* th = static_cast<Mobj*>(in->d.mobj);
  if (th == shot.shooter || !(th->flags & MF_SHOOTABLE) || P_IsRemoved(th)) return 1;
  fixed_t top = FixedDiv(OverShot(static_cast<int64_t>(th->z) + th->height), dist);
  if (top < shot.bottomSlope) return 1;
  fixed_t bottom = FixedDiv(OverShot(th->z), dist);
  if (bottom > shot.topSlope) return 1;
  // Only the part of the target inside the window counts, and the aim goes to its middle. With an
  // open window, a target 256 units away reaching from 32 below the shot to 24 above gives slopes
  // -8192 and 6144, so aimSlope is -1024.
  if (top > shot.topSlope) top = shot.topSlope;
  if (bottom < shot.bottomSlope) bottom = shot.bottomSlope;
  aimSlope = (top + bottom) / 2;
  lineTarget = th;
  return 0;
}

// The point frac of the way along the trace, at the height of the aim.
void ShotPoint(fixed_t frac, fixed_t* x, fixed_t* y, fixed_t* z) {
  const Divline* tr = Trace();
  *x = tr->x + FixedMul(tr->dx, frac);
  *y = tr->y + FixedMul(tr->dy, frac);
  *z = FixedClamp(static_cast<int64_t>(shot.shootZ) + FixedMul(aimSlope, FixedMul(frac, attackRange)));
}

int ShootCallback(Intercept* in) {
  if (in->isaline) {
    Line* li = in->d.line;
    // Runs before the opening is tested, so a shot also triggers special lines that it then flies
    // through.
    if (li->special) P_ShootLineSpecial(shot.shooter, li);
    if (li->backSector) {
      LineOpening op = P_LineOpening(li);
      fixed_t dist = FixedMul(attackRange, in->frac);
      bool through = true;
      if (li->frontSector->floorHeight != li->backSector->floorHeight &&
          FixedDiv(OverShot(op.bottom), dist) > aimSlope)
        through = false;
      if (through && li->frontSector->ceilingHeight != li->backSector->ceilingHeight &&
          FixedDiv(OverShot(op.top), dist) < aimSlope)
        through = false;
      if (through) return 1;
    }
    fixed_t x, y, z;
    // The puff is pulled back 4 units so that it appears in front of the wall. With a range of
    // 2048 units that is 4/2048 of the trace, a frac of 128.
    ShotPoint(in->frac - FixedDiv(4 * FRACUNIT, attackRange), &x, &y, &z);
    // A shot into the sky leaves no puff: either it passed above the front ceiling, or sky
    // continues behind the line. These returns also skip XG_ShootLine.
    if (IsSky(li->frontSector)) {
      if (z > li->frontSector->ceilingHeight) return 0;
      if (li->backSector && IsSky(li->backSector)) return 0;
    }
    P_SpawnBulletPuff(x, y, z);
    if (li->special) XG_ShootLine(li, P_LinePointSide(shot.shooter->x, shot.shooter->y, li), shot.shooter);
    return 0;
  }
  Mobj* th = static_cast<Mobj*>(in->d.mobj);
  if (th == shot.shooter || !(th->flags & MF_SHOOTABLE) || P_IsRemoved(th)) return 1;
  fixed_t dist = FixedMul(attackRange, in->frac);
  // The shot passes over the thing here, and under it in the next test.
  if (FixedDiv(OverShot(static_cast<int64_t>(th->z) + th->height), dist) < aimSlope) return 1;
  if (FixedDiv(OverShot(th->z), dist) > aimSlope) return 1;
  fixed_t x, y, z;
  ShotPoint(in->frac - FixedDiv(10 * FRACUNIT, attackRange), &x, &y, &z);
  if (th->flags & MF_NOBLOOD)
    P_SpawnBulletPuff(x, y, z);
  else
    P_SpawnBloodSplat(x, y, z, shot.damage);
  // Zero damage still leaves a puff or blood but hurts nothing.
  if (shot.damage) P_InflictDamage(th, shot.shooter, shot.shooter, shot.damage);
  return 0;
}

// The end of a trace, and the distance it reaches: one that would leave the
// fixed range is shortened along its own direction, so that it ends at the
// range's edge.
fixed_t TraceEnd(const Mobj* mo, angle_t angle, fixed_t distance, fixed_t* x2, fixed_t* y2) {
  int fine = angle >> ANGLETOFINESHIFT;
  // Whole map units times a fixed-point cosine give a fixed-point offset, held in 64 bits because
  // the end may leave the fixed range.
  const int64_t dx = static_cast<int64_t>(distance >> 16) * finecosine[fine];
  const int64_t dy = static_cast<int64_t>(distance >> 16) * finesine[fine];
  double scale = 1;
  // Lowers the shared scale to whatever the tighter axis allows. From x = 32000 units, a dx of
  // 2048 would end at 34048, so scale drops to about 0.375 and the distance to about 768.
  auto fit = [&scale](int64_t from, int64_t d) {
    const int64_t end = from + d;
    if (end > INT32_MAX) scale = std::min(scale, static_cast<double>(INT32_MAX - from) / static_cast<double>(d));
    if (end < INT32_MIN) scale = std::min(scale, static_cast<double>(INT32_MIN - from) / static_cast<double>(d));
  };
  fit(mo->x, dx);
  fit(mo->y, dy);
  *x2 = FixedClamp(mo->x + static_cast<int64_t>(static_cast<double>(dx) * scale));
  *y2 = FixedClamp(mo->y + static_cast<int64_t>(static_cast<double>(dy) * scale));
  return scale < 1 ? static_cast<fixed_t>(distance * scale) : distance;
}

}  // namespace

fixed_t P_AimLine(Mobj* mo, angle_t angle, fixed_t distance) {
  fixed_t x2, y2;
  // The shortened distance must become attackRange, since the callbacks multiply it by a frac of
  // the shortened trace.
  distance = TraceEnd(mo, angle, distance, &x2, &y2);
  shot.shooter = mo;
  shot.shootZ = FixedClamp(static_cast<int64_t>(mo->z) + (mo->height >> 1) + 8 * FRACUNIT);
  // The window is a slope of 60 up and down (nearly straight up and down):
  // the aim finds what stands in front of the shooter above and below.
  shot.topSlope = 60 * FRACUNIT;
  shot.bottomSlope = -60 * FRACUNIT;
  attackRange = distance;
  // Cleared first, so that a null after the call means no target was found.
  lineTarget = nullptr;
  P_TraversePath(mo->x, mo->y, x2, y2, PT_ADDLINES | PT_ADDMOBJS, AimCallback);
  // With noAutoAim a player's slope comes from the view, though lineTarget still names what the
  // trace found.
  if (lineTarget && !(mo->player && cfg.noAutoAim)) return aimSlope;
  if (mo->player && mo->dplayer) {
    // Scales lookDir to degrees, then to radians. A lookDir of 22 is 17 degrees and yields a slope
    // of about 0.25; level view yields 0.
    double look = mo->dplayer->lookDir * 0.7727272727272727 * 0.01745329253888889;
    return static_cast<fixed_t>(std::tan(look) * 0.8333333333333334 * 65536);
  }
  return 0;
}

void P_FireLine(Mobj* mo, angle_t angle, fixed_t distance, fixed_t slope, int damage) {
  fixed_t x2, y2;
  distance = TraceEnd(mo, angle, distance, &x2, &y2);
  shot.shooter = mo;
  shot.damage = damage;
  // A player fires from 5 units below eye height, anything else from 8 units above its middle.
  shot.shootZ = FixedClamp(mo->player ? static_cast<int64_t>(mo->z) + (G_EyeHeight() - (5 << 16))
                                      : static_cast<int64_t>(mo->z) + (mo->height >> 1) + 8 * FRACUNIT);
  attackRange = distance;
  aimSlope = slope;
  P_TraversePath(mo->x, mo->y, x2, y2, PT_ADDLINES | PT_ADDMOBJS, ShootCallback);
}

// ---- The use action

namespace {

Mobj* user = nullptr;

// A plain line either blocks the use with a sound or lets it through. A special line is used and
// ends the trace unless it has ML_PASSUSE.
int UseCallback(Intercept* in) {
  Line* li = in->d.line;
  if (!li->special) {
    if (!li->backSector || P_LineOpening(li).range <= 0) {
      S_PlaySoundShared(81, user);
      return 0;
    }
    return 1;
  }
  int side = P_LinePointSide(user->x, user->y, li) == 1 ? 1 : 0;
  P_UseLineSpecial(user, li, side);
  return (li->flags & ML_PASSUSE) ? 1 : 0;
}

// Stops at a plain line the user could not walk through: one-sided, blocking, closed, too high a
// step or too low a ceiling.
int UseBlockedCallback(Intercept* in) {
  Line* li = in->d.line;
  if (li->special) return 1;
  if (!li->backSector || (li->flags & ML_BLOCKING)) return 0;
  LineOpening op = P_LineOpening(li);
  if (op.range <= 0 || op.bottom - user->z > MAXSTEP || op.top < user->z + user->height) return 0;
  return 1;
}

}  // namespace

void P_UseLinesFrom(Player* player) {
  if (!player || !player->plr || !player->plr->mo) return;
  user = static_cast<Mobj*>(player->plr->mo);
  fixed_t x1 = user->x, y1 = user->y, x2, y2;
  TraceEnd(user, user->angle, USERANGE, &x2, &y2);
  // The second trace runs only if the first reached its end, so a use that was already stopped
  // does not sound twice.
  if (P_TraversePath(x1, y1, x2, y2, PT_ADDLINES, UseCallback) &&
      !P_TraversePath(x1, y1, x2, y2, PT_ADDLINES, UseBlockedCallback))
    S_PlaySoundShared(81, user);
}

// ---- Radius attacks

namespace {

struct BlastState {
  Mobj* spot;
  Mobj* source;
  int damage;
} blast;

// Distance is the largest of the three axis offsets less the thing's radius. For damage 128,
// offsets 100, 40 and 10 and radius 20, dist is 80 and the thing takes 48.
int BlastIterator(MobjBase* base, void*) {
  Mobj* th = static_cast<Mobj*>(base);
  if (!(th->flags & MF_SHOOTABLE) || P_IsRemoved(th)) return 1;
  if (th->type == 19 || th->type == 21) return 1;
  fixed_t dx = std::abs(th->x - blast.spot->x);
  fixed_t dy = std::abs(th->y - blast.spot->y);
  fixed_t dz = std::abs(th->z - blast.spot->z);
  fixed_t d = std::max({dx, dy, dz});
  int dist = (d - th->radius) >> 16;
  if (dist < 0) dist = 0;
  if (dist >= blast.damage) return 1;
  if (P_HasLineOfSight(th, blast.spot)) P_InflictDamage(th, blast.spot, blast.source, blast.damage - dist);
  return 1;
}

}  // namespace

void P_BlastRadius(Mobj* spot, Mobj* source, int damage) {
  // Damage doubles as the reach in map units, since it falls by one per unit.
  fixed_t dist = damage << 16;
  fixed_t box[4] = {spot->y, spot->y, spot->x, spot->x};
  BlockRange r = P_BlockRange(box, dist);
  blast = {spot, source, damage};
  for (int by = r.yl; by <= r.yh; by++)
    for (int bx = r.xl; bx <= r.xh; bx++) P_ForEachMobjInBlock(bx, by, BlastIterator, nullptr);
}
