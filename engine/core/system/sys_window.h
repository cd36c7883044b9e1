// The window system: the main window, message boxes, the yes/no question,
// the mouse cursor and opening a text file for the user. With no display
// (no video driver can start), boxes go to standard error.
#pragma once

#include <string>

#include "kv/engine_exports.h"

// Starts the video layer; 0 when there is no display.
int Sys_InitVideo();
int Sys_HasDisplay();
void Sys_ShutdownVideo();

// Creates the hidden main window; NULL on failure.
void* Sys_CreateMainWindow(const char* title);
void Sys_DestroyMainWindow();
const char* Sys_MainWindowTitle();

// Takes every pending window message; closing the window does nothing.
void Sys_PumpMessages();

// A box owned by the main window and titled with its title.
void Sys_MessageBox(const char* text, int error);
// A box with no owner under the given title: error, else warning icon.
void Sys_ShowBox(const char* title, const char* text, int error);
// The main window, NULL while there is none.
void* Sys_MainWindow();
// Shows the main window (never on a dedicated server: the caller asks).
void Sys_ShowWindow(int show);
// Takes the main window out of full-screen mode.
void Sys_LeaveFullscreen();
void Sys_ShowCursor(int show);
// Hides the cursor (not without video or in a window: the caller asks).
void Sys_HideCursor();
// The cursor counter (visible while it is 0 or more).
int Sys_CursorCount();
void Sys_OpenInNotepad(const char* file);

// Tests: boxes and questions go to this handler instead of the screen or
// the terminal; for questions its result is the answer.
typedef int (*SysBoxHandler)(const char* title, const char* text, int kind);
enum { SYS_BOX_INFO = 0, SYS_BOX_ERROR = 1, SYS_BOX_WARNING = 2, SYS_BOX_YESNO = 3 };
void Sys_SetBoxHandler(SysBoxHandler handler);
