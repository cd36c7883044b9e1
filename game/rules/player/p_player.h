// The players: tic commands built from the controls, the per-tic player
// loop and the world tic, movement on the ground, in the air and in water,
// jumping, the view height and bob, the death view, weapon changes, the
// weapons' sprite state machine and actions, camera players and the small
// console commands for cameras, local players and testing.
#pragma once

#include <cstdint>

#include "game/rules/g_records.h"
#include "kv/fixed.h"

struct Mobj;
struct State;
struct MapThing;

// Powers and cheat bits of the Player record.
enum { POW_INVULNERABILITY, POW_STRENGTH, POW_INVISIBILITY, POW_IRONFEET, POW_ALLMAP, POW_INFRARED };
enum { CF_NOCLIP = 0x1, CF_GODMODE = 0x2, CF_NOMOMENTUM = 0x4 };

// ---- Tic commands
constexpr int ANGLETURN_SLOW = 2;
extern int angleTurn[3];  // walk, run, slow
void G_BuildTiccmd(TicCmd* cmd);
// delta 0: nothing; -8: start centring; else look += delta x ctl-look-speed.
void G_AdjustLook(Player* player, int delta);
void G_AdjustAngle(Player* player, int delta);
// Clears the double-click and turn-held state (tests, level start).
void G_ResetTiccmdState();
// Look of a command (degrees) to its 16-bit field, clamped to -110..110.
int16_t G_LookToCmd(float degrees);

// ---- Player think
extern int onGround;  // the player of the move in progress stands on something
void P_RunPlayers();
void P_RunWorld();
void P_PlayerTic(Player* player);
void P_ApplyPlayerMove(Player* player);
void P_PushPlayer(Player* player, angle_t angle, fixed_t move);
void P_Jump(Player* player);
void P_UpdateViewHeight(Player* player);
void P_DeadPlayerThink(Player* player);
int P_NextWeapon(Player* player, int next);
void P_ClientPlayerThink();
// A weapon number of a command or a packet, or -1 when it names no weapon.
int P_CheckWeaponNumber(int w);
// The player's object, or NULL.
Mobj* P_PlayerMobj(const Player* player);
// Removes a player's object (when it leaves), with a teleport fog on the server.
void P_RemovePlayerMobj(int player);

// ---- Weapons
constexpr fixed_t WEAPONTOP = 32 * FRACUNIT;
constexpr fixed_t WEAPONBOTTOM = 128 * FRACUNIT;
constexpr fixed_t RAISESPEED = 6 * FRACUNIT;
constexpr fixed_t LOWERSPEED = 6 * FRACUNIT;
enum { WP_FIST, WP_PISTOL, WP_SHOTGUN, WP_CHAINGUN, WP_MISSILE, WP_PLASMA, WP_BFG, WP_CHAINSAW, WP_SUPERSHOTGUN,
       WP_NOCHANGE = 10 };
enum { AM_CLIP, AM_SHELL, AM_CELL, AM_MISL, AM_NOAMMO = 5 };
enum { PS_WEAPON, PS_FLASH };
void P_SetWeaponSprite(Player* player, int position, int state);
void P_TickWeaponSprites(Player* player);
void P_ResetWeaponSprites(Player* player);
void P_RaisePendingWeapon(Player* player);
void P_UseAmmo(Player* player);
int P_EnoughAmmo(Player* player);
void P_StartAttack(Player* player);
void P_LowerWeapon(Player* player);
// The state number of a weapon sprite (0 when none).
int P_WeaponSpriteState(const Player* player, int position);

// The weapon state actions (called with the player and the sprite), and the
// BFG spray (called on the ball).
void A_WeaponReady(Player* p, PlayerSprite* psp);
void A_ReFire(Player* p, PlayerSprite* psp);
void A_CheckReload(Player* p, PlayerSprite* psp);
void A_Lower(Player* p, PlayerSprite* psp);
void A_Raise(Player* p, PlayerSprite* psp);
void A_GunFlash(Player* p, PlayerSprite* psp);
void A_Punch(Player* p, PlayerSprite* psp);
void A_Saw(Player* p, PlayerSprite* psp);
void A_FireMissile(Player* p, PlayerSprite* psp);
void A_FireBFG(Player* p, PlayerSprite* psp);
void A_FirePlasma(Player* p, PlayerSprite* psp);
void A_FirePistol(Player* p, PlayerSprite* psp);
void A_FireShotgun(Player* p, PlayerSprite* psp);
void A_FireShotgun2(Player* p, PlayerSprite* psp);
void A_FireCGun(Player* p, PlayerSprite* psp);
void A_Light0(Player* p, PlayerSprite* psp);
void A_Light1(Player* p, PlayerSprite* psp);
void A_Light2(Player* p, PlayerSprite* psp);
void A_BFGsound(Player* p, PlayerSprite* psp);
void A_BFGSpray(Mobj* ball);

// ---- Camera players
int P_IsCamera(const Mobj* mo);
void P_CameraThrust(Player* player, angle_t angle, float pitch, fixed_t forward, fixed_t side);
int P_CameraXYMove(Mobj* mo);
int P_CameraZMove(Mobj* mo);
void P_CameraThink(Player* player);
void P_RegisterPlayerCommands();
int CCmdMakeLocal(int argc, char** argv);
int CCmdMakeCamera(int argc, char** argv);
int CCmdSetViewLock(int argc, char** argv);
int CCmdSetViewMode(int argc, char** argv);
int CCmdSpawnMobj(int argc, char** argv);
int CCmdPrintPlayerCoords(int argc, char** argv);
int CCmdCycleSpy(int argc, char** argv);

// ---- Rebirth and spawn spots of net games
int G_SpotIsFree(int player, const MapThing* start);
void G_SpawnAtRandomStart(int player);
void G_NetReborn(int player);
