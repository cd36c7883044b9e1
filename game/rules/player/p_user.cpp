// The per-tic player loop and the world tic; player movement on the ground,
// in the air and in water; jumping; the view height and bob; the death view;
// weapon change requests and the power-up counters.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/xg/xg_sector.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/values.h"

// Holds the answer for the player moved last, not for a given player: P_ApplyPlayerMove and
// P_DeadPlayerThink set it and P_Jump reads it. It must stay 0 or 1, since P_ApplyPlayerMove also
// subtracts it from the water level.
int onGround = 0;

namespace {
// Tics left of the soft landing. P_UpdateViewHeight sets it to 17 while the console player is in
// the air and counts it down on the ground.
int landingCounter = 0;
constexpr angle_t ANG5 = 59652323;  // 5 degrees

bool Playback() { return BW_GetValue(EV_PLAYBACK) != 0; }
bool IsCameraPlayer(const Player* p) { return (p->plr->flags & EPF_CAMERA) != 0; }

// Steps 10..12 of the player tic: weapon changes asked by the command.
void WeaponRequests(Player* p) {
  // Kept so that the update bits are set only when this command really changed the request.
  int before = p->pendingWeapon;
  uint8_t& buttons = p->cmd.buttons;
  // In a special command the change and jump bits mean next and previous weapon. The buttons are
  // cleared afterwards, or the same bits would be read again as a weapon number, a use or an
  // attack later in the tic.
  if (buttons & BT_SPECIAL) {
    if ((buttons & (BT_CHANGE | BT_JUMP)) && !(buttons & BT_ATTACK))
      p->pendingWeapon = P_NextWeapon(p, (buttons & BT_CHANGE) != 0);
    buttons = 0;
  }
  if (buttons & BT_CHANGE) {
    int w = (buttons & BT_WEAPONMASK) >> BT_WEAPONSHIFT;
    // Done before the ownership test, so asking for the double shotgun in a game without it needs
    // only the plain shotgun to be owned.
    if (gameMode != GM_BREVANE && w == WP_SUPERSHOTGUN) w = WP_SHOTGUN;
    w = P_CheckWeaponNumber(w);  // bits 3..6 can say 9..15: no such weapon
    if (w >= 0 && p->weaponOwned[w] && w != p->readyWeapon &&
        !(gameMode == GM_MONDREL && (w == WP_PLASMA || w == WP_BFG)))
      p->pendingWeapon = w;
  }
  if (p->pendingWeapon != before) p->update |= 0x3000;
}

void CountDown(int32_t& counter) {
  if (counter > 0) counter--;
}

void Powers(Player* p, Mobj* mo) {
  // Strength counts up from the moment it is gained, so it does not run out here.
  if (p->powers[POW_STRENGTH]) p->powers[POW_STRENGTH]++;
  CountDown(p->powers[POW_INVULNERABILITY]);
  CountDown(p->powers[POW_INFRARED]);
  CountDown(p->powers[POW_IRONFEET]);
  CountDown(p->damageCount);
  CountDown(p->bonusCount);
  // The shadow flag goes only in the tic in which the counter reaches zero. A player whose counter
  // is already 0 keeps whatever flag is set.
  if (p->powers[POW_INVISIBILITY] && !--p->powers[POW_INVISIBILITY] && mo) mo->flags &= ~MF_SHADOW;
}

// Vertical momentum of a player sinking in water.
void Sink(Mobj* mo, int water) {
  fixed_t gravity = static_cast<fixed_t>(BW_GetValue(EV_GRAVITY));
  // Momentum is set, not added, so a sinking body falls at a steady speed, half as fast at level
  // 3. The full value is negated in 64 bits because the lowest int has no positive counterpart.
  mo->momz = FixedClamp(water == 3 ? -(gravity / 2) : -static_cast<int64_t>(gravity));
}
}  // namespace

Mobj* P_PlayerMobj(const Player* player) {
  return player && player->plr ? static_cast<Mobj*>(player->plr->mo) : nullptr;
}

