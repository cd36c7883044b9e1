// The engine's export table, handed to every loadable library.
#pragma once

#include "kv/engine_exports.h"
#include "kv/export_table.h"

// True when the ordinal has no engine function behind it.
bool BW_ExportIsTrap(int ordinal);
