// Pickups, damage and death on fixture maps: the give rules and their
// limits, items taken once with their messages, armour, god mode and the
// protected sector, pain and retaliation, death with counts and drops.
#include "game/rules/monsters/tests/combat_fixture.h"

namespace {

// Exercises the give, touch and damage rules on a small two-column grid map and checks the fields
// they leave in the player and the map objects. SetUp builds the map right after the base
// fixture's own set-up, so a test can spawn at once. A test first defines an item or monster type,
// then spawns it, and then either calls a rule directly or moves the player into the object. The
// table tests run all their rows on one player, so each pass must set again the fields its row
// depends on.
class InterTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    GridMap g;
    g.columns = 2;
    Build(g);
  }
};

TEST_F(InterTest, AmmoFollowsSkillAndDroppedClips) {
  Mobj* mo = MakePlayer(100, 100);
  Player& p = *mo->player;
  // The numbers fit a clip of 10 rounds: doubled to 20 at skills 0 and 4, and halved to 5 when
  // clips is 0. Five clips of 4 shells make 20.
  struct Case {
    int skill, type, clips, expected;
  } cases[] = {{0, AM_CLIP, 1, 20}, {4, AM_CLIP, 1, 20}, {1, AM_CLIP, 0, 5}, {2, AM_SHELL, 5, 20},
               {2, AM_MISL, 1, 1}};
  for (const Case& c : cases) {
    gameSkill = c.skill;
    // Starting from zero makes the total equal to what this row gave; bullets left from an earlier
    // row would add up.
    p.ammo[c.type] = 0;
    EXPECT_EQ(P_GiveAmmo(&p, c.type, c.clips), 1);
    EXPECT_EQ(p.ammo[c.type], c.expected) << "skill " << c.skill << " type " << c.type;
  }
  p.ammo[AM_CELL] = p.maxAmmo[AM_CELL];
  EXPECT_EQ(P_GiveAmmo(&p, AM_CELL, 1), 0) << "full";
  EXPECT_EQ(P_GiveAmmo(&p, AM_NOAMMO, 1), 0);
  // Room for one shell is left, so a give of 20 has to stop at the maximum.
  p.ammo[AM_SHELL] = p.maxAmmo[AM_SHELL] - 1;
  P_GiveAmmo(&p, AM_SHELL, 5);
  EXPECT_EQ(p.ammo[AM_SHELL], p.maxAmmo[AM_SHELL]) << "clamped";
  // The first bullets switch from the fist.
  p.ammo[AM_CLIP] = 0;
  p.readyWeapon = WP_FIST;
  // Overwritten first, because the gives above may have set it: the pistol seen below must come
  // from this one.
  p.pendingWeapon = 10;
  P_GiveAmmo(&p, AM_CLIP, 1);
  EXPECT_EQ(p.pendingWeapon, WP_PISTOL);
}

TEST_F(InterTest, ItemInReachIsTakenOnceWithItsMessage) {
  texts[31] = const_cast<char*>("Small medical pack used.");
  DefineItem(50, 68, MF_COUNTITEM);
  Mobj* mo = MakePlayer(100, 100);
  mo->player->health = mo->health = 50;
  Mobj* far = Spawn(50, 300, 100);
  Spawn(50, 130, 100);
  ASSERT_TRUE(P_MoveMobjTo(mo, U(110), U(100), 0));
  // Player and map object each keep a health value, and the pickup has to raise both: 50 + 10 =
  // 60.
  EXPECT_EQ(mo->player->health, 60);
  EXPECT_EQ(mo->health, 60);
  EXPECT_STREQ(mo->player->message, "Small medical pack used.");
  EXPECT_EQ(mo->player->itemCount, 1);
  EXPECT_EQ(mo->player->bonusCount, 6);
  EXPECT_EQ(sounds, std::vector<std::string>{"32>0"});
  Tick(1);
  ASSERT_TRUE(P_MoveMobjTo(mo, U(120), U(100), 0));
  EXPECT_EQ(mo->player->health, 60) << "taken once";
  EXPECT_FALSE(P_IsRemoved(far)) << "out of reach";
  // The player and the far item are left; the item at 130 is gone.
  EXPECT_EQ(CountMobjs(), 2);
}

