// Paths and directories: absolute paths and the identity of a file path,
// directory records, the current directory, directory-name normalisation,
// wildcard matching and the walk over mapped paths and files.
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

// What tells two files apart: the absolute path, upper-cased. Unlike the
// checksum, two different paths never share it.
std::string F_PathIdentity(const char* path);

constexpr int F_PATH_MAX = 255;

// A directory as the engine keeps it.
struct DirRecord {
  int drive;                  // 1 for A, 2 for B ...; 0 without a drive letter
  char path[F_PATH_MAX + 1];  // the full directory path ending in a separator
};

void F_GetCurrentDir(DirRecord* dir);
int F_SetCurrentDir(const DirRecord* dir);
void F_ResolveDir(const char* path, DirRecord* dir);
void F_PathDirectory(const char* path, DirRecord* dir);
// dest holds at least F_PATH_MAX + 1 characters.
void F_FileNamePart(const char* path, char* dest);
// Slashes become backslashes, trailing white space goes, and the text ends
// in exactly one backslash.
void F_NormalizeDir(char* text);
int F_MatchWildcard(const char* text, const char* pattern);
// Calls the callback for every mapped path and then every file that matches
// the pattern; 0 when a callback stopped the walk, else 1.
int F_ForAll(const char* pattern, void* parameter, int (*callback)(const char* path, void* parameter));
int ArgTakeParam(const char* option, const char** out);
