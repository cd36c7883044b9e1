// Particle generators on small maps: slots, life, the spawn triggers and
// the motion of the particles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/lists/rl_main.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/particles/pg_main.h"
#include "engine/world/thinkers/p_think.h"
#include "engine/world/trace/p_geometry.h"
#include "kv/export_table.h"
#include "world_fixture.h"

namespace {

// Tests the generators on a small map that is built anew for each test. SetUp swaps in the tests'
// own definitions, flag names and engine values, and TearDown puts the definitions back. Tests of
// life and spawning start a generator and run its thinker by hand or through the thinker list,
// while tests of motion place one live particle with OneParticle and call PG_MoveParticle
// directly. The expected numbers follow from the room heights and from the definition fields each
// test fills in.
constexpr int SKY = 77;

// Two rooms side by side, (0,0)-(128,128) and (128,0)-(256,128), joined by
// a two-sided line at x = 128; the right room's floor is at 32.
class Particles : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    GridLayout layout;
    layout.columns = 2;
    layout.heights = {{0, 128}, {32, 128}};
    map = std::make_unique<WorldMap>(layout);
    map->Publish();
    // Plane generators draw their points inside the subsector boxes, so these are filled from the
    // sector bounds.
    for (int i = 0; i < bw_map.numSubsectors; ++i) {
      Subsector* s = P_SubsectorAt(i);
      P_FloatSectorBounds(s->sector, s->bbox);
    }
    // The database is copied because SetUp points it at vectors owned by the fixture. TearDown
    // must restore it before those vectors are destroyed.
    savedDefs = defs;
    // The names that stage definitions may use here, each with the bit that Def_ParseFlags is to
    // return for it.
    flags = {{"pt_point", 1}, {"stage_touch", PTCF_STAGE_TOUCH}, {"die_touch", PTCF_DIE_TOUCH},
             {"flat", PTCF_PLANE_FLAT}, {"wall_touch", PTCF_STAGE_WALL_TOUCH}};
    defs.flags = flags.data();
    defs.count[DEFK_FLAG].num = static_cast<int>(flags.size());
    gens.assign(4, Plain());
    UseGens();
    bw_values = BwValues{};
    bw_values.gravity = FRACUNIT;
    bw_values.skyFlatNum = SKY;
    // Individual tests change both switches, so they are set again for each one.
    rlParticles = 1;
    particleSpawnRate = 1;
    PG_InitForLevel();
  }
  void TearDown() override {
    defs = savedDefs;
    bw_values = BwValues{};
    PG_InitForLevel();
    WorldTest::TearDown();
  }
  // Needed again after any change of the vector's size, since its storage may move and the count
  // would be out of date.
  void UseGens() {
    defs.ptcGens = gens.data();
    defs.count[DEFK_GENERATOR].num = static_cast<int>(gens.size());
  }
  // A generator of one point stage that never ends, spawning nothing by itself.
  static GeneratorDef Plain() {
    GeneratorDef d{};
    // Zero would be a valid flat or object type, so -1 keeps the definition out of every trigger
    // that goes by number.
    d.flatNum = d.typeNum = d.type2Num = d.damageNum = -1;
    // Negative ages mean that neither the life nor the spawning has an end. The spawn rate stays
    // 0, so particles appear only when a test asks for them.
    d.maxAge = d.spawnAge = -1;
    d.particles = 4;
    strcpy(d.stages[0].type, "pt_point");
    d.stages[0].tics = 1000;
    return d;
  }
  int Running() const {
    int n = 0;
    for (ParticleGen* g : activePtcGens) n += g != nullptr;
    return n;
  }
  static int Live(const ParticleGen* g) {
    int n = 0;
    for (int i = 0; i < g->count; ++i) n += g->ptcs[i].stage >= 0;
    return n;
  }
  // A generator with one live particle at (x, y, z) units, moving (mx, my, mz).
  ParticleGen* OneParticle(GeneratorDef& def, int x, int y, int z, fixed_t mx, fixed_t my, fixed_t mz) {
    // Skips the spawn functions, so neither presimulation nor random draws affect the particle.
    // The generator keeps a pointer to def, which must therefore live as long as the generator is
    // used.
    ParticleGen* g = PG_NewGenerator();
    // Must come before PG_InitGenerator, which allocates the particles by this count.
    g->count = 1;
    PG_InitGenerator(g, &def);
    Particle& p = g->ptcs[0];
    p.stage = 0;
    p.tics = 100;
    p.pos[0] = U(x);
    p.pos[1] = U(y);
    p.pos[2] = U(z);
    p.mov[0] = mx;
    p.mov[1] = my;
    p.mov[2] = mz;
    // The lookup is used without a test, so the point must lie inside the map.
    p.sector = R_SubsectorAtPoint(p.pos[0], p.pos[1])->sector;
    return g;
  }

  std::unique_ptr<WorldMap> map;
  DefDatabase savedDefs;
  std::vector<FlagDef> flags;
  // The definition database points into this vector; see UseGens before resizing it.
  std::vector<GeneratorDef> gens;
};

