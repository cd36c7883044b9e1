// Key maps: PC scan codes to key codes, and the Shift and Alt maps of text
// input; QKM key map files.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/files/f_stream.h"
#include "engine/core/input/i_input.h"
#include "engine/core/input/i_keyline.h"
#include "engine/core/input/i_keymap_default.h"
#include "platform/fs/fs_path.h"

// The plain map is indexed by PC scan code, the other two by key code, so an entry of one cannot
// be moved to another unchanged.
uint8_t keyMapPlain[256], keyMapShift[256], keyMapAlt[256];

namespace {

const char* const kKeyMapDir = ">Data\\KeyMaps\\";

// SDL scancode : PC scan code (set 1, extended keys with 0x80 added).
const int kSdlToPc[][2] = {
    {SDL_SCANCODE_ESCAPE, 1},         {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},              {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},              {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},              {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},              {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},             {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},        {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},           {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},             {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},             {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},             {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},             {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},             {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},  {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},         {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},             {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},             {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},             {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},             {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},     {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},         {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},     {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},             {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},             {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},             {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},             {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},        {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},        {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},          {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},      {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},            {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},            {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},            {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},            {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},           {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},          {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},      {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},          {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},       {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},          {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},          {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},           {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},          {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_KP_EQUALS, 141},    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},        {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},  {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},        {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},           {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},         {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},          {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},     {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},       {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},         {SDL_SCANCODE_APPLICATION, 221}};

// Letters, digits and punctuation as themselves, everything else as a number.
// A key that begins a line is never written "#", which would make the line
// a comment.
void WriteCode(FILE* f, int code, char end) {
  // The reader takes a one-character word as a character code, so a printable code can stand as
  // itself. The three-digit form keeps small numbers from being mistaken for that: code 9 becomes
  // "009", while "9" would read back as 57. Space, tab and control codes must be numbers because
  // the reader splits words at blanks. A tab as end marks the key position.
  if (code < 128 && isgraph(code) && !(end == '\t' && code == '#')) fprintf(f, "%c%c", code, end);
  else fprintf(f, "%03i%c", code, end);
}

// Tries the name as given, then in the key map folder, then both again with ".qkm" added. The
// first file found wins, and path is left alone when none is.
bool FindKeyMap(const char* name, std::string* path) {
  std::string dir = kKeyMapDir;
  const std::string candidates[] = {name, dir + name, std::string(name) + ".qkm", dir + name + ".qkm"};
  for (const std::string& c : candidates) {
    // A directory of the same name is passed over, so the later candidates still get their turn.
    if (!FS_IsDirectory(c.c_str()) && F_FileExists(c.c_str())) {
      *path = c;
      return true;
    }
  }
  return false;
}

}  // namespace

namespace {
// Fills the caller's arrays, 256 bytes each, so the dump can compare against the defaults without
// touching the live maps. A scan code missing from the default table maps to 0, whereas an
// unlisted key in the Shift and Alt maps stands for itself.
void DefaultMaps(uint8_t* plain, uint8_t* shift, uint8_t* alt) {
  memset(plain, 0, 256);
  for (const auto& p : kDefaultPlain) plain[p[0]] = p[1];
  for (int i = 0; i < 256; i++) {
    shift[i] = static_cast<uint8_t>(i);
    alt[i] = static_cast<uint8_t>(i);
  }
  for (const auto& p : kDefaultShift) shift[p[0]] = p[1];
  // Letters are swapped both ways: 'a' (97) gives 'A' (65), and 65 gives 97. This comes after the
  // default table, so it decides for letters.
  for (int c = 'a'; c <= 'z'; c++) {
    shift[c] = static_cast<uint8_t>(c - 'a' + 'A');
    shift[c - 'a' + 'A'] = static_cast<uint8_t>(c);
  }
}
}  // namespace

// Overwrites the live maps completely; changes made by a loaded key map file are gone afterwards.
void BW_InitKeyMaps() { DefaultMaps(keyMapPlain, keyMapShift, keyMapAlt); }

namespace {
// The maps hold their defaults from the start of the program.
struct DefaultKeyMaps {
  DefaultKeyMaps() { BW_InitKeyMaps(); }
} defaultKeyMaps;
}  // namespace

// 0 means both an unmapped scan code and one outside the map.
int BW_ScanToKey(int scan) {
  if (scan < 0 || scan > 255) return 0;
  return keyMapPlain[scan];
}

// The result of the Shift map is the index into the Alt map, so with both held 'a' becomes
// keyMapAlt['A'] under the default Shift map. A key outside 0..255 comes back unchanged, which
// also keeps it from indexing past the maps.
int BW_KeyToText(int key) {
  if (key < 0 || key > 255) return key;
  if (shiftDown) key = keyMapShift[key];
  if (altDown) key = keyMapAlt[key];
  return key;
}

