// The engine's random byte source: a fixed table read through two cursors
// that run on over the whole program run.
#pragma once

#include "kv/engine_exports.h"

// M_RandomByte (export 143) -> 0..255; M_RandomFraction (export 144) -> 0..1.