TEST_F(Particles, FullSlotTableGivesWayToTheOldestNonStatic) {
  TestMobj* mo = Spawn(64, 64);
  for (int i = 0; i < PTC_MAX_GENERATORS; ++i) PG_SpawnStateGenerator(&gens[0], &mo->base);
  ASSERT_EQ(Running(), PTC_MAX_GENERATORS);
  // Slots 40 and 70 tie at 500 while the others stay below 96, so only the order of the slots
  // decides between the two.
  for (int i = 0; i < PTC_MAX_GENERATORS; ++i) activePtcGens[i]->age = i == 40 || i == 70 ? 500 : i;
  ParticleGen* oldest = activePtcGens[40];
  gens[1] = Plain();
  PG_SpawnStateGenerator(&gens[1], &mo->base);
  EXPECT_NE(activePtcGens[40], oldest);  // the first of equal ages gives way
  EXPECT_EQ(activePtcGens[40]->def, &gens[1]);
  EXPECT_EQ(activePtcGens[70]->age, 500);
  // The replaced generator is compared through its old pointer: its thinker must be marked as
  // removed, not just dropped from the table.
  EXPECT_EQ(oldest->thinker.function, ThinkerRemoved());

  // With every generator static none may be evicted, so the spawn must fail and leave the table
  // exactly as it was.
  for (ParticleGen* g : activePtcGens) g->flags |= PGF_STATIC;
  ParticleGen* before[PTC_MAX_GENERATORS];
  memcpy(before, activePtcGens, sizeof(before));
  PG_SpawnStateGenerator(&gens[2], &mo->base);
  EXPECT_EQ(memcmp(before, activePtcGens, sizeof(before)), 0);
}

TEST_F(Particles, MaximumAgeEndsTheGeneratorAndFreesItsSlot) {
  gens[0].maxAge = 35;
  gens[0].presim = 10;
  TestMobj* mo = Spawn(64, 64);
  PG_SpawnStateGenerator(&gens[0], &mo->base);
  ParticleGen* g = activePtcGens[0];
  ASSERT_TRUE(g);
  EXPECT_EQ(g->age, 0);  // presimulation sets it back
  // After 35 runs the age equals maxAge, which is still allowed. The 36th run exceeds it and
  // destroys the generator.
  for (int run = 1; run <= 35; ++run) P_TickThinkers();
  EXPECT_EQ(activePtcGens[0], g);
  P_TickThinkers();
  EXPECT_EQ(activePtcGens[0], nullptr);
  gens[1] = Plain();
  PG_SpawnStateGenerator(&gens[1], &mo->base);
  EXPECT_EQ(activePtcGens[0]->def, &gens[1]);  // the slot is reused
}

TEST_F(Particles, SpawnsAtItsRateUntilTheSpawnAgeAndCyclesThroughItsSlots) {
  gens[0].spawnRate = 1;
  gens[0].particles = 3;
  // The last particle appears at age 5, moves at ages 5 and 6, and ends at age 7.
  gens[0].spawnAge = 5;
  gens[0].stages[0].tics = 2;  // then dies: stage 1 has no type
  TestMobj* mo = Spawn(64, 64, 0);
  PG_SpawnStateGenerator(&gens[0], &mo->base);
  ParticleGen* g = activePtcGens[0];
  std::vector<int> cursors;
  for (int tic = 0; tic < 8; ++tic) {
    PG_GeneratorThinker(g);
    cursors.push_back(g->spawnCursor);
  }
  // One spawn a tic for ages 1..5, each in the slot after the last used
  // (slot 0 counts as used at the start), wrapping at 3.
  EXPECT_EQ(cursors, (std::vector<int>{1, 2, 0, 1, 2, 2, 2, 2}));
  // Each lives 3 tics (2 moves, then the stage ends): none left at age 8.
  EXPECT_EQ(Live(g), 0);
}