// Returns the number itself or -1, so callers can test the result before they index a weapon table
// with it.
int P_CheckWeaponNumber(int w) { return w >= 0 && w < NUM_WEAPONS ? w : -1; }

// Fetches each player's command even while the game is blocked and only then decides whether to
// run the tic. A menu blocks a single game but not a net game. Clients leave here at once and use
// P_ClientPlayerThink instead.
void P_RunPlayers() {
  if (BW_GetValue(EV_CLIENT)) return;
  bool blocked = paused || (!BW_GetValue(EV_NETGAME) && menuActive);
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    Player& p = players[i];
    if (!p.plr || !p.plr->inGame) continue;
    Net_FetchTicCmd(&p.cmd, i);
    G_PlayerSpecialButtons(i);
    if (gameState == GS_LEVEL && !blocked) P_PlayerTic(&p);
  }
}

void P_RunWorld() {
  if (paused) return;
  mapTime++;
  if (!BW_GetValue(EV_NETGAME) && menuActive && !Playback()) {
    EnginePlayer* console = players[BW_GetValue(EV_CONSOLEPLAYER) & 15].plr;
    // With a menu open in a single game the world stands still, except while the console player's
    // viewZ is still 1. mapTime has counted by then, but leveltime has not.
    if (!console || console->viewZ != 1) return;
  }
  P_TickThinkers();
  P_TickSpecials();
  P_RespawnItems();
  P_ClientPlayerThink();
  leveltime++;
}

// One tic of one player. Movement comes before the view height, which reads the new momentum, and
// weapon requests before the weapon sprites, so that A_WeaponReady can answer a request in the tic
// it arrives.
void P_PlayerTic(Player* p) {
  Mobj* mo = P_PlayerMobj(p);
  if (!mo) return;
  // The low 24 bits carry the ready weapon's number plus one. The top 8 belong to something else
  // and are kept.
  mo->selector = (mo->selector & static_cast<int32_t>(0xFF000000u)) | ((p->readyWeapon + 1) & 0xFFFFFF);
  P_CameraThink(p);
  if (p->cheats & CF_NOCLIP) mo->flags |= MF_NOCLIP;
  else mo->flags &= ~MF_NOCLIP;
  // Left by A_Saw. The command is replaced by a straight push along the object's own angle, and
  // the flag is dropped so that it lasts one tic.
  if (mo->flags & MF_JUSTATTACKED) {
    p->cmd.angle = static_cast<int16_t>(mo->angle >> 16);
    p->plr->flags |= EPF_FIXANGLES;
    p->cmd.forwardMove = 100;
    p->cmd.sideMove = 0;
    mo->flags &= ~MF_JUSTATTACKED;
  }
  if (p->playerState == PST_DEAD) {
    P_DeadPlayerThink(p);
    return;
  }
  // While reaction time runs the player can neither walk, turn nor jump, but weapons and use still
  // work below.
  if (mo->reactionTime > 0) mo->reactionTime--;
  else P_ApplyPlayerMove(p);
  P_UpdateViewHeight(p);
  if (P_MobjSector(mo)->special) P_SectorEffectsOnPlayer(p);
  CountDown(p->jumpTics);
  WeaponRequests(p);
  if (p->cmd.buttons & BT_USE) {
    // useDown makes a held button count as a single use.
    if (!p->useDown) {
      P_UseLinesFrom(p);
      p->useDown = 1;
    }
  } else {
    p->useDown = 0;
  }
  P_TickWeaponSprites(p);
  Powers(p, mo);
}

