// Particle spawning and motion: placement of a new particle, gravity, force,
// air resistance, contacts with planes and walls, and bounces.
#include <cmath>
#include <cstdlib>

#include "engine/core/modules/bw_values.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/particles/pg_main.h"
#include "engine/world/trace/p_geometry.h"
#include "kv/tables.h"

namespace {

// Places new particles and moves live ones. PG_NewParticle takes the next slot of the generator's
// ring, sets stage, momentum and position, and finds the sector. PG_MoveParticle applies gravity,
// force and resistance to the momentum, resolves the vertical step against the planes of the
// particle's sector, and leaves horizontal motion to MoveHorizontal, which searches the map blocks
// for lines in the way. Both steps ask PG_TouchParticle what a contact does. A death is recorded
// as stage -1, which the generator's loop skips.
fixed_t ToFixed(float v) { return FixedFromUnits(v); }
fixed_t FineCos(angle_t a) { return finecosine[a >> ANGLETOFINESHIFT]; }
fixed_t FineSin(angle_t a) { return finesine[a >> ANGLETOFINESHIFT]; }

// Two random draws in a fixed order: first - second.
float RandomFractionDiff() {
  // The first draw needs its own statement, because C++ does not fix the order in which the
  // operands of a minus are evaluated.
  float a = M_RandomFraction();
  return a - M_RandomFraction();
}
int RandomByteDiff() {
  int a = M_RandomByte();
  return a - M_RandomByte();
}

void Kill(Particle* p) { p->stage = -1; }

// A random point of the float box (min x, min y, max x, max y).
void PointInBox(const float* box, fixed_t* x, fixed_t* y) {
  float fx = box[0] + M_RandomFraction() * (box[2] - box[0]);
  float fy = box[1] + M_RandomFraction() * (box[3] - box[1]);
  *x = ToFixed(fx);
  *y = ToFixed(fy);
}

// Places the particle of a plane generator; false when no point was found.
bool PlaceOnPlane(ParticleGen* g, Particle* p) {
  Sector* sec = g->sector;
  const fixed_t rad = g->stages[p->stage].radius;
  // Anywhere between the planes: a random byte shifted left by 8 is a fixed-point fraction from 0
  // to 0xFF00, just below 1, of the height left after a radius is kept free at both ends.
  if (g->flags & PGF_SPACE)
    p->pos[2] = sec->floorHeight + rad +
                FixedMul(M_RandomByte() << 8, sec->ceilingHeight - sec->floorHeight - 2 * rad);
  else if ((g->flags & PGF_FLOOR) || (!(g->flags & (PGF_FLOOR | PGF_CEILING)) && !g->ceiling))
    p->pos[2] = sec->floorHeight + rad;
  else
    p->pos[2] = sec->ceilingHeight - rad;
  float box[4] = {0, 0, 0, 0};
  P_FloatSectorBounds(sec, box);
  Subsector* sub = nullptr;
  // The sector's box can cover other sectors, so up to five points are tried to find one of its
  // subsectors. The second loop then draws in that subsector's smaller box. Both loops are
  // bounded, so an awkward shape can fail, and PG_NewParticle then kills the particle.
  for (int i = 0; i < 5 && !sub; ++i) {
    PointInBox(box, &p->pos[0], &p->pos[1]);
    Subsector* s = R_SubsectorAtPoint(p->pos[0], p->pos[1]);
    if (s && s->sector == sec) sub = s;
  }
  if (!sub) return false;
  for (int i = 0; i < 10; ++i) {
    PointInBox(sub->bbox, &p->pos[0], &p->pos[1]);
    if (R_SubsectorAtPoint(p->pos[0], p->pos[1]) == sub) return true;
  }
  return false;
}

// The opening of a two-sided line: its higher floor and lower ceiling.
void LineOpening(const Line* line, fixed_t* highFloor, fixed_t* lowCeil) {
  // Both sectors are read without a test, so callers must first make sure that the line has two
  // sides.
  const Sector* f = line->frontSector;
  const Sector* b = line->backSector;
  *highFloor = f->floorHeight > b->floorHeight ? f->floorHeight : b->floorHeight;
  *lowCeil = f->ceilingHeight < b->ceilingHeight ? f->ceilingHeight : b->ceilingHeight;
}

// Carried through the block walk: the step's ends, box and height go in, and the blocking line or
// the fact of a crossing comes out.
struct WallCheck {
  Particle* p;
  fixed_t box[4];
  fixed_t from[2], to[2];
  fixed_t z, radius;
  Line* hit;
  bool crossed;
};

// Returns 0 to stop the walk at a blocking line, with hit left set, and 1 to go on.
int CheckLineHit(Line* line, void* data) {
  auto* c = static_cast<WallCheck*>(data);
  const fixed_t* box = c->box;
  const fixed_t minX = line->v1->x < line->v2->x ? line->v1->x : line->v2->x;
  const fixed_t maxX = line->v1->x < line->v2->x ? line->v2->x : line->v1->x;
  const fixed_t minY = line->v1->y < line->v2->y ? line->v1->y : line->v2->y;
  const fixed_t maxY = line->v1->y < line->v2->y ? line->v2->y : line->v1->y;
  if (minX >= box[BOXRIGHT] || box[BOXLEFT] >= maxX || minY >= box[BOXTOP] || box[BOXBOTTOM] >= maxY) return 1;
  // The sides are those of the endless line, which is why the box test above must first limit the
  // check to the line's own extent. The radius only widens that box; the crossing is judged by the
  // centre.
  if (P_LinePointSide(c->from[0], c->from[1], line) == P_LinePointSide(c->to[0], c->to[1], line)) return 1;
  c->hit = line;
  if (!line->backSector) return 0;
  fixed_t highFloor, lowCeil;
  LineOpening(line, &highFloor, &lowCeil);
  // At z 10 with radius 2, a floor step at 32 blocks, since 8 < 32. At z 64 the span 62 to 66 fits
  // an opening from 32 to 128.
  if (c->z - c->radius < highFloor || c->z + c->radius > lowCeil) return 0;
  // Taken back because the particle fits through; a later line of the walk may still block it.
  c->hit = nullptr;
  c->crossed = true;
  return 1;
}

// The horizontal step; returns false when the particle died.
bool MoveHorizontal(Particle* p, const ParticleStage* st) {
  // A contact lasts only until the next horizontal step. It survives while the particle has no
  // horizontal momentum, which PG_MoveParticle relies on.
  p->contact = nullptr;
  WallCheck c{};
  c.p = p;
  c.from[0] = p->pos[0];
  c.from[1] = p->pos[1];
  c.to[0] = p->pos[0] + p->mov[0];
  c.to[1] = p->pos[1] + p->mov[1];
  c.z = PG_ParticleZ(p);
  c.radius = st->radius;
  c.box[BOXLEFT] = (c.from[0] < c.to[0] ? c.from[0] : c.to[0]) - st->radius;
  c.box[BOXRIGHT] = (c.from[0] < c.to[0] ? c.to[0] : c.from[0]) + st->radius;
  c.box[BOXBOTTOM] = (c.from[1] < c.to[1] ? c.from[1] : c.to[1]) - st->radius;
  c.box[BOXTOP] = (c.from[1] < c.to[1] ? c.to[1] : c.from[1]) + st->radius;
  P_NewValidCount();
  const int x0 = P_BlockColumn(c.box[BOXLEFT]), x1 = P_BlockColumn(c.box[BOXRIGHT]);
  const int y0 = P_BlockRow(c.box[BOXBOTTOM]), y1 = P_BlockRow(c.box[BOXTOP]);
  bool stopped = false;
  for (int x = x0; x <= x1 && !stopped; ++x)
    for (int y = y0; y <= y1 && !stopped; ++y)
      if (!P_ForEachLineInBlock(x, y, CheckLineHit, &c)) stopped = true;
  if (c.hit) {
    if (!PG_TouchParticle(p, st, 1)) return false;
    const double lx = -c.hit->dx / 65536.0, ly = -c.hit->dy / 65536.0;
    const double len2 = lx * lx + ly * ly;
    // A line without length has no direction to reflect from, so the step is simply completed.
    if (len2 == 0) {
      p->pos[0] = c.to[0];
      p->pos[1] = c.to[1];
      return true;
    }
    const double mx = p->mov[0] / 65536.0, my = p->mov[1] / 65536.0;
    // Reflection keeps the part of the momentum along the line and reverses the part across it.
    // For a wall of 128 units along y and momentum (-8, 3), f is 3/128 and the result (8, 3),
    // before bounce scales it. The sums are in double because squared lengths would overflow 16.16
    // fixed point.
    const double f = (lx * mx + ly * my) / len2;
    p->mov[0] = FixedMul(static_cast<fixed_t>((2 * f * lx - mx) * 65536), st->bounce);
    p->mov[1] = FixedMul(static_cast<fixed_t>((2 * f * ly - my) * 65536), st->bounce);
    // The position is not advanced on a hit; the turned momentum carries the particle away on its
    // next move.
    p->contact = c.hit;
    return true;
  }
  p->pos[0] = c.to[0];
  p->pos[1] = c.to[1];
  // The sector can only change when an open line was crossed, so other steps save the lookup. If
  // no subsector is found, the old sector stays.
  if (c.crossed)
    if (Subsector* s = R_SubsectorAtPoint(p->pos[0], p->pos[1])) p->sector = s->sector;
  return true;
}

}  // namespace