TEST_F(Particles, StageChangesAndTheLastStageAlwaysEnds) {
  gens[0].stages[0].tics = 1;
  strcpy(gens[0].stages[1].type, "pt_point");
  gens[0].stages[1].tics = 1;
  strcpy(gens[0].stages[15].type, "pt_point");
  gens[0].stages[15].tics = 1;
  GeneratorDef& def = gens[0];
  ParticleGen* g = OneParticle(def, 64, 64, 64, 0, 0, 0);
  // The first run moves the particle and uses up its tic. The second enters stage 1 and moves, the
  // third moves again, and the fourth finds no type in stage 2, which gives 0, 1, 1, -1.
  g->ptcs[0].tics = 1;
  std::vector<int> stages;
  for (int tic = 0; tic < 4; ++tic) {
    PG_GeneratorThinker(g);
    stages.push_back(g->ptcs[0].stage);
  }
  EXPECT_EQ(stages, (std::vector<int>{0, 1, 1, -1}));

  g->ptcs[0].stage = 15;
  // With no tics left the very next run has to decide about the following stage.
  g->ptcs[0].tics = 0;
  PG_GeneratorThinker(g);
  EXPECT_EQ(g->ptcs[0].stage, -1);  // stage 0 has a type, but 15 is the last
}

// A state generator on an object at (32, 64, 40) spawning one particle a tic,
// each flying east at 2 units a tic.
ParticleGen* EastwardGenerator(GeneratorDef& def, TestMobj* mo) {
  def.spawnRate = 1;
  def.speed = 2;
  def.vector[0] = 1;
  PG_SpawnStateGenerator(&def, &mo->base);
  // Returns the first slot, so the table must be empty when this is called.
  return activePtcGens[0];
}

TEST_F(Particles, RemovedSourceStopsSpawningButParticlesMoveOn) {
  TestMobj* mo = Spawn(32, 64, 40);
  ParticleGen* g = EastwardGenerator(gens[0], mo);
  PG_GeneratorThinker(g);
  PG_GeneratorThinker(g);
  ASSERT_EQ(Live(g), 2);
  P_DetachMobj(&mo->base);
  // Once the thinker is discarded its id is no longer in use, which is how the generator learns
  // that its source has gone.
  P_DiscardThinker(&mo->base.thinker);
  const int cursor = g->spawnCursor;
  const fixed_t x = g->ptcs[cursor].pos[0];
  PG_GeneratorThinker(g);
  EXPECT_EQ(g->source, nullptr);
  // An unchanged cursor shows that nothing was spawned, while the larger x below shows that the
  // last particle still moved.
  EXPECT_EQ(g->spawnCursor, cursor);
  EXPECT_EQ(Live(g), 2);
  EXPECT_GT(g->ptcs[cursor].pos[0], x);
}

TEST_F(Particles, SpawnRateZeroStopsSpawnsNotMotion) {
  ParticleGen* g = EastwardGenerator(gens[0], Spawn(32, 64, 40));
  PG_GeneratorThinker(g);
  // The multiplier is read on each run, so a generator already running stops spawning at once.
  particleSpawnRate = 0;
  const Particle& p = g->ptcs[g->spawnCursor];
  const fixed_t x = p.pos[0];
  for (int i = 0; i < 5; ++i) PG_GeneratorThinker(g);
  EXPECT_EQ(Live(g), 1);
  EXPECT_GT(p.pos[0], x);
}

TEST_F(Particles, NewParticleLeavesTheSourceAtItsSpeed) {
  gens[0].speed = 3;
  gens[0].vector[2] = 1;
  gens[0].center[2] = 20;
  TestMobj* mo = Spawn(64, 64, 8);
  PG_SpawnStateGenerator(&gens[0], &mo->base);
  ParticleGen* g = activePtcGens[0];
  PG_NewParticle(g);
  const Particle& p = g->ptcs[g->spawnCursor];
  EXPECT_EQ(p.pos[0], U(64));
  // The object's z of 8 plus the centre's 20. Both spawn radii are 0, so no random offset is
  // added.
  EXPECT_EQ(p.pos[2], U(28));
  // The vector is rescaled to the speed in fixed point, so the result may miss 3 units by a few
  // fractions of 1/65536.
  EXPECT_NEAR(p.mov[2], U(3), 64);
  EXPECT_EQ(p.mov[0], 0);
  EXPECT_EQ(p.sector, map->SectorRec(0));
}

