// Walks the delta sets of a frame as a client reads them, without applying
// them: for the tests, the fuzz target and the benchmark's scripted
// clients, which acknowledge what they got.
#pragma once

#include <cstdint>

// data: the psv_frame body after its tic byte. Returns the number of sets
// and puts the first maxIds set ids into ids; -1 when the bytes do not
// follow the layout of the delta sets (a section not ended, an entry cut).
int WalkDeltaSets(const uint8_t* data, int length, uint8_t* ids, int maxIds);
