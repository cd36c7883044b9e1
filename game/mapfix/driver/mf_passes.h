// The passes of the map analysis that the driver runs, by service.
#pragma once

#include <cstdint>

#include "game/mapfix/lines/mf_lines.h"
#include "game/mapfix/links/mf_links.h"

#include "game/mapfix/prep/mf_prep.h"
#include "game/mapfix/sectors/mf_sectors.h"
#include "game/mapfix/stairs/mf_stairs.h"


namespace mapfix {

// Runs the analysis on the map that MF_OpenMap or MF_OpenMapRecords opened.
void MF_AnalyzeOpenMap(uint8_t* levelFlags);

}  // namespace mapfix
