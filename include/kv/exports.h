// The engine's exported functions, each listed once with its ordinal.
//
// KV_EXPORTS(X, XV) expands X(ordinal, return type, name, (parameters), (arguments))
// for every ordinary export and XV(ordinal, return type, name, (fixed parameters),
// (fixed arguments)) for every printf-style export, whose full parameter list is
// the fixed parameters followed by (const char* fmt, ...).
//
// The engine fills its table from this list (engine/core/modules/exports.cpp); the
// loadable libraries call through it with the wrappers of kv/imports.h.
//
// Types: sizes are size_t in the zone only, other counts and numbers are 32-bit
// ints; fixed_t is 16.16 fixed point, angle_t a binary angle; records are passed
// by native pointer. BW_GetValue and BW_SetValue carry a number or an address,
// so their value is pointer-sized.
//
// What each export does, where the name does not say it all:
//
// Zone memory:
//    24 Z_Malloc: never NULL; with an owner, *owner gets the address; tags 100 and up are purgeable
//    26 Z_FreeTagRange: frees every block whose tag lies in lowTag..highTag
//    27 Z_ChangeTag: changes the purge tag of a block
//    28 Z_CheckHeap: checks the zone's invariants
//   211 Z_MallocClear: Z_Malloc, zero-filled
//   212 Z_Resize: new block with the old contents; NULL allocates
//   213 Z_ResizeClear: Z_Resize, the new bytes zeroed
//   240 Z_TryMalloc: Z_Malloc that returns NULL when the zone cannot hold the block
//
// WAD lumps:
//    14 W_FindNumForName: lump number or -1, the last lump of the name wins
//    15 W_GetNumForName: as W_FindNumForName; a missing name is fatal
//    17 W_LumpName: the 8 name characters, not terminated when 8 long
//    19 W_CacheLumpNum: cached copy with the tag; tag 100000 gives the lump's name
//    21 W_SetLumpCacheTag: changes the tag of the cached copy
//    22 W_LumpSourceWAD: path of the file the lump comes from, or an empty text
//    23 W_IWADIdentification: identification number of the first IWAD, 0 without one
//   238 W_FindNextLumpNum: next lump of the name at or after *position, or -1
//
// Files:
//     4 BW_AddIWADPath: adds a path-resolved IWAD candidate
//     5 BW_AddStartupFile: adds a path-resolved file to the start-up file list
//     6 BW_SetConfigName: replaces the configuration file name
//     7 BW_SetMainDefsName: sets the main definitions file name inside the Defs folder
//   133 M_LoadFileZone: whole file into a zone block (tag 1); returns its size
//   134 M_LoadFileHeap: whole file into heap memory; returns its size
//   136 M_FileBaseName: 8-character base name of a file
//   137 M_LowerExtension: the extension after the last ".", lower-cased
//   138 M_MakeDirectories: creates every missing folder of the path; 1 when it existed
//   140 M_ResolvePath: ">" and "}" prefix the base folder
//   141 M_SkipBlanks: first character that is not a blank
//   142 M_FindBlank: first blank or the end
//   197 PCX_QuerySize: non-zero when the file has an accepted PCX header
//   199 PCX_MemoryLoad: decodes PCX data; 1 decoded, 0 refused
//   200 PNG_Load: new pixel buffer of 3 or 4 components, or NULL
//   205 getTGASize: width and height from a TGA header
//   210 M_SaveScreenshotTGA: grabs the window and writes a 16- or 24-bit TGA
//
// Console:
//    29 Con_SetOpen: opens (1) or closes (0) the console
//    30 Con_SetFontRecord: copies the console font record
//    33 Con_RegisterCommands: array ending with a NULL name
//    34 Con_RegisterVariables: array ending with a NULL name
//    38 Con_PrintWithFlags: flags: colour bits, centring, ruler, server broadcast
//    39 Con_ExecuteLine: splits at semicolons and runs; 1 when every command succeeded
//    40 Con_ExecuteFormatted: Con_ExecuteLine of a formatted line
//    41 Con_Log: prints to the console and the log
//    42 Con_FatalError: orderly exit after an error; does not return
//   234 Con_FatalGwaError: exit with advice about a missing or outdated GL node file
//
// Definitions:
//    11 Def_Get: an index or a query record by kind; some kinds pass a number as the key
//    12 Def_ParseFlags: OR of the values of the flag names in the text
//   111 Def_Set: changes a sound's lump or a music's id, lump or CD track
//   155 QED_InitDatabase: zeroes the database and sets its version
//   157 QED_LoadFile: reads one definition file
//   192 QED_ArrayGrow: appends n zeroed elements; countCap points at {count, capacity}
//   194 QED_ArrayRemove: removes one element, shrinking the capacity
//   195 QED_ArrayFree: frees the array and zeroes its count and capacity
//
// Engine values and hooks:
//     1 BW_RegisterHook: type may carry HOOK_EXCLUSIVE; 1 added, 0 refused
//     3 BW_CallHooks: calls the hooks of a type; 0, 1 or 3
//     8 BW_GetValue: numbered engine value or special query; a number or an address
//     9 BW_SetValue: sets a numbered engine value or runs a special command
//    10 BW_GetPlayerRecord: address of one of the 16 engine player records
//   106 BW_GetQGLProc: address of a renderer library entry point, or NULL
//
// Bindings:
//    13 BW_ResetKeyRepeat: empties the key repeat slots
//    43 B_RegisterActions: keeps the game's action table; returns it
//    44 B_EventBuilder: direction 0 writes the event's name (at most B_EVENT_TEXT_SIZE bytes), 1 parses it
//    45 B_EventsForCommand: names of the events bound to the command, as many whole names as fit
//       in size bytes; returns the number of bound events
//
// Arguments:
//   148 Argv: one argument, aliases resolved
//   149 ArgvPtr: address of an argument slot
//   150 ArgNextParam: argument after the last one found
//   151 ArgFind: index of the option, 0 when missing
//   152 ArgFindWithParams: as ArgFind, 0 unless count arguments follow
//   154 ArgIsSwitch: non-zero when the argument begins with "-"
//
// System:
//    47 Sys_ElapsedTics: whole game tics (35 a second)
//    49 Sys_ElapsedMs: milliseconds since the first call
//    51 Sys_AskYesNo: yes/no question box; 1 for Yes
//    52 Sys_Exit: orderly quit; does not return
//    88 BW_FrameRate: frames per second as last latched
//   143 M_RandomByte: next byte of the random table
//   144 M_RandomFraction: 0..1 from two random bytes
//   145 M_VectorAngle16: direction of (x, y) as a 16-bit angle
//   208 M_BoxClear: empties a box (top, bottom, left, right)
//   209 M_BoxAddPoint: grows a box around a point
//
// World model:
//    57 P_FixedVectorLength: length in map units
//    58 P_QuickDistance: approximate length
//    59 P_LinePointSide: 0 front, 1 back
//    60 P_LineBoxSide: 0 or 1 when the whole box is on that side, -1 when the line crosses it
//    63 P_DivlineIntercept: fraction along the first line where the second crosses it
//    64 P_ComputeLineOpening: sets the opening values (engine values 38..41)
//    65 P_BlockRingHead: the BlockRing of a blockmap cell
//    66 P_AttachMobj: flags: 1 sector list, 2 blockmap ring, 4 no line links
//    68 P_ForEachLineInBlock: 0 when the callback stopped the iteration
//    75 P_TraversePath: flags: 1 lines, 2 map objects; nearest first
//    77 P_SetupBlockmap: builds the blockmap; returns the seconds spent
//    78 P_CacheRejectMatrix: caches the REJECT lump
//    79 PO_MovePolyobj: negative num: array index num & 0x7FFFFFFF; else the tag
//    83 PO_SetPushCallback: returns the callback
//    86 P_AppendThinker: returns the thinker's 16-bit identity (0 for non-map objects)
//   207 P_ApplyMobjState: sets state, tics, sprite and frame and starts the state's generator; runs no action
//   233 PG_SpawnDamageGenerators: particles of damage to a map object type
//
// Network:
//    53 Net_SendPacketTo: destination: bits 0..3 player, bit 30 reliable, bit 31 every client
//    54 Net_FetchTicCmd: 1 when out holds this tic's command, 0 when the last one was repeated
//    56 Net_ClientId: the player's client id, 0 when not connected
//
// 2D drawing and refresh:
//    90 R_CacheLevelGraphics: precaches the level's graphics
//    95 R_FlatNumForName: flat (lump) number; a missing name is fatal
//    96 R_LookupTextureNum: first texture of the name, 0 for "-", -1 when unknown
//    97 R_TextureNumForName: as R_LookupTextureNum; unknown is fatal
//    98 R_GetTextureName: the 8-character name, NULL out of range
//    99 R_SwapFlatTranslation: draws another flat in place of one; returns the previous translation
//   100 R_SwapTextureTranslation: draws another texture in place of one; returns the previous translation
//   104 GL_EnableFog: turns fog on or off
//   107 GL_PresentFrame: applies gamma and shows the frame when an update is pending
//   108 GL_SetVideoMode: 1 on success, 0 without video
//   109 GL_GrabScreenRGB: heap buffer of the window as RGB; the caller frees it
//   112 GL_SetFilterMode: target 0 mipmap mode, 1 raw-screen filter
//   113 GL_SetPaletteColor: current colour from the palette; -1 transparent black
//   114 GL_SetColorRGBA: current colour and alpha
//   119 GL_BindRawScreen: part 0 or 1 the 256-column texture, 2 the 64-column one
//   121 GL_DrawPatchCurrentColor: the patch in the current colour
//   126 GL_DrawRawScreenLump: a raw 320 x 200 picture over the whole window
//   129 GL_DrawTiledRect: rectangle tiled with the bound texture
//   130 GL_DrawTiledRectCutOut: tiled rectangle around a window left open
//   131 GL_DrawSprite2D: a sprite at a scale, optionally mirrored
//   132 GL_SetScreenFilter: packed RGBA screen filter, 0 none
//   206 GL_RequestUpdate: border redraw and pending update flags; 0x10000 presents at once
//   232 R_AssignAnimGroup: puts a texture (kind 5) or flat (kind 50) into an animation group
//   235 GL_DrawPatchFullScreen: a patch stretched over the whole 320 x 200 screen
//   236 R_CacheTextureGroup: prepares the textures of a texture's animation group
//   237 R_CacheFlatGroup: prepares the flats of a flat's animation group
//   239 R_MobjVisualTop: height of the top of what is drawn for the map object
//
// View rendering:
//    89 R_PrepareLevel: flags: 0x80 link structures, 0x40 type generators, bit 0 the full preparation
//    92 R_SetViewWindow: view window in 320 x 200 units
//    93 R_SetViewBorderPatches: nine border patch names
//    94 R_SpriteFrameInfo: facts of rotation 1 of a sprite frame
//   101 R_AngleBetweenPoints: angle from the first point to the second; leaves the view origin there
//   102 R_SubsectorAtPoint: the subsector under a point
//   103 Rend_ResetGraphics: drops every texture, render list and luminous object
//   105 R_ConfigureSky: layer 0, 1 or -1 (both and the sphere)
//
// Sound and music:
//   110 S_SoundIsPlaying: sound 0 and emitter NULL match any
//   217 S_PlaySoundShared: here and at full volume for every client
//   218 S_PlaySoundForPlayer: to one player; here too for the console player
//   219 S_StartMusic: by music id; 0 when undefined
//   221 S_LocalSound: here only; origin point of three floats or NULL
//   222 S_StartMusicByIndex: by music definition index
//   223 S_StopMatchingSounds: sound 0 and emitter NULL match any
//   224 S_PlaySoundSharedAtVolume: here and for every client at a volume 0..1
//   225 S_ClearChannelEmitters: every channel forgets its emitter
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/types.h"

