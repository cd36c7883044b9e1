// The passes of the map analysis that the driver runs, by service.
#pragma once

#include <cstdint>

#include "game/mapfix/lines/mf_lines.h"
#include "game/mapfix/links/mf_links.h"
#include "game/mapfix/nodes/mf_nodes.h"

#include "game/mapfix/prep/mf_prep.h"
#include "game/mapfix/sectors/mf_sectors.h"
#include "game/mapfix/stairs/mf_stairs.h"
#include "game/mapfix/tagged/mf_tagged.h"


namespace mapfix {

constexpr int MF_NUM_STEPS = 68;

// Allocates the buffers and runs the analysis steps 1 to lastStep; the
// buffers stay until MF_FreeBuffers.
void MF_RunSteps(uint8_t* levelFlags, int lastStep);

// Runs the analysis on the map that MF_OpenMap or MF_OpenMapRecords opened.
void MF_AnalyzeOpenMap(uint8_t* levelFlags);

}  // namespace mapfix
