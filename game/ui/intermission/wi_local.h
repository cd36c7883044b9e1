// The intermission between two levels: the statistics counted up, the
// episode map with its animations and marks, and the team tables.
#pragma once

#include <cstdint>

#include "game/ui/hud/hu_local.h"

struct IntermissionInfo;

enum { WI_ENDCOUNT = -1, WI_STATS = 0, WI_NEXTLOC = 1 };

struct IntermissionTeam {
  int32_t members;
  int32_t frags[4];
  int32_t totalFrags;
  int32_t items, kills, secret;
};

extern int wiState;
extern int wiSubState;
extern int wiAccelerate;
extern int wiCount;  // countdown of states -1 and 1
extern int wiBackgroundTic;
extern int wiPointerOn;
extern int wiKills[4], wiItems[4], wiSecret[4], wiFrags[4];
extern int wiTime, wiPar;
extern int wiDmFrags[4][4], wiDmTotals[4];
extern IntermissionTeam wiTeams[4];

void WI_Start(IntermissionInfo* info);
void WI_Ticker();
void WI_Drawer();
void WI_SetState(int state);
void WI_End();
// After a reload of the data files while the intermission runs: its
// pictures taken again by name and its music started again.
void WI_ReloadData();
// The x after drawing n right-aligned at x with a digit count (< 0: as many
// as n has); 1994 draws nothing.
int WI_DrawNumber(int x, int y, int n, int digits);
void WI_DrawTime(int x, int y, int seconds);
