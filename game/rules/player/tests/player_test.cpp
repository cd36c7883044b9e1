// The players on small maps: tic commands from the controls, movement and
// its limits, weapons raising, lowering and firing through their states,
// the commands' checks of numbers from outside, and the spawn spots.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/tests/mobj_fixture.h"
#include "game/rules/player/p_player.h"
#include "kv/tables.h"
#include "kv/values.h"

namespace {

// Sounds in the order they were played. The fake below fills the list and SetUp empties it, so a
// test can compare the whole list.
std::vector<int> sounds;
void PlaySoundShared(int sound, MobjBase*) { sounds.push_back(sound); }

// These must agree with the state numbers in weaponInfo, since the raising, lowering and firing
// code finds its states only through that table.
enum { S_PISTOL_READY = 10, S_PISTOL_DOWN = 11, S_PISTOL_UP = 12, S_PISTOL_ATK = 13, S_PISTOL_FLASH = 17,
       S_SHOTGUN_READY = 18, S_SHOTGUN_DOWN = 19, S_SHOTGUN_UP = 20 };

// Fixture that puts player 0 on a small generated map with just enough weapon states to raise,
// fire and lower the pistol and to change to the shotgun. Born places the player, Cmd makes a
// command and Run plays it for some tics.
class PlayerTest : public MobjTest {
 public:
  void SetUp() override {
    MobjTest::SetUp();
    sounds.clear();
    SetExport(export_ordinal::S_PlaySoundShared, reinterpret_cast<void*>(&PlaySoundShared));
    DefineType(MT_PLAYER, 16, 56, MF_SOLID | MF_SHOOTABLE | MF_DROPOFF | MF_PICKUP, 100);
    DefineType(MT_TFOG, 20, 16, MF_NOBLOCKMAP | MF_NOGRAVITY);
    State* st = St(0);
    // The player's stand, run and two attack states last forever, so a test sees the pose that the
    // code chose last and not one the table moved on to.
    for (int s : {int(S_PLAY), int(S_PLAY_RUN1), 154, 155}) st[s] = State{0, 0, 0, -1, nullptr, s, {}, nullptr, nullptr, nullptr};
    // Each state is cleared first, so its misc values are 0 and it does not move the sprite. The
    // pistol attack becomes 4 tics of waiting, the shot with 6 tics, 4 more, then A_ReFire with 5
    // and back to ready.
    auto set = [&](int n, int tics, auto action, int next) {
      st[n] = State{};
      st[n].tics = tics;
      st[n].action = reinterpret_cast<void (*)()>(action);
      st[n].nextState = next;
    };
    set(S_PISTOL_READY, 1, &A_WeaponReady, S_PISTOL_READY);
    set(S_PISTOL_DOWN, 1, &A_Lower, S_PISTOL_DOWN);
    set(S_PISTOL_UP, 1, &A_Raise, S_PISTOL_UP);
    set(S_PISTOL_ATK, 4, static_cast<void (*)(Player*, PlayerSprite*)>(nullptr), 14);
    set(14, 6, &A_FirePistol, 15);
    set(15, 4, static_cast<void (*)(Player*, PlayerSprite*)>(nullptr), 16);
    set(16, 5, &A_ReFire, S_PISTOL_READY);
    set(S_PISTOL_FLASH, 7, &A_Light1, 0);
    set(S_SHOTGUN_READY, 1, &A_WeaponReady, S_SHOTGUN_READY);
    set(S_SHOTGUN_DOWN, 1, &A_Lower, S_SHOTGUN_DOWN);
    set(S_SHOTGUN_UP, 1, &A_Raise, S_SHOTGUN_UP);
    (*engineTable.mobjInfo)[MT_PLAYER].spawnState = S_PLAY;
    // Neither mondrel nor brevane, so plasma is allowed and the double shotgun is not. Tests that
    // need other rules set their own mode.
    gameMode = GM_ALTIVOR;
  }

  // Player 0 born at (x, y) facing the angle (degrees) in a built map.
  Player& Born(int x, int y, int angle = 0) {
    // Each player and its engine half point at one another, since the code reaches the object only
    // through plr.
    for (int i = 0; i < 16; i++) {
      players[i].plr = &fake.players[i];
      fake.players[i].extraData = &players[i];
    }
    fake.players[0].inGame = 1;
    players[0].playerState = PST_REBORN;
    MapThing start{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(angle), 1, 7};
    P_SpawnPlayerMobj(&start, 0);
    // While this flag is set P_ApplyPlayerMove ignores the command's angle, and the turning tests
    // would not turn.
    fake.players[0].flags &= ~EPF_FIXANGLES;
    return players[0];
  }
  static Mobj* MoOf(Player& p) { return P_PlayerMobj(&p); }

