// The game's own records shared by the rules: the tic command, the player
// record, the settings record that the console variables point into and
// the weapon table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/types.h"

struct State;
struct EnginePlayer;

// 8 bytes, opaque to the engine; byte 0 is the engine's tic stamp.
struct __attribute__((packed)) TicCmd {
  uint8_t stamp;
  int8_t forwardMove;  // positive forward
  int8_t sideMove;     // positive right
  int16_t angle;       // high 16 bits of the view angle
  int16_t pitch;       // look angle in degrees x 297.8818
  uint8_t buttons;
};
static_assert(sizeof(TicCmd) == 8 && offsetof(TicCmd, angle) == 3 && offsetof(TicCmd, buttons) == 7,
              "TicCmd layout");

enum {
  BT_ATTACK = 0x1,
  BT_USE = 0x2,
  BT_CHANGE = 0x4,
  BT_WEAPONMASK = 0x78,
  BT_WEAPONSHIFT = 3,
  BT_JUMP = 0x8,
  BT_SPECIAL = 0x80,
  BTS_PAUSE = 0x1,
};

enum { NUM_POWERS = 6, NUM_KEYS = 6, NUM_WEAPONS = 9, NUM_AMMO = 4, GAME_MAXPLAYERS = 16 };

enum PlayerStateValue { PST_LIVE = 0, PST_DEAD = 1, PST_REBORN = 2, PST_GONE = 4096 };

struct PlayerSprite {
  State* state;  // NULL: not shown
  int32_t tics;  // -1 forever
  fixed_t sx, sy;
};

struct Player {
  EnginePlayer* plr;
  int32_t playerState;
  TicCmd cmd;
  fixed_t bob;
  int32_t health;
  int32_t armorPoints;
  int32_t armorType;
  int32_t powers[NUM_POWERS];
  int32_t keys[NUM_KEYS];
  int32_t backpack;
  int32_t frags[GAME_MAXPLAYERS];
  int32_t readyWeapon;
  int32_t pendingWeapon;  // 10: no change
  int32_t weaponOwned[NUM_WEAPONS];
  int32_t ammo[NUM_AMMO];
  int32_t maxAmmo[NUM_AMMO];
  int32_t attackDown;
  int32_t useDown;
  int32_t cheats;
  int32_t refire;
  int32_t killCount, itemCount, secretCount;
  const char* message;
  int32_t damageCount;
  int32_t bonusCount;
  MobjBase* attacker;
  int32_t spare;
  PlayerSprite psprites[2];
  int32_t didSecret;
  int32_t centering;
  int32_t jumpTics;
  int32_t update;  // net update bits
  int32_t startSpot;
  int32_t viewLock;
};

// One entry of the weapon table.
struct WeaponInfo {
  int32_t ammo;  // 0 clip, 1 shell, 2 cell, 3 missile, 4 "-", 5 none
  int32_t perShot;
  int32_t upState, downState, readyState, atkState, flashState;
};

// The settings record of the console variables: fields in this order,
// pointer-free, 400 bytes. A "byte variable over a word" is a 32-bit field
// that the console reads and writes as its low byte.
struct GameConfig {
  int32_t mouseSensiX, mouseSensiY;
  int32_t dclickUse;
  int32_t useMLook, useJLook;
  int32_t alwaysRun;
  int32_t noAutoAim;
  int32_t mlookInverseY, jlookInverseY;
  int32_t joyAxis[8];  // x, y, z, rx, ry, rz, slider 1, slider 2
  int32_t jlookDeltaMode;
  int32_t showFPS;
  int32_t lookSpring;
  int32_t povLookAround;
  int32_t jumpEnabled;
  int32_t sbarScale;
  int32_t echoMsg;
  int32_t lookSpeed;
  float menuScale;
  int32_t menuEffects;
  int32_t menuFog;
  float flashColor[3];
  int32_t flashSpeed;
  int32_t turningSkull;
  int32_t hudShown[5];  // health, armour, ammo, keys, frags
  float hudScale;
  float hudColor[3];
  int32_t snd3D;
  int32_t reverbFactor;
  int32_t reverbDebug;
  int32_t moveCheckZ;
  float jumpPower;
  int32_t weaponAutoSwitch;
  int32_t secretMsg;
  int32_t plrViewHeight;
  int32_t counterCheat;
  int32_t levelTitle;
  int32_t hideAuthorNebbit;
  float menuColor[3];
  int32_t spare1;
  int32_t noCoopDamage;
  int32_t noTeamDamage;
  int32_t noCoopWeapons;
  int32_t noCoopAnything;
  int32_t noNetBFG;
  float automapAlpha;
  float automapLineAlpha;
  int32_t automapRotate;
  int32_t msgCount;
  float msgScale;
  int32_t msgUptime;
  int32_t msgBlink;
  int32_t corpseTime;
  int32_t customMusic;
  int32_t killMessages;
  float bobWeapon;
  float bobView;
  int32_t cameraNoClip;
  int32_t xhair;
  int32_t xhairSize;
  uint8_t xhairColor[3];
  uint8_t spare2;
  int32_t deathmatch;
  int32_t noMonsters;
  int32_t respawn;
  int32_t jumpAllow;
  uint8_t netEpisode;
  uint8_t netMap;
  uint8_t netSkill;
  uint8_t netSlot;
  uint8_t netColor;
  uint8_t spare3[3];
  int32_t playerColor[GAME_MAXPLAYERS];
};
static_assert(sizeof(GameConfig) == 400, "GameConfig is 400 bytes");
static_assert(offsetof(GameConfig, xhairColor) == 308 && offsetof(GameConfig, netEpisode) == 328 &&
                  offsetof(GameConfig, playerColor) == 336,
              "GameConfig layout");
