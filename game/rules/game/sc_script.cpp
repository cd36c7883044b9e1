// The script reader: a small tokenizer over one text lump at a time, for
// the animation definitions and the per-map link scripts.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

// Splits one script lump into words, quoted strings and the single signs { } | =. SC_Open loads
// the lump, each SC_ReadToken overwrites scToken, and SC_Close frees the text. All state is
// shared, so one script is open at a time and a token must be used or copied before the next read.
// Reading on demand returns 0 at the end, while the Require calls make a missing token fatal.
char scToken[64];
int scNumber = 0;
int scLine = 1;
int scEnd = 0;
int scCrossed = 0;

namespace {
bool scOpen = false;
char* scBuffer = nullptr;
const char* scPos = nullptr;
const char* scStop = nullptr;
char scName[9];
bool scPushBack = false;

void CheckOpen() {
  if (!scOpen) Con_FatalError("SC_ call before SC_Open().");
}

bool IsSpecial(char c) { return c == '{' || c == '}' || c == '|' || c == '='; }

// Lets a comment end a bare word without a space: speed//fast gives the token speed.
bool CommentStarts(const char* p) {
  if (*p == ';') return true;
  return *p == '/' && p + 1 < scStop && (p[1] == '/' || p[1] == '*');
}

// Skips white space and comments; false at the end of the text.
bool SkipBlanks() {
  for (;;) {
    while (scPos < scStop && static_cast<unsigned char>(*scPos) <= 32) {
      if (*scPos == '\n') {
        scLine++;
        // Tells the caller that a new line began before this token; SC_ReadToken clears it for
        // each fresh read.
        scCrossed = 1;
      }
      scPos++;
    }
    if (scPos >= scStop) return false;
    if (*scPos == ';' || (*scPos == '/' && scPos + 1 < scStop && scPos[1] == '/')) {
      while (scPos < scStop && *scPos != '\n') scPos++;
      continue;
    }
    if (*scPos == '/' && scPos + 1 < scStop && scPos[1] == '*') {
      scPos += 2;
      while (scPos < scStop && !(scPos[0] == '*' && scPos + 1 < scStop && scPos[1] == '/')) {
        if (*scPos == '\n') {
          scLine++;
          scCrossed = 1;
        }
        scPos++;
      }
      scPos = scPos < scStop ? scPos + 2 : scStop;
      while (scPos < scStop && *scPos != '\n') scPos++;  // the rest of that line too
      continue;
    }
    return true;
  }
}
}  // namespace

void SC_Open(const char* lumpName) { SC_OpenLump(W_GetNumForName(lumpName)); }

void SC_OpenLump(int lump) {
  // Frees a script that is still open before its buffer pointer is replaced.
  SC_Close();
  const char* lumpName = W_LumpName(lump);
  scBuffer = static_cast<char*>(W_CacheLumpNum(lump, ZONE_STATIC));
  int length = W_LumpLength(lump);
  scPos = scBuffer;
  // The text is bounded by this end alone, so each scan tests scStop before it reads a character.
  scStop = scBuffer + (length > 0 ? length : 0);
  strncpy(scName, lumpName, 8);
  // strncpy writes no closing zero when the lump name fills all eight characters.
  scName[8] = 0;
  scLine = 1;
  scEnd = 0;
  scCrossed = 0;
  scPushBack = false;
  scToken[0] = 0;
  scOpen = true;
}

void SC_Close() {
  if (!scOpen) return;
  Z_Free(scBuffer);
  scBuffer = nullptr;
  scOpen = false;
}

int SC_ReadToken() {
  CheckOpen();
  // Hands out the token still in scToken, so only one token can be put back; scCrossed also keeps
  // its value.
  if (scPushBack) {
    scPushBack = false;
    return 1;
  }
  scCrossed = 0;
  if (!SkipBlanks()) {
    scEnd = 1;
    return 0;
  }
  int n = 0;
  // Quotes allow blanks and special signs inside a token, and "" gives an empty token that still
  // returns 1.
  if (*scPos == '"') {
    scPos++;
    while (scPos < scStop && *scPos != '"' && n < 63) scToken[n++] = *scPos++;
    if (scPos < scStop && *scPos == '"') scPos++;
  } else if (IsSpecial(*scPos)) {
    scToken[n++] = *scPos++;
  } else {
    // Stopping at 63 leaves the last byte of scToken for the closing zero.
    while (scPos < scStop && n < 63 && static_cast<unsigned char>(*scPos) > 32 && !IsSpecial(*scPos) &&
           !CommentStarts(scPos))
      scToken[n++] = *scPos++;
  }
  scToken[n] = 0;
  return 1;
}

void SC_RequireToken() {
  if (!SC_ReadToken()) SC_Fail("Missing string.");
}

int SC_GetNumber() {
  if (!SC_ReadToken()) return 0;
  char* end = nullptr;
  scNumber = static_cast<int>(strtol(scToken, &end, 0));
  // The whole token must be a number: 0x10 gives 16 and 010 gives 8, but 12x is fatal.
  if (end == scToken || *end)
    Con_FatalError("SC_GetNumber: Bad numeric constant \"%s\".\nScript %s, Line %d", scToken, scName, scLine);
  return 1;
}

void SC_RequireNumber() {
  if (!SC_GetNumber()) SC_Fail("Missing integer.");
}

void SC_PushBack() { scPushBack = true; }

int SC_TokenIndex(const char* const* list) {
  for (int i = 0; list[i]; i++)
    if (!strcasecmp(scToken, list[i])) return i;
  return -1;
}

int SC_TokenIs(const char* text) { return !strcasecmp(scToken, text); }

void SC_Fail(const char* message) {
  Con_FatalError("Script error, \"%.8s\" line %d: %s", scName, scLine, message ? message : "Bad syntax.");
  abort();  // the fatal path does not return
}
