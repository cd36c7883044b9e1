// The engine variables behind the numbered engine values, the 16 engine
// player records and the engine settings. Exports: BW_GetValue (8),
// BW_SetValue (9), BW_GetPlayerRecord (10).
#pragma once

#include <cstdint>
#include <string>

#include "kv/engine_exports.h"
#include "kv/game_api.h"
#include "kv/values.h"

// Storage of the ids 0..57 that no other part keeps (the display mode, the
// view window and the texture settings are the renderer's).
struct BwValues {
  int32_t netGame = 0;
  int32_t isServer = 1;  // also in single play
  int32_t isClient = 0;
  int32_t gameReady = 0;
  int32_t skyFlatNum = 0;
  int32_t gameTic = 0;
  fixed_t viewX = 0, viewY = 0, viewZ = 0;
  fixed_t viewOffsetX = 0, viewOffsetY = 0, viewOffsetZ = 0;
  angle_t viewAngle = 0, viewAngleOffset = 0;
  int32_t consolePlayer = 0, displayPlayer = 0;
  int32_t skyDetail = 0;
  int32_t sfxVolume = 255, musicVolume = 255;
  int32_t mouseInverseY = 0;
  intptr_t queryResult = 0;  // a number or a text's address
  int32_t fullBright = 0;
  int32_t ccmdReturn = 0;
  int32_t gotFrameGameState = 0;
  fixed_t openRange = 0, openTop = 0, openBottom = 0, lowFloor = 0;
  int32_t dedicated = 0;
  int32_t noVideo = 0;
  fixed_t gravity = 0;
  int32_t gotFrame = 0;
  int32_t playback = 0;
  int32_t sendAllPlayers = 0;
  int32_t pspriteOffsetX = 0, pspriteOffsetY = 0;
  fixed_t pspriteSpeed = 6 << 16;
  fixed_t playerThrustMul = 1 << 16;
  int32_t waterDynamics = 0;
  int32_t lightRange = 76;
};
extern BwValues bw_values;

// Engine settings set through BW_SetValue.
extern char bw_skyFlatName[9];       // default "F_SKY"
extern std::string bw_texturesDir;   // ends with a backslash

// The player colour translation tables (owned by the renderer).
extern uint8_t* bw_translationTables;
extern int bw_translationSize;       // bytes

// Resets every value, setting and player record to its start state (tests).
void BW_ResetValues();