void P_ApplyPlayerMove(Player* p) {
  Mobj* mo = P_PlayerMobj(p);
  const TicCmd& cmd = p->cmd;
  if (!(p->plr->flags & EPF_FIXANGLES)) {
    // The command carries the upper 16 bits of the angle, so 0x4000 is 90 degrees. A full pitch of
    // 32767 becomes a lookDir of about 110.
    mo->angle = static_cast<angle_t>(static_cast<uint16_t>(cmd.angle)) << 16;
    p->plr->lookDir = cmd.pitch * 0.0033570360f;
  }
  // Standing on top of another object counts as ground too.
  onGround = mo->z <= mo->floorz || (mo->onMobj && mo->z <= mo->onMobj->z + mo->onMobj->height);
  if (IsCameraPlayer(p)) {
    P_CameraThrust(p, mo->angle, p->plr->lookDir, cmd.forwardMove * 2048, cmd.sideMove * 2048);
    return;
  }
  int water = P_PlayerWaterLevel(mo);
  if (!cmd.forwardMove && !cmd.sideMove) {
    if (water && !onGround) Sink(mo, water);
    P_Jump(p);
    return;
  }
  if (onGround || water) {
    int m = P_MoveFactor(mo, nullptr);
    // On the ground the divisor equals the water level, so dry ground gives 0 and is not divided,
    // and level 2 halves the thrust. Afloat at level 3 it is 4.
    int divisor = water - onGround + 1;
    if (divisor > 0) m /= divisor;
    if (water < 3 && onGround) {
      P_PushPlayer(p, mo->angle - ANG90, cmd.sideMove * m);
      P_PushPlayer(p, mo->angle, cmd.forwardMove * m);
    } else {
      // Looking up or down trades forward thrust for height. At lookDir 0 m2 equals m. At 110 h is
      // 262130, a 128th of that is 2047, and only one part in 2048 is left.
      int h = static_cast<int>(p->plr->clLookDir) * 2383;
      int m2 = ((2048 - std::abs(h) / 128) * m) >> 11;
      P_PushPlayer(p, mo->angle - ANG90, cmd.sideMove * m2);
      P_PushPlayer(p, mo->angle, cmd.forwardMove * m2);
      // Under water the view steers the height. At level 2 that works only when looking up,
      // otherwise the body sinks.
      if ((water > 2 && !onGround) || (water > 1 && p->plr->clLookDir > 0)) mo->momz = h;
      else if (!onGround && !wallSwimming) Sink(mo, water);
    }
  }
  // Tested first so that a running player's animation is not started over in each tic.
  if (P_StateNum(mo) == S_PLAY) P_ChangeMobjState(mo, S_PLAY_RUN1);
  P_Jump(p);
}

// Adds to the momentum rather than setting it, so the forward and the sideways thrust of one tic
// combine.
void P_PushPlayer(Player* p, angle_t angle, fixed_t move) {
  Mobj* mo = P_PlayerMobj(p);
  fixed_t factor = XG_SectorMoveFactor(P_MobjSector(mo));
  if (factor != FRACUNIT) move = FixedMul(move, factor);
  angle >>= ANGLETOFINESHIFT;
  mo->momx += FixedMul(move, finecosine[angle]);
  mo->momy += FixedMul(move, finesine[angle]);
}

void P_Jump(Player* p) {
  Mobj* mo = P_PlayerMobj(p);
  uint8_t b = p->cmd.buttons;
  if (!cfg.jumpEnabled || !(b & BT_JUMP) || p->jumpTics || !mo) return;
  int water = P_PlayerWaterLevel(mo);
  // P_ApplyPlayerMove calls this before WeaponRequests clears the buttons, so a jump bit that is
  // part of a weapon command has to be ruled out here. After a jump from the ground 24 tics must
  // pass before the next.
  if (water < 3 && onGround && !(b & (BT_SPECIAL | BT_CHANGE))) {
    mo->momz = static_cast<fixed_t>(cfg.jumpPower * 65536);
    p->jumpTics = 24;
  } else if (water >= 2) {
    // In deep water the button lifts the body at a steady unit per tic with no waiting time.
    mo->momz = FRACUNIT;
  }
}

