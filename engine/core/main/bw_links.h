// Pieces that start-up, the main loop and shutdown call but that are not in
// the program yet. They are declared weak: while a piece is missing its
// functions have the address 0, and the caller goes without it, saying so
// with -verbose (BW_NotInBuild). A piece that is built is called through its
// own header instead.
#pragma once

#include "kv/engine_exports.h"

// -verbose: "<who>: <what>: not part of this build." once per what.
void BW_NotInBuild(const char* who, const char* what);

// Network play: the client.
void Cl_TicUpdate() __attribute__((weak));
