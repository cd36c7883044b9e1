// The Snapwelt patch reader: shared state and routines of the plug-in.
//
// This header uses no engine header, so that tests built against the
// engine's own code can include it beside the engine's.
#pragma once

#include <cstddef>

#include "kv/defs.h"

constexpr int PATCH_SAVED_SPRITES = 138;
constexpr int PATCH_SAVED_ACTIONS = 968;
constexpr int PATCH_ACTION_SLOT = 40;
constexpr int PATCH_TOKEN_SIZE = 256;

// Kinds of line the line reader gives.
enum { PL_END = 0, PL_KEY = 1, PL_KEYWORD = 2 };

struct PatchReader {
  DefDatabase* db = nullptr;
  bool verbose = false;
  char* text = nullptr;    // the whole patch, writable, terminated
  char* cursor = nullptr;  // start of the next unread line
  char* key = nullptr;     // current key, or keyword
  char* value = nullptr;   // current value, or the rest of a keyword line
  int versionIndex = 0;
  int format = -1;
  bool inInclude = false;
  bool skipTexts = false;
  char token[PATCH_TOKEN_SIZE] = {};
  // Names copied from the database before the first patch.
  bool namesSaved = false;
  int savedSpriteCount = 0;
  char savedSprites[PATCH_SAVED_SPRITES][5] = {};
  int savedActionCount = 0;
  char savedActions[PATCH_SAVED_ACTIONS][PATCH_ACTION_SLOT] = {};
};

extern PatchReader patch;

// Entry and patch choice (pr_main.cpp).
int PatchDefsHook(int type, int zero, void* parameter);
void ApplyPatchLump(int lump);
void ApplyPatchFile(const char* path);
// A whole text file with its line ends made single newlines, terminated;
// false when it cannot be opened.
bool LoadPatchText(const char* path, char** text, size_t* length);

// Reader (pr_reader.cpp).
void ReadPatch(char* text, size_t length);
int ReadPatchLine();
char* PatchToken(char* text);
int DispatchPatchSection(const char* keyword, int number);
int PatchInclude(int number);
int SkipPatchSection();
// A key's number: digits after an optional sign, 0 for anything else.
int PatchNumber(const char* text);

// Sections (pr_sections.cpp).
int PatchThing(int number);
int PatchSound(int number);
int PatchFrame(int number);
int PatchSprite(int number);
int PatchAmmo(int number);
int PatchWeapon(int number);
int PatchPointer(int number);
int PatchCheat(int number);
int PatchMisc(int number);
int PatchText(int number);
int PatchStrings(int number);
int PatchPars(int number);
int PatchCodePtr(int number);
void SetPatchValue(const char* prefix, const char* name, const char* text);
void SetPatchValueInt(const char* prefix, const char* name, int number);
const char* AddSpecFlag(int bits);
