// Particle generators: the slot table, their life and the per-tic loop.
#include <cstring>

#include "engine/core/console/con_main.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/lists/rl_main.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/particles/pg_main.h"
#include "engine/world/thinkers/p_think.h"
#include "engine/world/trace/p_geometry.h"
#include "kv/zone_tags.h"

// Runs particle generators as thinkers held in a fixed slot table. The spawn functions start them
// for object states, planes, object types, the map and damage, and run each new one ahead by its
// presim tics. After that PG_GeneratorThinker ages the generator, spawns what its accumulated rate
// allows, and moves, advances or ends its live particles. Order matters: the count must be set
// before PG_InitGenerator, which sizes the particle array from it, and the source, sector or types
// before presimulation, since they decide whether anything spawns.
ParticleGen* activePtcGens[PTC_MAX_GENERATORS];
float particleSpawnRate = 1;

namespace {

GeneratorDef* GenDef(int i) { return &defs.ptcGens[i]; }
int GenDefCount() { return defs.ptcGens ? defs.count[DEFK_GENERATOR].num : 0; }

// No generator starts on a dedicated server or with rend-particle 0.
bool MayStart() { return !bw_values.dedicated && rlParticles; }

fixed_t ToFixed(float v) { return FixedFromUnits(v); }

int SlotOf(const ParticleGen* g) {
  for (int i = 0; i < PTC_MAX_GENERATORS; ++i)
    if (activePtcGens[i] == g) return i;
  return -1;
}

// P_DiscardThinker replaces the thinker's function, so a changed function marks a destroyed
// generator while a caller still holds the pointer.
bool Destroyed(const ParticleGen* g) { return g->thinker.function != PG_GeneratorThinker; }

// New, initialised from the definition with the given count; NULL when no
// slot can be had.
ParticleGen* Start(GeneratorDef* def, int count) {
  if (!MayStart()) return nullptr;
  ParticleGen* g = PG_NewGenerator();
  if (!g) return nullptr;
  g->count = count;
  PG_InitGenerator(g, def);
  return g;
}

// The definition is not compared, so one running generator blocks the plane for every other flat
// definition.
bool PlaneHasGenerator(const Sector* sector, int plane) {
  for (ParticleGen* g : activePtcGens)
    if (g && g->sector == sector && g->ceiling == plane) return true;
  return false;
}

GeneratorDef* FindFlatGenerator(int flat) {
  for (int i = 0; i < GenDefCount(); ++i)
    if (GenDef(i)->flatNum >= 0 && GenDef(i)->flatNum == flat) return GenDef(i);
  return nullptr;
}

void SpawnPlaneGenerator(GeneratorDef* def, Sector* sector, int plane) {
  if (!MayStart()) return;
  float area = 1;
  int count = def->particles;
  if (def->flagsValue & PGF_AREA_COUNT) {
    float box[4] = {0, 0, 0, 0};
    P_FloatSectorBounds(sector, box);
    // The bounding box counts, not the sector's exact shape: 256 by 128 units gives 2 * 1 = 2, so
    // a definition of 10 particles gets 20. A tiny sector can round down to 0, which
    // PG_InitGenerator raises to 1.
    area = ((box[2] - box[0]) / 128) * ((box[3] - box[1]) / 128);
    count = static_cast<int>(area * def->particles);
  }
  ParticleGen* g = Start(def, count);
  if (!g) return;
  g->area = area;
  g->sector = sector;
  g->ceiling = plane;
  PG_Presimulate(g, def->presim);
}

struct TypeSpawn {
  ParticleGen* g;
};

int SpawnForMobj(Thinker* th, void* data) {
  ParticleGen* g = static_cast<TypeSpawn*>(data)->g;
  MobjBase* mo = reinterpret_cast<MobjBase*>(th);
  if (mo->type == g->type || mo->type == g->type2) {
    // The source is set for this one spawn, so that PG_NewParticle places the particle at this
    // object.
    g->source = mo;
    PG_NewParticle(g);
  }
  return 1;
}

// One particle for every map object of either of the generator's types.
void SpawnForType(ParticleGen* g) {
  TypeSpawn s{g};
  P_IterateThinkers(1, SpawnForMobj, &s);
  // Typed generators never record a sourceId, so a source left here could not be checked for
  // removal on the next tic.
  g->source = nullptr;
}

}  // namespace

