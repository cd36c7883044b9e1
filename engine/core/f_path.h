// Paths and directories: directory records, the current directory,
// directory-name normalisation, absolute paths, wildcard matching, the walk
// over mapped paths and files, and the path checksum.
#pragma once

#include <cstdint>
#include <string>

constexpr int F_PATH_MAX = 255;

// A directory as the engine keeps it.
struct DirRecord {
  int drive;                  // 1 for A, 2 for B ...; 0 without a drive letter
  char path[F_PATH_MAX + 1];  // the full directory path ending in a backslash
};

void F_GetCurrentDir(DirRecord* dir);
int F_SetCurrentDir(const DirRecord* dir);
void F_ResolveDir(const char* path, DirRecord* dir);
void F_PathDirectory(const char* path, DirRecord* dir);
// dest holds at least F_PATH_MAX + 1 characters.
void F_FileNamePart(const char* path, char* dest);
void F_NormalizeDir(char* text);
int F_IsAbsolutePath(const char* path);
uint32_t F_PathChecksum(const char* path);
int F_MatchWildcard(const char* text, const char* pattern);
int F_ForAll(const char* pattern, void* parameter, int (*callback)(const char* path, void* parameter));
int ArgTakeParam(const char* option, const char** out);

// The absolute form of a path (base directory prefix, separators as
// backslashes, "." and ".." taken out), at most F_PATH_MAX characters.
std::string F_AbsolutePath(const char* path);
// What tells two files apart: the absolute path, upper-cased. Unlike the
// checksum, two different paths never share it.
std::string F_PathIdentity(const char* path);