// Without a minimum radius each axis is drawn separately, which fills a box. With one, a single
// distance is drawn and applied along a random direction, which leaves the middle empty.
void PG_RandomOffset(fixed_t* pos, fixed_t minRadius, fixed_t radius) {
  if (!minRadius) {
    // The product needs 64 bits: a radius of 300 units is 19660800, and times 255 that exceeds 32
    // bits.
    for (int i = 0; i < 3; ++i) pos[i] += static_cast<fixed_t>(static_cast<int64_t>(radius) * RandomByteDiff() / 255);
    return;
  }
  fixed_t d = static_cast<fixed_t>(static_cast<int64_t>(radius - minRadius) * RandomByteDiff() / 255);
  // Pushes the distance away from zero on either side. With radii 10 and 20, a draw of -4 becomes
  // -14 and a draw of 0 becomes 10.
  d += d < 0 ? -minRadius : minRadius;
  const int a = (M_RandomByte() << 5) & FINEMASK;
  const int b = static_cast<int>(std::acos(2 * M_RandomByte() * 0.003921569 - 1) * 1303.7972923935313) & FINEMASK;
  const fixed_t dir[3] = {FixedMul(finecosine[a], finesine[b]), FixedMul(finesine[a], finesine[b]),
                          FixedMul(finecosine[b], 54611)};
  for (int i = 0; i < 3; ++i) pos[i] += FixedMul(dir[i], d);
}