TEST_F(Particles, DamageGeneratorsFromTheExport) {
  // Fetched through the export table, so the test also covers the entry at index 233 and not only
  // the function.
  auto spawn = reinterpret_cast<void (*)(MobjBase*, MobjBase*, int)>(BW_ExportTable()->fn[233]);
  ASSERT_TRUE(spawn);
  gens[1].damageNum = 3;
  gens[1].spawnRate = 1;
  gens[1].speed = 4;
  TestMobj* target = Spawn(96, 64, 0);
  TestMobj* inflictor = Spawn(32, 64, 0);
  target->base.type = 3;
  inflictor->base.type = 9;

  // The first case starts a generator, and each later one changes a single condition that must
  // prevent it.
  struct Case {
    const char* what;
    bool withInflictor;
    int damage, targetType, particlesOn, dedicated;
    bool starts;
  } cases[] = {
      {"a hit", true, 10, 3, 1, 0, true},
      {"no damage", true, 0, 3, 1, 0, false},
      {"no inflictor", false, 10, 3, 1, 0, false},
      {"another type", true, 10, 4, 1, 0, false},
      {"particles off", true, 10, 3, 0, 0, false},
      {"dedicated server", true, 10, 3, 1, 1, false},
  };
  for (const Case& c : cases) {
    // Empties the table so that Running counts only what this case starts.
    PG_InitForLevel();
    target->base.type = c.targetType;
    rlParticles = c.particlesOn;
    bw_values.dedicated = c.dedicated;
    spawn(&target->base, c.withInflictor ? &inflictor->base : nullptr, c.damage);
    EXPECT_EQ(Running(), c.starts ? 1 : 0) << c.what;
  }
  rlParticles = 1;
  bw_values.dedicated = 0;
  target->base.type = 3;
  PG_InitForLevel();
  spawn(&target->base, &inflictor->base, 10);
  ParticleGen* g = activePtcGens[0];
  ASSERT_TRUE(g);
  EXPECT_EQ(g->def, &gens[1]);
  EXPECT_TRUE(g->flags & PGF_UNTRIGGERED);
  EXPECT_FLOAT_EQ(g->area, 10);
  EXPECT_EQ(g->center[0], U(96));
  // The centre is half the target's height above its z of 0.
  EXPECT_EQ(g->center[2], U(28));
  // The distance of 64 units from x 32 to x 96 is scaled down to a length of one unit.
  EXPECT_EQ(g->vector[0], FRACUNIT);  // from the inflictor towards the target
  EXPECT_EQ(g->vector[1], 0);
  PG_GeneratorThinker(g);
  const Particle& p = g->ptcs[g->spawnCursor];
  ASSERT_EQ(p.stage, 0);
  // The particle is spawned at the centre and moved once in the same run. Nothing changes its x
  // momentum in between, so it lies exactly one step away.
  EXPECT_EQ(p.pos[0], U(96) + p.mov[0]);
  EXPECT_GT(p.mov[0], U(3));
}

TEST_F(Particles, FlatGeneratorsEveryFourthTicOncePerPlane) {
  map->SectorRec(1)->floorPic = 12;
  gens[2].flatNum = 12;
  gens[2].flagsValue = PGF_FLOOR;
  gens[2].spawnRate = 1;
  gens[2].stages[0].radius = 2;
  // 5 is no multiple of 4, so nothing may start yet.
  bw_values.gameTic = 5;
  PG_SpawnFlatGenerators();
  EXPECT_EQ(Running(), 0);
  bw_values.gameTic = 8;
  PG_SpawnFlatGenerators();
  // The second call finds the plane already occupied, so one generator remains.
  PG_SpawnFlatGenerators();
  ASSERT_EQ(Running(), 1);
  ParticleGen* g = activePtcGens[0];
  EXPECT_EQ(g->sector, map->SectorRec(1));
  EXPECT_EQ(g->ceiling, 0);
  for (int i = 0; i < 4; ++i) {
    PG_NewParticle(g);
    const Particle& p = g->ptcs[g->spawnCursor];
    ASSERT_EQ(p.stage, 0);
    // The right room's floor at 32 plus the stage radius of 2.
    EXPECT_EQ(p.pos[2], U(34));
    EXPECT_GE(p.pos[0], U(128));
    EXPECT_LE(p.pos[0], U(256));
    EXPECT_EQ(p.sector, map->SectorRec(1));
  }
}

