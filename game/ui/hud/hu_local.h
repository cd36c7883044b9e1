// The heads-up display: patch fonts, text widgets, the message log and the
// HUD proper (messages, chat, level title, weapon sprites).
#pragma once

#include <cstdint>

struct InputEvent;
struct Player;

// ---- Patch fonts: one glyph per character from '!' (33) to '_' (95).
enum { HU_FONTSTART = 33, HU_FONTEND = 95, HU_FONTSIZE = HU_FONTEND - HU_FONTSTART + 1 };

struct PatchInfo {
  int32_t width, height, leftOffset, topOffset;
  int32_t lump;  // -1: missing (the other fields are left as they were)
};

extern PatchInfo hu_font[HU_FONTSIZE];    // the small font, "STCFN%.3d"
extern PatchInfo hu_font_a[HU_FONTSIZE];  // font A, "FONTA%.3d"
extern PatchInfo hu_font_b[HU_FONTSIZE];  // font B, "FONTB%.3d"

// ---- Text widgets (hu_lib.cpp)
enum { HU_MAXLINELENGTH = 80 };

struct HudTextLine {
  int32_t x, y;  // y: top of the line
  PatchInfo* font;
  int32_t startChar;  // always 33
  char text[HU_MAXLINELENGTH + 1];
  int32_t length;
};

struct HudInputLine {
  HudTextLine line;
  int32_t leftMargin;  // characters that backspace may not remove
  int32_t* on;         // owned by the caller
};

enum { HU_LOGSIZE = 8, HU_LOGTEXTLENGTH = 139 };

struct HudLogEntry {
  char text[HU_LOGTEXTLENGTH + 1];
  int32_t tics;  // remaining time
};

struct HudMessageLog {
  HudLogEntry entries[HU_LOGSIZE];
  int32_t oldest;  // index of the oldest shown entry
  int32_t next;    // where the next message is written
  int32_t count;   // shown messages, 0..8
  float scroll;    // virtual-screen units
};
extern HudMessageLog hu_log;

void HU_LoadPatchInfo(PatchInfo* info, const char* name);
void HU_LineClear(HudTextLine* line);
void HU_LineInit(HudTextLine* line, int x, int y, PatchInfo* font, int startChar);
int HU_LineAddChar(HudTextLine* line, char c);
int HU_LineDelChar(HudTextLine* line);
void HU_LineDraw(HudTextLine* line, int drawCursor);
void HU_InputInit(HudInputLine* input, int x, int y, PatchInfo* font, int startChar, int32_t* on);
void HU_InputReset(HudInputLine* input);
void HU_InputDelChar(HudInputLine* input);
int HU_InputKey(HudInputLine* input, unsigned char c);
void HU_InputDraw(HudInputLine* input);
void HU_LogAdd(const char* text);
void HU_LogDropOldest();
void HU_LogTicker();
void HU_LogDraw();

// ---- The HUD (hu_main.cpp)
enum { HU_CHAT_EVERYBODY = 5 };

// Map names by edition, filled from the text table by HU_Init.
extern const char* mapNamesEpisodic[45];  // (episode - 1) * 9 + map - 1
extern const char* mapNamesBrevane[32];
extern const char* mapNamesKessarin[32];
extern const char* mapNamesQex[32];
// The author credit of the Kessarin edition, shown under its map titles.
extern const char* const kessarinAuthor;

extern int32_t chatOn;
extern int chatDestination;
extern int hudShiftDown, hudAltDown;
extern int messageForced;  // the next message shows even with messages off

void HU_Init();
void HU_Start();
void HU_Ticker();
void HU_Drawer();
int HU_Responder(InputEvent* ev);
void HU_SendChat(const char* text);
void HU_UpdateWeaponSprites();
void HU_CopyPlayerSprites(int player);
int CCmdBeginChat(int argc, char** argv);
int CCmdMsgRefresh(int argc, char** argv);

// ---- The crosshair (hu_crosshair.cpp)
void HU_DrawCrosshair();
int CCmdCrosshair(int argc, char** argv);