  // Runs tics as the game does: the player, then the world's thinkers.
  static void Run(Player& p, const TicCmd& cmd, int tics) {
    for (int i = 0; i < tics; i++) {
      // Copied anew for each tic, because P_PlayerTic may change the command, for instance by
      // clearing the buttons of a special one.
      p.cmd = cmd;
      P_PlayerTic(&p);
      Tick(1);
    }
  }
  // The angle is given in full and cut to its upper 16 bits, as commands carry it. Moves must fit
  // a signed byte.
  static TicCmd Cmd(int forward, int side, angle_t angle, uint8_t buttons = 0) {
    TicCmd c{};
    c.forwardMove = static_cast<int8_t>(forward);
    c.sideMove = static_cast<int8_t>(side);
    c.angle = static_cast<int16_t>(angle >> 16);
    c.buttons = buttons;
    return c;
  }
};

// The distance the movement rules give for a thrust held for n tics on the
// ground: momentum grows by the thrust, moves the object, then friction.
double ExpectedRun(int move, int tics) {
  fixed_t v = 0;
  int64_t x = 0;
  for (int i = 0; i < tics; i++) {
    // 2048 is the thrust per unit of move on a normal floor, so a move of 50 adds 102400, about
    // 1.56 units a tic. The position takes the speed before friction reduces it, in the order the
    // game uses.
    v += move * 2048;
    x += v;
    v = FixedMul(v, FRICTION_NORMAL);
  }
  return x / 65536.0;
}

TEST_F(PlayerTest, RunningForwardMovesAlongTheAngleByTheSpeedsAndStrafingGoesRight) {
  GridMap g;
  g.columns = 8;
  // Wide enough that the run does not end at a wall, which would make the distance meaningless.
  g.roomWidth = 512;
  Build(g);
  Player& p = Born(100, 128);
  Mobj* mo = MoOf(p);
  Run(p, Cmd(50, 0, 0), 35);
  EXPECT_NEAR(mo->x / 65536.0 - 100, ExpectedRun(50, 35), 1.0);
  EXPECT_NEAR(mo->y / 65536.0, 128, 0.5) << "the fine sine of angle 0 is not quite 0";
  EXPECT_EQ(P_StateNum(mo), S_PLAY_RUN1) << "moving switches the stand state to running";
  EXPECT_GT(p.bob, 0);

  Player& q = Born(1000, 128, 90);  // facing north, strafing right goes east
  // Born hands back player 0 again with a new object, so the earlier pointer must not be used for
  // the second half.
  mo = MoOf(q);
  Run(q, Cmd(0, 40, ANG90), 10);
  EXPECT_NEAR(mo->x / 65536.0 - 1000, ExpectedRun(40, 10), 1.0);
  EXPECT_NEAR(mo->y / 65536.0, 128, 0.5);
}

// A body thrown by a telefrag's damage moves faster than the movement limit
// until its next move: its view bob is the most there is.
TEST_F(PlayerTest, ABodyThrownFasterThanTheLimitBobsAtMost) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  Mobj* mo = MoOf(p);
  // The squares are 25600 and 28900 units. In fixed point each still fits an int, but their sum of
  // 54500 units does not. A quarter of it is far above the cap of 16.
  mo->momx = 160 * FRACUNIT;
  mo->momy = 170 * FRACUNIT;
  P_UpdateViewHeight(&p);
  EXPECT_EQ(p.bob, 16 * FRACUNIT);
}

