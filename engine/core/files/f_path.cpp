/*
 * Brings paths to one absolute form, splits them into directory and name, and finds files by
 * pattern. Most functions start from F_AbsolutePath, so its rules for separators, dots and length
 * reach the checksum, the identity and the directory records. Records and name buffers are filled
 * through CopyCut, which cuts at F_PATH_MAX. F_ForAll combines these parts with the path mappings
 * and the directory on disk.
 */
#include "engine/core/files/f_path.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "engine/core/files/f_stream.h"
#include "kv/engine_exports.h"
#include "platform/fs/fs_path.h"

namespace {
constexpr size_t kPathMax = 255;
constexpr uint32_t kChecksumStart = 0x5C33F10E;
}  // namespace

int F_IsAbsolutePath(const char* path) {
  if (!path) return 0;
  // The first character is tested before the second, so an empty string is not read past its end.
  return path[0] == '\\' || path[0] == '/' || (path[0] && path[1] == ':');
}

std::string F_AbsolutePath(const char* path) {
  std::string native = FS_NativePath(path);
  if (native.empty()) return native;
  if (native[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) native = std::string(cwd) + "/" + native;
  }
  // Take the components apart and put them together again without "." and
  // "..", as the system's full-path function does (symbolic links are not
  // followed).
  std::vector<std::string> parts;
  size_t pos = 0;
  // Splitting loses a final slash, so it is noted here and put back later; F_PathDirectory relies
  // on it to keep "/a/b/" whole.
  bool trailing = native.back() == '/';
  while (pos < native.size()) {
    size_t slash = native.find('/', pos);
    if (slash == std::string::npos) slash = native.size();
    std::string comp = native.substr(pos, slash - pos);
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    pos = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  if (out.empty() || trailing) out += "/";
  if (out.size() > kPathMax) out.resize(kPathMax);
  return out;
}

uint32_t F_PathChecksum(const char* path) {
  std::string abs = F_AbsolutePath(path);
  uint8_t bytes[4] = {uint8_t(kChecksumStart), uint8_t(kChecksumStart >> 8), uint8_t(kChecksumStart >> 16),
                      uint8_t(kChecksumStart >> 24)};
  for (size_t i = 0; i < abs.size(); i++)
    bytes[i % 4] = uint8_t(bytes[i % 4] + std::toupper(static_cast<unsigned char>(abs[i])));
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

namespace {
// dest needs room for F_PATH_MAX + 1 bytes, since the terminating zero comes after the longest
// text.
void CopyCut(char* dest, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), F_PATH_MAX);
  memcpy(dest, text.data(), n);
  dest[n] = 0;
}
}  // namespace

// Keeps the upper-cased text itself, whereas two different paths can share a checksum.
std::string F_PathIdentity(const char* path) {
  std::string id = F_AbsolutePath(path);
  for (char& c : id) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return id;
}

void F_GetCurrentDir(DirRecord* dir) {
  char cwd[4096];
  std::string p = F_AbsolutePath(getcwd(cwd, sizeof cwd) ? cwd : ".");
  dir->drive = 0;
  if (p.empty() || (p.back() != '/' && p.back() != '\\')) p += '/';
  CopyCut(dir->path, p);
}

int F_SetCurrentDir(const DirRecord* dir) {
  return chdir(FS_FindPath(dir->path).c_str()) == 0 ? 1 : 0;
}

void F_PathDirectory(const char* path, DirRecord* dir) {
  std::string p = path ? path : "";
  // The drive is read from the path as given: "C:" gives 67 - 64 = 3, and a path without a drive
  // letter gives 0.
  dir->drive = (p.size() >= 2 && p[1] == ':' && isalpha(static_cast<unsigned char>(p[0])))
                   ? toupper(static_cast<unsigned char>(p[0])) - 64
                   : 0;
  std::string abs = F_AbsolutePath(path);
  // The slash stays with the directory: "/a/b.txt" gives "/a/".
  size_t cut = abs.rfind('/');
  CopyCut(dir->path, abs.substr(0, cut == std::string::npos ? 0 : cut + 1));
}

// Copies what follows the last separator or colon, so "C:X.TXT" gives "X.TXT" and a path that ends
// in a separator gives an empty name.
void F_FileNamePart(const char* path, char* dest) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  CopyCut(dest, name);
}

void F_ResolveDir(const char* path, DirRecord* dir) {
  F_PathDirectory(path, dir);
  char name[F_PATH_MAX + 1];
  F_FileNamePart(path, name);
  std::string p = std::string(dir->path) + name;
  CopyCut(dir->path, p);
  F_NormalizeDir(dir->path);
}

void F_NormalizeDir(char* text) {
  size_t n = strlen(text);
  for (size_t i = 0; i < n; ++i)
    if (text[i] == '/') text[i] = '\\';
  while (n > 0 && isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = 0;
  // An empty text becomes a single backslash; a text that already fills the buffer gets none.
  if (n == 0 || text[n - 1] != '\\') {
    if (n < F_PATH_MAX) {
      text[n] = '\\';
      text[n + 1] = 0;
    }
  }
}

int F_MatchWildcard(const char* text, const char* pattern) {
  const char* star = nullptr;  // the nearest "*" at or before the pattern position
  const char* p = pattern;
  const char* t = text;
  while (*t) {
    if (*p == '*') {
      star = p++;
      continue;
    }
    if (*p == '?' || (*p && tolower(static_cast<unsigned char>(*p)) == tolower(static_cast<unsigned char>(*t)))) {
      ++p;
      ++t;
      continue;
    }
    if (!star) return 0;
    p = star + 1;
    ++t;  // the mismatching character is consumed
  }
  while (*p == '*') ++p;
  // Stars left over match nothing, but any other character left means the text was too short: "a"
  // does not match "a?".
  return *p ? 0 : 1;
}

int F_ForAll(const char* pattern, void* parameter, int (*callback)(const char* path, void* parameter)) {
  DirRecord dir;
  F_PathDirectory(pattern, &dir);
  const std::string absPattern = F_AbsolutePath(pattern);
  for (int i = 0; i < F_DirecCount(); ++i) {
    const char* mapped = F_DirecPath(i);
    // Mapped paths are compared in full and come before the files on disk. A callback that returns
    // 0 ends the whole search.
    if (F_MatchWildcard(mapped, absPattern.c_str()) && !callback(mapped, parameter)) return 0;
  }
  char namePattern[F_PATH_MAX + 1];
  F_FileNamePart(absPattern.c_str(), namePattern);
  std::vector<std::string> names;
  // A directory that can't be opened adds no names and is not an error. It is closed again before
  // the first callback runs.
  if (DIR* d = opendir(FS_FindPath(dir.path).c_str())) {
    while (dirent* e = readdir(d))
      if (F_MatchWildcard(e->d_name, namePattern)) names.push_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order, so sorting makes the callbacks come in a repeatable one.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string full = std::string(dir.path) + name;
    if (!callback(full.c_str(), parameter)) return 0;
  }
  return 1;
}

int ArgTakeParam(const char* option, const char** out) {
  // ArgFind has to come first, as ArgNextParam continues from the option it found. An option
  // without a parameter still returns 1 and leaves *out unchanged.
  if (!ArgFind(option)) return 0;
  if (const char* next = ArgNextParam())
    if (out) *out = next;
  return 1;
}