TEST_F(Particles, PlaneParticleDiesWhenNoPointFallsInTheSector) {
  // A sector record outside the map whose lines are those of room 0: every
  // point of its box lies in a subsector of another sector.
  Sector stray = *map->SectorRec(0);
  ParticleGen* g = PG_NewGenerator();
  g->count = 2;
  PG_InitGenerator(g, &gens[0]);
  // The address matches no sector of the map, so the comparison in PlaceOnPlane fails for all of
  // its tries.
  g->sector = &stray;
  PG_NewParticle(g);
  EXPECT_EQ(g->ptcs[g->spawnCursor].stage, -1);
}

TEST_F(Particles, PlaneContacts) {
  // Each case starts at z 10 in a room from 0 to 128. Falling 20 units would end at -10, below the
  // floor, and rising 130 would end at 140, above the ceiling. Without the flat flag the contact
  // height is half the radius of 2, so the bouncing particle stops 1 unit above the floor.
  struct Case {
    const char* what;
    const char* flags;
    float bounce;
    int ceilingPic;
    fixed_t momz;
    int stage;      // after the move
    fixed_t z;      // after the move, when alive
    fixed_t zOut;   // PG_ParticleZ
  } cases[] = {
      {"settles on the floor", "flat", 0, 0, -U(20), 0, PTC_ON_FLOOR, U(2)},
      {"bounces off the floor", "", 0.5f, 0, -U(20), 0, FRACUNIT, FRACUNIT},
      {"dies at a contact", "die_touch", 1, 0, -U(20), -1, 0, 0},
      {"vanishes in a sky ceiling", "", 1, SKY, U(130), -1, 0, 0},
      {"stops at a ceiling", "flat", 0, 0, U(130), 0, PTC_ON_CEILING, U(126)},
  };
  for (const Case& c : cases) {
    GeneratorDef def = Plain();
    strcpy(def.stages[0].flags, c.flags);
    def.stages[0].bounce = c.bounce;
    def.stages[0].radius = 2;
    // Set for every case, so that the sky ceiling of one case does not carry over to the next.
    map->SectorRec(0)->ceilingPic = static_cast<int16_t>(c.ceilingPic);
    ParticleGen* g = OneParticle(def, 64, 64, 10, 0, 0, c.momz);
    Particle& p = g->ptcs[0];
    PG_MoveParticle(g, &p);
    EXPECT_EQ(p.stage, c.stage) << c.what;
    // A dead particle's position is not part of the result, so the z values of those cases are not
    // compared.
    if (p.stage < 0) continue;
    EXPECT_EQ(p.pos[2], c.z) << c.what;
    EXPECT_EQ(PG_ParticleZ(&p), c.zOut) << c.what;
  }
  // A resting particle follows its plane.
  GeneratorDef def = Plain();
  strcpy(def.stages[0].flags, "flat");
  ParticleGen* g = OneParticle(def, 64, 64, 10, 0, 0, -U(20));
  PG_MoveParticle(g, &g->ptcs[0]);
  // No move follows: the marker alone makes the height read as the new floor plus 2 units, 24 + 2
  // = 26.
  map->SectorRec(0)->floorHeight = U(24);
  EXPECT_EQ(PG_ParticleZ(&g->ptcs[0]), U(26));
}

