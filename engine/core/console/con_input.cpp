// The console's input line: opening and closing, editing, history and
// completion.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console/con_main.h"
#include "engine/core/system/sys_con.h"

// Turns key events into edits of one fixed line buffer and into changes of the drop-down panel's
// state. Con_KeyResponder receives each event; Enter passes the buffer through Con_ExecuteInput,
// which records it in the history and runs it with Con_ExecuteLine. Completion and history recall
// replace the buffer through SetLine. The buffer, the cursor and the completion index are shared,
// so code that changes one has to bring the others into step.
int conShiftDown = 0;

namespace {

// One less than the size of cmdLine, which leaves room for the closing zero.
constexpr int kLineMax = 79;

char cmdLine[80];
// Typing and Backspace work at the end of the line whatever this says; it matters to completion
// mode 1, which completes the text before it.
int cursorPos = 0;
// Known word that mode 1 offered last; -1 makes the next Tab search from the first word.
int completeIndex = -1;
std::vector<std::string> history;
// Runs from 0 to history.size(); the size itself stands for the empty line after the newest entry.
int historyIndex = 0;

enum {
  K_TAB = 9, K_ENTER = 13, K_ESC = 27, K_BACKSPACE = 127, K_UP = 130, K_DOWN = 131,
  K_SHIFT = 158, K_INS = 161, K_DEL = 162, K_PGUP = 163, K_PGDN = 164, K_HOME = 165, K_END = 166
};

// Cuts the text at 79 characters. Cursor and completion index are left to the caller, because
// cycling completion must keep both.
void SetLine(const std::string& text) {
  snprintf(cmdLine, sizeof cmdLine, "%s", text.c_str());
}

void Recall() {
  if (historyIndex >= static_cast<int>(history.size())) cmdLine[0] = 0;
  else SetLine(history[historyIndex]);
  completeIndex = -1;
  cursorPos = static_cast<int>(strlen(cmdLine));
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return !strncasecmp(text, prefix, strlen(prefix));
}

// Shortens buffer in place to what both words share, ignoring case: "con-fps" with "con-font"
// leaves "con-f".
void CommonPrefix(char* buffer, const char* word) {
  int i = 0;
  while (buffer[i] && word[i] && tolower(static_cast<unsigned char>(buffer[i])) ==
                                      tolower(static_cast<unsigned char>(word[i])))
    i++;
  buffer[i] = 0;
}

}  // namespace

void Con_ResetInput() {
  cmdLine[0] = 0;
  cursorPos = 0;
  completeIndex = -1;
  history.clear();
  historyIndex = 0;
}

void Con_FreeHistory() {
  history.clear();
  history.shrink_to_fit();
  historyIndex = 0;
}

// Points at the live buffer, so the text changes with the next edit.
const char* Con_CommandLine() { return cmdLine; }

void Con_SetCommandLine(const char* text) {
  SetLine(text);
  cursorPos = static_cast<int>(strlen(cmdLine));
  completeIndex = -1;
}

extern "C" void Con_SetOpen(int yes) {
  // While the system console is open, a request to close becomes one to open.
  if (Sys_ConIsOpen()) yes = 1;
  if (conInput.releaseActions) conInput.releaseActions();
  conPanel.fading = 1;
  if (yes) {
    conPanel.active = 1;
    conPanel.destination = conPanel.openHeight;
    conPanel.blink = 0;
  } else {
    conPanel.active = 0;
    cmdLine[0] = 0;
    cursorPos = 0;
    conPanel.destination = 0;
  }
}

void Con_ExecuteInput() {
  BW_ResetKeyRepeat();
  if (cmdLine[0]) history.push_back(cmdLine);
  // One past the newest entry, so the next Up recalls the line just run.
  historyIndex = static_cast<int>(history.size());
  // Runs from a copy, so a command that changes the input line does not alter the text being
  // executed.
  std::string line = cmdLine;
  Con_ExecuteLine(line.c_str(), 0);
}

void Con_Complete() {
  int mode = conCompletion;
  int len = static_cast<int>(strlen(cmdLine));
  // Mode 1 looks back from the cursor, which still marks the end of the typed part after an
  // earlier Tab; other modes look back from the end of the line.
  int end = mode == 1 ? cursorPos - 1 : len - 1;
  if (end < 0) return;
  int start = end;
  while (start > 0 && cmdLine[start] == ' ') start--;
  while (start > 0 && !strchr(" \";", cmdLine[start - 1])) start--;
  std::string word(cmdLine + start);
  // With "con" typed and "con-alpha " filled in, the cursor is still 3, so the word is cut back to
  // "con" and the next match can be found.
  if (mode == 1 && cursorPos - start >= 0 && cursorPos - start < static_cast<int>(word.size()))
    word.resize(cursorPos - start);

  int total = Con_KnownWordCount();
  char prefix[256] = "";
  int matches = 0;
  const char* last = nullptr;
  // Mode 1 resumes after the last word offered and wraps round: with 10 words and index 9, begin
  // is 10 and the search starts at 0.
  int begin = mode == 1 ? completeIndex + 1 : 0;
  for (int n = 0; n < total; n++) {
    int i = (begin + n) % total;
    if (mode != 1 && begin + n >= total) break;
    const char* known = Con_KnownWord(i);
    if (!StartsWithNoCase(known, word.c_str())) continue;
    if (!matches) snprintf(prefix, sizeof prefix, "%s", known);
    else CommonPrefix(prefix, known);
    matches++;
    last = known;
    if (mode == 1) {
      completeIndex = i;
      break;
    }
  }
  if (!matches) return;
  if (mode == 0 && matches > 1) {
    Con_Print("Completions:\n");
    for (int i = 0; i < total; i++) {
      const char* known = Con_KnownWord(i);
      if (!StartsWithNoCase(known, word.c_str())) continue;
      const Cvar* var = Con_FindVariable(known);
      // A name that is also a command is listed as one, since Con_Execute looks for commands
      // first.
      if (var && !Con_FindCommand(known)) Con_PrintVariable(var, "  ");
      else Con_Print("  %s\n", known);
    }
  }
  std::string result(cmdLine, start);
  // A sole match gets a blank, ready for an argument; several matches extend the word only as far
  // as they agree.
  if (matches == 1) result += std::string(last) + " ";
  else result += prefix;
  SetLine(result);
  // Mode 1 leaves the cursor behind the typed part, or the next Tab would search for the completed
  // word instead.
  if (mode != 1) cursorPos = static_cast<int>(strlen(cmdLine));
}

