// XG lines: lines whose special is an XG line type get a state that events
// (crossing, using, shooting, hitting, the ticker, chains) activate or
// deactivate under the type's conditions, running the type's class action.
#pragma once

#include <cstdint>

#include "kv/defs.h"

struct Line;
struct Sector;
struct Mobj;

enum XgEvent { XLE_CHAIN = 0, XLE_CROSS = 1, XLE_USE = 2, XLE_SHOOT = 3, XLE_HIT = 4, XLE_TICKER = 5 };

// The state of an XG line (Line::xg).
struct XgLine {
  XgLineType info;     // Count is the remaining activation count
  int32_t active;
  int32_t disabled;    // ignores events and does not tick
  int32_t timer;       // tics since the last change; -1 stopped
  int32_t tickerTimer; // tics since the last ticker event
  Mobj* activator;
  int32_t idata;       // plane moves: first sector still to start
  float fdata;         // plane moves: delay accumulated so far
  int32_t chIdx;       // chain sequence: next chain parameter
  float chTimer;       // chain sequence: seconds to the next chain
};

// Chains of lines calling lines go no deeper than this; deeper events are
// refused with a message, so that lines that trigger each other end.
constexpr int XG_MAX_CHAIN_DEPTH = 32;



void XG_Init();
void XG_SetLineType(Line* line, int id);
int XG_CrossLine(Line* line, int side, Mobj* thing);
int XG_UseLine(Line* line, int side, Mobj* thing);
int XG_ShootLine(Line* line, int side, Mobj* thing);
int XG_HitLine(Line* line, int side, Mobj* thing);
int XG_LineEvent(int event, int typeId, Line* line, int side, Mobj* activator);
void XG_ActivateLine(int activate, XgLineType* type, Line* line, int side, Mobj* activator);
void XG_DoLineAction(XgLineType* type, Line* line, int side, Mobj* activator);
void XG_DoChain(Line* line, int typeId, int activating, Mobj* activator);
void XG_LineTicker(Line* line);
void XG_Ticker();
// The stand-in activator of ticker events, timers and sector chains.
Mobj* XG_DummyActivator();

using XgLineVisitor = int (*)(Line* line, void* data);
using XgSectorVisitor = int (*)(Sector* sector, int ceiling, void* data);
int XG_TraverseLines(Line* line, int reference, int value, XgLineVisitor visit, void* data);
int XG_TraverseSectors(Line* line, int reference, int value, XgSectorVisitor visit, void* data);

int XG_RandomInt(int min, int max);
float XG_RandomPercent(float value, int percent);
