// Records that cross the deliverables, forward-declared for the export list.
#pragma once

#include <cstdint>

typedef int32_t fixed_t;
typedef uint32_t angle_t;
