// Absolute paths and the identity of a file path.
#pragma once

#include <cstdint>
#include <string>

// 1 when the path is not NULL and begins with a backslash or "/" or has ":"
// as its second character (a drive letter); else 0.
int F_IsAbsolutePath(const char* path);

// The absolute native form of a path: base directory and separators handled
// by the path layer, then made absolute against the current directory with
// "." and ".." taken out; at most 255 characters.
std::string F_AbsolutePath(const char* path);

// A checksum of the absolute, upper-cased path, so that spellings of one file
// that differ in letter case, or a relative and an absolute path to it, give
// the same number.
uint32_t F_PathChecksum(const char* path);
