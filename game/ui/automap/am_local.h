// The automap: the level's lines seen from above, the players' arrows, the
// things under the cheat, a grid, marks and counters.
#pragma once

#include <cstdint>

#include "kv/types.h"

struct InputEvent;

enum { AM_NUMMARKS = 10 };

struct AmPoint {
  fixed_t x, y;
};
struct AmLine {
  AmPoint a, b;
};

extern int amCheating;  // 0..2
extern int amActive;
extern int amFollow;
extern int amGrid;
extern fixed_t amScale;  // map to frame
extern fixed_t amMinScale, amMaxScale;
extern fixed_t amWindowX, amWindowY, amWindowW, amWindowH;  // bottom-left corner and size
extern fixed_t amMapMin[2], amMapMax[2];  // the vertexes' box: x, y
extern AmPoint amMarks[AM_NUMMARKS];
extern int amNextMark;
extern float amFrameHeight;

// Fixed multiplication and the clamped fixed division of the automap.
fixed_t AM_FixedMul(fixed_t a, fixed_t b);
fixed_t AM_FixedDiv(fixed_t a, fixed_t b);

void AM_Start();
void AM_Stop();
void AM_InitLevel();
int AM_Responder(InputEvent* ev);
void AM_Ticker();
void AM_Drawer();
// The counter lines as they are drawn, "" when the bits leave it out.
void AM_CounterText(int which, int count, int total, char* out, int size);
int CCmdAutomap(int argc, char** argv);