// A view height and its change from a save at their types' limits, or an
// eye height forced past its range: the view keeps between half the eye
// and the eye, and the view's height stops at the edge of the fixed range.
TEST_F(PlayerTest, ViewHeightsAtTheirTypesLimitsStayInRange) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  // Each row gives an eye height, the starting view height and its change, the object's z and the
  // view height expected after one update.
  const struct {
    int eye;
    fixed_t view, delta, z, viewHeight;
  } cases[] = {
      {41, U(41), INT32_MAX, 0, U(41)},
      {41, INT32_MIN, INT32_MIN, 0, U(41) / 2},
      {41, U(41), 0, INT32_MAX - U(1), U(41)},
      {INT32_MAX, U(41), 0, 0, U(512)},  // an eye of 1024 units: half of it at least
      {INT32_MIN, U(41), 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The forced eye heights are held to their range by the code under test: the largest int acts
    // as 1024 units, so the view rises to 512, and the smallest acts as 0.
    cfg.plrViewHeight = c.eye;
    p.plr->viewHeight = c.view;
    p.plr->deltaViewHeight = c.delta;
    MoOf(p)->z = c.z;
    P_UpdateViewHeight(&p);
    EXPECT_EQ(p.plr->viewHeight, c.viewHeight) << c.eye << " " << c.view << " " << c.delta << " " << c.z;
    // With z one unit below the largest value the sum passes the edge, so this compares against
    // the clamped result and not a wrapped one.
    EXPECT_EQ(p.plr->viewZ, FixedClamp(static_cast<int64_t>(c.z) + c.viewHeight));
  }
  // The setting is shared by the whole test program, so the usual height is put back.
  cfg.plrViewHeight = 41;
}

TEST_F(PlayerTest, TurningSetsTheAngleAndAWallStopsTheWalk) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  Mobj* mo = MoOf(p);
  Run(p, Cmd(0, 0, ANG90), 1);
  EXPECT_EQ(mo->angle, ANG90) << "the command's angle becomes the object's";
  Run(p, Cmd(50, 0, 0), 70);
  // The room is 256 wide and the player's radius 16, so its centre stops at 240.
  EXPECT_NEAR(mo->x / 65536.0, 256 - 16, 0.1) << "stopped by the east wall at its radius";
  EXPECT_NEAR(mo->y / 65536.0, 128, 0.5);
  // The last walk left the angle at 0. With the flag set, a command for 180 degrees has to leave
  // it there.
  p.plr->flags |= EPF_FIXANGLES;
  Run(p, Cmd(0, 0, ANG180), 1);
  EXPECT_EQ(mo->angle, 0u) << "while the angles are fixed the command does not turn the object";
}

TEST_F(PlayerTest, NoControlInTheAirAndReactionTimeHoldsThePlayer) {
  GridMap g;
  g.roomWidth = 1024;
  Build(g);
  Player& p = Born(128, 128);
  Mobj* mo = MoOf(p);
  // Well above the floor, so onGround becomes 0. P_PlayerTic is called directly and the world does
  // not tick, so nothing but the player's own thrust could change momx.
  mo->z = U(64);
  p.cmd = Cmd(50, 0, 0);
  P_PlayerTic(&p);
  EXPECT_EQ(mo->momx, 0) << "airborne without water: no thrust";
  mo->z = mo->floorz;
  // Back on the ground, where the same command would push, so only the reaction time can be what
  // holds the player.
  mo->reactionTime = 2;
  P_PlayerTic(&p);
  EXPECT_EQ(mo->momx, 0);
  EXPECT_EQ(mo->reactionTime, 1);
}

TEST_F(PlayerTest, FiringThePistolUsesOneBulletAndTheFlashRuns) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  // Raising takes a number of tics. The limit keeps a broken chain from looping forever, and the
  // assertion after it reports that case.
  for (int i = 0; i < 20 && P_WeaponSpriteState(&p, PS_WEAPON) != S_PISTOL_READY; i++) Run(p, Cmd(0, 0, 0), 1);
  ASSERT_EQ(P_WeaponSpriteState(&p, PS_WEAPON), S_PISTOL_READY);
  ASSERT_EQ(p.ammo[AM_CLIP], 50);
  p.attackDown = 0;
  // The ready state lasts one tic, so the button is seen at once, and the attack starts with its 4
  // tics of waiting in this same call.
  Run(p, Cmd(0, 0, 0, BT_ATTACK), 1);
  EXPECT_EQ(P_StateNum(MoOf(p)), 154) << "attack pose";
  Run(p, Cmd(0, 0, 0), 4);  // the shot comes after the first attack state
  EXPECT_EQ(p.ammo[AM_CLIP], 49);
  EXPECT_EQ(P_WeaponSpriteState(&p, PS_FLASH), S_PISTOL_FLASH);
  EXPECT_EQ(p.plr->extraLight, 1);
  // One pistol sound and nothing else since SetUp emptied the list.
  EXPECT_EQ(sounds, std::vector<int>{1});
  // The remaining 6, 4 and 5 tics lead back to ready, and the flash is gone after its 7. A_ReFire
  // finds the button up and does not start another shot.
  Run(p, Cmd(0, 0, 0), 20);
  EXPECT_EQ(p.ammo[AM_CLIP], 49) << "released: no refire";
  EXPECT_EQ(P_WeaponSpriteState(&p, PS_WEAPON), S_PISTOL_READY);
  EXPECT_EQ(P_WeaponSpriteState(&p, PS_FLASH), 0);
}