void PG_Register() {
  // The old and new names are bound to the same two variables, so a change through either name is
  // seen through both.
  static const Cvar variables[] = {
      {"UseParticles", CVF_OLD_NAME, CVT_INT, &rlParticles, 0, 1, "1=Render particle effects."},
      {"PtcSpawnRate", CVF_OLD_NAME, CVT_FLOAT, &particleSpawnRate, 0, 5, "Particle spawn rate multiplier (default: 1)."},
      {"rend-particle", 0, CVT_INT, &rlParticles, 0, 1, "1=Render particle effects."},
      {"rend-particle-rate", 0, CVT_FLOAT, &particleSpawnRate, 0, 5, "Particle spawn rate multiplier (default: 1)."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterVariables(variables);
}

// This only forgets the pointers. Nothing is freed or discarded, so a level that goes on running
// needs PG_DestroyAll instead.
void PG_InitForLevel() { memset(activePtcGens, 0, sizeof(activePtcGens)); }

void PG_DestroyAll() {
  for (ParticleGen* g : activePtcGens)
    if (g) PG_DestroyGenerator(g);
}

// Returns NULL when every slot holds a static generator. The new one is zeroed but already in the
// thinker list with no definition, so the caller must set its count and call PG_InitGenerator
// before thinkers run again.
ParticleGen* PG_NewGenerator() {
  int slot = -1;
  for (int i = 0; i < PTC_MAX_GENERATORS && slot < 0; ++i)
    if (!activePtcGens[i]) slot = i;
  if (slot < 0) {
    // The oldest non-static one gives way (the first of equal ages).
    for (int i = 0; i < PTC_MAX_GENERATORS; ++i) {
      ParticleGen* g = activePtcGens[i];
      if (g->flags & PGF_STATIC) continue;
      if (slot < 0 || g->age > activePtcGens[slot]->age) slot = i;
    }
    if (slot < 0) return nullptr;
    PG_DestroyGenerator(activePtcGens[slot]);
  }
  auto* g = static_cast<ParticleGen*>(Z_MallocClear(sizeof(ParticleGen), ZONE_LEVEL, nullptr));
  g->thinker.function = PG_GeneratorThinker;
  activePtcGens[slot] = g;
  P_AppendThinker(&g->thinker);
  return g;
}

// A generator no longer in the table is accepted too. The count and array are cleared because
// PG_Presimulate can still touch the struct after this returns.
void PG_DestroyGenerator(ParticleGen* g) {
  int slot = SlotOf(g);
  if (slot >= 0) activePtcGens[slot] = nullptr;
  if (g->ptcs) Z_Free(g->ptcs);
  g->ptcs = nullptr;
  g->count = 0;
  P_DiscardThinker(&g->thinker);
}

void PG_InitGenerator(ParticleGen* g, GeneratorDef* def) {
  if (g->count < 1) g->count = 1;
  // Zero would be a real object type, and the thinker treats a type of 0 or more as typed.
  g->type = g->type2 = -1;
  g->def = def;
  g->flags = def->flagsValue;
  g->ptcs = static_cast<Particle*>(Z_Malloc(sizeof(Particle) * static_cast<size_t>(g->count), ZONE_LEVEL, nullptr));
  // Filling with 0xFF makes each signed stage -1, which marks the particle as unused. The same
  // fill would leave contact a wild pointer, so the next loop clears it.
  memset(g->ptcs, 0xFF, sizeof(Particle) * static_cast<size_t>(g->count));
  for (int i = 0; i < g->count; ++i) g->ptcs[i].contact = nullptr;
  for (int i = 0; i < PTC_STAGES; ++i) {
    const GenStageDef& sd = def->stages[i];
    ParticleStage& st = g->stages[i];
    st.type = static_cast<int16_t>(Def_ParseFlags(sd.type));
    st.flags = static_cast<int16_t>(Def_ParseFlags(sd.flags));
    // Kept as the factor that momentum is multiplied by: a resistance of 0.25 is stored as 0.75,
    // and 0 as FRACUNIT.
    st.resistance = ToFixed(1 - sd.resistance);
    st.bounce = ToFixed(sd.bounce);
    st.radius = ToFixed(sd.radius);
    st.gravity = ToFixed(sd.gravity);
  }
  for (int i = 0; i < 3; ++i) {
    g->center[i] = ToFixed(def->center[i]);
    g->vector[i] = ToFixed(def->vector[i]);
  }
}

// A generator whose maxAge is below tics destroys itself on the way, hence the test before each
// run. Setting the age back to 0 gives the survivor its full life afterwards.
void PG_Presimulate(ParticleGen* g, int tics) {
  for (; tics > 0 && !Destroyed(g); --tics) PG_GeneratorThinker(g);
  g->age = 0;
}

void PG_SpawnStateGenerator(GeneratorDef* def, MobjBase* mo) {
  if (!def || !mo) return;
  ParticleGen* g = Start(def, def->particles);
  if (!g) return;
  g->source = mo;
  // The thinker looks this id up to notice that the object has been removed.
  g->sourceId = mo->thinker.id;
  PG_Presimulate(g, def->presim);
}

void PG_SpawnFlatGenerators() {
  if (bw_values.gameTic % 4 || !GenDefCount()) return;
  for (int i = 0; i < bw_map.numSectors; ++i) {
    Sector* sec = P_SectorAt(i);
    for (int plane = 0; plane < 2; ++plane) {
      GeneratorDef* def = FindFlatGenerator(plane ? sec->ceilingPic : sec->floorPic);
      if (!def) continue;
      // A floor or ceiling flag overrides the plane on which the flat was found, and the floor
      // flag wins if both are set.
      int on = def->flagsValue & PGF_FLOOR ? 0 : def->flagsValue & PGF_CEILING ? 1 : plane;
      if (!PlaneHasGenerator(sec, on)) SpawnPlaneGenerator(def, sec, on);
    }
  }
}

void PG_SpawnTypeGenerators() {
  for (int i = 0; i < GenDefCount(); ++i) {
    GeneratorDef* def = GenDef(i);
    if (def->typeNum < 0) continue;
    ParticleGen* g = Start(def, def->particles);
    if (!g) return;
    g->type = def->typeNum;
    g->type2 = def->type2Num;
    PG_Presimulate(g, def->presim);
  }
}

void PG_SpawnMapGenerators(const char* mapId) {
  if (!mapId) return;
  for (int i = 0; i < GenDefCount(); ++i) {
    GeneratorDef* def = GenDef(i);
    if (!def->map[0] || strcasecmp(def->map, mapId)) continue;
    ParticleGen* g = Start(def, def->particles);
    if (!g) return;
    // With no source, sector or type, this flag is what lets the thinker spawn, and it makes
    // PG_NewParticle read center as a map position.
    g->flags |= PGF_UNTRIGGERED;
    PG_Presimulate(g, def->presim);
  }
}

extern "C" void PG_SpawnDamageGenerators(MobjBase* target, MobjBase* inflictor, int damage) {
  if (!MayStart() || !target || !inflictor || damage <= 0) return;
  for (int i = 0; i < GenDefCount(); ++i) {
    GeneratorDef* def = GenDef(i);
    if (def->damageNum != target->type) continue;
    ParticleGen* g = Start(def, def->particles);
    if (!g) return;
    // The area field carries the damage here, so a definition flagged for area count or rate
    // spawns faster after a harder hit.
    g->area = damage < 1 ? 1.0f : static_cast<float>(damage);
    g->flags |= PGF_UNTRIGGERED;
    const fixed_t tz = target->z + target->height / 2, iz = inflictor->z + inflictor->height / 2;
    g->center[0] += target->x;
    g->center[1] += target->y;
    g->center[2] += tz;
    g->vector[0] += target->x - inflictor->x;
    g->vector[1] += target->y - inflictor->y;
    g->vector[2] += tz - iz;
    // Only the direction is kept: a target 64 units east of the inflictor gives a vector of
    // FRACUNIT along x. The length can be 0 when both stand at one point, and the division is then
    // skipped.
    fixed_t len = P_QuickDistance(P_QuickDistance(g->vector[0], g->vector[1]), g->vector[2]);
    if (len)
      for (fixed_t& v : g->vector) v = FixedDiv(v, len);
    PG_Presimulate(g, def->presim);
  }
}

void PG_GeneratorThinker(void* gen) {
  auto* g = static_cast<ParticleGen*>(gen);
  const GeneratorDef* def = g->def;
  if (!(g->flags & PGF_UNTRIGGERED) && g->source && !P_ThinkerIdInUse(static_cast<uint16_t>(g->sourceId)))
    g->source = nullptr;
  ++g->age;
  // A negative maxAge means no limit. The limit itself is still lived through: with 35, the run
  // that reaches age 36 destroys the generator.
  if (def->maxAge >= 0 && g->age > def->maxAge) {
    PG_DestroyGenerator(g);
    return;
  }
  const bool typed = g->type >= 0 || g->type2 >= 0;
  if ((def->spawnAge < 0 || g->age <= def->spawnAge) &&
      (g->source || g->sector || typed || (g->flags & PGF_UNTRIGGERED))) {
    float rate = def->spawnRate;
    if (g->flags & (PGF_AREA_COUNT | PGF_AREA_RATE)) rate *= g->area;
    // Fractions carry over between tics, so a rate of 0.25 without variance spawns one particle
    // every fourth tic.
    g->spawnCount += (1 - M_RandomFraction() * def->spawnRateVariance) * particleSpawnRate * rate;
    while (g->spawnCount >= 1) {
      if (typed)
        SpawnForType(g);
      else
        PG_NewParticle(g);
      g->spawnCount -= 1;
    }
  }
  for (int i = 0; i < g->count; ++i) {
    Particle* p = &g->ptcs[i];
    if (p->stage < 0) continue;
    // With tics at 2 a particle moves on two runs and reaches the stage change on the third.
    if (p->tics-- > 0) {
      PG_MoveParticle(g, p);
      continue;
    }
    // The last stage is tested first because no entry follows it. A next stage whose type is 0
    // also ends the particle.
    if (p->stage != PTC_STAGES - 1 && g->stages[p->stage + 1].type) {
      const GenStageDef& sd = def->stages[++p->stage];
      p->tics = static_cast<int16_t>((1 - M_RandomFraction() * sd.variance) * sd.tics);
      PG_MoveParticle(g, p);
    } else {
      p->stage = -1;
    }
  }
}

// The size depends only on the index, so it stays the same between calls without being stored.
// Radius 8, variance 0.5 and index 7 give (0.0625 * 0.5 + 0.5) * 8 = 4.25.
float PG_ParticleSize(const GenStageDef* stage, int index) {
  static const float table[16] = {0.875f, 0.125f, 0.3125f, 0.75f, 0.5f,   0.375f, 0.5625f, 0.0625f,
                                  1,      0.6875f, 0.625f, 0.4375f, 0.8125f, 0.1875f, 0.9375f, 0.25f};
  const float v = stage->radiusVariance;
  if (!v) return stage->radius;
  return (table[index & 15] * v + (1 - v)) * stage->radius;
}

// The stored z may be a marker for lying on a plane, so heights must be read through here. A
// marked particle follows its plane when that moves.
fixed_t PG_ParticleZ(const Particle* p) {
  if (p->pos[2] == PTC_ON_CEILING) return p->sector->ceilingHeight - 2 * FRACUNIT;
  if (p->pos[2] == PTC_ON_FLOOR) return p->sector->floorHeight + 2 * FRACUNIT;
  return p->pos[2];
}
