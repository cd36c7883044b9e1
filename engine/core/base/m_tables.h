// The arctangent table behind the 16-bit vector angle. The fine sine and
// cosine tables and the angle constants are in kv/tables.h.
#pragma once

#include <cstdint>

#include "kv/engine_exports.h"
#include "kv/tables.h"

constexpr int ATANTABLE_SIZE = 8192;

// Fills the arctangent table: entry i = atan(i / 8192) in 16-bit angle units
// (0x10000 a full turn), cut toward zero. Called once at start-up.
void M_InitAtanTable();

// M_VectorAngle16 (export 145): the direction of (x, y) as a 16-bit angle,
// 0..0xFFFF.