TEST_F(PlayerTest, SwitchingLowersTheOldWeaponAndRaisesTheNewInSixteenTicsEach) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  Run(p, Cmd(0, 0, 0), 20);
  p.weaponOwned[WP_SHOTGUN] = 1;
  // The request is handled before the weapon sprites in the same tic, so the first lowering step
  // already happens here. That is why the count below starts at 1.
  Run(p, Cmd(0, 0, 0, BT_CHANGE | (WP_SHOTGUN << BT_WEAPONSHIFT)), 1);
  EXPECT_EQ(p.pendingWeapon, WP_SHOTGUN);
  int lowered = 1, raised = 1;  // the raise starts in the tic the lowering ends
  // The bound of 40 turns a weapon that never arrives into a failed comparison instead of an
  // endless loop.
  while (p.readyWeapon != WP_SHOTGUN && lowered < 40) {
    Run(p, Cmd(0, 0, 0), 1);
    lowered++;
  }
  while (P_WeaponSpriteState(&p, PS_WEAPON) != S_SHOTGUN_READY && raised < 40) {
    Run(p, Cmd(0, 0, 0), 1);
    raised++;
  }
  EXPECT_EQ(lowered, 16) << "(128 - 32) / 6 tics down";
  EXPECT_EQ(raised, 16) << "and as many up";
  EXPECT_EQ(p.psprites[PS_WEAPON].sy, WEAPONTOP);
}

TEST_F(PlayerTest, WeaponNumbersOfCommandsAreChecked) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  // With everything owned, only the number and the game mode can decide whether a request is
  // accepted.
  for (int w = 0; w < 9; w++) p.weaponOwned[w] = 1;
  struct Case {
    int mode;
    uint8_t buttons;
    int pending;
  } cases[] = {
      {GM_ALTIVOR, BT_CHANGE | (15 << BT_WEAPONSHIFT), WP_NOCHANGE},  // bits 3..6 name no weapon
      {GM_ALTIVOR, BT_CHANGE | (9 << BT_WEAPONSHIFT), WP_NOCHANGE},
      {GM_ALTIVOR, BT_CHANGE | (8 << BT_WEAPONSHIFT), WP_SHOTGUN},     // no double shotgun outside brevane
      {GM_BREVANE, BT_CHANGE | (8 << BT_WEAPONSHIFT), WP_SUPERSHOTGUN},
      {GM_MONDREL, BT_CHANGE | (WP_PLASMA << BT_WEAPONSHIFT), WP_NOCHANGE},
      {GM_MONDREL, BT_CHANGE | (WP_BFG << BT_WEAPONSHIFT), WP_NOCHANGE},
      {GM_ALTIVOR, BT_SPECIAL | BT_CHANGE, WP_SHOTGUN},                 // next weapon after the pistol
      {GM_BREVANE, BT_SPECIAL | BT_JUMP, WP_FIST},                      // previous
  };
  // Ready and pending weapon are put back for each row, since an accepted request would otherwise
  // carry over and hide a refused one. Next and previous are therefore both counted from the
  // pistol.
  for (const Case& c : cases) {
    gameMode = c.mode;
    p.readyWeapon = WP_PISTOL;
    p.pendingWeapon = WP_NOCHANGE;
    p.cmd = Cmd(0, 0, 0, c.buttons);
    P_PlayerTic(&p);
    EXPECT_EQ(p.pendingWeapon, c.pending) << "mode " << c.mode << " buttons " << int(c.buttons);
  }
}

