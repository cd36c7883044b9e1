// Text lines, input lines and the message log of the HUD.
#include <climits>
#include <cstdint>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/game/g_qgl.h"
#include "game/ui/hud/hu_local.h"
#include "game/ui/menus/m_local.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

// Implements the HUD's text widgets and its message log. Text lines hold bounded strings and draw
// them glyph by glyph from a patch font, and input lines wrap a text line with a protected left
// margin and a visibility flag. The log is a ring of eight entries in hu_log: adding fills the
// next slot, the ticker ages the entries and retires the oldest, and drawing walks back from the
// newest. The ticker must run once per tic, because scrolling, fading and blinking all follow from
// the entries' remaining time.
HudMessageLog hu_log;

namespace {
constexpr int kScreenWidth = 320;
constexpr int kBlankWidth = 4;

// Patch headers are little-endian, so the bytes FE FF read as -2 whatever the host's byte order.
int16_t ReadShort(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// A byte setting over a word: the console writes its low byte.
bool ByteOn(int32_t value) { return (value & 0xFF) != 0; }

// Also handles negative indexes, where % alone would stay negative: -1 becomes 7.
int Wrap(int index) { return ((index % HU_LOGSIZE) + HU_LOGSIZE) % HU_LOGSIZE; }
}  // namespace

void HU_LoadPatchInfo(PatchInfo* info, const char* name) {
  int lump = W_FindNumForName(name);
  info->lump = lump;
  if (lump < 0) return;
  // The four 16-bit header fields take 8 bytes; a shorter lump would be read past its end.
  if (W_LumpLength(lump) < 8) {
    Con_Log("HU_LoadPatchInfo: %s is too short for a patch; not used.\n", name);
    info->lump = -1;
    return;
  }
  const uint8_t* patch = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE));
  info->width = ReadShort(patch);
  info->height = ReadShort(patch + 2);
  info->leftOffset = ReadShort(patch + 4);
  info->topOffset = ReadShort(patch + 6);
}

// ---- Text lines

void HU_LineClear(HudTextLine* line) {
  line->length = 0;
  line->text[0] = 0;
}

void HU_LineInit(HudTextLine* line, int x, int y, PatchInfo* font, int startChar) {
  line->x = x;
  line->y = y;
  line->font = font;
  line->startChar = startChar;
  HU_LineClear(line);
}

int HU_LineAddChar(HudTextLine* line, char c) {
  // The buffer has one byte more than the limit, so the 80th character still leaves room for the
  // terminating zero.
  if (line->length >= HU_MAXLINELENGTH) return 0;
  line->text[line->length++] = c;
  line->text[line->length] = 0;
  return 1;
}

int HU_LineDelChar(HudTextLine* line) {
  if (line->length <= 0) return 0;
  line->text[--line->length] = 0;
  return 1;
}

// Letters are folded to upper case because the font ends at '_'. Characters without a glyph slot
// advance the pen by 4, and drawing stops where the next glyph would cross x = 320.
void HU_LineDraw(HudTextLine* line, int drawCursor) {
  if (gqgl.QG_Color3f) gqgl.QG_Color3f(cfg.hudColor[0], cfg.hudColor[1], cfg.hudColor[2]);
  if (!line->font) return;
  int pen = line->x;
  for (int i = 0; i < line->length; i++) {
    int c = static_cast<unsigned char>(line->text[i]);
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == ' ' || c < line->startChar || c < HU_FONTSTART || c > HU_FONTEND) {
      pen += kBlankWidth;
      if (pen >= kScreenWidth) break;
      continue;
    }
    const PatchInfo& glyph = line->font[c - HU_FONTSTART];
    if (pen + glyph.width > kScreenWidth) break;
    // A missing glyph is not drawn, but its stored width still moves the pen.
    if (glyph.lump >= 0) GL_DrawPatchCurrentColor(pen, line->y, glyph.lump);
    pen += glyph.width;
  }
  if (drawCursor) {
    const PatchInfo& cursor = line->font['_' - HU_FONTSTART];
    if (pen + cursor.width <= kScreenWidth && cursor.lump >= 0) GL_DrawPatchPlain(pen, line->y, cursor.lump);
  }
}

// ---- Input lines

void HU_InputInit(HudInputLine* input, int x, int y, PatchInfo* font, int startChar, int32_t* on) {
  input->leftMargin = 0;
  input->on = on;
  HU_LineInit(&input->line, x, y, font, startChar);
}

void HU_InputReset(HudInputLine* input) {
  input->leftMargin = 0;
  HU_LineClear(&input->line);
}

