// Camera players: free-flying, invulnerable viewpoints without a body,
// optionally locked onto another player; and the small console commands for
// cameras, local players and testing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "kv/imports.h"
#include "kv/tables.h"
#include "kv/values.h"

namespace {
// 0xE800 / 0x10000 is 0.90625, so a camera moving 16 units a tic drops to 14.5 on the next and
// glides to a stop.
constexpr fixed_t kCameraFriction = 0xE800;
constexpr fixed_t kCameraGap = 6 * FRACUNIT;

Player* CameraPlayerOf(const Mobj* mo) {
  if (!mo || !mo->player || !mo->dplayer || !(mo->dplayer->flags & EPF_CAMERA)) return nullptr;
  return mo->player;
}

fixed_t FineCos(angle_t a) { return finecosine[a >> ANGLETOFINESHIFT]; }
fixed_t FineSin(angle_t a) { return finesine[a >> ANGLETOFINESHIFT]; }

// A console number given on the command line, or -1 with the message.
int PlayerNumberArg(const char* text) {
  // atoi yields 0 for text that is no number, so such an argument names player 0.
  int n = atoi(text);
  if (n < 0 || n >= GAME_MAXPLAYERS) {
    Con_Print("Invalid console number %i.\n", n);
    return -1;
  }
  return n;
}

int ConsolePlayer() { return static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER)) & 15; }
}  // namespace

int P_IsCamera(const Mobj* mo) { return CameraPlayerOf(mo) != nullptr; }

void P_CameraThrust(Player* player, angle_t angle, float pitch, fixed_t forward, fixed_t side) {
  Mobj* mo = P_PlayerMobj(player);
  // A look of 110 stands for 85 degrees, and 85/110 is 0.7727. Going through int64_t lets a
  // negative pitch wrap to the matching angle: -110 becomes 275 degrees.
  auto pitchAngle = static_cast<angle_t>(static_cast<int64_t>(pitch * 0.7727272727 / 360.0 * 4294967296.0));
  // Forward thrust is split by pitch between the ground plane and height, while side thrust stays
  // level and points 90 degrees to the right.
  mo->momx += FixedMul(FixedMul(forward, FineCos(angle)), FineCos(pitchAngle)) + FixedMul(side, FineCos(angle - ANG90));
  mo->momy += FixedMul(FixedMul(forward, FineSin(angle)), FineCos(pitchAngle)) + FixedMul(side, FineSin(angle - ANG90));
  mo->momz += FixedMul(forward, FineSin(pitchAngle));
}

int P_CameraXYMove(Mobj* mo) {
  if (!P_IsCamera(mo)) return 0;
  // The step is taken whole or not at all; a blocked camera stays put, but its momentum still
  // fades below.
  if ((mo->flags & MF_NOCLIP) || P_CheckSpot(mo, mo->x + mo->momx, mo->y + mo->momy, mo->z)) {
    // x and y may change only while the object is unlinked, or the map's lists would still hold it
    // at its old place.
    P_UnlinkMobj(mo);
    mo->x += mo->momx;
    mo->y += mo->momy;
    P_LinkMobj(mo);
    // Called for its effect on trial, from which the floor and ceiling at the new place are taken;
    // P_CameraZMove needs them for its limits.
    P_CheckSpotXY(mo, mo->x, mo->y);
    mo->floorz = trial.floorZ;
    mo->ceilingz = trial.ceilingZ;
  }
  mo->momx = FixedMul(mo->momx, kCameraFriction);
  mo->momy = FixedMul(mo->momy, kCameraFriction);
  return 1;
}

int P_CameraZMove(Mobj* mo) {
  if (!P_IsCamera(mo)) return 0;
  mo->z += mo->momz;
  mo->momz = FixedMul(mo->momz, kCameraFriction);
  // The ceiling limit comes last and wins in a space under 12 units high: floor 0 and ceiling 8
  // give 6, then 2.
  if (mo->z < mo->floorz + kCameraGap) mo->z = mo->floorz + kCameraGap;
  if (mo->z > mo->ceilingz - kCameraGap) mo->z = mo->ceilingz - kCameraGap;
  return 1;
}

void P_CameraThink(Player* player) {
  Mobj* mo = P_PlayerMobj(player);
  if (!mo || !(player->plr->flags & EPF_CAMERA)) return;
  player->cheats |= CF_GODMODE;
  if (cfg.cameraNoClip) player->cheats |= CF_NOCLIP | CF_GODMODE;
  player->plr->viewHeight = 0;
  mo->flags &= ~(MF_SOLID | MF_SHOOTABLE | MF_PICKUP);
  // The low byte holds the target's number plus one, so 0 means no lock and becomes -1 here.
  int locked = (player->viewLock & 0xFF) - 1;
  if (locked < 0 || locked >= GAME_MAXPLAYERS) return;
  Player& target = players[locked];
  Mobj* them = P_PlayerMobj(&target);
  if (!target.plr || !target.plr->inGame || !them) return;
  player->plr->clAngle = R_AngleBetweenPoints(mo->x, mo->y, them->x, them->y);
  if (player->viewLock & 0x10000) {
    fixed_t dz = them->z + them->height / 2 - mo->z;
    fixed_t dist = P_QuickDistance(them->x - mo->x, them->y - mo->y);
    // Height is passed as x and distance as y, so the angle is measured from straight up: a level
    // target gives 90 and a look of 0, one at 45 degrees above gives 45, or about 58 in look
    // units.
    angle_t a = R_AngleBetweenPoints(0, 0, dz, dist);
    double degrees = a / 4294967296.0 * 360.0;
    double look = 90 - degrees;
    if (look > 180) look -= 360;
    look *= 1.2941177;
    if (look > 110) look = 110;
    if (look < -110) look = -110;
    player->plr->clLookDir = static_cast<float>(look);
  }
}