void PG_NewParticle(ParticleGen* g) {
  const GeneratorDef* def = g->def;
  MobjBase* src = g->source;
  // No model frames are looked up while the program has no model drawing:
  // a source never has a model.
  if (src && (g->flags & PGF_MODEL_ONLY)) return;
  // The slots form a ring: with a count of 3 the cursor runs 1, 2, 0. A particle still alive in
  // the slot is overwritten.
  if (++g->spawnCursor >= g->count || g->spawnCursor < 0) g->spawnCursor = 0;
  Particle* p = &g->ptcs[g->spawnCursor];

  p->stage = 0;
  if (M_RandomFraction() < def->altVariance && def->altStart >= 0 && def->altStart < PTC_STAGES)
    p->stage = static_cast<int8_t>(def->altStart);
  const GenStageDef& sd = def->stages[p->stage];
  p->tics = static_cast<int16_t>((1 - M_RandomFraction() * sd.variance) * sd.tics);

  for (int i = 0; i < 3; ++i) p->mov[i] = ToFixed(RandomFractionDiff() * def->vectorVariance) + g->vector[i];
  // These factors, about 1.1, 0.95 and 1.1 in fixed point, affect only the direction, since the
  // length is rescaled to the speed below.
  p->mov[0] = FixedMul(p->mov[0], 0x11999);
  p->mov[1] = FixedMul(p->mov[1], 0xF333);
  p->mov[2] = FixedMul(p->mov[2], 0x11999);
  const fixed_t speed = static_cast<fixed_t>((1 - M_RandomFraction() * def->speedVariance) * def->speed * 65536);
  fixed_t len = P_QuickDistance(P_QuickDistance(p->mov[0], p->mov[1]), p->mov[2]);
  // Prevents a division by zero. A momentum of zero stays zero, whatever the speed.
  if (!len) len = FRACUNIT;
  const fixed_t scale = FixedDiv(speed, len);
  for (fixed_t& m : p->mov) m = FixedMul(m, scale);

  const fixed_t minRadius = ToFixed(def->minSpawnRadius), radius = ToFixed(def->spawnRadius);
  if (src) {
    // Added after the scaling, so the source's own momentum does not count towards the particle's
    // speed.
    if (g->flags & PGF_ADD_MOMENTUM) {
      p->mov[0] += src->momx;
      p->mov[1] += src->momy;
      p->mov[2] += src->momz;
    }
    p->pos[0] = src->x;
    p->pos[1] = src->y;
    p->pos[2] = src->z - src->floorclip;
    PG_RandomOffset(p->pos, minRadius, radius);
    p->pos[2] += g->center[2];
    p->pos[0] += FixedMul(FineCos(src->angle), g->center[0]);
    p->pos[1] += FixedMul(FineSin(src->angle), g->center[0]);
  } else if (g->sector) {
    if (!PlaceOnPlane(g, p)) {
      Kill(p);
      return;
    }
  } else if (g->flags & PGF_UNTRIGGERED) {
    for (int i = 0; i < 3; ++i) p->pos[i] = g->center[i];
    PG_RandomOffset(p->pos, minRadius, radius);
  }

  if (g->sector) {
    p->sector = g->sector;
  } else {
    Subsector* s = R_SubsectorAtPoint(p->pos[0], p->pos[1]);
    p->sector = s ? s->sector : nullptr;
  }
  // PG_MoveParticle and PG_ParticleZ read the sector without a test, so a particle without one
  // must not stay alive.
  if (!p->sector) Kill(p);  // outside the map
}

