// Particle generators: 96 slots of thinkers started by map-object states,
// sector flats, map-object types, the map and damage, and the spawning and
// motion of their particles. PG_SpawnDamageGenerators is export 233.
#pragma once

#include "kv/defs.h"
#include "kv/engine_exports.h"
#include "kv/particles.h"

// The slot table (NULL = free).
extern ParticleGen* activePtcGens[PTC_MAX_GENERATORS];
// rend-particle-rate.
extern float particleSpawnRate;

// Console variables rend-particle and rend-particle-rate.
void PG_Register();
// Empties the slot table for a new level (the generators die with it).
void PG_InitForLevel();
// Every running generator destroyed (before the definitions they were made
// from are read again).
void PG_DestroyAll();

void PG_SpawnTypeGenerators();
void PG_SpawnMapGenerators(const char* mapId);
// Part of the engine's tic step: every 4th game tic.
void PG_SpawnFlatGenerators();
void PG_SpawnStateGenerator(GeneratorDef* def, MobjBase* mo);

float PG_ParticleSize(const GenStageDef* stage, int index);
fixed_t PG_ParticleZ(const Particle* p);

// Inner steps, for the tests.
ParticleGen* PG_NewGenerator();
void PG_InitGenerator(ParticleGen* g, GeneratorDef* def);
void PG_DestroyGenerator(ParticleGen* g);
void PG_Presimulate(ParticleGen* g, int tics);
void PG_GeneratorThinker(void* gen);
void PG_NewParticle(ParticleGen* g);
void PG_MoveParticle(ParticleGen* g, Particle* p);
void PG_RandomOffset(fixed_t* pos, fixed_t minRadius, fixed_t radius);
// 0 when the particle died.
int PG_TouchParticle(Particle* p, const ParticleStage* st, int wall);