int CCmdMakeLocal(int argc, char** argv) {
  if (argc < 2) return 0;
  int n = PlayerNumberArg(argv[1]);
  if (n < 0) return 0;
  players[n].playerState = PST_REBORN;
  if (players[n].plr) players[n].plr->inGame = 1;
  char line[32];
  snprintf(line, sizeof line, "conlocp %i", n);
  Con_ExecuteLine(line, 0);
  P_AssignPlayerStarts();
  return 1;
}

int CCmdMakeCamera(int argc, char** argv) {
  if (argc < 2) return 0;
  int n = PlayerNumberArg(argv[1]);
  if (n < 0) return 0;
  // Toggles the flag, so a second call turns the camera player back.
  if (players[n].plr) players[n].plr->flags ^= EPF_CAMERA;
  return 1;
}

int CCmdSetViewLock(int argc, char** argv) {
  if (argc < 2) return 0;
  int locker = ConsolePlayer();
  if (argc >= 3) {
    locker = PlayerNumberArg(argv[2]);  // the locking player must name a player
    if (locker < 0) return 0;
  }
  int target = atoi(argv[1]);
  Player& p = players[locker];
  // Only the low byte is cleared, so the pitch-follow bit 0x10000 survives. An out-of-range
  // target, or the locker itself, leaves the view unlocked.
  p.viewLock &= ~0xFF;
  if (target != locker && target >= 0 && target < GAME_MAXPLAYERS) p.viewLock |= target + 1;
  return 1;
}

int CCmdSetViewMode(int argc, char** argv) {
  if (argc < 2) return 0;
  Player& p = players[ConsolePlayer()];
  if (atoi(argv[1])) p.viewLock |= 0x10000;
  else p.viewLock &= ~0x10000;
  return 1;
}

int CCmdSpawnMobj(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    Con_Print("Usage: %s (type) (x) (y) (z) (angle)\n", argv[0]);
    Con_Print("Type must be a defined Thing ID.\n");
    Con_Print("Z is an offset from the floor, 'floor' or 'ceil'.\n");
    Con_Print("Angle (0..360) is optional.\n");
    return 1;
  }
  if (BW_GetValue(EV_CLIENT)) {
    Con_Print("%s can't be used by clients.\n", argv[0]);
    return 0;
  }
  int type = Def_Get(DEF_THING, argv[1], nullptr);
  if (type < 0) {
    Con_Print("Undefined thing type %s.\n", argv[1]);
    return 0;
  }
  if (gameState != GS_LEVEL || !engineTable.numSectors || *engineTable.numSectors <= 0) {
    Con_Print("%s: no level is running.\n", argv[0]);
    return 0;
  }
  auto x = static_cast<fixed_t>(strtod(argv[2], nullptr) * FRACUNIT);
  auto y = static_cast<fixed_t>(strtod(argv[3], nullptr) * FRACUNIT);
  fixed_t z;
  if (!strcasecmp(argv[4], "floor")) {
    z = ONFLOORZ;
  } else if (!strcasecmp(argv[4], "ceil")) {
    z = ONCEILINGZ;
  } else {
    Subsector* ss = R_SubsectorAtPoint(x, y);
    // The offset counts from the floor of the sector at x, y: 16 over a floor at 64 gives 80.
    z = static_cast<fixed_t>(strtod(argv[4], nullptr) * FRACUNIT) + (ss && ss->sector ? ss->sector->floorHeight : 0);
  }
  Mobj* mo = P_CreateMobj(x, y, z, type);
  if (mo && argc == 6)
    mo->angle = static_cast<angle_t>(static_cast<uint16_t>(static_cast<int>(strtod(argv[5], nullptr) * 182.04444))) << 16;
  return 1;
}

int CCmdPrintPlayerCoords(int argc, char** argv) {
  int n = ConsolePlayer();
  Mobj* mo = P_PlayerMobj(&players[n]);
  if (!mo || gameState != GS_LEVEL) return 0;
  Con_Print("Console %i: X=%g Y=%g\n", n, mo->x / 65536.0, mo->y / 65536.0);
  return 1;
}

int CCmdCycleSpy(int argc, char** argv) {
  Con_Print("Spying not allowed.\n");
  return 1;
}
