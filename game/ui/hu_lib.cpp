// Text lines, input lines and the message log of the HUD.
#include "game/rules/g_local.h"
#include "game/ui/hu_local.h"

// Defines the shared message log and the text-line, input-line and log calls, each of which passes
// its own name to G_NotBuilt. No line, input line or log entry is changed or drawn here. The calls
// with a result return 0, which tells a caller that the character was refused or the key not
// eaten.
HudMessageLog hu_log;

// The lump becomes -1 before the report, so a caller that tests it finds the glyph missing.
void HU_LoadPatchInfo(PatchInfo* info, const char* name) { info->lump = -1; G_NotBuilt("HU_LoadPatchInfo"); }
void HU_LineClear(HudTextLine* line) { G_NotBuilt("HU_LineClear"); }
void HU_LineInit(HudTextLine* line, int x, int y, PatchInfo* font, int startChar) { G_NotBuilt("HU_LineInit"); }
int HU_LineAddChar(HudTextLine* line, char c) { G_NotBuilt("HU_LineAddChar"); return 0; }
int HU_LineDelChar(HudTextLine* line) { G_NotBuilt("HU_LineDelChar"); return 0; }
void HU_LineDraw(HudTextLine* line, int drawCursor) { G_NotBuilt("HU_LineDraw"); }
void HU_InputInit(HudInputLine* input, int x, int y, PatchInfo* font, int startChar, int32_t* on) {
  G_NotBuilt("HU_InputInit");
}
void HU_InputReset(HudInputLine* input) { G_NotBuilt("HU_InputReset"); }
void HU_InputDelChar(HudInputLine* input) { G_NotBuilt("HU_InputDelChar"); }
int HU_InputKey(HudInputLine* input, unsigned char c) { G_NotBuilt("HU_InputKey"); return 0; }
void HU_InputDraw(HudInputLine* input) { G_NotBuilt("HU_InputDraw"); }
void HU_LogAdd(const char* text) { G_NotBuilt("HU_LogAdd"); }
void HU_LogDropOldest() { G_NotBuilt("HU_LogDropOldest"); }
void HU_LogTicker() { G_NotBuilt("HU_LogTicker"); }
void HU_LogDraw() { G_NotBuilt("HU_LogDraw"); }