void P_UpdateViewHeight(Player* p) {
  Mobj* mo = P_PlayerMobj(p);
  EnginePlayer* plr = p->plr;
  bool frozen = (p->cheats & CF_NOMOMENTUM) != 0;
  // In 64 bits: a body thrown by a telefrag moves faster than the movement
  // limit until its next move, and the two squares overflow an int.
  const int64_t bob = (static_cast<int64_t>(FixedMul(mo->momx, mo->momx)) + FixedMul(mo->momy, mo->momy)) >> 2;
  // A quarter of the squared speed, so 8 units a tic already give 64 / 4 = 16, the largest bob.
  p->bob = static_cast<fixed_t>(std::min<int64_t>(bob, 16 * FRACUNIT));
  bool airborne = Playback() ? plr->viewHeight == 0 : mo->z > mo->floorz;

  // The view offset is a single value for the whole screen, so only the console player may write
  // it.
  if (p - players == (BW_GetValue(EV_CONSOLEPLAYER) & 15)) {
    fixed_t target = 0;
    if (!airborne && !IsCameraPlayer(p) && !frozen)
      target = FixedMul(static_cast<fixed_t>(cfg.bobView * 65536),
                        FixedMul(p->bob / 2, finesine[(409 * leveltime) & FINEMASK]));
    // The most the offset may move in this tic. Just after landing the counter is 17 and the step
    // 262144 - 233920 = 28224, under half a unit. At 1 it is 248384, nearly the usual 4 units, so
    // the bob returns gradually.
    fixed_t step = landingCounter > 0 ? 0x40000 - landingCounter * 13760 : airborne ? 0x8000 : 0x40000;
    auto bob = static_cast<fixed_t>(BW_GetValue(EV_VIEWZ_OFFSET));
    if (bob < target - step) bob += step;
    else if (bob > target + step) bob -= step;
    else bob = target;
    BW_SetValue(EV_VIEWZ_OFFSET, bob);
    if (landingCounter > 0) landingCounter--;
    if (airborne) landingCounter = 17;
  }

  if (p->playerState == PST_LIVE && !IsCameraPlayer(p) && !frozen && !Playback()) {
    fixed_t eye = G_EyeHeight();
    plr->viewHeight = FixedClamp(static_cast<int64_t>(plr->viewHeight) + plr->deltaViewHeight);
    if (plr->viewHeight > eye) {
      plr->viewHeight = eye;
      plr->deltaViewHeight = 0;
    }
    // A view pressed below half the eye height stops there and is given a rising change, so it
    // cannot stay down.
    if (plr->viewHeight < eye / 2) {
      plr->viewHeight = eye / 2;
      if (plr->deltaViewHeight <= 0) plr->deltaViewHeight = 1;
    }
    if (plr->deltaViewHeight) {
      // The change grows by a quarter unit a tic, so a drop slows down and turns into a rise. A
      // change of 0 means the view is at rest, so one that lands on 0 midway is nudged to 1 and
      // keeps going.
      plr->deltaViewHeight = FixedClamp(static_cast<int64_t>(plr->deltaViewHeight) + FRACUNIT / 4);
      if (!plr->deltaViewHeight) plr->deltaViewHeight = 1;
    }
  }
  plr->viewZ = FixedClamp(static_cast<int64_t>(mo->z) + plr->viewHeight);
}