#define KV_EXPORTS(X, XV)                                                                            \
  /* Zone memory: blocks with a purge tag and an optional owner pointer */                           \
  X(24, void*, Z_Malloc, (size_t size, int tag, void* owner), (size, tag, owner))                    \
  X(25, void, Z_Free, (void* ptr), (ptr))                                                            \
  X(26, void, Z_FreeTagRange, (int lowTag, int highTag), (lowTag, highTag))                          \
  X(27, void, Z_ChangeTag, (void* ptr, int tag), (ptr, tag))                                         \
  X(28, void, Z_CheckHeap, (), ())                                                                   \
  X(211, void*, Z_MallocClear, (size_t size, int tag, void* owner), (size, tag, owner))              \
  X(212, void*, Z_Resize, (void* ptr, size_t size, int tag), (ptr, size, tag))                       \
  X(213, void*, Z_ResizeClear, (void* ptr, size_t size, int tag), (ptr, size, tag))                  \
  X(240, void*, Z_TryMalloc, (size_t size, int tag, void* owner), (size, tag, owner))                \
  /* WAD lumps: the lump directory, lookups and the lump cache */                                    \
  X(14, int, W_FindNumForName, (const char* name), (name))                                           \
  X(15, int, W_GetNumForName, (const char* name), (name))                                            \
  X(16, int, W_LumpLength, (int lump), (lump))                                                       \
  X(17, const char*, W_LumpName, (int lump), (lump))                                                 \
  X(18, void, W_ReadLump, (int lump, void* dest), (lump, dest))                                      \
  X(19, void*, W_CacheLumpNum, (int lump, int tag), (lump, tag))                                     \
  X(20, void*, W_CacheLumpByName, (const char* name, int tag), (name, tag))                          \
  X(21, void, W_SetLumpCacheTag, (int lump, int tag), (lump, tag))                                   \
  X(22, const char*, W_LumpSourceWAD, (int lump), (lump))                                            \
  X(23, int, W_IWADIdentification, (), ())                                                           \
  X(238, int, W_FindNextLumpNum, (const char* name, int* position), (name, position))                \
  /* Files: start-up file lists, paths, whole files, text scanning and image files */                \
  X(4, int, BW_AddIWADPath, (const char* fileName), (fileName))                                      \
  X(5, int, BW_AddStartupFile, (const char* fileName), (fileName))                                   \
  X(6, int, BW_SetConfigName, (const char* fileName), (fileName))                                    \
  X(7, void, BW_SetMainDefsName, (const char* fileName), (fileName))                                 \
  X(133, int, M_LoadFileZone, (const char* fileName, uint8_t** data), (fileName, data))              \
  X(134, int, M_LoadFileHeap, (const char* fileName, uint8_t** data), (fileName, data))              \
  X(135, int, M_SaveFile, (const char* fileName, const void* data, int length), (fileName, data, length)) \
  X(136, void, M_FileBaseName, (const char* path, char* dest), (path, dest))                         \
  X(137, void, M_LowerExtension, (const char* fileName, char* dest), (fileName, dest))               \
  X(138, int, M_MakeDirectories, (const char* path), (path))                                         \
  X(139, int, M_FileReadable, (const char* path), (path))                                            \
  X(140, int, M_ResolvePath, (const char* path, char* dest), (path, dest))                           \
  X(141, const char*, M_SkipBlanks, (const char* text), (text))                                      \
  X(142, const char*, M_FindBlank, (const char* text), (text))                                       \
  X(197, int, PCX_QuerySize, (const char* path, int* width, int* height), (path, width, height))     \
  X(198, int, PCX_Load, (const char* path, int width, int height, uint8_t* rgb), (path, width, height, rgb)) \
  X(199, int, PCX_MemoryLoad, (const uint8_t* data, int length, int width, int height, uint8_t* rgb), (data, length, width, height, rgb)) \
  X(200, uint8_t*, PNG_Load, (const char* path, int* width, int* height, int* components), (path, width, height, components)) \
  X(201, int, saveTGA24_rgb565, (const char* path, int width, int height, const uint8_t* pixels), (path, width, height, pixels)) \
  X(202, int, saveTGA24_rgb888, (const char* path, int width, int height, const uint8_t* pixels), (path, width, height, pixels)) \
  X(203, int, saveTGA24_rgba8888, (const char* path, int width, int height, const uint8_t* pixels), (path, width, height, pixels)) \
  X(204, int, saveTGA16_rgb888, (const char* path, int width, int height, const uint8_t* pixels), (path, width, height, pixels)) \
  X(205, int, getTGASize, (const char* path, int* width, int* height), (path, width, height))        \
  X(210, int, M_SaveScreenshotTGA, (const char* fileName, int bits), (fileName, bits))               \
  /* Console: registry, variables, execution, printing, messages and fatal errors */                 \
  X(29, void, Con_SetOpen, (int open), (open))                                                       \
  X(30, void, Con_SetFontRecord, (const ConsoleFont* font), (font))                                  \
  X(31, void, Con_RegisterCommand, (const Ccmd* cmd), (cmd))                                         \
  X(32, void, Con_RegisterVariable, (const Cvar* var), (var))                                        \
  X(33, void, Con_RegisterCommands, (const Ccmd* cmds), (cmds))                                      \
  X(34, void, Con_RegisterVariables, (const Cvar* vars), (vars))                                     \
  X(35, Cvar*, Con_FindVariable, (const char* name), (name))                                         \
  X(36, void, Con_SetString, (const char* name, const char* text), (name, text))                     \
  XV(37, void, Con_Print, (), ())                                                                    \
  XV(38, void, Con_PrintWithFlags, (int flags), (flags))                                             \
  X(39, int, Con_ExecuteLine, (const char* line, int silent), (line, silent))                        \
  XV(40, int, Con_ExecuteFormatted, (int silent), (silent))                                          \
  XV(41, void, Con_Log, (), ())                                                                      \
  XV(42, void, Con_FatalError, (), ())                                                               \
  X(226, int, Con_GetInt, (const char* name), (name))                                                \
  X(227, float, Con_GetFloat, (const char* name), (name))                                            \
  X(228, uint8_t, Con_GetByte, (const char* name), (name))                                           \
  X(229, const char*, Con_GetString, (const char* name), (name))                                     \
  X(230, void, Con_SetInt, (const char* name, int value), (name, value))                             \
  X(231, void, Con_SetFloat, (const char* name, float value), (name, value))                         \
  X(234, void, Con_FatalGwaError, (const char* mapLump, int outdated), (mapLump, outdated))          \
  /* Definitions: queries, the definition database and its growable arrays */                        \
  X(11, int, Def_Get, (int kind, const char* key, void* out), (kind, key, out))                      \
  X(12, int, Def_ParseFlags, (const char* text), (text))                                             \
  X(111, int, Def_Set, (int kind, int index, int property, const char* value), (kind, index, property, value)) \
  X(155, int, QED_InitDatabase, (DefDatabase* db), (db))                                             \
  X(156, void, QED_FreeDatabase, (DefDatabase* db), (db))                                            \
  X(157, int, QED_LoadFile, (DefDatabase* db, const char* path, int clear), (db, path, clear))       \
  X(158, int, QED_AddInclude, (DefDatabase* db, const char* path), (db, path))                       \
  X(159, int, QED_AddFlag, (DefDatabase* db, const char* id, int value), (db, id, value))            \
  X(160, int, QED_AddThing, (DefDatabase* db, const char* id), (db, id))                             \
  X(161, int, QED_AddState, (DefDatabase* db, const char* id), (db, id))                             \
  X(162, int, QED_AddSprite, (DefDatabase* db, const char* name), (db, name))                        \
  X(163, int, QED_AddLight, (DefDatabase* db, const char* stateId), (db, stateId))                   \
  X(164, int, QED_AddModel, (DefDatabase* db, const char* spriteName), (db, spriteName))             \
  X(165, int, QED_AddSound, (DefDatabase* db, const char* id), (db, id))                             \
  X(166, int, QED_AddMusic, (DefDatabase* db, const char* id), (db, id))                             \
  X(167, int, QED_AddMapInfo, (DefDatabase* db, const char* id), (db, id))                           \
  X(168, int, QED_AddText, (DefDatabase* db, const char* id), (db, id))                              \
  X(169, int, QED_AddTextureEnv, (DefDatabase* db, const char* id), (db, id))                        \
  X(170, int, QED_AddValue, (DefDatabase* db, const char* key), (db, key))                           \
  X(171, int, QED_AddDetail, (DefDatabase* db, const char* lumpName), (db, lumpName))                \
  X(172, int, QED_AddGenerator, (DefDatabase* db, const char* stateId), (db, stateId))               \
  X(173, int, QED_AddSectorType, (DefDatabase* db, int id), (db, id))                                \
  X(174, int, QED_AddLineType, (DefDatabase* db, int id), (db, id))                                  \
  X(175, void, QED_RemoveInclude, (DefDatabase* db, int index), (db, index))                         \
  X(176, void, QED_RemoveFlag, (DefDatabase* db, int index), (db, index))                            \
  X(177, void, QED_RemoveThing, (DefDatabase* db, int index), (db, index))                           \
  X(178, void, QED_RemoveState, (DefDatabase* db, int index), (db, index))                           \
  X(179, void, QED_RemoveSprite, (DefDatabase* db, int index), (db, index))                          \
  X(180, void, QED_RemoveLight, (DefDatabase* db, int index), (db, index))                           \
  X(181, void, QED_RemoveModel, (DefDatabase* db, int index), (db, index))                           \
  X(182, void, QED_RemoveSound, (DefDatabase* db, int index), (db, index))                           \
  X(183, void, QED_RemoveMusic, (DefDatabase* db, int index), (db, index))                           \
  X(184, void, QED_RemoveMapInfo, (DefDatabase* db, int index), (db, index))                         \
  X(185, void, QED_RemoveText, (DefDatabase* db, int index), (db, index))                            \
  X(186, void, QED_RemoveTextureEnv, (DefDatabase* db, int index), (db, index))                      \
  X(187, void, QED_RemoveValue, (DefDatabase* db, int index), (db, index))                           \
  X(188, void, QED_RemoveDetail, (DefDatabase* db, int index), (db, index))                          \
  X(189, void, QED_RemoveGenerator, (DefDatabase* db, int index), (db, index))                       \
  X(190, void, QED_RemoveSectorType, (DefDatabase* db, int index), (db, index))                      \
  X(191, void, QED_RemoveLineType, (DefDatabase* db, int index), (db, index))                        \
  X(192, void*, QED_ArrayGrow, (void** array, int32_t* countCap, int elemSize, int n), (array, countCap, elemSize, n)) \
  X(193, void*, QED_ArrayAddOne, (void** array, int32_t* countCap, int elemSize), (array, countCap, elemSize)) \
  X(194, void, QED_ArrayRemove, (int index, void** array, int32_t* countCap, int elemSize), (index, array, countCap, elemSize)) \
  X(195, void, QED_ArrayFree, (void** array, int32_t* countCap), (array, countCap))                  \
  /* Engine values and hooks: numbered values, player records, plug-in hooks, renderer entry points */ \
  X(1, int, BW_RegisterHook, (int type, HookFunc func), (type, func))                                \
  X(2, int, BW_UnregisterHook, (int type, HookFunc func), (type, func))                              \
  X(3, int, BW_CallHooks, (int type), (type))                                                        \
  X(8, intptr_t, BW_GetValue, (int id), (id))                                                        \
  X(9, void, BW_SetValue, (int id, intptr_t value), (id, value))                                     \
  X(10, EnginePlayer*, BW_GetPlayerRecord, (int player), (player))                                   \
  X(106, void*, BW_GetQGLProc, (const char* name), (name))                                           \
  /* Bindings: key repeat, game actions and binding texts */                                         \
  X(13, void, BW_ResetKeyRepeat, (), ())                                                             \
  X(43, GameAction*, B_RegisterActions, (GameAction* table), (table))                                \
  X(44, void, B_EventBuilder, (char* text, InputEvent* event, int direction), (text, event, direction)) \
  X(45, int, B_EventsForCommand, (const char* command, char* buffer, int size), (command, buffer, size)) \
  /* Arguments: the process command line */                                                          \
  X(146, const char*, ArgAddAlias, (const char* longName, const char* shortName), (longName, shortName)) \
  X(147, int, ArgCount, (), ())                                                                      \
  X(148, const char*, Argv, (int index), (index))                                                    \
  X(149, char**, ArgvPtr, (int index), (index))                                                      \
  X(150, const char*, ArgNextParam, (), ())                                                          \
  X(151, int, ArgFind, (const char* option), (option))                                               \
  X(152, int, ArgFindWithParams, (const char* option, int count), (option, count))                   \
  X(153, int, ArgPresent, (const char* option), (option))                                            \
  X(154, int, ArgIsSwitch, (int index), (index))                                                     \
  /* System: clock, sleep, questions, quit, frame rate, random numbers and boxes */                  \
  X(46, void, Sys_SetTicRate, (float rate), (rate))                                                  \
  X(47, int, Sys_ElapsedTics, (), ())                                                                \
  X(48, double, Sys_ElapsedSeconds, (), ())                                                          \
  X(49, uint32_t, Sys_ElapsedMs, (), ())                                                             \
  X(50, void, Sys_SleepMs, (int ms), (ms))                                                           \
  X(51, int, Sys_AskYesNo, (const char* text), (text))                                               \
  X(52, void, Sys_Exit, (), ())                                                                      \
  X(88, int, BW_FrameRate, (), ())                                                                   \
  X(143, int, M_RandomByte, (), ())                                                                  \
  X(144, float, M_RandomFraction, (), ())                                                            \
  X(145, int, M_VectorAngle16, (int y, int x), (y, x))                                               \
  X(208, fixed_t*, M_BoxClear, (fixed_t* box), (box))                                                \
  X(209, fixed_t*, M_BoxAddPoint, (fixed_t* box, fixed_t x, fixed_t y), (box, x, y))                 \
  /* World model: geometry, blockmap, links and iterators, traversal, sight, polyobjects, thinkers, states, particles */ \
  X(57, float, P_FixedVectorLength, (fixed_t dx, fixed_t dy), (dx, dy))                              \
  X(58, fixed_t, P_QuickDistance, (fixed_t dx, fixed_t dy), (dx, dy))                                \
  X(59, int, P_LinePointSide, (fixed_t x, fixed_t y, const Line* line), (x, y, line))                \
  X(60, int, P_LineBoxSide, (const fixed_t* box, const Line* line), (box, line))                     \
  X(61, void, P_LineToDivline, (const Line* line, Divline* out), (line, out))                        \
  X(62, int, P_DivlinePointSide, (fixed_t x, fixed_t y, const Divline* dl), (x, y, dl))              \
  X(63, fixed_t, P_DivlineIntercept, (const Divline* first, const Divline* second), (first, second)) \
  X(64, void, P_ComputeLineOpening, (const Line* line), (line))                                      \
  X(65, BlockRing*, P_BlockRingHead, (int cell), (cell))                                             \
  X(66, void, P_AttachMobj, (MobjBase* mobj, int flags), (mobj, flags))                              \
  X(67, void, P_DetachMobj, (MobjBase* mobj), (mobj))                                                \
  X(68, int, P_ForEachLineInBlock, (int x, int y, LineIterFunc func, void* data), (x, y, func, data)) \
  X(69, int, P_ForEachMobjInBlock, (int x, int y, MobjIterFunc func, void* data), (x, y, func, data)) \
  X(70, int, P_ForEachPolyobjInBlock, (int x, int y, PolyobjIterFunc func, void* data), (x, y, func, data)) \
  X(71, int, P_ForEachLineOfMobj, (MobjBase* mobj, LineIterFunc func, void* data), (mobj, func, data)) \
  X(72, int, P_ForEachSectorOfMobj, (MobjBase* mobj, SectorIterFunc func, void* data), (mobj, func, data)) \
  X(73, int, P_ForEachMobjOfLine, (Line* line, MobjIterFunc func, void* data), (line, func, data))   \
  X(74, int, P_ForEachMobjOfSector, (Sector* sector, MobjIterFunc func, void* data), (sector, func, data)) \
  X(75, int, P_TraversePath, (fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int flags, InterceptFunc func), (x1, y1, x2, y2, flags, func)) \
  X(76, int, P_HasLineOfSight, (MobjBase* looker, MobjBase* target), (looker, target))               \
  X(77, double, P_SetupBlockmap, (int lump), (lump))                                                 \
  X(78, uint8_t*, P_CacheRejectMatrix, (int lump), (lump))                                           \
  X(79, int, PO_MovePolyobj, (int num, fixed_t dx, fixed_t dy), (num, dx, dy))                       \
  X(80, int, PO_RotatePolyobj, (int num, angle_t delta), (num, delta))                               \
  X(81, void, PO_UnlinkFromBlockmap, (Polyobj* po), (po))                                            \
  X(82, void, PO_LinkToBlockmap, (Polyobj* po), (po))                                                \
  X(83, PolyobjPushFunc, PO_SetPushCallback, (PolyobjPushFunc func), (func))                         \
  X(84, void, P_TickThinkers, (), ())                                                                \
  X(85, void, P_ResetThinkers, (), ())                                                               \
  X(86, int, P_AppendThinker, (Thinker* th), (th))                                                   \
  X(87, void, P_DiscardThinker, (Thinker* th), (th))                                                 \
  X(207, void, P_ApplyMobjState, (MobjBase* mobj, int state), (mobj, state))                         \
  X(233, void, PG_SpawnDamageGenerators, (MobjBase* target, MobjBase* inflictor, int damage), (target, inflictor, damage)) \
  /* Network: game packets, tic commands and client names */                                         \
  X(53, void, Net_SendPacketTo, (int destination, int type, const void* data, int length), (destination, type, data, length)) \
  X(54, int, Net_FetchTicCmd, (TicCmd* out, int player), (out, player))                              \
  X(55, const char*, Net_ClientName, (int player), (player))                                         \
  X(56, uint32_t, Net_ClientId, (int player), (player))                                              \
  /* 2D drawing and refresh: refresh data, texture binding, 2D operations, display mode and frame presentation */ \
  X(90, void, R_CacheLevelGraphics, (), ())                                                          \
  X(95, int, R_FlatNumForName, (const char* name), (name))                                           \
  X(96, int, R_LookupTextureNum, (const char* name), (name))                                         \
  X(97, int, R_TextureNumForName, (const char* name), (name))                                        \
  X(98, const char*, R_GetTextureName, (int texture), (texture))                                     \
  X(99, int, R_SwapFlatTranslation, (int flat, int translation), (flat, translation))                \
  X(100, int, R_SwapTextureTranslation, (int texture, int translation), (texture, translation))      \
  X(104, void, GL_EnableFog, (int on), (on))                                                         \
  X(107, void, GL_PresentFrame, (), ())                                                              \
  X(108, int, GL_SetVideoMode, (int width, int height, int bpp), (width, height, bpp))               \
  X(109, uint8_t*, GL_GrabScreenRGB, (), ())                                                         \
  X(112, void, GL_SetFilterMode, (int target, int value), (target, value))                           \
  X(113, void, GL_SetPaletteColor, (int index), (index))                                             \
  X(114, void, GL_SetColorRGBA, (float r, float g, float b, float a), (r, g, b, a))                  \
  X(115, void, GL_UnbindTexture, (), ())                                                             \
  X(116, void, GL_BindSprite, (int sprite), (sprite))                                                \
  X(117, void, GL_BindFlat, (int flat), (flat))                                                      \
  X(118, void, GL_BindWallTexture, (int texture), (texture))                                         \
  X(119, void, GL_BindRawScreen, (int lump, int part), (lump, part))                                 \
  X(120, void, GL_DrawPatchPlain, (int x, int y, int lump), (x, y, lump))                            \
  X(121, void, GL_DrawPatchCurrentColor, (int x, int y, int lump), (x, y, lump))                     \
  X(122, void, GL_DrawPatchLightAlpha, (int x, int y, float light, float alpha, int lump), (x, y, light, alpha, lump)) \
  X(123, void, GL_DrawPatchAlpha33, (int x, int y, int lump), (x, y, lump))                          \
  X(124, void, GL_DrawPatchAlpha66, (int x, int y, int lump), (x, y, lump))                          \
  X(125, void, GL_DrawPatchDropShadow, (int x, int y, int lump), (x, y, lump))                       \
  X(126, void, GL_DrawRawScreenLump, (int lump), (lump))                                             \
  X(127, void, GL_DrawColorLine, (float x1, float y1, float x2, float y2, float r, float g, float b, float a), (x1, y1, x2, y2, r, g, b, a)) \
  X(128, void, GL_DrawColorRect, (float x, float y, float w, float h, float r, float g, float b, float a), (x, y, w, h, r, g, b, a)) \
  X(129, void, GL_DrawTiledRect, (int x, int y, int w, int h, int tw, int th), (x, y, w, h, tw, th)) \
  X(130, void, GL_DrawTiledRectCutOut, (int x, int y, int w, int h, int tw, int th, int wx, int wy, int ww, int wh), (x, y, w, h, tw, th, wx, wy, ww, wh)) \
  X(131, void, GL_DrawSprite2D, (float x, float y, float scale, int mirror, int sprite), (x, y, scale, mirror, sprite)) \
  X(132, void, GL_SetScreenFilter, (uint32_t rgba), (rgba))                                          \
  X(196, void, GL_BindPatch, (int lump), (lump))                                                     \
  X(206, void, GL_RequestUpdate, (int flags), (flags))                                               \
  X(232, void, R_AssignAnimGroup, (int kind, int number, int group), (kind, number, group))          \
  X(235, void, GL_DrawPatchFullScreen, (int lump), (lump))                                           \
  X(236, void, R_CacheTextureGroup, (int texture), (texture))                                        \
  X(237, void, R_CacheFlatGroup, (int flat), (flat))                                                 \
  X(239, fixed_t, R_MobjVisualTop, (MobjBase* mobj), (mobj))                                         \
  /* View rendering: level preparation, view window and border, player view, sprite frames, BSP lookups, sky */ \
  X(89, void, R_PrepareLevel, (const char* mapId, int flags), (mapId, flags))                        \
  X(91, void, R_DrawPlayerView, (EnginePlayer* player), (player))                                    \
  X(92, void, R_SetViewWindow, (int x, int y, int w, int h), (x, y, w, h))                           \
  X(93, void, R_SetViewBorderPatches, (const char* const* names), (names))                           \
  X(94, void, R_SpriteFrameInfo, (int sprite, int frame, SpriteFrameInfo* info), (sprite, frame, info)) \
  X(101, angle_t, R_AngleBetweenPoints, (fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2), (x1, y1, x2, y2)) \
  X(102, Subsector*, R_SubsectorAtPoint, (fixed_t x, fixed_t y), (x, y))                             \
  X(103, void, Rend_ResetGraphics, (), ())                                                           \
  X(105, void, R_ConfigureSky, (int layer, int param, float value), (layer, param, value))           \
  /* Sound and music: sound effects here and for clients, music */                                   \
  X(110, int, S_SoundIsPlaying, (int sound, MobjBase* emitter), (sound, emitter))                    \
  X(214, void, S_PlaySoundLocalAtVolume, (int sound, MobjBase* emitter, float volume), (sound, emitter, volume)) \
  X(215, void, S_PlaySoundLocal, (int sound, MobjBase* emitter), (sound, emitter))                   \
  X(216, void, S_PlaySoundLocalAtPoint, (int sound, const float* origin), (sound, origin))           \
  X(217, void, S_PlaySoundShared, (int sound, MobjBase* emitter), (sound, emitter))                  \
  X(218, void, S_PlaySoundForPlayer, (int sound, MobjBase* emitter, int player), (sound, emitter, player)) \
  X(219, int, S_StartMusic, (const char* musicId, int looped), (musicId, looped))                    \
  X(220, void, S_HaltMusic, (), ())                                                                  \
  X(221, void, S_LocalSound, (int sound, MobjBase* emitter, const float* origin, float volume), (sound, emitter, origin, volume)) \
  X(222, int, S_StartMusicByIndex, (int index, int looped), (index, looped))                         \
  X(223, void, S_StopMatchingSounds, (int sound, MobjBase* emitter), (sound, emitter))               \
  X(224, void, S_PlaySoundSharedAtVolume, (int sound, MobjBase* emitter, float volume), (sound, emitter, volume)) \
  X(225, void, S_ClearChannelEmitters, (), ())

// Highest ordinal; the table has one slot more so that it is indexed by ordinal.
#define KV_EXPORT_MAX 240

// Helpers for the printf-style entries.
#define KV_VA_PARAMS(...) __VA_ARGS__ __VA_OPT__(, ) const char *fmt, ...
#define KV_VA_FORWARD(...) __VA_ARGS__ __VA_OPT__(, )
