// Particle generators and their particles: simulated by the world model,
// drawn by the renderer. Records of memory only (native pointers).
#pragma once

#include <cstdint>

#include "kv/fixed.h"
#include "kv/types.h"
#include "kv/world.h"

struct GeneratorDef;

// Generator flags (copied from the definition).
enum {
  PGF_STATIC = 0x1,          // never replaced when the slots are full
  PGF_ADD_MOMENTUM = 0x2,    // adds the source's momentum
  PGF_SPAWN_ONLY = 0x4,      // a state generator starts only on spawning
  PGF_FLOOR = 0x20,
  PGF_CEILING = 0x40,
  PGF_SPACE = 0x80,          // anywhere in the sector's height
  PGF_AREA_COUNT = 0x100,    // count and rate scaled by the area factor
  PGF_AREA_RATE = 0x400,     // rate scaled by the area factor
  PGF_MODEL_ONLY = 0x200,    // only for a source drawn with a 3D model
  PGF_UNTRIGGERED = 0x2000000,  // runs without source, placed at its centre
};

// Stage flags.
enum {
  PTCF_STAGE_TOUCH = 0x1,        // any contact ends the stage
  PTCF_DIE_TOUCH = 0x2,          // dies at a contact
  PTCF_PLANE_FLAT = 0x10,        // settles on planes
  PTCF_STAGE_WALL_TOUCH = 0x20,  // a wall contact ends the stage
  PTCF_STAGE_FLAT_TOUCH = 0x40,  // a plane contact ends the stage
  PTCF_FORCE = 0x100,            // the generator's force acts on it
};

// z markers of a particle resting on a plane.
constexpr fixed_t PTC_ON_CEILING = 0x7FFFFFFF;
constexpr fixed_t PTC_ON_FLOOR = static_cast<fixed_t>(0x80000000u);

constexpr int PTC_STAGES = 16;
constexpr int PTC_MAX_GENERATORS = 96;

struct Particle {
  int8_t stage;    // -1 dead
  int16_t tics;    // left in the stage
  fixed_t pos[3];  // z may hold a plane marker
  fixed_t mov[3];
  Sector* sector;
  Line* contact;   // the line it rests against, NULL none
};

struct ParticleStage {
  int16_t type, flags;
  fixed_t resistance;  // (1 - resistance) x 65536
  fixed_t bounce;
  fixed_t radius;
  fixed_t gravity;
};

struct ParticleGen {
  Thinker thinker;  // always first
  Sector* sector;   // plane sector
  int32_t ceiling;  // plane: 0 floor, 1 ceiling
  float area;       // sector area in 128 x 128 cells, or the damage
  GeneratorDef* def;
  MobjBase* source;
  int32_t sourceId;
  int32_t type, type2;  // -1 none
  fixed_t center[3];
  fixed_t vector[3];
  int32_t flags;
  float spawnCount;
  int32_t spawnCursor;  // the particle slot used last
  int32_t age;
  int32_t count;
  Particle* ptcs;
  ParticleStage stages[PTC_STAGES];
};
