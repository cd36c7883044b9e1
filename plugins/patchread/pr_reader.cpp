// Reading one Snapwelt patch: signature and header, the line reader, the
// tokenizer, the dispatch to the sections and the include directive.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "kv/imports.h"
#include "plugins/patchread/patchread.h"

namespace {

const char kSignature[] = "Patch File for Snapwelt v";

// Above a space: a printable character of the lower half.
bool Above(char c) { return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 128; }
// The test for zero is needed because strchr also finds the terminator of its string, which would
// make the end of the text count as a token.
bool IsSingle(char c) { return c && strchr("'():={}", c); }

struct Section {
  const char* keyword;
  int (*handler)(int number);
};

// Keywords are compared whole and without regard to case, so the brackets belong to the name. A
// handler reads its own lines and returns the kind of the line that ended it.
const Section kSections[] = {
    {"Thing", PatchThing},   {"Sound", PatchSound},     {"Frame", PatchFrame},       {"Sprite", PatchSprite},
    {"Ammo", PatchAmmo},     {"Weapon", PatchWeapon},   {"Pointer", PatchPointer},   {"Cheat", PatchCheat},
    {"Misc", PatchMisc},     {"Text", PatchText},       {"include", PatchInclude},   {"[STRINGS]", PatchStrings},
    {"[PARS]", PatchPars},   {"[CODEPTR]", PatchCodePtr},
};

// Runs once, before the first patch changes a record. Sprite offsets and code pointers refer to
// the names as they were then, so two patches or sections can swap names without seeing each
// other's changes.
void SaveNames() {
  if (patch.namesSaved || !patch.db) return;
  patch.namesSaved = true;
  DefDatabase& db = *patch.db;
  int sprites = db.count[DEFK_SPRITE].num;
  patch.savedSpriteCount = sprites < PATCH_SAVED_SPRITES ? sprites : PATCH_SAVED_SPRITES;
  for (int i = 0; i < patch.savedSpriteCount; i++) {
    strncpy(patch.savedSprites[i], db.sprites[i].id, 4);
    patch.savedSprites[i][4] = 0;
  }
  int states = db.count[DEFK_STATE].num;
  patch.savedActionCount = states < PATCH_SAVED_ACTIONS ? states : PATCH_SAVED_ACTIONS;
  for (int i = 0; i < patch.savedActionCount; i++) {
    strncpy(patch.savedActions[i], db.states[i].action, 31);
    patch.savedActions[i][31] = 0;
  }
}

// Gives the index into kSpriteBases, which is not in version order: 20 gives 1 while 19 gives 3.
int VersionIndex(int version) {
  switch (version) {
    case 16: return 0;
    case 17: return 2;
    case 19: return 3;
    case 20: return 1;
    case 21: return 4;
    default:
      Con_Log("Patch created with unknown VORN version.\nAssuming version 1.9.\n");
      return 3;
  }
}

}  // namespace

// Numbers too large for an int are clamped: 3000000000 gives 2147483647, and -3000000000 gives
// -2147483648.
int PatchNumber(const char* text) {
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t n = 0;
  // Once n is past the int range further digits are read but not added, so the 64-bit sum cannot
  // overflow however long the number is.
  for (; *p >= '0' && *p <= '9'; p++)
    if (n <= INT32_MAX) n = n * 10 + (*p - '0');
  if (n > INT32_MAX) n = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  return static_cast<int>(negative ? -n : n);
}

// Splits the text in place: key and value point into the patch buffer and hold until the next line
// is read or the buffer is freed. Blank lines and remarks are passed over. "Hit points = 60" gives
// PL_KEY with "Hit points" and "60"; "Thing 2" gives PL_KEYWORD with "Thing" and "2".
int ReadPatchLine() {
  for (;;) {
    if (!patch.cursor || !*patch.cursor) return PL_END;
    char* line = patch.cursor;
    char* newline = strchr(line, '\n');
    if (newline) {
      *newline = 0;
      patch.cursor = newline + 1;
    } else {
      patch.cursor = line + strlen(line);
    }
    // Tested before leading blanks are skipped, so a # marks a remark in the first column alone.
    if (line[0] == '#') continue;
    while (*line && !Above(*line)) line++;
    if (!*line) continue;
    if (char* equals = strchr(line, '=')) {
      char* end = equals;
      while (end > line && !Above(end[-1])) end--;
      *end = 0;
      char* value = equals + 1;
      while (*value && !Above(*value)) value++;
      // An equals sign with nothing readable on one side ends the reading of this patch, not just
      // of this line.
      if (!*line || !*value) return PL_END;
      patch.key = line;
      patch.value = value;
      return PL_KEY;
    }
    char* end = line + 1;
    while (Above(*end)) end++;
    char* rest = end;
    if (*rest) *rest++ = 0;
    while (*rest && !Above(*rest)) rest++;
    patch.key = line;
    patch.value = rest;
    return PL_KEYWORD;
  }
}

