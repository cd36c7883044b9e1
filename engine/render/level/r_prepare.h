// The renderer's part of a level set-up (export R_PrepareLevel, 89): the
// link structures of the world model, the subsector polygons and sector
// tables, fog, sky, gravity and ambient light from the map information.
#pragma once

#include <cstdint>

#include "engine/core/base/m_nodepile.h"
#include "kv/engine_exports.h"

// Flags of R_PrepareLevel.
enum {
  RPL_POLYGONS = 0x01,
  RPL_GL_NODES = 0x02,   // with RPL_POLYGONS: polygons from the segs
  RPL_ACOUSTICS = 0x08,
  RPL_KEEP_DELTAS = 0x10,
  RPL_DELTAS_ONLY = 0x20,
  RPL_GENERATORS_ONLY = 0x40,
  RPL_LINKS_ONLY = 0x80,
};

// The link structures made by the 0x80 step (level memory): the map-object
// line links, the line map-object links, and one root node of the second
// pile per line.
extern NodePile mobjLinkPile;
extern NodePile lineLinkPile;
extern nodeindex_t* lineLinkRoots;

void R_InitPolyBlockMap();
void R_SetupFog();
void R_SetupSky();
// After the definitions were read again while a level is set up: its map
// information found again, the sky set up from it and the type and map
// generators started anew.
void R_PrepareAfterReload();

