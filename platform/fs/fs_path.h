// The one path layer under every file access.
//
// Paths arrive in the engine's Windows form: "\" or "/" separate folders, a
// leading ">" or "}" stands for the base directory, a drive letter may lead.
// On the way to the system a path's separators become "/", the drive letter is
// dropped, and a name that does not exist as written is looked for regardless
// of case in each folder along the way.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

// The base directory that ">" and "}" stand for (engine form or native).
void FS_SetBaseDir(const char* dir);
const std::string& FS_BaseDir();

// The path in native form: separators, drive letter and base directory
// handled; the case of its names left as written.
std::string FS_NativePath(const char* path);

// The native path with each folder and file name that does not exist as
// written replaced by an existing one that matches it regardless of case.
// Names that match nothing stay as written (a file about to be created).
std::string FS_FindPath(const char* path);

// Opening for reading ("r", "rb", "rt") reads only a regular file: for a
// device, a pipe or a socket it gives NULL with errno FS_NOT_A_FILE, for a
// folder NULL with errno EISDIR. Other modes open as fopen does.
constexpr int FS_NOT_A_FILE = ENODEV;
FILE* FS_Open(const char* path, const char* mode);
bool FS_Exists(const char* path);
bool FS_IsDirectory(const char* path);

// A path that a command may write to: relative, inside the user directory
// (no absolute path, drive letter, "~", base-directory prefix or ".." part)
// and naming a file. On refusal *why (when not NULL) says what is wrong.
bool FS_UserPathAllowed(const char* path, const char** why);
