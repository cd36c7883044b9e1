// Loading of the run-time libraries (renderer library, game module,
// plug-ins, sound drivers).
#pragma once

#include <string>

// A library name of the Windows form ("Ostyl.dll", "qs%s.dll" filled in) is
// looked up as the same name ending in ".so" in the program directory.
std::string Sys_LibraryPath(const char* name);

// Opens the library by absolute path and hands it the export table when it
// has the library entry. Returns NULL on failure; the reason is in
// Sys_LibraryError().
void* Sys_LoadLibrary(const char* name);
void* Sys_GetProcAddress(void* library, const char* symbol);
void Sys_FreeLibrary(void* library);
const char* Sys_LibraryError();

// The folder of the running program, with a trailing slash.
const std::string& Sys_ProgramDir();
void Sys_SetProgramDir(const std::string& dir);