TEST_F(PlayerTest, AutomaticSwitchWantsMoreThanOneShotForTheDoubleShotgunAndTheBfg) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  gameMode = GM_BREVANE;
  struct Case {
    int owned;
    int ammoType, ammo;
    int chosen;
  } cases[] = {
      {WP_BFG, AM_CELL, 40, WP_FIST},  {WP_BFG, AM_CELL, 41, WP_BFG},
      {WP_SUPERSHOTGUN, AM_SHELL, 2, WP_FIST}, {WP_SUPERSHOTGUN, AM_SHELL, 3, WP_SUPERSHOTGUN},
  };
  for (const Case& c : cases) {
    // Clearing everything leaves the pistol without bullets, so P_EnoughAmmo has to choose, and
    // the single owned weapon is the only candidate besides the fist.
    memset(p.weaponOwned, 0, sizeof(p.weaponOwned));
    memset(p.ammo, 0, sizeof(p.ammo));
    p.weaponOwned[c.owned] = 1;
    p.ammo[c.ammoType] = c.ammo;
    p.readyWeapon = WP_PISTOL;
    p.psprites[PS_WEAPON].sy = WEAPONTOP;  // the lowering has all its way to go
    // The call also starts the lowering, which runs A_Lower at once. Near the bottom that would
    // complete the change and clear pendingWeapon before it could be checked.
    EXPECT_EQ(P_EnoughAmmo(&p), 0);
    EXPECT_EQ(p.pendingWeapon, c.chosen) << "weapon " << c.owned << " with " << c.ammo;
  }
}

// A weapon whose ammo type is "-" or "noammo" (types 4 and 5, past the
// four counts) always has enough: owned, it is the one switched to.
TEST_F(PlayerTest, AWeaponWithoutAmmoIsChosenWithoutReadingACount) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  gameMode = GM_BREVANE;
  // weaponInfo is shared by all tests, so the whole table is kept and put back at the end.
  const WeaponInfo saved[NUM_WEAPONS] = {weaponInfo[0], weaponInfo[1], weaponInfo[2], weaponInfo[3], weaponInfo[4],
                                         weaponInfo[5], weaponInfo[6], weaponInfo[7], weaponInfo[8]};
  for (int type : {4, 5})
    for (int weapon : {int(WP_PLASMA), int(WP_SUPERSHOTGUN), int(WP_CHAINGUN), int(WP_SHOTGUN), int(WP_PISTOL),
                       int(WP_MISSILE), int(WP_BFG)}) {
      memset(p.weaponOwned, 0, sizeof(p.weaponOwned));
      memset(p.ammo, 0, sizeof(p.ammo));
      for (int w = 0; w < NUM_WEAPONS; w++) weaponInfo[w].ammo = type;
      // The fist is the ready weapon and must fail its own check, or P_EnoughAmmo would return
      // before choosing anything.
      weaponInfo[WP_FIST].ammo = AM_CLIP;  // the ready weapon wants a clip it has not
      weaponInfo[WP_FIST].perShot = 1;
      p.weaponOwned[weapon] = 1;
      p.readyWeapon = WP_FIST;
      p.psprites[PS_WEAPON].sy = WEAPONTOP;
      EXPECT_EQ(P_EnoughAmmo(&p), 0);
      // The pistol comes before the missile launcher and the BFG and needs no ownership. With no
      // ammo type it always has enough, so those two are never reached.
      EXPECT_EQ(p.pendingWeapon, weapon == WP_MISSILE || weapon == WP_BFG ? WP_PISTOL : weapon)
          << "type " << type << " weapon " << weapon;
    }
  for (int w = 0; w < NUM_WEAPONS; w++) weaponInfo[w] = saved[w];
}

// Using ammo keeps the count a count whatever a definition or a save gave.
TEST_F(PlayerTest, UsingAmmoKeepsTheCountBetweenNoneAndTheLargest) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  const WeaponInfo saved = weaponInfo[WP_PISTOL];
  // Ammunition, amount per shot and what must be left. The lowest count less 1 would wrap to a
  // large number in 32 bits, and the largest count less the lowest amount is 2^32 - 1, so both
  // ends of the clamp are reached.
  struct Case {
    int32_t ammo, perShot, left;
  } cases[] = {{50, 1, 49}, {0, 1, 0}, {INT32_MIN, 1, 0}, {INT32_MAX, INT32_MIN, INT32_MAX}, {10, -5, 15}};
  for (const Case& c : cases) {
    weaponInfo[WP_PISTOL].perShot = c.perShot;
    p.readyWeapon = WP_PISTOL;
    p.ammo[AM_CLIP] = c.ammo;
    P_UseAmmo(&p);
    EXPECT_EQ(p.ammo[AM_CLIP], c.left) << c.ammo << " less " << c.perShot;
  }
  weaponInfo[WP_PISTOL] = saved;
}

