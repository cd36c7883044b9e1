// Monsters on fixture maps: waking on sight and on noise, chasing, the
// attacks' damage ranges, the player-slot search, the skull limit, and a
// scripted fight that runs the same twice.
#include <cstdint>

#include "combat_fixture.h"

namespace {

constexpr int kImp = 11, kImpBall = 31, kDemon = 12, kZombie = 1, kSkull = 18, kPain = 22;

fixed_t Distance(const Mobj* a, const Mobj* b) {
  double dx = (a->x - b->x) / 65536.0, dy = (a->y - b->y) / 65536.0;
  return static_cast<fixed_t>(std::sqrt(dx * dx + dy * dy) * 65536);
}

class MonsterTest : public CombatTest {};

TEST_F(MonsterTest, AMonsterThatSeesThePlayerWakesAndComesCloser) {
  GridMap g;
  g.columns = 4;
  Build(g);
  DefineMonster(kDemon, A_SargAttack, true, false);
  Mobj* player = MakePlayer(900, 128);
  Mobj* demon = Spawn(kDemon, 100, 128);
  demon->angle = 0;  // facing the player
  fixed_t before = Distance(demon, player);
  Tick(12);
  EXPECT_EQ(demon->target, player);
  int st = P_StateNum(demon) - Base(kDemon);
  EXPECT_TRUE(st == ST_SEE || st == ST_SEE2) << "state " << st;
  EXPECT_EQ(sounds.front(), "41") << "the see sound";
  Tick(60);
  EXPECT_LT(Distance(demon, player), before - U(150)) << "it chases on its directions";

  // Facing away and farther than melee reach, another one stays asleep.
  Mobj* away = Spawn(kDemon, 400, 200);
  away->angle = ANG180;
  Tick(30);
  EXPECT_EQ(P_StateNum(away), Base(kDemon) + ST_SPAWN);
}

// Rooms (0,0) and (1,0) and (1,1) open, (0,1) closed: the player in (0,0)
// cannot see the monster in (1,1), but its noise goes round the corner.
TEST_F(MonsterTest, AMonsterBehindAWallWakesOnlyWhenAShotIsHeard) {
  GridMap g;
  g.columns = 2;
  g.rows = 2;
  g.rooms = {{0, 128}, {0, 128}, {0, 0}, {0, 128}};
  Build(g);
  DefineMonster(kImp, A_TroopAttack, true, true);
  Mobj* player = MakePlayer(50, 200);
  Mobj* imp = Spawn(kImp, 300, 462);
  imp->angle = ANG180 + ANG45;  // toward the player
  Mobj* ambusher = Spawn(kImp, 450, 462);
  ambusher->flags |= MF_AMBUSH;
  ASSERT_FALSE(P_HasLineOfSight(imp, player));
  Tick(40);
  EXPECT_EQ(P_StateNum(imp), Base(kImp) + ST_SPAWN) << "not seen, not heard";
  P_AlertMonsters(player, player);
  EXPECT_EQ(Room(1, 1)->soundTarget, player);
  EXPECT_EQ(Room(0, 1)->soundTarget, nullptr) << "a closed sector passes no noise";
  Tick(11);
  EXPECT_EQ(imp->target, player);
  EXPECT_NE(P_StateNum(imp), Base(kImp) + ST_SPAWN);
  EXPECT_EQ(P_StateNum(ambusher), Base(kImp) + ST_SPAWN) << "an ambusher ignores a noise it cannot see";
}

TEST_F(MonsterTest, NoiseCrossesOneSoundBlockingLineButNotTwo) {
  GridMap g;
  g.columns = 4;
  Build(g);
  EastLine(0, 0)->flags |= 0x40;
  EastLine(2, 0)->flags |= 0x40;
  Mobj* player = MakePlayer(100, 128);
  P_AlertMonsters(player, player);
  EXPECT_EQ(Room(1, 0)->soundTarget, player);
  EXPECT_EQ(Room(2, 0)->soundTarget, player);
  EXPECT_EQ(Room(3, 0)->soundTarget, nullptr);
}

// Each attack run many times hurts by an amount in its range.
TEST_F(MonsterTest, MeleeAndMissileAttacksHurtWithinTheirRange) {
  GridMap g;
  g.columns = 3;
  Build(g);
  DefineMissile(kImpBall, 3);
  struct Case {
    const char* what;
    int type;
    void (*attack)(Mobj*);
    int distance;
    int low, high;
  } cases[] = {
      {"demon bite", kDemon, A_SargAttack, 40, 4, 40},
      {"imp claw", kImp, A_TroopAttack, 40, 3, 24},
      {"imp fireball", kImp, A_TroopAttack, 300, 3, 24},
      {"zombie pistol", kZombie, A_PosAttack, 300, 3, 15},
  };
  for (const Case& c : cases) {
    DefineMonster(c.type, c.attack, true, true);
    int lowest = 1000, highest = 0;
    for (int round = 0; round < 40; round++) {
      ClearWorld();
      Mobj* player = MakePlayer(100, 128);
      Mobj* monster = Spawn(c.type, 100 + c.distance, 128);
      monster->target = player;
      c.attack(monster);
      P_DestroyMobj(monster);  // one attack only
      Tick(40);  // the missile flies
      int lost = 100 - players[0].health;
      if (!lost) continue;  // a hitscan's spread can miss
      lowest = std::min(lowest, lost);
      highest = std::max(highest, lost);
    }
    EXPECT_GE(lowest, c.low) << c.what;
    EXPECT_LE(highest, c.high) << c.what;
    EXPECT_GT(highest, lowest) << c.what << ": the damage is drawn";
  }
}

TEST_F(MonsterTest, PlayerSearchExaminesAtMostTwoSlots) {
  Build(GridMap{});
  GridMap g;
  DefineMonster(kImp, A_TroopAttack, true, true);
  Mobj* imp = Spawn(kImp, 100, 100);
  EnginePlayer eps[2] = {};
  int slots[2] = {9, 12};
  for (int i = 0; i < 2; i++) {
    eps[i].inGame = 1;
    players[slots[i]].plr = &eps[i];
    players[slots[i]].health = 100;  // no objects: nobody to see
  }
  imp->lastLook = 9;
  EXPECT_EQ(P_FindPlayerTarget(imp, 1), 0);
  EXPECT_EQ(imp->lastLook, 9) << "9, then 12, then back at 9 it gives up";
  players[9] = players[12] = Player{};
  EXPECT_EQ(P_FindPlayerTarget(imp, 1), 0) << "nobody in game";
}

TEST_F(MonsterTest, PainElementalShootsNoSkullPastTwenty) {
  GridMap g;
  g.columns = 4;
  g.rows = 4;
  Build(g);
  DefineMonster(kSkull, A_SkullAttack, false, true, 100, 8, 16);
  DefineMonster(kPain, A_PainAttack, false, true, 400, 8, 31);
  Mobj* player = MakePlayer(900, 900);
  Mobj* pain = Spawn(kPain, 128, 128);
  pain->target = player;
  for (int i = 0; i < 21; i++) Spawn(kSkull, 600 + (i % 5) * 40, 300 + (i / 5) * 40);
  int before = CountMobjs();
  A_PainAttack(pain);
  EXPECT_EQ(CountMobjs(), before);
  P_DestroyMobj(static_cast<Mobj*>(Room(2, 1)->thingList));
  Tick(1);
  before = CountMobjs();
  A_PainAttack(pain);
  EXPECT_EQ(CountMobjs(), before + 1) << "with twenty it shoots one";
}

TEST_F(MonsterTest, MassacreKillsCountedMonstersAndSkulls) {
  GridMap g;
  g.columns = 2;
  Build(g);
  DefineMonster(kZombie, A_PosAttack, false, true, 20);
  DefineMonster(kSkull, A_SkullAttack, false, true, 100, 8, 16);
  (*engineTable.mobjInfo)[kSkull].flags &= ~MF_COUNTKILL;
  MakePlayer(400, 128);
  Mobj* zombie = Spawn(kZombie, 100, 100);
  Spawn(kSkull, 100, 200);
  EXPECT_EQ(P_Massacre(), 2);
  EXPECT_TRUE(zombie->flags & MF_CORPSE);
  EXPECT_EQ(players[0].health, 100);
  Tick(1);
  EXPECT_EQ(P_Massacre(), 1) << "the dead skull is still a skull; the dead zombie is not counted";
}

// A fight scripted from one start: the same world, tic by tic.
TEST_F(MonsterTest, AScriptedFightRunsTheSameTwice) {
  auto fight = [this](bool god) {
    GridMap g;
    g.columns = 3;
    g.rows = 2;
    Build(g);
    prndIndex = rndIndex = 0;
    DefineMissile(kImpBall, 3);
    DefineMonster(kImp, A_TroopAttack, true, true);
    DefineMonster(kDemon, A_SargAttack, true, false, 150, 10, 30);
    DefineMonster(kZombie, A_PosAttack, false, true, 20);
    Mobj* player = MakePlayer(100, 256);
    if (god) players[0].cheats |= CF_GODMODE;
    Spawn(kImp, 600, 100)->angle = ANG180;
    Spawn(kImp, 650, 400)->angle = ANG180;
    Spawn(kDemon, 500, 300)->angle = ANG180;
    Spawn(kZombie, 700, 256)->angle = ANG180;
    std::vector<uint32_t> sums;
    for (int tic = 0; tic < 400; tic++) {
      if (tic % 25 == 0 && players[0].health > 0) {
        // The player fires at whatever is ahead and makes noise.
        P_AlertMonsters(player, player);
        fixed_t slope = P_AimLine(player, player->angle, MISSILERANGE);
        P_FireLine(player, player->angle, MISSILERANGE, slope, 10);
      }
      Tick(1);
      uint32_t sum = 0;
      Thinker* head = engineTable.thinkerHead;
      for (Thinker* th = head->next; th != head; th = th->next) {
        Mobj* mo = P_MobjOfThinker(th);
        if (!mo) continue;
        for (uint32_t v : {uint32_t(mo->x), uint32_t(mo->y), uint32_t(mo->z), uint32_t(mo->health),
                           uint32_t(P_StateNum(mo)), uint32_t(mo->type)})
          sum = sum * 31 + v;
      }
      sums.push_back(sum);
    }
    return std::make_pair(sums, players[0].health);
  };
  auto [first, health1] = fight(false);
  P_ResetThinkers();
  auto [second, health2] = fight(false);
  EXPECT_EQ(first, second);
  EXPECT_EQ(health1, health2);
  EXPECT_LT(health1, 100) << "the monsters fought back";
  P_ResetThinkers();
  auto [third, health3] = fight(true);
  EXPECT_EQ(health3, 100) << "in god mode the player survives";
}


// The spawner boss: targets removed since it woke are dropped, none left
// fires nothing, and at skill 1 only every second call fires.
TEST_F(MonsterTest, SpawnerFiresAtLiveTargetsOnly) {
  GridMap g;
  g.columns = 3;
  Build(g);
  constexpr int kBrain = 25, kTarget = 27, kCube = 28;
  DefineType(kTarget, 20, 32, MF_NOBLOCKMAP | MF_NOSECTOR);
  DefineMissile(kCube, 0, 10);
  (*engineTable.mobjInfo)[kCube].flags |= MF_NOCLIP;
  DefineType(kBrain, 20, 56, MF_SOLID | MF_SHOOTABLE, 250);
  Mobj* brain = Spawn(kBrain, 100, 100);
  Mobj* first = Spawn(kTarget, 600, 200);
  Mobj* second = Spawn(kTarget, 600, 100);
  A_BrainAwake(brain);
  EXPECT_EQ(numSpawnerTargets, 2);
  P_DestroyMobj(first);
  Tick(1);  // freed
  auto cubes = [] {
    std::vector<Mobj*> found;
    Thinker* head = engineTable.thinkerHead;
    for (Thinker* th = head->next; th != head; th = th->next)
      if (Mobj* mo = P_MobjOfThinker(th); mo && mo->type == kCube) found.push_back(mo);
    return found;
  };
  gameSkill = 1;
  int fired = 0;
  for (int call = 0; call < 4; call++) {
    size_t before = cubes().size();
    A_BrainSpit(brain);
    fired += cubes().size() > before;
  }
  EXPECT_EQ(fired, 2) << "every second call at skill 1";
  for (Mobj* cube : cubes()) {
    EXPECT_EQ(cube->target, second) << "only the live target";
    EXPECT_EQ(cube->reactionTime, 1) << "straight east: under a tic of y travel still counts 1";
  }
  P_DestroyMobj(second);
  Tick(1);
  gameSkill = 3;
  size_t before = cubes().size();
  A_BrainSpit(brain);
  EXPECT_EQ(cubes().size(), before) << "no target: nothing fired";
}

}  // namespace

// Values a save or the definitions can give past what the rules count with:
// a reaction time at its type's lowest never runs out (nor overflows), and a
// step that would leave the fixed range is blocked.
namespace {
TEST_F(MonsterTest, ExtremeTimesAndPlacesStayInRange) {
  GridMap g;
  g.columns = 4;
  Build(g);
  DefineMonster(kDemon, A_SargAttack, true, false);
  MakePlayer(900, 128);
  Mobj* demon = Spawn(kDemon, 100, 128);
  demon->reactionTime = INT32_MIN;
  A_Chase(demon);
  EXPECT_EQ(demon->reactionTime, INT32_MIN);

  // As fast as the definitions' speeds go: the step would leave the fixed
  // range, and is blocked.
  Mobj* runner = Spawn(kDemon, 300, 128);
  (*engineTable.mobjInfo)[kDemon].speed = INT32_MAX;
  runner->moveDir = 0;  // east
  EXPECT_EQ(P_StepMonster(runner, 0), 0);
  EXPECT_EQ(runner->x, U(300));
}
}  // namespace