TEST_F(InterTest, HealthItemsRespectTheirLimits) {
  Mobj* mo = MakePlayer(100, 100);
  // Sprite 68 is refused at 100 health and stays on the map, while sprite 60 is used up even at
  // 200, where it adds nothing. Sprite 69 stops at 100, sprite 70 at 200.
  struct Case {
    int sprite, health, after;
    bool taken;
  } cases[] = {{68, 100, 100, false}, {60, 100, 101, true}, {60, 200, 200, true},
               {69, 90, 100, true},   {70, 150, 200, true}};
  for (const Case& c : cases) {
    DefineItem(51, c.sprite);
    Mobj* item = Spawn(51, 100, 100);
    mo->player->health = mo->health = c.health;
    P_SpecialThing(item, mo);
    EXPECT_EQ(mo->player->health, c.after) << "sprite " << c.sprite;
    EXPECT_EQ(P_IsRemoved(item), c.taken) << "sprite " << c.sprite;
  }
  // Out of reach in height: nothing.
  DefineItem(51, 60);
  // Sprite 60 is taken even at full health, so only the height of 80 can be why this one stays.
  Mobj* high = Spawn(51, 100, 100, U(80));
  P_SpecialThing(high, mo);
  EXPECT_FALSE(P_IsRemoved(high));
}

TEST_F(InterTest, CoopWeaponsStayAndKeysStayInNetGames) {
  Mobj* mo = MakePlayer(100, 100);
  fake.values[EV_NETGAME] = 1;
  DefineItem(52, 92);  // shotgun
  Mobj* gun = Spawn(52, 100, 100);
  P_SpecialThing(gun, mo);
  EXPECT_TRUE(mo->player->weaponOwned[WP_SHOTGUN]);
  EXPECT_EQ(mo->player->pendingWeapon, WP_SHOTGUN);
  EXPECT_FALSE(P_IsRemoved(gun)) << "the weapon stays for the others";
  int ammo = mo->player->ammo[AM_SHELL];
  P_SpecialThing(gun, mo);
  EXPECT_EQ(mo->player->ammo[AM_SHELL], ammo) << "owned: nothing more";
  DefineItem(53, 62);  // key 0
  Mobj* key = Spawn(53, 100, 100);
  P_SpecialThing(key, mo);
  EXPECT_TRUE(mo->player->keys[0]);
  EXPECT_FALSE(P_IsRemoved(key));
  fake.values[EV_NETGAME] = 0;
}

TEST_F(InterTest, ArmourGodModeAndProtectedSectors) {
  Mobj* mo = MakePlayer(100, 100);
  Player& p = *mo->player;
  // In the second row half of 100 would be 50, but 30 points are left: 70 gets through, health
  // ends at 30 and the spent armour loses its type. In the third, a third of 30 costs 10 points
  // and 20 health.
  struct Case {
    const char* what;
    int armorType, armorPoints, cheats, special, damage;
    int health, pointsAfter, typeAfter;
  } cases[] = {
      {"blue absorbs half", 2, 60, 0, 0, 100, 50, 10, 2},
      {"blue runs out", 2, 30, 0, 0, 100, 30, 0, 0},
      {"green absorbs a third", 1, 100, 0, 0, 30, 80, 90, 1},
      {"god mode", 0, 0, CF_GODMODE, 0, 50, 100, 0, 0},
      {"god mode yields to 1000", 0, 0, CF_GODMODE, 0, 10000, 0, 0, 0},
      {"special 11 keeps 1", 0, 0, 0, 11, 500, 1, 0, 0},
  };
  for (const Case& c : cases) {
    p.health = mo->health = 100;
    // The 10000 row kills the player before the last row runs, so health and MF_SHOOTABLE are
    // restored on each pass. playerState is not, which is why the death still shows after the
    // loop.
    mo->flags |= MF_SHOOTABLE;
    p.armorType = c.armorType;
    p.armorPoints = c.armorPoints;
    p.cheats = c.cheats;
    Room(0, 0)->special = static_cast<int16_t>(c.special);
    P_InflictDamage(mo, nullptr, nullptr, c.damage);
    EXPECT_EQ(p.health, c.health) << c.what;
    EXPECT_EQ(p.armorPoints, c.pointsAfter) << c.what;
    EXPECT_EQ(p.armorType, c.typeAfter) << c.what;
  }
  EXPECT_EQ(p.playerState, PST_DEAD) << "the 10000 killed";
}