// Setting tics to 0 does not change the stage here; the generator's loop does that on its next
// run.
int PG_TouchParticle(Particle* p, const ParticleStage* st, int wall) {
  if (st->flags & PTCF_DIE_TOUCH) {
    Kill(p);
    return 0;
  }
  if ((st->flags & PTCF_STAGE_TOUCH) || (wall && (st->flags & PTCF_STAGE_WALL_TOUCH)) ||
      (!wall && (st->flags & PTCF_STAGE_FLAT_TOUCH)))
    p->tics = 0;
  return 1;
}

void PG_MoveParticle(ParticleGen* g, Particle* p) {
  const ParticleStage* st = &g->stages[p->stage];
  const GeneratorDef* def = g->def;
  fixed_t hardRadius = st->radius / 2;
  p->mov[2] -= FixedMul(bw_values.gravity, st->gravity);

  if (st->flags & PTCF_FORCE) {
    fixed_t delta[3];
    bool have = true;
    if (g->source) {
      delta[0] = p->pos[0] - g->source->x;
      delta[1] = p->pos[1] - g->source->y;
      delta[2] = PG_ParticleZ(p) - (g->source->z + g->center[2]);
    } else if (g->flags & PGF_UNTRIGGERED) {
      delta[0] = p->pos[0] - g->center[0];
      delta[1] = p->pos[1] - g->center[1];
      delta[2] = PG_ParticleZ(p) - g->center[2];
    } else {
      // A plane generator has no centre for the force to act from.
      have = false;
    }
    if (have) {
      for (int i = 0; i < 3; ++i) delta[i] -= ToFixed(def->forceOrigin[i]);
      delta[2] = FixedMul(delta[2], 0x13333);
      const fixed_t dist = P_QuickDistance(P_QuickDistance(delta[0], delta[1]), delta[2]);
      if (dist) {
        if (def->force) {
          // The pull grows with the distance from the force radius and changes sign there: with a
          // radius of 100, a particle at 150 is drawn in by 50 times the force, and one at 80 is
          // pushed out by 20 times.
          const fixed_t pull = static_cast<fixed_t>(dist - def->forceRadius * 65536.0);
          const fixed_t force = ToFixed(def->force);
          for (int i = 0; i < 3; ++i) p->mov[i] -= FixedMul(FixedMul(FixedDiv(delta[i], dist), pull), force);
        }
        if (def->forceAxis[0] || def->forceAxis[1] || def->forceAxis[2]) {
          fixed_t ax[3];
          for (int i = 0; i < 3; ++i) ax[i] = ToFixed(def->forceAxis[i]);
          // The cross product stands at right angles to both axis and offset, so adding it drives
          // the particle around the axis.
          const fixed_t cross[3] = {FixedMul(ax[1], delta[2]) - FixedMul(ax[2], delta[1]),
                                    FixedMul(ax[2], delta[0]) - FixedMul(ax[0], delta[2]),
                                    FixedMul(ax[0], delta[1]) - FixedMul(ax[1], delta[0])};
          for (int i = 0; i < 3; ++i) p->mov[i] += cross[i] >> 8;
        }
      }
    }
  }

  if (st->resistance != FRACUNIT)
    for (fixed_t& m : p->mov) m = FixedMul(m, st->resistance);
  if (st->flags & PTCF_PLANE_FLAT) hardRadius = FRACUNIT;

  // A particle lying on a plane holds a marker instead of a height, so it takes no vertical step.
  if (p->pos[2] != PTC_ON_FLOOR && p->pos[2] != PTC_ON_CEILING) {
    Sector* sec = p->sector;
    fixed_t z = p->pos[2] + p->mov[2];
    int contact = 0;  // 1 floor, 2 ceiling
    if (z > sec->ceilingHeight - hardRadius) {
      // A sky plane removes the particle whatever its touch flags say.
      if (sec->ceilingPic == bw_values.skyFlatNum) {
        Kill(p);
        return;
      }
      if (!PG_TouchParticle(p, st, 0)) return;
      z = sec->ceilingHeight - hardRadius;
      contact = 2;
    } else if (z < sec->floorHeight + hardRadius) {
      if (sec->floorPic == bw_values.skyFlatNum) {
        Kill(p);
        return;
      }
      if (!PG_TouchParticle(p, st, 0)) return;
      z = sec->floorHeight + hardRadius;
      contact = 1;
    }
    if (contact) {
      p->mov[2] = FixedMul(-p->mov[2], st->bounce);
      // Only a bounce that leaves no vertical momentum turns the height into a marker, so a flat
      // particle with some bounce keeps leaving the plane.
      if (!p->mov[2] && (st->flags & PTCF_PLANE_FLAT)) z = contact == 1 ? PTC_ON_FLOOR : PTC_ON_CEILING;
    }
    p->pos[2] = z;
  }

  if (p->mov[0] || p->mov[1]) {
    MoveHorizontal(p, st);
    return;
  }
  const Line* line = p->contact;
  // A particle without horizontal momentum, moving vertically by less than half a unit a tic, is
  // resting on the edge of a two-sided line. Once its height lies within the opening nothing holds
  // it, so it goes.
  if (line && line->frontSector && line->backSector && std::abs(p->mov[2]) < 0x8000) {
    fixed_t highFloor, lowCeil;
    LineOpening(line, &highFloor, &lowCeil);
    const fixed_t z = PG_ParticleZ(p);
    if (z > highFloor && z < lowCeil) Kill(p);
  }
}