// Attack states of no tics end in A_ReFire, which starts the attack again
// while the button is held: the chain through the action ends like a plain
// loop, held for a tic, and the weapon fires again in the next tic.
TEST_F(PlayerTest, ZeroTicAttackStatesThroughRefireAreHeldForATic) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  for (int i = 0; i < 20 && P_WeaponSpriteState(&p, PS_WEAPON) != S_PISTOL_READY; i++) Run(p, Cmd(0, 0, 0), 1);
  ASSERT_EQ(P_WeaponSpriteState(&p, PS_WEAPON), S_PISTOL_READY);
  State* st = St(0);
  const WeaponInfo saved = weaponInfo[WP_PISTOL];
  const State kept[4] = {st[S_PISTOL_ATK], st[14], st[15], st[16]};
  // Type 5 lies outside the counts, so P_EnoughAmmo keeps saying yes and nothing but the step
  // limit can end the chain.
  weaponInfo[WP_PISTOL].ammo = 5;  // a fist-like weapon that never runs out
  // All four attack states now pass in no time. The last runs A_ReFire, which enters the first
  // again from inside the call.
  for (int s = S_PISTOL_ATK; s <= 16; s++) st[s].tics = 0;
  // Empties the log so that the search below sees only the messages of this run.
  TakeLog();
  // Three tics cut the chain several times. The message must still appear once, because no chain
  // has ended by itself in between.
  Run(p, Cmd(0, 0, 0, BT_ATTACK), 3);
  EXPECT_EQ(p.psprites[PS_WEAPON].tics, 1);
  std::string log = TakeLog();
  EXPECT_NE(log.find("P_SetWeaponSprite: zero-tic weapon states loop at state "), std::string::npos) << log;
  EXPECT_EQ(log.find("zero-tic"), log.rfind("zero-tic")) << "said once: " << log;
  // The states are restored before the button is released, so the weapon goes through its normal
  // tics on the way back to ready.
  for (int s = 0; s < 4; s++) st[S_PISTOL_ATK + s] = kept[s];
  weaponInfo[WP_PISTOL] = saved;
  Run(p, Cmd(0, 0, 0), 20);
  EXPECT_EQ(P_WeaponSpriteState(&p, PS_WEAPON), S_PISTOL_READY) << "the weapon is ready again once released";
}

TEST_F(PlayerTest, UseWhileDeadAsksForRebirthAndLeavesTheView) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  p.playerState = PST_DEAD;
  p.plr->viewHeight = U(41);
  // Three tics at one unit each take the view from 41 to 38.
  Run(p, Cmd(0, 0, 0), 3);
  EXPECT_EQ(p.plr->viewHeight, U(38)) << "the view sinks by one unit a tic";
  Run(p, Cmd(0, 0, 0, BT_USE), 1);
  EXPECT_EQ(p.playerState, PST_REBORN);
}

