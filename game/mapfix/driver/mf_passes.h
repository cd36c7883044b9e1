// The passes of the map analysis that the driver runs, by service.
#pragma once

#include <cstdint>

#include "game/mapfix/lines/mf_lines.h"

#include "game/mapfix/prep/mf_prep.h"



namespace mapfix {

// Runs the analysis on the map that MF_OpenMap or MF_OpenMapRecords opened.
void MF_AnalyzeOpenMap(uint8_t* levelFlags);

}  // namespace mapfix