int I_PcScanCode(int sdlScancode) {
  static int table[SDL_NUM_SCANCODES];
  static bool built = false;
  if (!built) {
    // The table is static and so starts as zeros; a scancode without a row keeps 0, the value for
    // none. It is filled on the first call and reused after that.
    for (const auto& p : kSdlToPc) table[p[0]] = p[1];
    built = true;
  }
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  return table[sdlScancode];
}

// Loads a key map file over the defaults. The console reports a failed command on 0, so a missing
// file returns 0, while the usage text returns 1 and brings no second message.
int CCmdKeyMap(int argc, char** argv) {
  if (argc != 2) {
    Con_Print("Usage: %s (qkm-file)\n", argv[0]);
    return 1;
  }
  std::string path;
  FileStream* f = FindKeyMap(argv[1], &path) ? F_OpenStream(path.c_str(), "rt") : nullptr;
  if (!f) {
    Con_Print("%s: file not found.\n", argv[1]);
    return 0;
  }
  // The reset waits until the file is open, so a wrong name leaves the current maps as they were.
  // Starting from the defaults also keeps entries of an earlier file from lingering.
  BW_InitKeyMaps();
  bool shiftSection = false, altSection = false;
  int lineNumber = 0;
  while (!(f->flags & FSF_END)) {
    char buffer[512];  // at most 511 characters a line
    M_ReadLine(buffer, sizeof buffer, f);
    lineNumber++;
    KeyMapLine line = I_ReadKeyMapLine(buffer);
    switch (line.kind) {
      case KML_SKIP:
        break;
      case KML_SHIFT:
        shiftSection = line.on;
        break;
      case KML_ALT:
        altSection = line.on;
        break;
      // A bad line is reported with its number and skipped; loading goes on and the command still
      // returns 1.
      case KML_BAD_KEY:
        Con_Print("%s(%i): Invalid key %li.\n", argv[1], lineNumber, line.key);
        break;
      case KML_BAD_MAPPING:
        Con_Print("%s(%i): Invalid mapping %li.\n", argv[1], lineNumber, line.mapping);
        break;
      case KML_MAPPING: {
        // Shift wins when both sections are on, so a Shift section must be closed before Alt lines
        // can take effect.
        uint8_t* map = shiftSection ? keyMapShift : altSection ? keyMapAlt : keyMapPlain;
        // I_ReadKeyMapLine has checked both numbers for 0..255, so the index stays inside the map
        // and the cast loses nothing.
        map[line.key] = static_cast<uint8_t>(line.mapping);
        break;
      }
    }
  }
  F_CloseStream(f);
  Con_Print("Keymap %s loaded.\n", argv[1]);
  return 1;
}

int CCmdDumpKeyMap(int argc, char** argv) {
  if (argc != 2) {
    Con_Print("Usage: %s (file)\n", argv[0]);
    return 1;
  }
  const char* why = nullptr;
  // The path is checked before the open, because opening with "w" would already create or empty
  // the file.
  if (!FS_UserPathAllowed(argv[1], &why)) {
    Con_Print("%s: \"%s\" is refused: %s.\n", argv[0], argv[1], why);
    return 0;
  }
  FILE* f = FS_Open(argv[1], "w");
  if (!f) {
    Con_Print("%s: can't be written.\n", argv[1]);
    return 0;
  }
  // The plain map is written in full, zeros included: an entry left out would come back as its
  // default when the file is loaded.
  for (int i = 0; i < 256; i++) {
    fprintf(f, "%03i\t", i);
    WriteCode(f, keyMapPlain[i], '\n');
  }
  // Reading starts from the defaults, so a key that maps to itself where
  // its default does not is written too.
  uint8_t plain[256], shift[256], alt[256];
  DefaultMaps(plain, shift, alt);
  fprintf(f, "\n+Shift\n");
  for (int i = 0; i < 256; i++) {
    // Only an entry that is its own code both now and by default can be left out. With 'a' mapped
    // to 'a', the default is 'A', so the line is written.
    if (keyMapShift[i] == i && shift[i] == i) continue;
    WriteCode(f, i, '\t');
    WriteCode(f, keyMapShift[i], '\n');
  }
  // The Shift section has to end here, since the loader prefers Shift over Alt and would put the
  // Alt lines into the wrong map.
  fprintf(f, "-Shift\n\n+Alt\n");
  for (int i = 0; i < 256; i++) {
    if (keyMapAlt[i] == i && alt[i] == i) continue;
    WriteCode(f, i, '\t');
    WriteCode(f, keyMapAlt[i], '\n');
  }
  fclose(f);
  Con_Print("The current keymap was dumped to %s.\n", argv[1]);
  return 1;
}