TEST_F(PlayerTest, TicCommandsFromTheControls) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  auto hold = [](int a, bool on) { actions[a].on = on; };
  // The command is left unset on purpose to be filled by G_BuildTiccmd, so the zero check for
  // playback further down shows that each byte was written.
  auto build = [] {
    TicCmd c;
    G_BuildTiccmd(&c);
    return c;
  };
  // Controls are global and may be left on by something earlier. The list ends at an entry with an
  // empty name.
  for (GameAction* a = actions; a->name[0]; a++) a->on = 0;
  G_ResetTiccmdState();
  cfg.lookSpeed = 3;

  hold(GA_LOOKUP, true);
  // Building a command also moves the client's view, and that side effect is what is checked next.
  build();
  EXPECT_FLOAT_EQ(p.plr->clLookDir, 9) << "look speed times the look speed";
  hold(GA_LOOKUP, false);

  // Turning: slow for 5 tics, then walking (or running).
  hold(GA_TURNLEFT, true);
  angle_t before = p.plr->clAngle;
  std::vector<angle_t> turns;
  for (int i = 0; i < 6; i++) {
    TicCmd c = build();
    // The change per tic in the upper 16 bits, the unit of the command's angle. Turning left
    // increases the angle, so the values are positive.
    turns.push_back((p.plr->clAngle - before) >> 16);
    before = p.plr->clAngle;
    EXPECT_EQ(c.angle, static_cast<int16_t>(p.plr->clAngle >> 16));
  }
  EXPECT_EQ(turns, (std::vector<angle_t>{320, 320, 320, 320, 320, 640}));
  hold(GA_TURNLEFT, false);

  hold(GA_FORWARD, true);
  hold(GA_STRAFERIGHT, true);
  TicCmd c = build();
  // Walking gives 25 forward and 24 sideways. With the speed key the same controls give 50 and 40.
  EXPECT_EQ(c.forwardMove, 25);
  EXPECT_EQ(c.sideMove, 24);
  hold(GA_SPEED, true);
  c = build();
  EXPECT_EQ(c.forwardMove, 50);
  EXPECT_EQ(c.sideMove, 40);
  hold(GA_FORWARD, false);
  hold(GA_STRAFERIGHT, false);
  hold(GA_SPEED, false);

  hold(GA_FIRE, true);
  hold(GA_NEXTWEAPON, true);
  // 0x84 is BT_SPECIAL with BT_CHANGE. WeaponRequests refuses such a command when the attack bit
  // is set too, so the attack must not be in it.
  EXPECT_EQ(build().buttons, 0x84) << "next weapon drops the attack";
  hold(GA_FIRE, false);
  hold(GA_NEXTWEAPON, false);
  hold(GA_JUMP, true);
  hold(GA_WEAPON4, true);
  // The fourth weapon key stands for number 3, since weapon numbers start at 0.
  EXPECT_EQ(build().buttons, BT_CHANGE | (3 << BT_WEAPONSHIFT)) << "a weapon choice cancels the jump";
  hold(GA_JUMP, false);
  hold(GA_WEAPON4, false);

  // Both view directions lie beyond what a command can carry, so the pitch must stop at the limit
  // instead of wrapping to the other sign.
  for (float look : {150.0f, -150.0f}) {
    p.plr->clLookDir = look;
    EXPECT_EQ(build().pitch, look > 0 ? 32767 : -32767);
  }
  p.plr->clLookDir = 0;

  // Forward is held as well, so an all-zero command shows that the controls were ignored.
  fake.values[EV_PLAYBACK] = 1;
  hold(GA_FORWARD, true);
  c = build();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&c), 8), std::string(8, '\0')) << "demo playback: all zero";
  fake.values[EV_PLAYBACK] = 0;
  hold(GA_FORWARD, false);
}

TEST_F(PlayerTest, ViewLockAndCameraCommandsCheckTheirPlayerNumbers) {
  Build(GridMap{});
  Player& p = Born(128, 128);
  // The rows run in order on the same player. A refused line must leave the lock of the row before
  // it, which is why the two bad second numbers still expect 4. A lock on player 3 is stored as 4,
  // and 0 means no lock.
  struct Case {
    const char* line;
    bool ok;
    int lock;
  } cases[] = {
      {"setlock 3", true, 4},     {"setlock 0", true, 0},     {"setlock 3 0", true, 4},
      {"setlock 3 16", false, 4}, {"setlock 3 -1", false, 4}, {"setlock 99", true, 0},
      {"setlock", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Con_ExecuteLine(c.line, 0) != 0, c.ok) << c.line;
    EXPECT_EQ(p.viewLock & 0xFF, c.lock) << c.line;
  }
  EXPECT_TRUE(Con_ExecuteLine("lockmode 1", 0));
  // The mode is kept in a bit above the byte that holds the locked player, so the two do not
  // disturb one another.
  EXPECT_EQ(p.viewLock & 0x10000, 0x10000);
  // Players are numbered 0 to 15, so 16 is the first number to be refused.
  EXPECT_FALSE(Con_ExecuteLine("makecam 16", 0));
  EXPECT_TRUE(Con_ExecuteLine("makecam 0", 0));
  EXPECT_TRUE(P_IsCamera(MoOf(p)));
  // The command is a toggle, so the same line a second time must undo the first.
  EXPECT_TRUE(Con_ExecuteLine("makecam 0", 0));
  EXPECT_FALSE(P_IsCamera(MoOf(p))) << "twice restores the normal player";
  TakeLog();
  EXPECT_TRUE(Con_ExecuteLine("coord", 0) || gameState != GS_LEVEL);
}

