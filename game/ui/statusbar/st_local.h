// The status bar: its widgets, the face, the screen filter and the
// full-screen HUD; the typed cheats are fed from its event handler.
#pragma once

#include <cstdint>

#include "game/ui/hud/hu_local.h"

struct InputEvent;

// ---- Widgets: every pointer points at a value owned elsewhere.
struct StNumber {
  int32_t x, y;  // x: the right edge
  int32_t width;  // most digits drawn
  const int32_t* value;
  const int32_t* on;
  PatchInfo* digits;  // 0-9
};
struct StPercent {
  StNumber number;
  PatchInfo* percent;
};
struct StMultIcon {
  int32_t x, y;
  const int32_t* index;  // -1: nothing
  const int32_t* on;
  PatchInfo* icons;
};
struct StBinIcon {
  int32_t x, y;
  const int32_t* value;
  const int32_t* on;
  PatchInfo* icon;
};

enum { ST_BLANK = 1994, ST_NUMFACES = 42, ST_GODFACE = 40, ST_DEADFACE = 41 };

void STlib_DrawNumber(const StNumber* n);
void STlib_DrawPercent(const StPercent* p);
void STlib_DrawMultIcon(const StMultIcon* m);
void STlib_DrawBinIcon(const StBinIcon* b);

// ---- The status bar
extern int32_t stFaceIndex, stFacePriority, stFaceCount;
extern int32_t stFilter;  // current filter number, -1 after ST_Start
extern int32_t stFragsCount;
extern int32_t stKeyBoxes[3];
extern int32_t stStatusBarOn;
extern int32_t stMinusLump;

void ST_Init();
void ST_Start();
void ST_Stop();
void ST_Ticker();
void ST_Drawer(int fullscreen, int refresh);
int ST_Responder(InputEvent* ev);
void ST_LoadFaceBackground();
void ST_UpdateFilter();
// The pain offset of a health value: 8 x its pain level (0..4).
int ST_PainOffset(int health);
void ST_FaceTicker();
// The packed RGBA filter of a filter number 0..13 (0 none); others are fatal.
uint32_t D_SetFilter(int number);

// ---- Cheats (cheats.cpp)
// A stored sequence: permuted key bytes, then for a sequence with a
// parameter the marker 1 and one 0 slot per parameter character, then 0xFF.
struct CheatSequence {
  uint8_t* sequence;
  uint8_t* position;  // NULL before the first key
};
enum { CHT_PARAM_MARK = 1, CHT_END = 0xFF };
// The stored form of a key byte.
uint8_t CHT_Permute(uint8_t key);

struct Player;
int CHT_MatchKey(CheatSequence* cheat, int key);
void CHT_TakeParam(CheatSequence* cheat, char* out);
void CHT_ResetSequences();
int CHT_Responder(int key);  // the typed cheats of the status bar's event handler
int CHT_AutomapKey(int key);  // 1 when the automap's sequence completes
void CHT_GodMode(Player* player);
void CHT_GiveItems(Player* player, int weapons, int ammo, int armor, int keys);
void CHT_ChangeMusic(Player* player, char d1, char d2);
void CHT_NoClipping(Player* player);
int CHT_WarpLevel(Player* player, char c1, char c2);
void CHT_TogglePower(Player* player, int power);
void CHT_Chainsaw(Player* player);
void CHT_ShowPosition(Player* player);
int CCmdCheat(int argc, char** argv);
int CCmdGod(int argc, char** argv);
int CCmdNoClip(int argc, char** argv);
int CCmdWarp(int argc, char** argv);
int CCmdReveal(int argc, char** argv);
int CCmdGive(int argc, char** argv);
int CCmdKill(int argc, char** argv);
extern uint8_t cheatsInNetGames;  // server-game-cheat: network games take cheats