void HU_InputDelChar(HudInputLine* input) {
  // At the margin nothing is deleted, so a prefix counted by leftMargin survives backspace.
  if (input->line.length != input->leftMargin) HU_LineDelChar(&input->line);
}

// Accepts only ' ' to '_', so callers must turn lower-case letters into capitals first. A
// printable key counts as eaten even when the line is full; 13 is reported as eaten but changes
// nothing.
int HU_InputKey(HudInputLine* input, unsigned char c) {
  if (c >= ' ' && c <= '_') {
    HU_LineAddChar(&input->line, static_cast<char>(c));
    return 1;
  }
  if (c == 127) {
    HU_InputDelChar(input);
    return 1;
  }
  return c == 13;
}

void HU_InputDraw(HudInputLine* input) {
  if (input->on && *input->on) HU_LineDraw(&input->line, 1);
}

// ---- The message log

void HU_LogAdd(const char* text) {
  HudLogEntry& entry = hu_log.entries[Wrap(hu_log.next)];
  entry.tics = cfg.msgUptime;
  strncpy(entry.text, text ? text : "", HU_LOGTEXTLENGTH);
  // strncpy adds no terminator when the text has 139 characters or more.
  entry.text[HU_LOGTEXTLENGTH] = 0;
  hu_log.next = Wrap(hu_log.next + 1);
  // With a full ring the slot just written was the oldest, so the oldest is now the one after it.
  // At the configured limit the oldest moves on and the count stays: with a limit of 4, oldest 0
  // and next 4 become 1 and 5.
  if (hu_log.count >= HU_LOGSIZE) {
    hu_log.oldest = hu_log.next;
  } else if (hu_log.count == cfg.msgCount) {
    hu_log.oldest = Wrap(hu_log.oldest + 1);
  } else {
    hu_log.count++;
  }
}

void HU_LogDropOldest() {
  if (hu_log.count <= 0) return;
  hu_log.oldest = Wrap(hu_log.oldest + 1);
  HudLogEntry& entry = hu_log.entries[hu_log.oldest];
  // Gives the new oldest line time to scroll out in its own turn; without it, lines added together
  // would vanish in quick succession.
  if (entry.tics < 10) entry.tics = 10;
  hu_log.count--;
}

void HU_LogTicker() {
  // Hidden entries age too, and the INT_MIN test keeps their countdown from overflowing.
  for (HudLogEntry& entry : hu_log.entries)
    if (entry.tics > INT_MIN) entry.tics--;
  if (hu_log.count <= 0) return;
  hu_log.scroll = 0;
  int t = hu_log.entries[Wrap(hu_log.oldest)].tics;
  // The last tics slide the log up by one 8-unit row: 8 left gives 0, 3 left gives 5, 0 left gives
  // 8. One tic later the line is dropped and scroll is back at 0.
  if (t >= 0 && t <= 8) hu_log.scroll = static_cast<float>(8 - t);
  else if (t < 0) HU_LogDropOldest();
}

void HU_LogDraw() {
  if (gqgl.QG_MatrixMode) gqgl.QG_MatrixMode(QGL_MODELVIEW);
  if (gqgl.QG_PushMatrix) gqgl.QG_PushMatrix();
  if (gqgl.QG_Scalef) gqgl.QG_Scalef(cfg.msgScale, cfg.msgScale, 1);
  if (gqgl.QG_Translatef) gqgl.QG_Translatef(0, -hu_log.scroll, 0);
  int oldest = Wrap(hu_log.oldest);
  // The newest entry takes the bottom row: with three shown, the y values are 17, 9 and 1.
  for (int i = 0; i < hu_log.count && i < HU_LOGSIZE; i++) {
    int index = Wrap(hu_log.next - 1 - i);
    const HudLogEntry& entry = hu_log.entries[index];
    int age = cfg.msgUptime - entry.tics;
    float r = cfg.hudColor[0], g = cfg.hudColor[1], b = cfg.hudColor[2], a = 1;
    // From age 0 to 5, only ages 2 and 3 have this bit set, which makes one white flash of two
    // tics.
    if (age < 6 && (age & 2) && ByteOn(cfg.msgBlink)) {
      r = g = b = 1;
    } else if (index == oldest && entry.tics <= 8) {
      // Fades from 0.9 at 8 tics to 0 at 0 tics, in step with the scroll.
      a = entry.tics * 0.1125f;
    }
    if (gqgl.QG_Color4f) gqgl.QG_Color4f(r, g, b, a);
    M_DrawText(1, 8 * hu_log.count - 8 * i - 7, entry.text, hu_font_a, -1, -1, -1);
  }
  if (gqgl.QG_PopMatrix) gqgl.QG_PopMatrix();
}
