// The console's text buffer, printing and the motion of the console panel.
#include <cstdarg>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console/con_main.h"
#include "engine/core/system/sys_con.h"
#include "engine/core/system/sys_startwin.h"

// Turns formatted messages into wrapped lines of a text buffer and moves the console panel towards
// its target height. Con_PrintText formats a message once, offers the same text to each output in
// turn, and wraps it into the buffer unless Sys_ConIsOpen reports true. currentLine is the line
// being written; lines grows on demand through Con_GetLine and is trimmed from the front. The text
// of each line is a heap block that the buffer owns and frees when it trims or clears.
ConPanel conPanel;
ConsoleFont conFont;

namespace {

std::vector<ConLine> lines;
int currentLine = 0;
int lineWidth = 70;

// The last lines printed, whole (the text buffer wraps them at its width,
// and a dedicated server keeps none): what the fatal error's box shows.
constexpr size_t kRecentLines = 8, kRecentLineMax = 1024;
std::vector<std::string> recentLines;
std::string recentPartial;

// Text without a line feed waits in recentPartial across calls, so "ab" and then "c\n" give one
// entry, "abc". Characters past kRecentLineMax are dropped until the next line feed.
void KeepRecent(const char* text) {
  for (const char* p = text; *p; p++) {
    if (*p != '\n') {
      if (recentPartial.size() < kRecentLineMax) recentPartial += *p;
      continue;
    }
    recentLines.push_back(recentPartial);
    recentPartial.clear();
    if (recentLines.size() > kRecentLines) recentLines.erase(recentLines.begin());
  }
}

// Works all or nothing: if the text would pass lineWidth, or realloc fails, the line keeps what it
// had.
void AppendToLine(ConLine* line, const std::string& text) {
  if (text.empty()) return;
  if (line->len + static_cast<int>(text.size()) > lineWidth) return;
  char* grown = static_cast<char*>(realloc(line->text, line->len + text.size() + 1));
  if (!grown) return;
  memcpy(grown + line->len, text.data(), text.size());
  line->len += static_cast<int>(text.size());
  grown[line->len] = 0;
  line->text = grown;
}

void TrimOldLines() {
  int excess = static_cast<int>(lines.size()) - CON_MAX_LINES;
  if (excess <= 0) return;
  for (int i = 0; i < excess; i++) free(lines[i].text);
  lines.erase(lines.begin(), lines.begin() + excess);
  // Erasing from the front moves every index down, so currentLine must move by the same amount to
  // stay on its line.
  currentLine -= excess;
  if (currentLine < 0) currentLine = 0;
}

}  // namespace

void Con_ResetBuffer() {
  Con_ClearBuffer();
  lineWidth = 70;
}

// An index past the end creates the lines up to it, empty. The pointer goes into the vector, so it
// must not be kept across a call that may grow or trim the buffer.
ConLine* Con_GetLine(int index) {
  if (index < 0) return nullptr;
  if (index >= static_cast<int>(lines.size())) lines.resize(index + 1, ConLine{0, nullptr, 0});
  return &lines[index];
}

int Con_LineCount() { return static_cast<int>(lines.size()); }
int Con_CurrentLine() { return currentLine; }
int Con_LineWidth() { return lineWidth; }
void Con_SetLineWidth(int width) { lineWidth = width; }

void Con_UpdateLineWidth(int screenWidth, int charWidth) {
  // Two columns are left free: a screen 640 wide with characters 8 wide gives 640 / 8 - 2 = 78.
  int width = charWidth > 0 ? screenWidth / charWidth - 2 : 0;
  if (width > 250) width = 250;
  lineWidth = width > 0 ? width : 70;
}

std::vector<std::string> Con_RecentLines(int count) {
  size_t n = count < 0 ? 0 : std::min(static_cast<size_t>(count), recentLines.size());
  return std::vector<std::string>(recentLines.end() - static_cast<long>(n), recentLines.end());
}

void Con_ClearBuffer() {
  recentLines.clear();
  recentPartial.clear();
  for (ConLine& l : lines) free(l.text);
  lines.clear();
  lines.shrink_to_fit();
  currentLine = 0;
  conPanel.scroll = 0;
}

void Con_AddRuler() {
  if (conDump) fputs("----------------------------------------------------------------------\n", stdout);
  // Ends a pending partial line; with none pending it records an empty entry.
  KeepRecent("\n");
  if (Sys_ConIsOpen()) return;  // a dedicated server keeps no text buffer
  Con_GetLine(currentLine)->flags |= CBLF_RULER;
  currentLine++;
  TrimOldLines();
}

void Con_PrintText(int flags, const char* fmt, va_list ap) {
  if (consoleSilent) return;
  if (flags & CBLF_RULER) {
    Con_AddRuler();
    // The ruler now has a line of its own, so its flag must not reach the lines of the text.
    flags &= ~CBLF_RULER;
  }
  // Messages beyond 64 KB are cut.
  std::vector<char> msg(65536);
  vsnprintf(msg.data(), msg.size(), fmt, ap);
  const char* text = msg.data();
  if (conDump) fputs(text, stdout);
  KeepRecent(text);
  if (SW_IsOpen()) SW_Print("%s", text);
  if (conRemote.echo) conRemote.echo(flags, text);
  if (Sys_ConIsOpen()) {
    Sys_ConPrint(flags, text);
    return;
  }
  ConLine* line = Con_GetLine(currentLine);
  line->flags = flags;
  std::string collected;
  for (const char* p = text; *p; p++) {
    // At a width of 70, the 71st character starts a new line. A line feed arriving at that point
    // breaks only once, because it is not stored.
    bool full = line->len + static_cast<int>(collected.size()) + 1 > lineWidth;
    if (*p == '\n' || full) {
      AppendToLine(line, collected);
      collected.clear();
      currentLine++;
      // Fetched again because growing the vector can move the lines.
      line = Con_GetLine(currentLine);
      line->flags = flags;
      if (*p != '\n') collected += *p;
    } else {
      collected += *p;
    }
  }
  // Text left without a line feed stays on currentLine, and the next print continues there,
  // replacing the line's flags with its own.
  AppendToLine(line, collected);
  conPanel.scroll = 0;
  TrimOldLines();
}

extern "C" void Con_SetFontRecord(const ConsoleFont* font) { conFont = *font; }

extern "C" void Con_Print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Con_PrintText(CBLF_WHITE, fmt, ap);
  va_end(ap);
}

extern "C" void Con_PrintWithFlags(int flags, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Con_PrintText(flags, fmt, ap);
  va_end(ap);
}

void Con_AdvanceOwnTics();

void Con_Ticker() {
  Con_AdvanceOwnTics();
  Con_RunBuffer();
  ConPanel& c = conPanel;
  if (c.height == 0) c.fading = 1;
  if (c.destination > c.height) {
    // Covers a quarter of the remaining distance per call but at least 1, so the motion ends: from
    // 0 to 100 the height goes 25, then 43.75. The check after the step prevents overshoot and
    // lands exactly on the destination.
    float step = (c.destination - c.height) * 0.25f;
    if (step < 1) step = 1;
    c.height += step;
    if (c.height > c.destination) c.height = c.destination;
  } else if (c.destination < c.height) {
    float step = (c.height - c.destination) * 0.25f;
    if (step < 1) step = 1;
    c.height -= step;
    if (c.height < c.destination) c.height = c.destination;
  }
  if (c.height == c.openHeight) c.fading = 0;
  c.bgAngle += c.bgTurn * 0.0001f;
  if (c.active) c.blink++;
}
