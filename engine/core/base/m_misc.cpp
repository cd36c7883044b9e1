/*
 * Turns engine paths into file names and moves whole files between disk and memory. M_LoadFileZone
 * and M_LoadFileHeap share LoadFile, which tries a packed file first and ends in a fatal error on
 * failure, while M_SaveFile reports failure by returning 0. CheckFile keeps the identities of
 * accepted files in a fixed array, and a file accepted once is refused until M_ResetCheckedFiles
 * sets the count back.
 */
#include "engine/core/base/m_misc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/console/con_msg.h"
#include "engine/core/files/f_path.h"
#include "engine/core/files/f_stream.h"
#include "kv/zone_tags.h"
#include "platform/fs/fs_path.h"
#include "platform/lzss/lzss.h"

namespace {

constexpr size_t kReadBlock = 1024;

// Whole identities, not checksums: the checksum sums the characters per byte
// lane, so two different paths (characters swapped four places apart) can
// share it, and the second file would be taken for one already read.
std::string g_checkedFiles[M_MAX_CHECKED_FILES];
int g_checkedCount = 0;

void CopyPath(const std::string& s, char* dest) {
  size_t n = s.size() < size_t(M_PATH_MAX) ? s.size() : size_t(M_PATH_MAX);
  memcpy(dest, s.data(), n);
  dest[n] = 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

[[noreturn]] void ReadFailed(const char* name) { Con_FatalError("Couldn't read file %s\n", name); }

uint8_t* Allocate(size_t size, bool zone, const char* name) {
  if (zone) return static_cast<uint8_t*>(Z_Malloc(size ? size : 1, ZONE_STATIC, nullptr));
  // A size of 0 asks for one byte, since malloc(0) may return null and would look like a failed
  // allocation.
  auto* p = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (!p) Con_FatalError("Couldn't malloc buffer %d for file %s.\n", int(size), name);
  return p;
}

// Whole-file reading: a packed file first, else the plain file.
int LoadFile(const char* name, uint8_t** buffer, bool zone) {
  LZFile* lz = LZ_Open(name, "rp");
  if (!lz) {
    FILE* f = FS_Open(name, "rb");
    if (!f) ReadFailed(name);
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // The size is returned as int, so a larger file is refused; -1 is left over from a failed
    // seek.
    if (size < 0 || size > INT_MAX || fseek(f, 0, SEEK_SET) != 0) {
      fclose(f);
      ReadFailed(name);
    }
    uint8_t* data = Allocate(size_t(size), zone, name);
    size_t got = fread(data, 1, size_t(size), f);
    fclose(f);
    if (got != size_t(size)) ReadFailed(name);
    *buffer = data;
    return int(size);
  }

  // An empty packed file is at its end before the first read and gives a null buffer, whereas an
  // empty plain file gets a one-byte block.
  if (lz->flags & LZ_EOF) {
    bool damaged = lz->flags & LZ_ERROR;
    LZ_Close(lz);
    if (damaged) ReadFailed(name);
    *buffer = nullptr;
    return 0;
  }
  // The blocks are gathered in a heap buffer that grows by doubling, then
  // handed over in one block of the exact size.
  uint8_t* data = nullptr;
  size_t total = 0, capacity = 0;
  uint8_t block[kReadBlock];
  while (!(lz->flags & LZ_EOF)) {
    size_t n = LZ_Read(block, sizeof block, lz);
    // A read of nothing leaves the loop even without LZ_EOF; the flag test below then treats the
    // data as incomplete.
    if (n == 0) break;
    if (total + n > size_t(INT_MAX)) break;
    // One doubling is enough, as a block adds at most 1024 bytes and the capacity starts at 65536.
    if (total + n > capacity) {
      size_t grown = capacity ? capacity * 2 : 64 * 1024;
      void* p = realloc(data, grown);
      if (!p) {
        free(data);
        LZ_Close(lz);
        Con_FatalError("Couldn't malloc buffer %d for file %s.\n", int(grown), name);
      }
      data = static_cast<uint8_t*>(p);
      capacity = grown;
    }
    memcpy(data + total, block, n);
    total += n;
  }
  bool whole = (lz->flags & (LZ_EOF | LZ_ERROR)) == LZ_EOF;
  LZ_Close(lz);
  if (!whole) {
    free(data);
    ReadFailed(name);
  }
  if (zone) {
    auto* z = static_cast<uint8_t*>(Z_Malloc(total, ZONE_STATIC, nullptr));
    memcpy(z, data, total);
    free(data);
    *buffer = z;
  } else {
    // When realloc fails the old block is still valid, so it is handed over with its spare room.
    auto* p = static_cast<uint8_t*>(realloc(data, total));
    *buffer = p ? p : data;
  }
  return int(total);
}

}  // namespace

// ">maps/a.wad" becomes the base directory followed by "maps/a.wad" and returns 0; "a.wad" is
// copied as it is and returns 6, its length plus the end byte.
int M_ResolvePath(const char* path, char* dest) {
  if (path[0] == '>' || path[0] == '}') {
    const char* rest = path + 1;
    CopyPath(F_IsAbsolutePath(rest) ? std::string(rest) : FS_BaseDir() + rest, dest);
    return 0;
  }
  CopyPath(path, dest);
  return int(strlen(dest)) + 1;
}

void M_PrefixBaseDir(const char* path, char* dest) {
  CopyPath(F_IsAbsolutePath(path) ? std::string(path) : FS_BaseDir() + path, dest);
}

int M_FileReadable(const char* path) {
  char resolved[M_PATH_MAX + 1];
  M_ResolvePath(path, resolved);
  return access(FS_FindPath(resolved).c_str(), R_OK) == 0;
}

int M_MakeDirectories(const char* path) {
  if (FS_Exists(path)) return 1;
  std::string p(path);
  // Running i up to the size itself takes in the last part: "a/b" gives the prefixes "a" and
  // "a/b", parents first as mkdir needs.
  for (size_t i = 0; i <= p.size(); i++) {
    if (i < p.size() && !IsSeparator(p[i])) continue;
    std::string prefix = p.substr(0, i);
    // Nothing to make for the root, a bare drive letter or a doubled separator.
    if (prefix.empty() || IsSeparator(prefix.back()) || (prefix.size() == 2 && prefix[1] == ':')) continue;
    if (!FS_Exists(prefix.c_str())) mkdir(FS_FindPath(prefix.c_str()).c_str(), 0777);
  }
  return 0;
}

void M_LowerExtension(const char* name, char* dest) {
  const char* dot = strrchr(name, '.');
  if (!dot) {
    dest[0] = 0;
    return;
  }
  size_t i = 0;
  for (const char* s = dot + 1; *s; s++) dest[i++] = char(tolower(static_cast<unsigned char>(*s)));
  dest[i] = 0;
}

void M_FileBaseName(const char* path, char* dest) {
  const char* base = path;
  for (const char* s = path; *s; s++)
    if (IsSeparator(*s)) base = s + 1;
  // dest is 8 bytes padded with zeros, and a name of exactly 8 characters has no end byte:
  // "maps/e1m1.wad" gives "E1M1" and four zeros.
  memset(dest, 0, 8);
  size_t n = 0;
  while (base[n] && base[n] != '.') n++;
  if (n > 8) Con_FatalError("Filename base of %s > 8 chars", path);
  for (size_t i = 0; i < n; i++) dest[i] = char(toupper(static_cast<unsigned char>(base[i])));
}

int M_SaveFile(const char* name, const void* data, int length) {
  if (length < 0) return 0;
  FILE* f = FS_Open(name, "wb");
  if (!f) return 0;
  size_t written = length ? fwrite(data, 1, size_t(length), f) : 0;
  // fclose writes out buffered data, so its failure counts as a failed save.
  bool closed = fclose(f) == 0;
  return written == size_t(length) && closed;
}

int M_LoadFileZone(const char* name, uint8_t** buffer) { return LoadFile(name, buffer, true); }
int M_LoadFileHeap(const char* name, uint8_t** buffer) { return LoadFile(name, buffer, false); }

int CheckFile(const char* path) {
  const std::string id = F_PathIdentity(path);
  if (g_checkedCount >= M_MAX_CHECKED_FILES) {
    Con_Log("CheckFile: Too many files.\n");
    return 0;
  }
  // A mapped path counts as found: opening it reads its lump.
  bool found = F_FileExists(path) != 0;
  if (!found || FS_IsDirectory(path)) {
    // ArgPresent moves the position ArgNextParam reads from, so a caller stepping through
    // parameters cannot count on it after a file was not found.
    if (ArgPresent("-verbose")) Con_Log("CheckFile: %s not found.\n", path);
    return 0;
  }
  for (int i = 0; i < g_checkedCount; i++)
    if (g_checkedFiles[i] == id) return 0;
  g_checkedFiles[g_checkedCount++] = id;
  return 1;
}

// The old identities stay in the array until overwritten; lookups stop at the count.
void M_ResetCheckedFiles() { g_checkedCount = 0; }

int M_SaveScreenshotTGA(const char* name, int bits) {
  if (bits != 16 && bits != 24) return 0;
  // The grab and the window size come from the renderer and the engine
  // values; a program without them takes no screenshot.
  int width = int(BW_GetValue(0)), height = int(BW_GetValue(1));
  uint8_t* pixels = GL_GrabScreenRGB();
  if (!pixels) return 0;
  int written = bits == 24 ? saveTGA24_rgb888(name, width, height, pixels)
                           : saveTGA16_rgb888(name, width, height, pixels);
  free(pixels);
  return written;
}

void* M_HeapAlloc(size_t size) { return malloc(size); }
void* M_HeapCalloc(size_t size) { return calloc(1, size); }
// Also fits the blocks of M_LoadFileHeap, which come from malloc or realloc.
void M_HeapFree(void* ptr) { free(ptr); }