void P_DeadPlayerThink(Player* p) {
  Mobj* mo = P_PlayerMobj(p);
  EnginePlayer* plr = p->plr;
  P_TickWeaponSprites(p);
  // The view sinks by a unit a tic and rests 6 units above the object's base.
  if (plr->viewHeight > 6 * FRACUNIT) plr->viewHeight -= FRACUNIT;
  if (plr->viewHeight < 6 * FRACUNIT) plr->viewHeight = 6 * FRACUNIT;
  plr->deltaViewHeight = 0;
  plr->flags |= EPF_FIXANGLES | EPF_FIXPOS;
  onGround = mo->z <= mo->floorz;
  P_UpdateViewHeight(p);
  auto* attacker = static_cast<Mobj*>(p->attacker);
  if (!BW_GetValue(EV_NETGAME) && attacker && attacker != mo) {
    angle_t angle = R_AngleBetweenPoints(mo->x, mo->y, attacker->x, attacker->y);
    angle_t delta = angle - mo->angle;
    // The unsigned difference is small on one side and close to the full circle on the other,
    // hence the two tests. Within 5 degrees the view snaps to the attacker and the damage tint
    // begins to fade. Before that it turns 5 degrees a tic.
    if (delta < ANG5 || delta > static_cast<angle_t>(-ANG5)) {
      mo->angle = angle;
      CountDown(p->damageCount);
    } else if (delta < ANG180) {
      mo->angle += ANG5;
    } else {
      mo->angle -= ANG5;
    }
  } else {
    CountDown(p->damageCount);
  }
  // Only marks the wish. The rebirth itself is not done here.
  if (p->cmd.buttons & BT_USE) p->playerState = PST_REBORN;
}

int P_NextWeapon(Player* p, int next) {
  // Each list is the order in which weapons are stepped through. In brevane, weapon 8 comes right
  // after weapon 2.
  static const int mondrel[] = {0, 1, 2, 3, 4, 7};
  static const int brevane[] = {0, 1, 2, 8, 3, 4, 5, 6, 7};
  static const int others[] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int* order = gameMode == GM_MONDREL ? mondrel : gameMode == GM_BREVANE ? brevane : others;
  int count = gameMode == GM_MONDREL ? 6 : gameMode == GM_BREVANE ? 9 : 8;
  // Stays at count if the ready weapon is not in the list. A step forward then wraps to the first
  // entry and a step back lands on the last.
  int at = count;
  for (int i = 0; i < count; i++)
    if (order[i] == p->readyWeapon) at = i;
  for (int n = 0; n < count + 1; n++) {
    at = next ? at + 1 : at - 1;
    if (at >= count) at = 0;
    if (at < 0) at = count - 1;
    int w = order[at];
    // The ready weapon ends the search even if it is not owned, so a player with nothing else gets
    // the same number back.
    if (p->weaponOwned[w] || w == p->readyWeapon) return w;
  }
  return p->readyWeapon;
}

// Called in each world tic but does something only on a client that has received a game state. It
// redoes locally what P_PlayerTic would do for view, counters and jump, and takes the view angles
// from the client's own controls.
void P_ClientPlayerThink() {
  if (!BW_GetValue(EV_CLIENT) || !BW_GetValue(EV_GOTFRAME_GAMESTATE)) return;
  Player* p = &players[BW_GetValue(EV_CONSOLEPLAYER) & 15];
  Mobj* mo = P_PlayerMobj(p);
  if (!mo) return;
  P_UpdateViewHeight(p);
  // Strength counts up elsewhere and the map power is no timer here, so both are left out.
  for (int i = 0; i < NUM_POWERS; i++)
    if (i != POW_STRENGTH && i != POW_ALLMAP) CountDown(p->powers[i]);
  if (p->playerState == PST_DEAD && p->plr->viewHeight > 6 * FRACUNIT) {
    p->plr->viewHeight -= FRACUNIT;
    if (p->plr->viewHeight < 6 * FRACUNIT) p->plr->viewHeight = 6 * FRACUNIT;
  }
  CountDown(p->jumpTics);
  P_Jump(p);
  BW_SetValue(EV_CPLAYER_THRUST_MUL, XG_SectorMoveFactor(P_MobjSector(mo)));
  mo->angle = p->plr->clAngle;
  p->plr->lookDir = p->plr->clLookDir;
}

void P_RemovePlayerMobj(int player) {
  if (player < 0 || player >= GAME_MAXPLAYERS) return;
  Mobj* mo = P_PlayerMobj(&players[player]);
  if (!mo) return;
  // A client removes the object without adding a teleport fog of its own.
  if (!BW_GetValue(EV_CLIENT)) P_SpawnTeleportFog(mo->x, mo->y);
  P_DestroyMobj(mo);
}
