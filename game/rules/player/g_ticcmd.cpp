// The local player's tic command, built once per tic from the controls, the
// mouse and joystick input and the control settings. Turning and looking
// live in the engine player record and are copied into the command, so the
// local view turns at once.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "kv/imports.h"
#include "kv/values.h"

// Builds one command a tic by layering inputs: joystick axes are summed by function, keys add
// movement, turning and buttons, and the mouse adds its share. Turn and look go into the player's
// clAngle and clLookDir first, and the command's angle and pitch are read back from there at the
// end. The double-click counters, turnHeld and mlookHeldBefore carry over between tics, so
// G_BuildTiccmd must run once a tic.
int angleTurn[3] = {640, 1280, 320};

namespace {
enum { AXIS_NONE, AXIS_MOVE, AXIS_TURN, AXIS_STRAFE, AXIS_LOOK };

struct DoubleClick {
  int lastState, clicks, tics;
};
DoubleClick dclickForward, dclickStrafe;
int turnHeld = 0;
int mlookHeldBefore = 0;

bool Held(int action) { return actions[action].on != 0; }

// One tic of a double-click control; true on the second click.
bool DoubleClicked(DoubleClick& d, int state) {
  // A change counts only when more than one tic has been counted since the last, so a brief
  // flicker is ignored. Releases do not raise clicks: press, release, press gives 2 and fires.
  if (state != d.lastState && d.tics > 1) {
    d.lastState = state;
    if (state) d.clicks++;
    if (d.clicks == 2) {
      d.clicks = 0;
      return true;
    }
    d.tics = 0;
    return false;
  }
  // After 21 tics without an accepted change the count starts over, so clicks too far apart do not
  // pair up.
  if (++d.tics > 20) {
    d.clicks = 0;
    d.lastState = 0;
  }
  return false;
}

int WeaponButtons(int w) { return BT_CHANGE | (w << BT_WEAPONSHIFT); }

// The weapon chosen by the controls this tic, -1 when none.
int ChosenWeapon(const Player& p) {
  if (Held(GA_TOGGLEFIST))
    return p.readyWeapon != WP_CHAINSAW && p.weaponOwned[WP_CHAINSAW] ? WP_CHAINSAW : WP_FIST;
  if (Held(GA_TOGGLESHOTGUN))
    return p.readyWeapon != WP_SUPERSHOTGUN && p.weaponOwned[WP_SUPERSHOTGUN] && gameMode == GM_BREVANE
               ? WP_SUPERSHOTGUN
               : WP_SHOTGUN;
  for (int i = 0; i <= GA_WEAPON9 - GA_WEAPON1; i++)
    if (Held(GA_WEAPON1 + i)) return i;
  return -1;
}
}  // namespace

void G_ResetTiccmdState() {
  dclickForward = dclickStrafe = DoubleClick{};
  turnHeld = 0;
  mlookHeldBefore = 0;
}

int16_t G_LookToCmd(float degrees) {
  // 110 degrees is 32767 (the product falls a hair short of it).
  if (degrees >= 110) return 32767;
  if (degrees <= -110) return -32767;
  return static_cast<int16_t>(degrees * 297.8818f);
}

void G_AdjustLook(Player* player, int delta) {
  EnginePlayer* plr = player->plr;
  if (delta == -8) player->centering = 1;
  else if (delta != 0) plr->clLookDir += static_cast<float>(delta * cfg.lookSpeed);
  // Runs on delta 0 too, so centring goes on over later tics: 20 becomes 12, then 4, which is
  // under 8 and snaps to 0.
  if (player->centering) {
    if (plr->clLookDir > 0) plr->clLookDir -= 8;
    else if (plr->clLookDir < 0) plr->clLookDir += 8;
    if (std::abs(static_cast<int>(plr->clLookDir)) < 8) {
      plr->clLookDir = 0;
      player->centering = 0;
    }
  }
}

void G_AdjustAngle(Player* player, int delta) {
  if (!player->plr->mo || player->playerState == PST_DEAD) return;
  // delta is in units of the angle's top 16 bits: 640 turns left by about 3.5 degrees. A negative
  // delta wraps in unsigned arithmetic and turns right.
  player->plr->clAngle += static_cast<angle_t>(delta) << 16;
}

