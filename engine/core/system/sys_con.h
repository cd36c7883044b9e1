// The dedicated server's text console on the controlling terminal.
//
// With a terminal on standard input the console takes the whole terminal:
// the rows above the last one show the output, the last row is the command
// line, and key presses become the key events that the console's input line
// handles. When standard input is not a terminal, command lines are read from
// it (a pipe or a file) and executed; the output then goes to standard error
// as plain text.
#pragma once

#include <cstdint>
#include <vector>

struct ConCell {
  char ch;
  uint8_t attrib;
};

struct InputEvent;

void Sys_ConInit();
// Where the key events of the terminal go (the input layer's event ring);
// without one they go straight to the console's input line.
void Sys_ConSetEventSink(void (*post)(InputEvent* ev));
int Sys_ConIsOpen();
void Sys_ConPostEvents();
void Sys_ConPrint(int flags, const char* text);
void Sys_ConUpdateCmdLine(const char* text);
void Sys_ConSetCursor(int column, int row);
void Sys_ConScrollLine();
void Sys_ConSetAttrib(int flags);
void Sys_ConWriteCells(const ConCell* cells, int count);

// Opens the console over the given descriptors (Sys_ConInit uses the
// terminal; tests use pipes): a terminal console of the given size, or the
// line-reading form.
void Sys_ConOpen(int inFd, int outFd, bool terminal, int width, int height);
void Sys_ConClose();

// The screen as the terminal shows it (terminal form), for inspection.
const ConCell* Sys_ConCell(int column, int row);
int Sys_ConHeight();
int Sys_ConCursorColumn();
int Sys_ConCursorRow();
int Sys_ConAttrib();

// Turns terminal input bytes into key codes (escape sequences of the arrow
// and editing keys included). Returns the number of codes.
int Sys_ConDecodeKeys(const unsigned char* bytes, int count, std::vector<int>* codes);