TEST_F(InterTest, DamageThrustsPainsAndTurnsTheVictimOnItsAttacker) {
  DefineMonster(12, A_SargAttack, true, false, 150);
  DefineMonster(3, A_SargAttack, true, false, 700);
  (*engineTable.mobjInfo)[12].painChance = 0;
  Mobj* player = MakePlayer(400, 128);
  Mobj* demon = Spawn(12, 100, 128);
  Mobj* other = Spawn(12, 100, 300);
  // Inflictor and source differ on purpose: the push comes from where the player stands, the blame
  // goes to the other monster.
  P_InflictDamage(demon, player, other, 10);
  EXPECT_LT(demon->momx, 0) << "pushed away from the inflictor";
  // With a mass of 100 this is 81920, or 1.25 units, and negative because the inflictor stands at
  // the larger x. The 2 allows for rounding.
  EXPECT_NEAR(demon->momx, -10 * 819200 / 100, 2) << "damage x 12.5 units / mass";
  EXPECT_EQ(demon->health, 140);
  EXPECT_EQ(demon->target, other) << "monsters fight each other";
  EXPECT_EQ(demon->threshold, 99) << "100, and the see state's chase counted one down";
  EXPECT_EQ(P_StateNum(demon), Base(12) + ST_SEE);
  // The resurrecting monster is not retaliated against; it retaliates always.
  Mobj* vile = Spawn(3, 300, 300);
  Mobj* calm = Spawn(12, 300, 100);
  P_InflictDamage(calm, vile, vile, 1);
  EXPECT_EQ(calm->target, nullptr);
  // The monster is already busy with the player, and one hit must still turn it on the new
  // attacker.
  vile->threshold = 50;
  vile->target = player;
  P_InflictDamage(vile, calm, calm, 1);
  EXPECT_EQ(vile->target, calm);
}

TEST_F(InterTest, AKilledMonsterDropsWhatItsTypeSays) {
  DefineMonster(1, A_PosAttack, false, true, 20);
  DefineMonster(11, A_TroopAttack, true, true, 60);
  DefineItem(63, 78);
  Mobj* player = MakePlayer(400, 128);
  // A drop of -1 stands for a type that leaves nothing behind.
  struct Case {
    int type;
    int drops;
  } cases[] = {{1, 63}, {11, -1}};
  for (const Case& c : cases) {
    Mobj* m = Spawn(c.type, 100, 128);
    int kills = players[0].killCount, before = CountMobjs();
    P_InflictDamage(m, player, player, 1000);
    EXPECT_TRUE(m->flags & MF_CORPSE);
    EXPECT_FALSE(m->flags & MF_SHOOTABLE);
    EXPECT_EQ(m->height, U(56) / 4);
    EXPECT_EQ(P_StateNum(m), Base(c.type) + ST_XDEATH) << "overkill";
    EXPECT_EQ(players[0].killCount, kills + 1);
    EXPECT_EQ(CountMobjs(), before + (c.drops >= 0 ? 1 : 0));
    if (c.drops < 0) continue;
    Mobj* drop = nullptr;
    Thinker* head = engineTable.thinkerHead;
    for (Thinker* th = head->prev; th != head && !drop; th = th->prev)
      if (Mobj* mo = P_MobjOfThinker(th); mo && mo->type == c.drops) drop = mo;
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->flags & MF_DROPPED);
    // 255 << 12 is just under 16 map units.
    EXPECT_LE(std::abs(drop->x - m->x), 255 << 12);
    // A dropped clip gives half a clip.
    players[0].ammo[AM_CLIP] = 0;
    // The player is some 300 units away: a direct call does not test the sideways reach, only the
    // move does.
    P_SpecialThing(drop, player);
    EXPECT_EQ(players[0].ammo[AM_CLIP], 5);
  }
}

}  // namespace