void G_BuildTiccmd(TicCmd* cmd) {
  int consoleNum = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER)) & 15;
  Player& p = players[consoleNum];
  bool blocked = paused || (!BW_GetValue(EV_NETGAME) && menuActive);
  memset(cmd, 0, sizeof(*cmd));
  if (BW_GetValue(EV_PLAYBACK)) return;
  if (!p.plr) return;

  int axis[5] = {};
  for (int i = 0; i < 8; i++)
    if (cfg.joyAxis[i] > AXIS_NONE && cfg.joyAxis[i] <= AXIS_LOOK) axis[cfg.joyAxis[i]] += joyAxes[i];
  int joyMove = axis[AXIS_MOVE], joyTurn = axis[AXIS_TURN], joyStrafe = axis[AXIS_STRAFE], joyLook = axis[AXIS_LOOK];

  bool strafe = Held(GA_STRAFE);
  int speed = Held(GA_SPEED) ? 1 : 0;
  if (cfg.alwaysRun) speed = !speed;
  int largest = forwardMove[1];
  int forward = 0, side = 0, turn = 0;

  int turnSpeed;
  if (Held(GA_TURNLEFT) || Held(GA_TURNRIGHT) || joyTurn) {
    turnHeld++;
    // The first five tics of a turn use the slow rate of 320 and the sixth takes the walk or run
    // rate, so a short tap aims finely.
    turnSpeed = turnHeld < 6 ? ANGLETURN_SLOW : speed;
  } else {
    turnHeld = 0;
    turnSpeed = ANGLETURN_SLOW;
  }

  if (strafe) {
    if (Held(GA_TURNRIGHT)) side += sideMove[speed];
    if (Held(GA_TURNLEFT)) side -= sideMove[speed];
    std::swap(joyTurn, joyStrafe);
  } else {
    if (Held(GA_TURNRIGHT)) turn = -angleTurn[turnSpeed];
    if (Held(GA_TURNLEFT)) turn += angleTurn[turnSpeed];
  }
  // Positive stick values turn right while a positive turn is left, hence the negative divisor: 50
  // at the walking rate gives 640 * 50 / -100 = -320.
  turn += angleTurn[turnSpeed] * joyTurn / -100;
  int joySide = sideMove[speed] * joyStrafe / 100;
  side += joySide;
  if (Held(GA_FORWARD)) forward += forwardMove[speed];
  if (Held(GA_BACKWARD)) forward -= forwardMove[speed];
  forward += forwardMove[speed] * joyMove / -100;
  if (Held(GA_STRAFERIGHT)) side += sideMove[speed];
  if (Held(GA_STRAFELEFT)) side -= sideMove[speed];
  side += joySide;

  if (Held(GA_FIRE)) cmd->buttons |= BT_ATTACK;
  if (Held(GA_USE)) {
    cmd->buttons |= BT_USE;
    dclickForward.clicks = 0;
  }
  if (Held(GA_JUMP)) cmd->buttons |= BT_JUMP;
  int weapon = ChosenWeapon(p);
  if (weapon >= 0) {
    cmd->buttons &= ~BT_JUMP;
    cmd->buttons |= WeaponButtons(weapon);
  }
  if (Held(GA_NEXTWEAPON)) cmd->buttons = BT_SPECIAL | BT_CHANGE;
  else if (Held(GA_PREVIOUSWEAPON)) cmd->buttons = BT_SPECIAL | BT_JUMP;

  if (cfg.dclickUse) {
    if (DoubleClicked(dclickForward, Held(GA_FORWARD))) cmd->buttons |= BT_USE;
    if (DoubleClicked(dclickStrafe, strafe)) cmd->buttons |= BT_USE;
  }

  if (strafe) side += 2 * mouseX;
  else turn -= 8 * mouseX;

  bool mlook = Held(GA_MLOOK);
  if (!blocked) {
    if (strafe || !(cfg.useMLook || mlook) || p.playerState == PST_DEAD) {
      forward += mouseY;
    } else {
      // One mouse count is 8 << 16 in 32-bit angle units; 110/85 converts true degrees to look
      // units, so 100 counts add about 5.7.
      float delta = mouseY * 524288.0f * (360.0f / 4294967296.0f) * (110.0f / 85.0f);
      p.plr->clLookDir += cfg.mlookInverseY ? -delta : delta;
    }
    if (cfg.useJLook) {
      float sign = cfg.jlookInverseY ? -1.0f : 1.0f;
      if (cfg.jlookDeltaMode) p.plr->clLookDir += sign * cfg.lookSpeed * joyLook * 0.05f;
      else p.plr->clLookDir = sign * joyLook * 1.1f;
    }
  }
  // Cleared even when blocked, so mouse motion made in a menu does not swing the view afterwards.
  mouseX = mouseY = 0;

  // The clamp comes before the narrowing to int8_t, which keeps the value only while
  // forwardMove[1] is at most 127.
  forward = forward > largest ? largest : forward < -largest ? -largest : forward;
  side = side > largest ? largest : side < -largest ? -largest : side;
  cmd->forwardMove = static_cast<int8_t>(forward);
  cmd->sideMove = static_cast<int8_t>(side);

  // mlookHeldBefore is the last tic's state, so letting go of mlook starts centring even when the
  // player stands still.
  if (cfg.lookSpring && !mlook &&
      (std::abs(cmd->forwardMove) > largest / 3 || std::abs(cmd->sideMove) > largest / 3 || mlookHeldBefore))
    p.centering = 1;

  if (!blocked) {
    if (p.playerState == PST_LIVE) {
      if (Held(GA_LOOKCENTER)) G_AdjustLook(&p, -8);
      else G_AdjustLook(&p, (Held(GA_LOOKUP) ? cfg.lookSpeed : 0) - (Held(GA_LOOKDOWN) ? cfg.lookSpeed : 0));
    }
    G_AdjustAngle(&p, turn);
  }
  mlookHeldBefore = mlook;

  cmd->angle = static_cast<int16_t>(p.plr->clAngle >> 16);
  // Clamps the stored look itself and not just the sent pitch; otherwise the excess would pile up
  // and have to be undone before the view moved back.
  if (p.plr->clLookDir > 110) p.plr->clLookDir = 110;
  if (p.plr->clLookDir < -110) p.plr->clLookDir = -110;
  cmd->pitch = G_LookToCmd(p.plr->clLookDir);

  if (pauseRequest) {
    cmd->buttons = BT_SPECIAL | BTS_PAUSE;
    pauseRequest = 0;
  }
  if (BW_GetValue(EV_CLIENT)) p.cmd = *cmd;
}
