// The version texts and numbers of the engine and the game module: every
// title bar, banner, configuration header and version check takes them from
// here.
#pragma once

// ---- The engine Kelvarne is built on ----
#define KV_BASE_VERSION "1.7.7"
#define KV_BUILD_DATE "Mar 10 2003"
// "Version 1.7.7 Mar 10 2003 (QGL)": the log, the version command, the
// start-up screen.
#define KV_BASE_VERSION_TEXT "Version " KV_BASE_VERSION " " KV_BUILD_DATE " (QGL)"

// ---- The program ----
#define KV_PROGRAM_VERSION "1.8.4"
// The error boxes and the renderer loader's messages carry an older number.
#define KV_ERRORBOX_VERSION "1.8.3"
// The engine's version number as the game module checks it (the
// EngineApiTable's version word).
#define KV_ENGINE_VERSION 10704
// The version word of the export table the loadable libraries receive.
#define KV_EXPORT_TABLE_VERSION 10704

// ---- The game module ----
#define KV_GAME_VERSION "1.14.5"
#define KV_GAME_MODULE_VERSION "1.8.4"    // the version command's "Ostyl.dll 1.8.4"
#define KV_GAME_TITLE_VERSION "1.8.3"     // the main window's "Ostyl.dll 1.8.3"
#define KV_GAME_VERSION_LONG "Version Ostyl " KV_BUILD_DATE " (" KV_GAME_MODULE_VERSION ")"
#define KV_GAME_ID "Corva " KV_GAME_VERSION
// The engine the game module needs at least, as a number and as a text.
#define KV_GAME_REQUIRED_ENGINE KV_ENGINE_VERSION
#define KV_GAME_REQUIRED_ENGINE_TEXT KV_PROGRAM_VERSION
