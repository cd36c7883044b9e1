/*
 * Turns a path into one absolute form and adds that form up into a 32-bit number. F_PathChecksum
 * works on the result of F_AbsolutePath, so a change in how components are cleaned up also changes
 * the checksums. Nothing is kept between calls, but the result for a relative path depends on the
 * current directory at that moment.
 */
#include "engine/core/f_path.h"

#include <unistd.h>

#include <cctype>
#include <vector>

#include "platform/fs/fs_path.h"

namespace {
constexpr size_t kPathMax = 255;
constexpr uint32_t kChecksumStart = 0x5C33F10E;
}  // namespace

int F_IsAbsolutePath(const char* path) {
  if (!path) return 0;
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
  bool trailing = native.back() == '/';
  while (pos < native.size()) {
    size_t slash = native.find('/', pos);
    if (slash == std::string::npos) slash = native.size();
    std::string comp = native.substr(pos, slash - pos);
    if (comp == "..") {
      // At the root there is nothing to take off, so "/../a" becomes "/a".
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
  // Character i goes into byte i % 4, wrapping at 256. For the absolute form "/ab" the result is
  // 0x5C75323D.
  for (size_t i = 0; i < abs.size(); i++)
    bytes[i % 4] = uint8_t(bytes[i % 4] + std::toupper(static_cast<unsigned char>(abs[i])));
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
