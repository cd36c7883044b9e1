// The engine's definitions: the main database, the QED reader, the run-time
// tables built from the database, and the lookups by name.
#pragma once

#include <cstdint>

#include "kv/defs.h"
#include "kv/engine_exports.h"

// ---- Database (def_data.cpp) ----

// Address of the array pointer of a kind.
void** QED_KindArray(DefDatabase* db, int kind);
// Appends a zeroed FinaleDef; returns its index.
int QED_AddFinale(DefDatabase* db);

// ---- QED reader (qed_read.cpp) ----

// Room of the reader's token: longer words are cut to this many characters.
constexpr int QED_TOKEN_MAX = 127;

// Parses a QED text of the given length (no terminating NUL is needed);
// 1 when read to its end or left by SkipIf, 0 after an error.
int QED_ReadData(DefDatabase* db, int clear, const char* text, size_t length, const char* sourcePath);
// Reads a BW_DEFNS lump; 0 with "Bad lump number." for a lump outside the directory.
int QED_ReadLump(DefDatabase* db, int lump, int clear);
// "Line %i: %s" of the last failed reading.
const char* QED_ErrorMessage();

// ---- Run-time tables (def_main.cpp) ----

extern DefDatabase defs;  // the main database
// The map information of the map being set up; the renderer's level setup
// keeps it here, and Def_Destroy clears it, since it points into the database.
extern MapInfoDef* defCurrentMapInfo;

extern SpriteName* sprnames;
extern DefCount countSprNames;
extern State* states;
extern DefCount countStates;
extern MobjInfo** stateOwners;  // one per state
extern DefCount countStateOwners;
extern MobjInfo* mobjInfo;
extern DefCount countMobjInfo;
extern SoundInfo* sounds;
extern DefCount countSounds;
extern char** texts;  // one unescaped text (or NULL) per text definition
extern DefCount countTexts;
extern DetailInfo* details;
extern DefCount countDetails;

// Definition file list: at most 499 names, ended by NULL.
constexpr int DEF_FILE_SLOTS = 500;
extern const char* defFiles[DEF_FILE_SLOTS];
// The main definitions file (slot 0 of the list).
void Def_SetMainFile(const char* path);

void Def_Init();
void BW_ReadDefs();
void Def_Destroy();
void Def_BuildDetailTable();
void BW_ReadLumpDefs();
int ReadQEDFile(const char* path, void* parameter);
void Def_ReadPattern(const char* path);
void Def_ReadIncludes(const char* directory);
bool Def_AreRead();

int Def_SpriteNumForName(const char* name);
int Def_ThingNumForId(const char* id);
int Def_StateNumForId(const char* id);
int Def_SoundNumForId(const char* id);
int Def_SoundNumForName(const char* name);
int Def_MusicNumForId(const char* id);
MapInfoDef* Def_FindMapInfo(const char* id);
int GetFlagValue(const char* name);
void (*GetActionPtr(const char* name))();
int Def_IsStateInSequence(const State* a, const State* b);
int Def_StateForThing(const char* id);
// Backslash escapes of a text entry turned into characters (new heap text).
char* Def_Unescape(const char* text);

// ---- XG types (def_xg.cpp) ----

void Def_ConvertLineType(XgLineType* out, const LineTypeDef* def);
void Def_ConvertSectorType(const SectorTypeDef* def, XgSectorType* out);

// ---- What the definitions ask of other subsystems (def_links.cpp) ----

// The game module's value query: by default the get-value slot of the
// module's GameApiTable (tests put their own here). GetActionPtr asks it for
// id 0x4006.
extern intptr_t (*defGameGetValue)(int id);
constexpr int GV_ACTION_LINKS = 0x4006;

// -verbose is on.
bool Def_Verbose();
// Lump lookups that give -1 while no WAD layer is in the program.
int DefL_LumpNumForName(const char* name);
int DefL_LumpCount();
int DefL_TextureNum(const char* name);
// Reads a whole definition file; false when it cannot be opened.
bool DefL_ReadFile(const char* path, char** data, size_t* length);
// The path resolved as the engine resolves every path (">" and "}").
void DefL_ResolvePath(const char* path, char* dest, size_t size);
// True, with the path under the base directory in dest, when the file is not
// readable where the path names it but is under the base directory.
bool DefL_FindInBaseDir(const char* path, char* dest, size_t size);
// Calls back with every file in the directory whose name matches the pattern.
void DefL_ForAll(const char* directory, const char* pattern, int (*callback)(const char* path, void* parm), void* parm);
// The once-a-reading guard for definition files: 1 for a file not read before.
void DefL_ResetFileGuard();
int DefL_FileGuard(const char* path);
// The renderer's model search path: at the end (atEnd) or the front.
void DefL_AddModelPath(const char* dir, int atEnd);
void DefL_ClearModelPath();
// Calls the plug-in hooks of a type (BW_CallHooks); tests put their own here.
extern int (*defCallHooks)(int type);
constexpr int DEF_HOOK_DEFS = 2;
