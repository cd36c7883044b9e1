// What the parts of level setup share inside the level service.
#pragma once

#include "game/mapfix/mapfix.h"
#include "game/rules/level/p_mapread.h"

extern MapData levelMap;           // the map being set up (also published)
extern char levelMapName[9];       // for the messages
extern const char* levelSubsectorLump;  // "SSECTORS" or "GL_SSECT"

// Writes the counts and arrays of levelMap through the EngineApiTable.
void P_PublishLevelMap();
// Forgets the map: every count 0 and every array NULL, in the game and
// in the engine.
void P_ForgetLevelMap();
// After the segs: the subsectors and the BSP tree fit the arrays.
int P_CheckTree();
