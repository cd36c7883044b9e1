// The engine's exported functions, each listed once with its ordinal.
//
// KV_EXPORTS(X, XV) expands X(ordinal, return type, name, (parameters), (arguments))
// for every ordinary export and XV(ordinal, return type, name, (fixed parameters),
// (fixed arguments)) for every printf-style export, whose full parameter list is
// the fixed parameters followed by (const char* fmt, ...).
//
// The engine fills its table from this list (engine/core/exports.cpp); the
// loadable libraries call through it with the wrappers of kv/imports.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/types.h"

#define KV_EXPORTS(X, XV)                                                                   \
  /* Zone memory */                                                                         \
  X(24, void*, Z_Malloc, (size_t size, int tag, void* owner), (size, tag, owner))           \
  X(25, void, Z_Free, (void* ptr), (ptr))                                                   \
  X(26, void, Z_FreeTagRange, (int lowTag, int highTag), (lowTag, highTag))                 \
  X(27, void, Z_ChangeTag, (void* ptr, int tag), (ptr, tag))                                \
  X(28, void, Z_CheckHeap, (), ())                                                          \
  X(211, void*, Z_MallocClear, (size_t size, int tag, void* owner), (size, tag, owner))     \
  X(212, void*, Z_Resize, (void* ptr, size_t size, int tag), (ptr, size, tag))              \
  X(213, void*, Z_ResizeClear, (void* ptr, size_t size, int tag), (ptr, size, tag))         \
  /* Console */                                                                             \
  X(29, void, Con_SetOpen, (int yes), (yes))                                                \
  X(30, void, Con_SetFontRecord, (ConsoleFont* font), (font))                               \
  X(31, void, Con_RegisterCommand, (Ccmd* cmd), (cmd))                                      \
  X(32, void, Con_RegisterVariable, (Cvar* var), (var))                                     \
  X(33, void, Con_RegisterCommands, (Ccmd* cmds), (cmds))                                   \
  X(34, void, Con_RegisterVariables, (Cvar* vars), (vars))                                  \
  X(35, Cvar*, Con_FindVariable, (const char* name), (name))                                \
  X(36, void, Con_SetString, (const char* name, const char* text), (name, text))            \
  XV(37, void, Con_Print, (), ())                                                           \
  XV(38, void, Con_PrintWithFlags, (int flags), (flags))                                    \
  X(39, int, Con_ExecuteLine, (const char* text, int silent), (text, silent))               \
  XV(40, int, Con_ExecuteFormatted, (int silent), (silent))                                 \
  XV(41, void, Con_Log, (), ())                                                             \
  XV(42, void, Con_FatalError, (), ())                                                      \
  X(226, int, Con_GetInt, (const char* name), (name))                                       \
  X(227, float, Con_GetFloat, (const char* name), (name))                                   \
  X(228, uint8_t, Con_GetByte, (const char* name), (name))                                  \
  X(229, char*, Con_GetString, (const char* name), (name))                                  \
  X(230, void, Con_SetInt, (const char* name, int value), (name, value))                    \
  X(231, void, Con_SetFloat, (const char* name, float value), (name, value))                \
  X(234, void, Con_FatalGwaError, (const char* lumpName, int outdated), (lumpName, outdated)) \
  /* Start-up and shutdown */                                                               \
  X(52, void, Sys_Exit, (), ())                                                             \
  /* Arguments */                                                                           \
  X(146, const char*, ArgAddAlias, (const char* longName, const char* shortName), (longName, shortName)) \
  X(147, int, ArgCount, (), ())                                                             \
  X(148, const char*, Argv, (int index), (index))                                           \
  X(149, char**, ArgvPtr, (int index), (index))                                             \
  X(150, const char*, ArgNextParam, (), ())                                                 \
  X(151, int, ArgFind, (const char* option), (option))                                      \
  X(152, int, ArgFindWithParams, (const char* option, int count), (option, count))          \
  X(153, int, ArgPresent, (const char* option), (option))                                   \
  X(154, int, ArgIsSwitch, (int index), (index))

// Highest ordinal; the table has one slot more so that it is indexed by ordinal.
#define KV_EXPORT_MAX 239

// Helpers for the printf-style entries.
#define KV_VA_PARAMS(...) __VA_ARGS__ __VA_OPT__(, ) const char *fmt, ...
#define KV_VA_FORWARD(...) __VA_ARGS__ __VA_OPT__(, )