TEST_F(PlayerTest, CameraFlyingAt45DegreesUpRisesAsFastAsItMovesOn) {
  GridMap g;
  // A high room, so a camera starting at 200 has space above it.
  g.rooms = {{0, 1024}};
  g.roomWidth = 1024;
  Build(g);
  Player& p = Born(128, 128);
  Mobj* mo = MoOf(p);
  p.plr->flags |= EPF_CAMERA;
  mo->z = U(200);
  // lookDir times 0.7727 gives degrees, so 45 degrees is a lookDir of about 58.2. At that angle
  // the forward and the upward part of the thrust should be equal.
  P_CameraThrust(&p, 0, 45 / 0.7727272727f, 50 * 2048, 0);
  // 64 is about a thousandth of a unit, room for rounding in the sine tables.
  EXPECT_NEAR(mo->momx, mo->momz, 64);
  EXPECT_GT(mo->momz, 0);
}

TEST_F(PlayerTest, ASpotTakenByALowerPlayerIsNotFree) {
  Build(GridMap{});
  Born(64, 64);
  players[1].plr = &fake.players[1];
  // The first spot is exactly where player 0 stands. The second is 128 units away along both axes,
  // far more than two radii of 16.
  MapThing taken{64, 64, 0, 2, 7}, open{192, 192, 0, 2, 7};
  EXPECT_FALSE(G_SpotIsFree(1, &taken));
  EXPECT_TRUE(G_SpotIsFree(1, &open));
}

TEST_F(PlayerTest, ARandomDeathmatchStartLeavesNoStandInObjectBehind) {
  GridMap g;
  g.columns = 2;
  Build(g);
  Born(64, 64);
  deathmatchStarts[0] = MapThing{320, 64, 0, 11, 7};
  deathmatchStarts[1] = MapThing{320, 192, 0, 11, 7};
  // deathmatchP points just past the last start, so this makes two of them available to the random
  // choice.
  deathmatchP = deathmatchStarts + 2;
  bodyQueueSlot = 0;
  players[1].plr = &fake.players[1];
  fake.players[1].inGame = 1;
  players[1].playerState = PST_REBORN;
  // Counted after player 0 is placed, so the difference is only what the random start adds.
  int before = CountMobjs();
  G_SpawnAtRandomStart(1);
  EXPECT_EQ(CountMobjs(), before + 2) << "the player's object and its teleport fog";
  EXPECT_EQ(sounds, std::vector<int>{35});
  EXPECT_EQ(bodyQueueSlot, 0) << "the object of the spot tests is no body";
  Mobj* mo = P_PlayerMobj(&players[1]);
  ASSERT_NE(mo, nullptr);
  // Both starts share this x, so the check holds whichever of them is drawn.
  EXPECT_EQ(mo->x, U(320));
  // Empties the list of starts again for the tests that follow.
  deathmatchP = deathmatchStarts;
}

TEST_F(PlayerTest, NetRebirthLeavesTheBodyAndTakesAFreeStartOfTheColour) {
  GridMap g;
  g.columns = 2;
  Build(g);
  Born(64, 64);
  fake.values[EV_NETGAME] = 1;
  numPlayerStarts = 3;
  // Player 0's own start, which has the right colour but is occupied.
  playerStarts[0] = MapThing{64, 64, 0, 1, 7};
  playerStarts[1] = MapThing{320, 64, 0, 2, 7};  // colour 1
  playerStarts[2] = MapThing{320, 192, 0, 1, 7};  // colour 0
  bodyQueueSlot = 0;
  Mobj* body = P_PlayerMobj(&players[0]);
  // With this spot blocked the rebirth has to search the other starts. The second one is free but
  // of the wrong colour, so only the third fits.
  Spawn(MT_PLAYER, 64, 64);  // another object stands on player 0's own start
  players[0].playerState = PST_REBORN;
  G_DoReborn(0);
  Mobj* mo = P_PlayerMobj(&players[0]);
  ASSERT_NE(mo, body);
  EXPECT_EQ(mo->x, U(320));
  // The x of 320 fits both other starts. It is y that tells the right one at 192 from the one at
  // 64.
  EXPECT_EQ(mo->y, U(192)) << "the first free start of the player's colour";
  EXPECT_EQ(body->player, nullptr) << "the body is left behind";
  EXPECT_EQ(bodyQueueSlot, 1);
  // Net game and starts are shared state and would change how later tests place their players.
  fake.values[EV_NETGAME] = 0;
  numPlayerStarts = 0;
}

}  // namespace
