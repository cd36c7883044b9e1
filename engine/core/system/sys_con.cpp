// The dedicated server's text console: termios and ANSI escape sequences.
#include "engine/core/system/sys_con.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/console/con_main.h"
#include "engine/core/console/con_msg.h"
#include "kv/version.h"

namespace {

// The length of a row in the cell buffer, whatever the terminal's real width is. Cells past that
// width are kept in the buffer but not sent.
constexpr int kRowCells = 80;

// The output position (column, row) is separate from the cursor position (cursorCol, cursorRow),
// because the cursor goes back to the command line after each print while the output continues
// where it stopped.
struct TextConsole {
  bool open = false;
  bool terminal = false;
  int inFd = -1, outFd = -1;
  int width = kRowCells, height = 25;
  int column = 0, row = 0;
  // A break at the very end of a text waits here until the next print, so the newest line sits
  // right above the command line with no blank row between.
  bool pendingBreak = false;
  int attrib = 7;
  int cursorCol = 0, cursorRow = 0;
  std::vector<ConCell> cells;
  std::string pendingInput;  // an unfinished line or escape sequence
  bool termiosSaved = false;
  termios savedTermios{};
} con;

// write may take only part of the text, so the loop goes on from where it stopped. An interrupted
// call is repeated, and any other failure drops the rest silently.
void Out(const std::string& s) {
  if (con.outFd < 0) return;
  const char* p = s.data();
  size_t left = s.size();
  while (left) {
    ssize_t n = write(con.outFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::string Sgr(int attrib) {
  // Text console colours: bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity.
  int ansi = ((attrib & 1) ? 4 : 0) | ((attrib & 2) ? 2 : 0) | ((attrib & 4) ? 1 : 0);
  // Red and blue swap places between the two numberings. Attribute 14 (intensity, red, green)
  // gives 90 + 1 + 2 = 93, and attribute 7 gives 37.
  return "\x1b[0;" + std::to_string(((attrib & 8) ? 90 : 30) + ansi) + "m";
}

// Runs both at process exit and from Sys_ConClose. Clearing termiosSaved makes the second run do
// nothing.
void RestoreTerminal() {
  if (con.termiosSaved) {
    tcsetattr(STDIN_FILENO, TCSANOW, &con.savedTermios);
    con.termiosSaved = false;
    Out("\x1b[0m\x1b[r\n");
  }
}

// With a height of 25 the output rows are 0 to 23 and row 24 is the command line. From row 23 the
// position stays put and the rows scroll instead.
void NextRow() {
  con.column = 0;
  if (con.row + 1 >= con.height - 1) {
    con.row = con.height - 2;
    Sys_ConScrollLine();
  } else {
    con.row++;
  }
}

void (*eventSink)(InputEvent* ev) = nullptr;

// Builds one key event for the sink when one is set, and otherwise for the console's input line.
void Post(int type, int key) {
  InputEvent ev{};
  ev.type = type;
  ev.data1 = key;
  if (eventSink) eventSink(&ev);
  else Con_KeyResponder(&ev);
}

}  // namespace

void Sys_ConSetEventSink(void (*post)(InputEvent* ev)) { eventSink = post; }

void Sys_ConOpen(int inFd, int outFd, bool terminal, int width, int height) {
  con = TextConsole{};
  con.open = true;
  con.terminal = terminal;
  con.inFd = inFd;
  con.outFd = outFd;
  con.width = width;
  // Three rows leave two for output and one for the command line, which keeps the row arithmetic
  // for scrolling in range.
  con.height = height < 3 ? 3 : height;
  con.cells.assign(static_cast<size_t>(kRowCells) * con.height, ConCell{' ', 7});
  con.column = 0;
  // Output begins on the lowest output row, so text grows upwards from the command line by
  // scrolling.
  con.row = con.height - 2;
  if (terminal) {
    Out("\x1b[2J");
    Sys_ConUpdateCmdLine("");
  }
}

void Sys_ConClose() {
  // Must come before the reset below, which would lose the saved settings and the descriptor they
  // are announced on.
  RestoreTerminal();
  con = TextConsole{};
}

void Sys_ConInit() {
  if (!isatty(STDIN_FILENO)) {
    // Command lines from a pipe or a file; output as plain text. Input is
    // read only when poll reports it, so the descriptor stays blocking.
    if (fcntl(STDIN_FILENO, F_GETFL) < 0) Con_FatalError("bad input handle\n");
    Sys_ConOpen(STDIN_FILENO, STDERR_FILENO, false, kRowCells, 25);
    return;
  }
  // The screen is opened by its own name, so it works even when standard output is redirected.
  int out = open("/dev/tty", O_WRONLY | O_CLOEXEC);
  if (out < 0) Con_FatalError("couldn't allocate a console! error %i\n", errno);
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) < 0) Con_FatalError("bad input handle\n");
  winsize ws{};
  int width = kRowCells, height = 25;
  if (ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) {
    width = ws.ws_col;
    height = ws.ws_row;
  }
  Sys_ConOpen(STDIN_FILENO, out, true, width, height);
  // Saved only after Sys_ConOpen, because that call resets the whole structure.
  con.savedTermios = t;
  con.termiosSaved = true;
  // Without ICANON bytes arrive at once and not per line, and without ECHO only the console draws
  // what is typed. ISIG is left alone, so Ctrl-C still raises SIGINT. With VMIN and VTIME at 0 a
  // read never waits.
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) < 0) Con_FatalError("bad input handle\n");
  atexit(RestoreTerminal);
  const std::string title = "\x1b]0;Brimwold " KV_BASE_VERSION " / Dedicated\x07";
  if (write(out, title.data(), title.size()) != static_cast<ssize_t>(title.size()))
    Con_FatalError("setting console title: error %i\n", errno);
}

