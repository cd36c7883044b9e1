// File streams and the BW_DIREC mappings.
#include "engine/core/files/f_stream.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/console/con_main.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "platform/fs/fs_path.h"

namespace {

// Serves reads from two kinds of source through one handle: a disk file, or a private copy of a
// lump when a mapping names the path. F_OpenStream makes the path absolute, looks it up in direcs
// and takes a free slot of streams; reads, seeks and tells then branch on FSF_REAL_FILE. The
// mappings come from F_InitDirec, which feeds the text of the BW_DIREC lumps through
// F_ParseDirecLump to F_AddDirec. Both tables are static, so a handle points into streams and
// stays a valid address after a close.
FileStream streams[F_MAX_STREAMS];

struct DirecEntry {
  char lump[9];  // upper case
  char* path;    // absolute; NULL ends the used part of the table
};
DirecEntry direcs[F_MAX_DIRECS + 1];

// The slot comes back cleared but not marked in use. The caller sets FSF_OPEN, so an open that
// fails after this call leaves the slot free.
FileStream* F_NewStream() {
  for (FileStream& s : streams) {
    if (!(s.flags & FSF_OPEN)) {
      s = FileStream{};
      return &s;
    }
  }
  return nullptr;
}

FileStream* F_OpenLumpStream(const char* lumpName) {
  const int lump = W_FindNumForName(lumpName);
  if (lump < 0) return nullptr;
  FileStream* s = F_NewStream();
  if (!s) return nullptr;
  s->flags = FSF_OPEN;
  s->size = W_LumpLength(lump);
  s->data = Z_Malloc(static_cast<size_t>(s->size), ZONE_STATIC, nullptr);
  memcpy(s->data, W_CacheLumpNum(lump, ZONE_CACHE), static_cast<size_t>(s->size));
  s->cursor = static_cast<uint8_t*>(s->data);
  return s;
}

FileStream* F_OpenFileStream(const char* path, const char* mode) {
  FileStream* s = F_NewStream();
  if (!s) return nullptr;
  // The system has no text mode: "t" reads as plain "r".
  FILE* f = FS_Open(path, strchr(mode, 'b') ? "rb" : "r");
  if (!f) {
    if (errno == FS_NOT_A_FILE) Con_Log("%s is not a regular file (a device or a pipe); not read.\n", path);
    return nullptr;
  }
  s->flags = FSF_OPEN | FSF_REAL_FILE;
  s->data = f;
  return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

const char* F_SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

const char* F_SkipToLineEnd(const char* p) {
  while (*p && *p != '\n') ++p;
  return p;
}

// The player's own start-up files in the user directory: the main
// configuration file and autoexec.cfg.
bool IsPlayersOwnFile(const std::string& abs) {
  DirRecord user;
  F_GetCurrentDir(&user);
  const std::string own[] = {std::string(user.path) + "autoexec.cfg", Con_ConfigPath()};
  for (const std::string& file : own)
    if (!file.empty() && !strcasecmp(F_AbsolutePath(file.c_str()).c_str(), abs.c_str())) return true;
  return false;
}

void CloseAllStreams() {
  for (FileStream& s : streams) F_CloseStream(&s);
}

}  // namespace

// Mappings are asked first, even for writing: a mapped path gives its lump or NULL and does not
// reach the disk. An "f" in the mode skips the lookup and forces the disk file.
FileStream* F_OpenStream(const char* path, const char* mode) {
  if (!mode) mode = "";
  const std::string abs = F_AbsolutePath(path);
  if (!strchr(mode, 'f')) {
    const int i = F_FindDirecPath(abs.c_str());
    if (i >= 0) return F_OpenLumpStream(direcs[i].lump);
  }
  // F_OpenFileStream opens with "r" or "rb" whatever the mode, so a write request has to be
  // refused here.
  if (strchr(mode, 'w')) return nullptr;
  return F_OpenFileStream(abs.c_str(), mode);
}

// Clearing the slot at the end makes it free for F_NewStream and turns a second close into a
// no-op, as FSF_OPEN is gone.
void F_CloseStream(FileStream* s) {
  if (!s || !(s->flags & FSF_OPEN)) return;
  if (s->flags & FSF_REAL_FILE) fclose(static_cast<FILE*>(s->data));
  else Z_Free(s->data);
  *s = FileStream{};
}

int F_ReadStream(void* dest, int count, FileStream* s) {
  if (!s || !(s->flags & FSF_OPEN) || count <= 0) return 0;
  if (s->flags & FSF_REAL_FILE) {
    FILE* f = static_cast<FILE*>(s->data);
    const int n = static_cast<int>(fread(dest, 1, static_cast<size_t>(count), f));
    if (feof(f)) s->flags |= FSF_END;
    return n;
  }
  uint8_t* start = static_cast<uint8_t*>(s->data);
  if (!s->cursor) {
    s->flags |= FSF_END;
    return 0;
  }
  const int left = static_cast<int>(start + s->size - s->cursor);
  // Asking for exactly what is left does not set the end flag. With 10 bytes and the cursor at 8,
  // a read of 2 leaves it clear; a read of 4 gives 2 bytes and sets it.
  if (count > left) {
    s->flags |= FSF_END;
    count = left;
  }
  memcpy(dest, s->cursor, static_cast<size_t>(count));
  s->cursor += count;
  return count;
}

// Zero stands both for a zero byte and for a failed read; at the end of the data FSF_END tells the
// caller which it was.
int F_GetCStream(FileStream* s) {
  uint8_t c = 0;
  return F_ReadStream(&c, 1, s) == 1 ? c : 0;
}

int F_TellStream(FileStream* s) {
  if (!s || !(s->flags & FSF_OPEN)) return 0;
  if (s->flags & FSF_REAL_FILE) return static_cast<int>(ftell(static_cast<FILE*>(s->data)));
  if (!s->cursor) return -1;  // sought outside the copy
  return static_cast<int>(s->cursor - static_cast<uint8_t*>(s->data));
}

int F_SeekStream(FileStream* s, int offset, int origin) {
  if (!s || !(s->flags & FSF_OPEN)) return 0;
  const int before = F_TellStream(s);
  s->flags &= static_cast<uint8_t>(~FSF_END);
  if (s->flags & FSF_REAL_FILE) {
    fseek(static_cast<FILE*>(s->data), offset, origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET);
  } else {
    uint8_t* start = static_cast<uint8_t*>(s->data);
    // Without a cursor a relative seek counts from size + 1, one past the last valid place. For 10
    // bytes that is 11: offset -1 lands on 10, the end, and offset 0 stays outside. The sum is
    // 64-bit so that a large offset cannot overflow.
    const int64_t base = origin == 1 ? (s->cursor ? s->cursor - start : s->size + 1) : origin == 2 ? s->size : 0;
    const int64_t pos = base + offset;
    // A place outside the copy has no pointer: the cursor becomes NULL and reads give nothing.
    s->cursor = (pos < 0 || pos > s->size) ? nullptr : start + pos;
  }
  return before;
}

void F_RewindStream(FileStream* s) { F_SeekStream(s, 0, 0); }

int F_FileExists(const char* path) {
  FileStream* s = F_OpenStream(path, "r");
  if (!s) return 0;
  F_CloseStream(s);
  return 1;
}

// ---------------------------------------------------------------- mappings

int F_DirecCount() {
  int n = 0;
  while (n < F_MAX_DIRECS && direcs[n].path) ++n;
  return n;
}

const char* F_DirecPath(int index) { return direcs[index].path; }
const char* F_DirecLump(int index) { return direcs[index].lump; }

int F_FindDirecPath(const char* absolutePath) {
  for (int i = 0; i < F_MAX_DIRECS && direcs[i].path; ++i)
    if (!strcasecmp(direcs[i].path, absolutePath)) return i;
  return -1;
}

void F_AddDirec(const char* lumpName, const char* path) {
  if (!lumpName || !*lumpName || !path || !*path) return;
  const int used = F_DirecCount();
  // Tested before the lookup, so a full table is fatal even for a path that is already mapped.
  if (used >= F_MAX_DIRECS) Con_FatalError("F_AddDirec: Not enough direcs (%s).\n", path);
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  std::string joined;
  // A leading separator means below the base directory, not the root: "\inbase.txt" becomes the
  // base directory followed by "inbase.txt".
  if (p[0] == '\\') {
    joined = FS_BaseDir() + p.substr(1);
  } else {
    DirRecord user;
    F_GetCurrentDir(&user);
    joined = std::string(user.path) + p;
  }
  const std::string abs = F_AbsolutePath(joined.c_str());
  if (abs.empty()) return;  // a path of only a separator, with no base directory: no file
  // A WAD's text never runs in place of the player's own start-up commands.
  if (IsPlayersOwnFile(abs)) {
    Con_Log("F_AddDirec: the lump %.8s may not stand in for %s, a file of the player's; ignored.\n", lumpName,
            abs.c_str());
    return;
  }
  // A path already mapped keeps its entry and takes the new lump name, so the last mapping of a
  // path wins.
  int i = F_FindDirecPath(abs.c_str());
  if (i < 0) {
    i = used;
    direcs[i].path = strdup(abs.c_str());
  }
  memset(direcs[i].lump, 0, sizeof direcs[i].lump);
  for (int k = 0; k < 8 && lumpName[k]; ++k)
    direcs[i].lump[k] = static_cast<char>(toupper(static_cast<unsigned char>(lumpName[k])));
  if (ArgPresent("-verbose")) Con_Log("F_AddDirec: %s -> %s\n", direcs[i].lump, direcs[i].path);
}

// Takes one mapping a line: name, blanks, then the path up to the line end. "  MYDEFS
// defs/extra.qed  " gives MYDEFS and defs/extra.qed. Blanks inside a path are kept, and a line
// with a name alone maps nothing.
void F_ParseDirecLump(const char* text) {
  const char* p = text;
  while (*p) {
    p = F_SkipBlanks(p);
    if (*p == '\n') {
      ++p;
      continue;
    }
    if (!*p) break;
    const char* word = p;
    while (*p && !IsBlank(*p) && *p != '\n') ++p;
    std::string name(word, static_cast<size_t>(p - word));
    if (!*p) break;  // a word that ends the text
    p = F_SkipBlanks(p);
    const char* pathStart = p;
    p = F_SkipToLineEnd(p);
    const char* pathEnd = p;
    while (pathEnd > pathStart && isspace(static_cast<unsigned char>(pathEnd[-1]))) --pathEnd;
    if (pathEnd > pathStart) {
      std::string path(pathStart, std::min<size_t>(static_cast<size_t>(pathEnd - pathStart), F_PATH_MAX));
      F_AddDirec(name.substr(0, 8).c_str(), path.c_str());
    }
    if (*p == '\n') ++p;
  }
}

void F_ShutdownDirec() {
  for (DirecEntry& e : direcs) {
    free(e.path);
    e = DirecEntry{};
  }
  CloseAllStreams();
}

// Open streams are left alone: a disk file does not depend on the mappings
// and a lump stream reads its own copy, so a reader in the middle of a file
// (a configuration file that runs "load") goes on reading it.
void F_InitDirec() {
  for (DirecEntry& e : direcs) {
    free(e.path);
    e = DirecEntry{};
  }
  // Lumps are taken in ascending order, so for one path a later lump's mapping replaces an earlier
  // one's.
  for (int lump = 0; lump < numlumps; ++lump) {
    if (strncasecmp(lumpinfo[lump].name, "BW_DIREC", 8)) continue;
    const int size = W_LumpLength(lump);
    // One byte more than the lump, because the parser stops at a zero and lump data need not end
    // in one.
    char* text = static_cast<char*>(Z_Malloc(static_cast<size_t>(size) + 1, ZONE_STATIC, nullptr));
    memcpy(text, W_CacheLumpNum(lump, ZONE_CACHE), static_cast<size_t>(size));
    text[size] = 0;
    F_ParseDirecLump(text);
    Z_Free(text);
  }
}

// An empty buffer may be a blank line or the end of the stream, so callers test FSF_END. A line of
// exactly size - 1 characters leaves its line feed unread, and the next call then gives an empty
// line.
void M_ReadLine(char* buffer, int size, FileStream* stream) {
  if (size <= 0) return;
  memset(buffer, 0, static_cast<size_t>(size));
  for (int n = 0; n < size - 1;) {
    uint8_t c;
    if (F_ReadStream(&c, 1, stream) != 1 || c == '\n') break;
    if (c != '\r') buffer[n++] = static_cast<char>(c);
  }
}
