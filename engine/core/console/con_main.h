// The console inside the engine: registry, execution buffer, text buffer,
// input line and configuration files. The exported functions are declared
// in kv/engine_exports.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kv/console.h"
#include "kv/event.h"
#include "kv/engine_exports.h"

// --- Registry and execution (con_registry.cpp, con_exec.cpp) ---
// The console with its own commands and variables.
void Con_Init();
void Con_Shutdown();
int Con_Execute(const char* line);
// 0 when a command was refused (too long, or past the bounds below) and is
// not run. Inside a running command the commands belong to its line.
int Con_QueueCommands(const char* text, int delay);
// The bounds of the execution buffer. A line given to the console from
// outside and everything its commands queue in turn (aliases, after, repeat,
// the files it executes) may queue CON_LINE_COMMANDS commands in all; past
// CON_MAX_QUEUED waiting commands a line queues only its first
// CON_LINE_RESERVE, so that a new line (a quit) still goes in. A refusal is
// logged once for the line.
constexpr int CON_LINE_COMMANDS = 65536;
constexpr int CON_MAX_QUEUED = 65536;
constexpr int CON_LINE_RESERVE = 64;
// Con_ExecuteLine for a line from a source that may not run the restricted
// commands (a map's line, a file that a WAD stands in for): restricted names
// that source in the refusal message, and everything the line starts keeps
// the restriction. NULL or "" for a line without it.
int Con_ExecuteLineFrom(const char* text, int silent, const char* restricted);
// Marks a command as one that writes files or ends the game: a restricted
// line may not run it.
void Con_RestrictCommand(const char* name);
bool Con_IsRestricted(const char* name);
// Marks a command as one that changes the controls or the aliases, which
// the player's own keys and lines then run: a restricted line may not run it.
void Con_RestrictControlCommand(const char* name);
void Con_ForgetRestrictions();  // at shutdown
// The source of the restricted line whose command runs now, or NULL.
const char* Con_RestrictedSource();
int Con_RunBuffer();
void Con_ClearExecBuffer();
void Con_BuildKnownWords();
void Con_SetAlias(const char* name, const char* expansion);
const char* Con_FindAlias(const char* name);  // the expansion or NULL
void Con_WriteAliases(FILE* file);
void Con_PrintVariable(const Cvar* var, const char* prefix);
const char* Con_FloatText(float value);
Ccmd* Con_FindCommand(const char* name);
// Lines (static text) that `help` prints after the command's help text, such
// as its sub-commands; NULL when there are none.
void Con_SetCommandUsage(const char* name, const char* lines);
const char* Con_CommandUsage(const char* name);
// Text that may be printed or logged for a command line: each command that
// sets a secret variable, or logs in to a remote console, has its argument
// replaced by asterisks.
const char* Con_MaskSecrets(const char* line, char* buffer, size_t size);

// Registry contents in registry order (sorted by name).
int Con_CommandCount();
const Ccmd* Con_CommandAt(int index);
int Con_VariableCount();
Cvar* Con_VariableAt(int index);
int Con_AliasCount();
const char* Con_AliasName(int index);
const char* Con_AliasExpansion(int index);
int Con_KnownWordCount();
const char* Con_KnownWord(int index);

// The silence flag: while set, printing is suppressed.
extern int consoleSilent;

// The tic counter that due times of queued commands refer to. By default the
// console counts its own ticker calls (raised as each starts); the tic runner
// may install the system tic counter instead.
void Con_SetTicSource(uint32_t (*now)());
uint32_t Con_TicCounter();

// --- Text buffer and printing (con_buffer.cpp) ---
struct ConLine {
  int len;
  char* text;  // NULL while empty
  int flags;
};
#define CON_MAX_LINES 512

void Con_ResetBuffer();
void Con_PrintText(int flags, const char* fmt, va_list ap);
void Con_AddRuler();
void Con_ClearBuffer();
ConLine* Con_GetLine(int index);
// The last count lines printed that are finished, whole (not wrapped at the
// line width), oldest first; also while the dedicated text console is open.
std::vector<std::string> Con_RecentLines(int count);
// Line width = screen width / width of "A" - 2, at most 250; 70 when that
// gives 0. The renderer passes both widths after preparing the console font.
void Con_UpdateLineWidth(int screenWidth, int charWidth);
int Con_LineCount();
int Con_CurrentLine();
int Con_LineWidth();
void Con_SetLineWidth(int width);
void Con_Ticker();

// Panel state of the drawn console.
struct ConPanel {
  float height, destination, openHeight;
  int active;
  int fading;
  float bgAngle;
  int bgTurn;
  int blink;
  float lineHeight;  // in console units
  int scroll;        // lines moved back from the current line
};
extern ConPanel conPanel;
// The font the console draws with (Con_SetFontRecord).
extern ConsoleFont conFont;

// --- Input line (con_input.cpp) ---
void Con_ResetInput();
void Con_FreeHistory();
int Con_KeyResponder(const InputEvent* ev);
void Con_ExecuteInput();
void Con_Complete();
const char* Con_CommandLine();
void Con_SetCommandLine(const char* text);
extern int conShiftDown;  // Shift state when no input layer keeps it

// --- Configuration files (con_config.cpp) ---
int Con_ExecuteFile(const char* path, int mainFile);
void M_SaveDefaults();
const char* Con_ConfigPath();
void Con_SetConfigPath(const char* path);

// The flags of a variable's old name: hidden and not saved, on the storage
// of the dashed name that replaced it.
constexpr int CVF_OLD_NAME = CVF_NO_ARCHIVE | CVF_HIDE;

// --- The console's own commands and variables (con_cmds.cpp, con_vars.cpp) ---
// Con_Init registers them; every other service registers its own.
extern const Ccmd consoleCCmds[];
extern const Cvar consoleCVars[];
extern int conAlpha, conLight, conCompletion, conKeyActivate;
extern uint8_t conDump, conKeyShow, conVarSilent, conProgress, conFps, conTextShadow;

// --- What the console asks of the services above it (con_registry.cpp) ---
// The input service installs its part as it registers; a function left
// NULL is gone without.
struct ConInputLinks {
  int (*setAction)(const char* text, int explicitFlag);  // "+name", "-name" and action words
  void (*releaseActions)();                              // as the console opens
  void (*clearBindings)();            // on the fatal path, when the start-up set no step for it
  void (*writeBindings)(FILE* file);  // into the configuration file
  int (*keyToText)(int key);          // the character a key types on the input line
};
extern ConInputLinks conInput;
void Con_SetInputLinks(const ConInputLinks& links);
// The remote console, installed by the server: on a running server every
// printed message is offered to echo (for the clients: all of them with print
// flag bit 31, else the logged-in client); on a client logged in to a
// server's remote console, forward takes a command line to the server and
// returns 1 (nothing runs locally), else 0.
struct ConRemoteLinks {
  void (*echo)(int flags, const char* text);
  int (*forward)(const char* line, int silent);
};
extern ConRemoteLinks conRemote;
void Con_SetRemoteLinks(const ConRemoteLinks& links);
// The game module's identification for the configuration file's first line.
void Con_SetGameIdentification(const char* (*identification)());
extern const char* (*conGameIdentification)();