int Sys_ConIsOpen() { return con.open ? 1 : 0; }

int Sys_ConDecodeKeys(const unsigned char* b, int n, std::vector<int>* codes) {
  int found = 0;
  for (int i = 0; i < n; i++) {
    int code = -1;
    unsigned char c = b[i];
    if (c == 0x1b) {
      if (i + 2 < n && (b[i + 1] == '[' || b[i + 1] == 'O')) {
        unsigned char k = b[i + 2];
        int used = 2;
        switch (k) {
          case 'A': code = 130; break;
          case 'B': code = 131; break;
          case 'C': code = 128; break;
          case 'D': code = 129; break;
          case 'H': code = 165; break;
          case 'F': code = 166; break;
          default:
            // Sequences such as ESC [ 3 ~ index the table by their digit: '3' gives entry 2, code
            // 162, with three bytes consumed after the escape.
            if (k >= '1' && k <= '6' && i + 3 < n && b[i + 3] == '~') {
              static const int tilde[] = {165, 161, 162, 166, 163, 164};
              code = tilde[k - '1'];
              used = 3;
            }
        }
        if (code >= 0) {
          i += used;
        } else {
          // An unknown sequence: skip to its final byte.
          int j = i + 2;
          while (j < n && !(b[j] >= 0x40 && b[j] <= 0x7e)) j++;
          // For ESC [ 2 4 ~ this lands on the '~', so the digits are not taken for typed text.
          i = j;
          continue;
        }
      } else {
        // An escape byte that starts no sequence in this buffer counts as the Escape key.
        code = 27;
      }
    } else if (c == '\r' || c == '\n') {
      code = 13;
    } else if (c == 0x7f || c == 0x08) {
      code = 127;
    } else if (c == '\t') {
      code = 9;
    } else if (c >= 32) {
      code = c;
    }
    if (code >= 0) {
      codes->push_back(code);
      found++;
    }
  }
  return found;
}

