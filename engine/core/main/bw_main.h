// Program entry, the start-up sequence and the two shutdown steps shared by
// the orderly quit and the fatal path. Exports: BW_AddIWADPath (4),
// BW_AddStartupFile (5), BW_SetConfigName (6), BW_SetMainDefsName (7),
// Sys_Exit (52).
#pragma once

#include <string>
#include <vector>

#include "kv/engine_exports.h"
#include "kv/version.h"

constexpr const char* BW_ERRORBOX_TITLE = "Kelvarne " KV_ERRORBOX_VERSION;
constexpr const char* BW_MAIN_WINDOW_TITLE =
    "Kelvarne.exe V" KV_PROGRAM_VERSION " - based on Brimwold " KV_BASE_VERSION " : Ostyl.dll " KV_GAME_TITLE_VERSION;
constexpr int BW_MAX_PLUGINS = 10;

// The program entry: BW_Start, then the main loop. Returns only when
// start-up fails, with the exit code.
int BW_Main(int argc, char** argv);
// What the program does before its main loop: loads the libraries, creates
// the main window (not on a dedicated server) and runs the engine's
// start-up, which sets up the level the command line asks for. 0 when all
// is up, else the exit code. A benchmark runs the tics itself after it.
int BW_Start(int argc, char** argv);
// The console with every service's commands and variables and the
// console's links to the services above it (bw_console.cpp).
void BW_InitConsole();
// After data files were added or removed: rebuilds what was made from the lumps.
void Con_UpdateState();
// The engine's start-up sequence, up to the main loop.
void BW_EngineStartup();

// Machine set-up at start-up: the input devices (not on a dedicated
// server), the clock, the mixer and the audio. Non-zero when sound came up.
int Sys_Init();
// The orderly quit of Sys_Exit, ending with the exit status given.
[[noreturn]] void Sys_ExitWithStatus(int status);
void Sys_Shutdown();
void BW_Shutdown();

// A box before the console exists, titled BW_ERRORBOX_TITLE: error icon
// when error is non-zero, else warning; at most 199 characters.
void BW_ErrorBox(int error, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// With -verbose: the text on standard error (details of a failure).
void BW_VerboseError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Splits at commas, semicolons, blanks and tabs and adds each part.
void BW_AddStartupFileList(const char* text);

// The base directory from -stdbasedir and -basedir.
void BW_SetBaseDir();
// Adds the words after every -file, -iwad and -f of the command line.
void BW_AddCommandLineFiles();
// The console lines given after -command and -cmd, in order.
std::vector<const char*> BW_CommandWords();

// Loads every "qp*.dll" of the program directory, at most 10.
void BW_LoadPlugins();
void BW_UnloadPlugins();
int BW_PluginCount();

// Start-up state.
struct BwStartup {
  std::string userDir;       // current directory after -userdir, with a trailing slash
  std::string logFile = "Kelvarne.out";
  std::string baseDir;       // engine form, "" or ending with a backslash
  std::string configName = "Brimwold.cfg";
  std::string mainDefsName;  // base directory + "Defs\" + name
  std::vector<std::string> startupFiles;
  std::vector<std::string> iwads;
  bool verbose = false;
  bool windowed = false;
  bool textures = true;
};
extern BwStartup bw_startup;

// The start-up file list as W_InitMultipleFiles takes it: NULL-terminated,
// valid until the list changes.
const char* const* BW_StartupFileArray();
// The IWAD candidates, NULL-terminated; the WAD layer is given the list
// again whenever it changes.
const char* const* BW_IWADArray();

// Forgets the file lists and names (tests).
void BW_ResetStartup();
