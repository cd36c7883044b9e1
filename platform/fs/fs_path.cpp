/*
 * Turns engine-style paths into paths the system can open, and opens or checks files through them.
 * Text flows one way: separators and drive letter are normalised first, then the base directory is
 * put in front, then the names are matched against the disk. Opening and the existence and folder
 * tests all start from that last step, so they agree on which file a path means. The base
 * directory is shared state, so it must be set before paths that use its prefix are resolved.
 */
#include "platform/fs/fs_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
std::string g_baseDir;

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

std::string Slashes(const char* path) {
  std::string s(path ? path : "");
  for (char& c : s)
    if (c == '\\') c = '/';
  // A drive letter ("C:") is dropped; what follows keeps its meaning.
  if (s.size() >= 2 && s[1] == ':' &&
      ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
    s.erase(0, 2);
  return s;
}
}  // namespace

void FS_SetBaseDir(const char* dir) {
  g_baseDir = Slashes(dir);
  // The closing slash lets later code join by plain concatenation; an empty base stays empty,
  // since a lone slash would turn prefixed paths into root paths.
  if (!g_baseDir.empty() && g_baseDir.back() != '/') g_baseDir += '/';
}

const std::string& FS_BaseDir() { return g_baseDir; }

std::string FS_NativePath(const char* path) {
  if (path && (path[0] == '>' || path[0] == '}')) {
    std::string rest = Slashes(path + 1);
    // A rooted remainder ignores the base: ">C:\data" becomes "/data".
    if (!rest.empty() && rest[0] == '/') return rest;
    return g_baseDir + rest;
  }
  return Slashes(path);
}

std::string FS_FindPath(const char* path) {
  std::string native = FS_NativePath(path);
  if (native.empty() || Exists(native)) return native;

  // Rebuilds the path part by part. If only "data/maps" exists, "Data/MAPS" first becomes "data",
  // then "data/maps".
  std::string out;
  size_t pos = 0;
  if (native[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool lost = false;  // once a folder is missing, nothing below it can match
  while (pos <= native.size()) {
    size_t slash = native.find('/', pos);
    std::string comp = native.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!comp.empty()) {
      std::string candidate = out + comp;
      if (!lost && !Exists(candidate) && comp != "." && comp != "..") {
        bool found = false;
        // Here out is empty or ends in a slash, so it names the folder to search; empty means the
        // current directory.
        if (DIR* d = opendir(out.empty() ? "." : out.c_str())) {
          while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, comp.c_str()) == 0) {
              candidate = out + e->d_name;
              found = true;
              break;
            }
          }
          closedir(d);
        }
        if (!found) lost = true;
      }
      out = candidate;
    }
    if (slash == std::string::npos) break;
    out += '/';
    pos = slash + 1;
  }
  return out;
}

FILE* FS_Open(const char* path, const char* mode) {
  const std::string native = FS_FindPath(path);
  if (!mode || mode[0] != 'r' || strchr(mode, '+')) return fopen(native.c_str(), mode);
  // Opened without waiting (a pipe would wait for a writer), then looked
  // at: a device would never end and a folder holds no bytes.
  int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool folder = S_ISDIR(st.st_mode);
    close(fd);
    // Set after close, which may itself change errno.
    errno = folder ? EISDIR : FS_NOT_A_FILE;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  // The flag was needed only for the open; reads should block normally.
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = fdopen(fd, mode);
  // On success the stream owns the descriptor; on failure it must be closed here.
  if (!f) close(fd);
  return f;
}

bool FS_Exists(const char* path) { return Exists(FS_FindPath(path)); }

bool FS_IsDirectory(const char* path) {
  struct stat st;
  return stat(FS_FindPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FS_UserPathAllowed(const char* path, const char** why) {
  const char* problem = nullptr;
  if (!path || !*path) {
    problem = "no name";
  } else if (strchr("/\\~>}", path[0]) || (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')) {
    problem = "the path must be relative to the user directory";
  } else {
    bool file = false;  // the last part names something
    for (const char* part = path; !problem;) {
      size_t n = strcspn(part, "/\\");
      if (n == 2 && part[0] == '.' && part[1] == '.') problem = "the path may not climb out of its directory";
      // Overwritten for each part, so the last one decides: "saves/" and "saves/." name no file.
      file = n > 0 && !(n == 1 && part[0] == '.');
      if (!part[n]) break;
      part += n + 1;
    }
    if (!problem && !file) problem = "the path names no file";
  }
  if (why) *why = problem;
  return !problem;
}