void Sys_ConPostEvents() {
  if (!con.open || con.inFd < 0) return;
  for (;;) {
    pollfd p{con.inFd, POLLIN, 0};
    // A timeout of 0 only asks whether input is there, so the caller is never held up.
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Con_FatalError("Sys_ConPostEvents: error %i\n", errno);
    // A closed pipe may report only POLLHUP. It has to reach read, whose result of 0 marks the end
    // of input.
    if (ready == 0 || !(p.revents & (POLLIN | POLLHUP))) break;
    unsigned char buf[128];
    ssize_t n = read(con.inFd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    if (n < 0) Con_FatalError("Sys_ConPostEvents: error %i\n", errno);
    if (n == 0) {  // end of input: nothing more will come; a last line without a line feed runs
      // With no descriptor left, later calls return at once. The line feed added below lets the
      // line loop run the last command in this same call.
      con.inFd = -1;
      if (!con.pendingInput.empty()) con.pendingInput += '\n';
      break;
    }
    if (con.terminal) {
      std::vector<int> codes;
      Sys_ConDecodeKeys(buf, static_cast<int>(n), &codes);
      for (int code : codes) {
        // A terminal reports no key releases, so both event types are posted back to back for each
        // code.
        Post(0, code);
        Post(1, code);
      }
    } else {
      con.pendingInput.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    // A read that did not fill the buffer has most likely emptied the input, so another poll is
    // spared.
    if (n < static_cast<ssize_t>(sizeof buf)) break;
  }
  if (con.terminal) return;
  size_t nl;
  while ((nl = con.pendingInput.find('\n')) != std::string::npos) {
    std::string line = con.pendingInput.substr(0, nl);
    // The line leaves the buffer before it is executed, so a command that gets back here cannot
    // run it twice. From "a\r\nqu" the line "a" runs and "qu" waits for more input.
    con.pendingInput.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Con_ExecuteLine(line.c_str(), 0);
  }
}

// Later tests override earlier ones. Flags 0x82 give 1, while 0x2 without 0x80 gives 9, because
// intensity is added whenever 0x80 is absent or 0x100 is set.
void Sys_ConSetAttrib(int flags) {
  int a = 0;
  if (flags & 0x80) a = 7;
  if (flags & 0x2) a = 1;
  if (flags & 0x4) a = 2;
  if (flags & 0x8) a = 3;
  if (flags & 0x10) a = 4;
  if (flags & 0x20) a = 5;
  if (flags & 0x40) a = 6;
  if ((flags & 0x100) || !(flags & 0x80)) a |= 8;
  con.attrib = a;
}

void Sys_ConSetCursor(int column, int row) {
  con.cursorCol = column;
  con.cursorRow = row;
  // Terminal positions count from 1, the console's from 0.
  if (con.terminal) Out("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
}

// Moves the output rows up by one in the buffer, then has the terminal do the same by limiting its
// scroll region to those rows and sending a line feed on the lowest. The command line is
// untouched. The terminal's cursor ends up elsewhere without being recorded, so callers must place
// it again before writing.
void Sys_ConScrollLine() {
  int h = con.height;
  for (int r = 0; r + 1 <= h - 2; r++)
    for (int c = 0; c < kRowCells; c++) con.cells[r * kRowCells + c] = con.cells[(r + 1) * kRowCells + c];
  for (int c = 0; c < kRowCells; c++) con.cells[(h - 2) * kRowCells + c] = ConCell{' ', 7};
  if (con.terminal)
    Out("\x1b[1;" + std::to_string(h - 1) + "r\x1b[" + std::to_string(h - 1) + ";1H" + Sgr(7) + "\n\x1b[r");
}

void Sys_ConWriteCells(const ConCell* cells, int count) {
  std::string text;
  // No cell has attribute -1, so the first one sent always sets its colour. After that a colour is
  // sent only when it changes.
  int attrib = -1;
  for (int i = 0; i < count; i++) {
    int col = con.cursorCol + i;
    // Cells that would fall outside the buffer are dropped and do not wrap to the next row. The
    // recorded cursor does not advance either.
    if (col >= kRowCells || con.cursorRow < 0 || con.cursorRow >= con.height) break;
    con.cells[con.cursorRow * kRowCells + col] = cells[i];
    if (col >= con.width) continue;
    if (cells[i].attrib != attrib) {
      attrib = cells[i].attrib;
      text += Sgr(attrib);
    }
    text += cells[i].ch;
  }
  if (con.terminal) Out(text);
}

namespace {

// Control characters in console text (which may come from files or other
// players) would drive the terminal; they are shown as '?'.
char Shown(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (c == '\t') return ' ';
  return (u < 32 && c != '\n') || u == 0x7f ? '?' : c;
}

}  // namespace

void Sys_ConPrint(int flags, const char* text) {
  if (!con.open) return;
  if (!con.terminal) {
    std::string plain = text;
    // Plain output keeps its tabs, whereas on the terminal a tab becomes one space, so that each
    // character fills exactly one cell.
    for (char& c : plain)
      if (c != '\t') c = Shown(c);
    Out(plain);
    return;
  }
  if (con.pendingBreak) {
    NextRow();
    con.pendingBreak = false;
  }
  Sys_ConSetAttrib(flags);
  ConCell row[kRowCells];
  int count = 0;
  auto flush = [&]() {
    Sys_ConSetCursor(con.column, con.row);
    Sys_ConWriteCells(row, count);
    con.column += count;
    count = 0;
  };
  for (const char* p = text; *p; p++) {
    bool lineFeed = *p == '\n';
    if (!lineFeed) row[count++] = ConCell{Shown(*p), static_cast<uint8_t>(con.attrib)};
    // Flushing as soon as the row is full also keeps count within the 80 entries of row.
    if (lineFeed || con.column + count >= kRowCells) {
      flush();
      if (!p[1]) con.pendingBreak = true;
      else NextRow();
    }
  }
  if (count) flush();
  // Keep the cursor on the command line.
  Sys_ConSetCursor(static_cast<int>(strlen(Con_CommandLine())) + 1, con.height - 1);
}

void Sys_ConUpdateCmdLine(const char* text) {
  if (!con.open || !con.terminal) return;
  ConCell row[kRowCells];
  row[0] = ConCell{'>', 14};
  size_t len = strlen(text);
  // The prompt takes one cell, so 79 characters fit. The spaces after them wipe out whatever a
  // longer line left behind.
  if (len > kRowCells - 1) len = kRowCells - 1;
  for (int i = 1; i < kRowCells; i++)
    row[i] = ConCell{i - 1 < static_cast<int>(len) ? text[i - 1] : ' ', 14};
  Sys_ConSetCursor(0, con.height - 1);
  Sys_ConWriteCells(row, kRowCells);
  Sys_ConSetCursor(static_cast<int>(len) + 1, con.height - 1);
}

const ConCell* Sys_ConCell(int column, int row) {
  // The pointer leads into the live buffer, so it holds only until the console is opened or closed
  // again.
  if (column < 0 || column >= kRowCells || row < 0 || row >= con.height) return nullptr;
  return &con.cells[row * kRowCells + column];
}
int Sys_ConHeight() { return con.height; }
int Sys_ConCursorColumn() { return con.cursorCol; }
int Sys_ConCursorRow() { return con.cursorRow; }
int Sys_ConAttrib() { return con.attrib; }