TEST_F(Particles, WallContacts) {
  GeneratorDef def = Plain();
  def.stages[0].bounce = 1;
  def.stages[0].radius = 2;
  // Into the outer west wall at x = 0: the x momentum reverses, speed kept.
  ParticleGen* g = OneParticle(def, 4, 64, 64, -U(8), U(3), 0);
  Particle& p = g->ptcs[0];
  // The step from x 4 to x -4 crosses the wall at 0, which has no back sector and so blocks at any
  // height.
  PG_MoveParticle(g, &p);
  EXPECT_EQ(p.pos[0], U(4));
  // The reflection is computed in double and cut back to fixed point, hence the small tolerance.
  EXPECT_NEAR(p.mov[0], U(8), 2);
  EXPECT_NEAR(p.mov[1], U(3), 2);
  ASSERT_NE(p.contact, nullptr);
  EXPECT_EQ(p.contact->backSector, nullptr);

  // Through the opening of the two-sided line at x = 128 into the right
  // room, above its floor: the sector changes.
  ParticleGen* g2 = OneParticle(def, 124, 64, 64, U(8), 0, 0);
  PG_MoveParticle(g2, &g2->ptcs[0]);
  // The step of 8 units from 124 is completed, because the span 62 to 66 fits between the floor at
  // 32 and the ceiling at 128.
  EXPECT_EQ(g2->ptcs[0].pos[0], U(132));
  EXPECT_EQ(g2->ptcs[0].sector, map->SectorRec(1));

  // Below the step of the right room's floor: a hit, and it stays.
  ParticleGen* g3 = OneParticle(def, 124, 64, 10, U(8), 0, 0);
  PG_MoveParticle(g3, &g3->ptcs[0]);
  // At z 10 the lower edge is 8, below the right room's floor at 32, so the position is not
  // advanced.
  EXPECT_EQ(g3->ptcs[0].pos[0], U(124));
  EXPECT_LT(g3->ptcs[0].mov[0], 0);
  EXPECT_EQ(g3->ptcs[0].sector, map->SectorRec(0));

  // Slow and resting against the two-sided line inside the opening: gone.
  GeneratorDef still = Plain();
  still.stages[0].radius = 2;
  ParticleGen* g4 = OneParticle(still, 126, 64, 64, 0, 0, 0);
  // The previous particle's contact is the two-sided line, which is borrowed here. With no
  // momentum the move skips the horizontal step, which would have cleared it.
  g4->ptcs[0].contact = g3->ptcs[0].contact;
  PG_MoveParticle(g4, &g4->ptcs[0]);
  EXPECT_EQ(g4->ptcs[0].stage, -1);
}

TEST_F(Particles, WallContactEndsTheStageWhenAsked) {
  GeneratorDef def = Plain();
  strcpy(def.stages[0].flags, "wall_touch");
  def.stages[0].bounce = 1;
  ParticleGen* g = OneParticle(def, 4, 64, 64, -U(8), 0, 0);
  PG_MoveParticle(g, &g->ptcs[0]);
  // The touch only uses up the remaining tics. The stage is still 0, because PG_MoveParticle does
  // not change stages on a touch.
  EXPECT_EQ(g->ptcs[0].tics, 0);
  EXPECT_EQ(g->ptcs[0].stage, 0);
}

TEST_F(Particles, RandomOffsetStaysWithinTheRadii) {
  for (int i = 0; i < 200; ++i) {
    fixed_t box[3] = {0, 0, 0};
    PG_RandomOffset(box, 0, U(300));  // a radius whose product needs 64 bits
    for (fixed_t v : box) EXPECT_LE(std::abs(v), U(300));
    fixed_t shell[3] = {0, 0, 0};
    PG_RandomOffset(shell, U(10), U(20));
    // The vertical part of the direction is scaled by 54611/65536, about 0.8333. Dividing by that
    // factor restores a round shell whose distance can be compared with the radii 10 and 20.
    const double d = std::sqrt(double(shell[0]) * shell[0] + double(shell[1]) * shell[1] +
                               double(shell[2]) * shell[2] / (0.8333 * 0.8333)) / FRACUNIT;
    EXPECT_GE(d, 9.9);
    EXPECT_LE(d, 20.1);
  }
}

TEST(ParticleSize, RadiusRandomnessFollowsTheTable) {
  GenStageDef st{};
  st.radius = 8;
  // Without variance the index has no influence and the plain radius is returned.
  EXPECT_FLOAT_EQ(PG_ParticleSize(&st, 5), 8);
  st.radiusVariance = 0.5f;
  EXPECT_FLOAT_EQ(PG_ParticleSize(&st, 7), (0.0625f * 0.5f + 0.5f) * 8);
  // Only the low four bits of the index count, and 23 & 15 is 7.
  EXPECT_FLOAT_EQ(PG_ParticleSize(&st, 23), PG_ParticleSize(&st, 7));
  // Entry 8 of the table is 1, so the full radius results for any variance.
  EXPECT_FLOAT_EQ(PG_ParticleSize(&st, 8), 8);
}

}  // namespace
