// The map analysis: run once from level setup, after the things and the
// player starts are in place, it classifies the lines and sectors of the
// map and writes its fields into the map records (kv/map.h).
#pragma once

#include <cstdint>

// Runs every analysis pass on the level that is set up. The byte belongs to
// the caller; the glow pass sets bit 0 when it marked a BSTONE3 wall.
void AnalyzeMap(uint8_t* levelFlags);

// Given by level setup for the analysis.
extern int verbose;                // -verbose, read again at every setup
extern double blockmapBuildTime;   // seconds the engine spent building the blockmap
