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
  /* Console messages */                                                                    \
  XV(37, void, Con_Print, (), ())                                                           \
  XV(38, void, Con_PrintWithFlags, (int flags), (flags))                                    \
  XV(41, void, Con_Log, (), ())                                                             \
  XV(42, void, Con_FatalError, (), ())                                                      \
  /* Arguments */                                                                           \
  X(146, const char*, ArgAddAlias, (const char* longName, const char* shortName), (longName, shortName)) \
  X(147, int, ArgCount, (), ())                                                             \
  X(148, const char*, Argv, (int index), (index))                                           \
  X(149, char**, ArgvPtr, (int index), (index))                                             \
  X(150, const char*, ArgNextParam, (), ())                                                 \
  X(151, int, ArgFind, (const char* option), (option))                                      \
  X(152, int, ArgFindWithParams, (const char* option, int count), (option, count))          \
  X(153, int, ArgPresent, (const char* option), (option))                                   \
  X(154, int, ArgIsSwitch, (int index), (index))                                           \
  /* Utilities: files and text */                                                           \
  X(133, int, M_LoadFileZone, (const char* name, void** buffer), (name, buffer))            \
  X(134, int, M_LoadFileHeap, (const char* name, void** buffer), (name, buffer))            \
  X(135, int, M_SaveFile, (const char* name, const void* data, int length), (name, data, length)) \
  X(136, void, M_FileBaseName, (const char* path, char* dest), (path, dest))                \
  X(137, void, M_LowerExtension, (const char* name, char* dest), (name, dest))              \
  X(138, int, M_MakeDirectories, (const char* path), (path))                                \
  X(139, int, M_FileReadable, (const char* path), (path))                                   \
  X(140, int, M_ResolvePath, (const char* path, char* dest), (path, dest))                  \
  X(141, const char*, M_SkipBlanks, (const char* text), (text))                             \
  X(142, const char*, M_FindBlank, (const char* text), (text))                              \
  X(210, int, M_SaveScreenshotTGA, (const char* name, int bits), (name, bits))              \
  /* Utilities: numbers */                                                                  \
  X(143, int, M_RandomByte, (), ())                                                         \
  X(144, float, M_RandomFraction, (), ())                                                   \
  X(145, uint16_t, M_VectorAngle16, (int y, int x), (y, x))                                 \
  X(208, void, M_BoxClear, (fixed_t* box), (box))                                           \
  X(209, void, M_BoxAddPoint, (fixed_t* box, fixed_t x, fixed_t y), (box, x, y))            \
  /* Image files */                                                                         \
  X(202, int, saveTGA24_rgb888, (const char* path, int width, int height, const uint8_t* pixels), (path, width, height, pixels)) \
  X(204, int, saveTGA16_rgb888, (const char* path, int width, int height, const uint8_t* pixels), (path, width, height, pixels))

// Highest ordinal; the table has one slot more so that it is indexed by ordinal.
#define KV_EXPORT_MAX 239

// Helpers for the printf-style entries.
#define KV_VA_PARAMS(...) __VA_ARGS__ __VA_OPT__(, ) const char *fmt, ...
#define KV_VA_FORWARD(...) __VA_ARGS__ __VA_OPT__(, )