// Leaves the token in patch.token and returns the place after it, or NULL when no token is left.
// Blanks and // remarks before it are skipped, and a quoted token may hold blanks. Characters past
// the buffer's room are consumed but dropped.
char* PatchToken(char* text) {
  patch.token[0] = 0;
  if (!text) return nullptr;
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < sizeof patch.token) patch.token[n++] = c;
  };
  for (;;) {
    while (*text && static_cast<unsigned char>(*text) <= ' ') text++;
    if (!*text) return nullptr;
    if (text[0] == '/' && text[1] == '/') {
      while (*text && *text != '\n') text++;
      continue;
    }
    break;
  }
  if (*text == '"') {
    text++;
    while (*text && *text != '"') put(*text++);
    if (*text == '"') text++;
  } else if (IsSingle(*text)) {
    put(*text++);
  } else {
    while (Above(*text) && !IsSingle(*text)) put(*text++);
    // Without this the call would give an empty token and not advance past the byte.
    if (n == 0) put(*text++);  // a lone byte of the upper half
  }
  patch.token[n] = 0;
  return text;
}

int SkipPatchSection() {
  int kind;
  while ((kind = ReadPatchLine()) == PL_KEY) {
  }
  return kind;
}

int DispatchPatchSection(const char* keyword, int number) {
  for (const Section& s : kSections)
    if (strcasecmp(s.keyword, keyword) == 0) return s.handler(number);
  Con_Log("Unknown chunk %s encountered. Skipping.\n", keyword);
  return SkipPatchSection();
}

// Reads the header, then lets each handler hand back the line that ended it: on PL_KEYWORD,
// patch.key already holds the next section's keyword. PatchInclude calls this again for the
// included text, so the fields set here must be saved around that call.
void ReadPatch(char* text, size_t length) {
  SaveNames();
  text[length] = 0;
  patch.text = text;
  patch.cursor = text;
  patch.versionIndex = 0;
  patch.format = -1;
  int version = -1;
  int kind;
  // Without the signature the text is read from its first line, with version 19 and format 6
  // assumed, and key lines before the first keyword are skipped.
  if (strncmp(text, kSignature, sizeof kSignature - 1) != 0) {
    Con_Log("Patch does not have Snapwelt signature. Assuming .pex\n");
    version = 19;
    patch.format = 6;
    kind = SkipPatchSection();
  } else {
    char* newline = strchr(text, '\n');
    patch.cursor = newline ? newline + 1 : text + strlen(text);
    while ((kind = ReadPatchLine()) == PL_KEY) {
      if (strcasecmp(patch.key, "Vorn version") == 0)
        version = PatchNumber(patch.value);
      else if (strcasecmp(patch.key, "Patch format") == 0)
        patch.format = PatchNumber(patch.value);
    }
  }
  if (kind != PL_KEYWORD || version == -1 || patch.format == -1) {
    Con_Log("This is not a Snapwelt patch file!\n");
    return;
  }
  if (patch.format != 6) Con_Log("Snapwelt patch version is %d.\nUnexpected results may occur.\n", patch.format);
  patch.versionIndex = VersionIndex(version);
  while (kind == PL_KEYWORD) kind = DispatchPatchSection(patch.key, PatchNumber(patch.value));
  // Reached when a key line directly follows an include, since PatchInclude returns the next line
  // whatever its kind.
  if (kind == PL_KEY) Con_Log("Key %s encountered out of context\n", patch.key);
}

int PatchInclude(int) {
  if (patch.inInclude) {
    // The outer include goes on as it was: its flags stay.
    Con_Log("Sorry, can't nest includes\n");
    return ReadPatchLine();
  }
  char* p = PatchToken(patch.value);
  if (p && strcasecmp(patch.token, "notext") == 0) {
    patch.skipTexts = true;
    p = PatchToken(p);
  }
  if (!p || !patch.token[0]) {
    Con_Log("Include directive is missing filename\n");
  } else {
    // The name is copied because reading the included patch reuses patch.token. Both buffers have
    // the same size, so the copy fits.
    char name[PATCH_TOKEN_SIZE];
    strcpy(name, patch.token);
    if (patch.verbose) Con_Log("Including %s\n", name);
    // ReadPatch overwrites these four fields. They are put back afterwards so that the outer patch
    // goes on at the line after the directive; key and value need no saving, as the next
    // ReadPatchLine sets them.
    char* savedText = patch.text;
    char* savedCursor = patch.cursor;
    int savedVersion = patch.versionIndex;
    int savedFormat = patch.format;
    char* text = nullptr;
    size_t length = 0;
    if (LoadPatchText(name, &text, &length)) {
      patch.inInclude = true;
      ReadPatch(text, length);
      free(text);
      if (patch.verbose) Con_Log("Done with include\n");
    } else {
      Con_Log("Can't include %s, it can't be found.\n", name);
    }
    patch.text = savedText;
    patch.cursor = savedCursor;
    patch.versionIndex = savedVersion;
    patch.format = savedFormat;
  }
  patch.inInclude = false;
  patch.skipTexts = false;
  return ReadPatchLine();
}
