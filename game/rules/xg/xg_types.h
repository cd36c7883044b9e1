// XG line and sector types: the BWXGDATA lump's records first, then the
// definitions; and the dumpxg command that writes the definitions' types in
// the lump's form.
#pragma once

#include <string>

#include "kv/defs.h"

// Reads a types lump into the tables; nothing when there is no such lump. A
// damaged lump is refused with a message and the tables stay as they were.
void XG_ReadTypes(const char* lumpName);
// Empties both tables and reads BWXGDATA again.
void XG_ReloadTypes();
// The type with the ID, copied into one scratch record that the next lookup
// of the same kind overwrites; NULL when neither the lump nor the
// definitions have it.
XgLineType* XG_GetLineType(int id);
XgSectorType* XG_GetSectorType(int id);
// Numbers of types the lump gave.
int XG_LumpLineTypeCount();
int XG_LumpSectorTypeCount();

// The native path of a file name given to dumpxg, when it stays inside the
// user directory (the current directory): relative, without a drive or base
// prefix, and never climbing above its start.
bool XG_UserFilePath(const char* path, std::string* native);

int CCmdDumpXG(int argc, char** argv);