int Con_KeyResponder(const InputEvent* ev) {
  bool press = ev->type == 0;
  int key = ev->data1;
  // Shift is followed even while the panel is closed, so that its state is right for Shift+Esc and
  // on opening.
  if (ev->type == 0 || ev->type == 1) {
    if (key == K_SHIFT) conShiftDown = press;
  }
  if (conKeyShow && press) Con_Print("Keydown: ASCII %i (0x%x)\n", key, key);
  if (conShiftDown && press && key == K_ESC) {
    Con_ExecuteLine("panel", 1);
    return 1;
  }
  if (!conPanel.active) {
    if (press && key == conKeyActivate) {
      Con_SetOpen(1);
      return 1;
    }
    return 0;
  }
  // An open console swallows releases; types 0 and 2 both edit the line below.
  if (ev->type == 1) return 1;
  if (ev->type != 0 && ev->type != 2) return 0;

  bool refresh = false;
  if (key == conKeyActivate) {
    if (conShiftDown) {
      // Switches between 200 and 100; a height set with Ins or Del goes to 200 first.
      float h = conPanel.destination != 200 ? 200 : 100;
      conPanel.openHeight = conPanel.destination = h;
    } else {
      Con_SetOpen(0);
    }
    return 1;
  }
  switch (key) {
    case K_ESC:
      Con_SetOpen(0);
      // Returns 0 although the key was acted on, so the caller sees Esc as not handled.
      return 0;
    case K_TAB:
      Con_Complete();
      refresh = true;
      break;
    case K_ENTER: {
      char masked[256];
      // Echoed before the run, so the command's output follows it; only the echo is masked, the
      // execution uses cmdLine itself.
      Con_PrintWithFlags(CBLF_YELLOW, ">%s\n", Con_MaskSecrets(cmdLine, masked, sizeof masked));
      Con_ExecuteInput();
      cmdLine[0] = 0;
      cursorPos = 0;
      completeIndex = -1;
      refresh = true;
      break;
    }
    case K_BACKSPACE: {
      int len = static_cast<int>(strlen(cmdLine));
      if (len) cmdLine[len - 1] = 0;
      cursorPos = static_cast<int>(strlen(cmdLine));
      completeIndex = -1;
      refresh = true;
      break;
    }
    case K_UP:
      // With an empty history the index stays 0, which equals the size, and Recall clears the
      // line.
      if (--historyIndex < 0) historyIndex = 0;
      Recall();
      if (Sys_ConIsOpen()) Sys_ConUpdateCmdLine(cmdLine);
      return 1;
    case K_DOWN:
      if (++historyIndex > static_cast<int>(history.size())) historyIndex = static_cast<int>(history.size());
      Recall();
      if (Sys_ConIsOpen()) Sys_ConUpdateCmdLine(cmdLine);
      return 1;
    case K_INS:
    case K_DEL: {
      float step = (conShiftDown ? 3 : 1) * conPanel.lineHeight;
      if (key == K_INS) {
        conPanel.openHeight -= step;
        if (conPanel.openHeight < conPanel.lineHeight) conPanel.openHeight = conPanel.lineHeight;
      } else {
        conPanel.openHeight += step;
        if (conPanel.openHeight > 200) conPanel.openHeight = 200;
      }
      conPanel.destination = conPanel.openHeight;
      return 1;
    }
    case K_PGUP:
      conPanel.scroll += 2;
      if (conPanel.scroll > Con_CurrentLine() - 1) conPanel.scroll = Con_CurrentLine() - 1;
      // Needed after the upper limit, which is -1 when the current line is 0.
      if (conPanel.scroll < 0) conPanel.scroll = 0;
      return 1;
    case K_PGDN:
      conPanel.scroll -= 2;
      if (conPanel.scroll < 0) conPanel.scroll = 0;
      return 1;
    case K_HOME:
      conPanel.scroll = Con_CurrentLine() - 1;
      if (conPanel.scroll < 0) conPanel.scroll = 0;
      return 1;
    case K_END:
      conPanel.scroll = 0;
      return 1;
    default:
      if (key < 32 || (key >= 128 && key <= 168)) return 1;
      {
        int ch = conInput.keyToText ? conInput.keyToText(key) : key;
        int len = static_cast<int>(strlen(cmdLine));
        // The line holds at most 79 characters: a full line has its last one replaced.
        int at = len < kLineMax ? len : kLineMax - 1;
        // With 79 characters in the line, at is 78 and the zero goes to index 79, the buffer's
        // last byte.
        cmdLine[at] = static_cast<char>(ch);
        cmdLine[at + 1] = 0;
        completeIndex = -1;
        cursorPos = static_cast<int>(strlen(cmdLine));
        refresh = true;
      }
  }
  if (refresh && Sys_ConIsOpen()) Sys_ConUpdateCmdLine(cmdLine);
  return 1;
}
