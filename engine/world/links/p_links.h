// Links of map objects into their sector's thing list, the ring of their
// blockmap cell and the two-sided lines their box touches, and the
// iterators over cells, lines, sectors and objects.
#pragma once

#include "engine/core/base/m_nodepile.h"
#include "kv/engine_exports.h"
#include "kv/world.h"

// The object pile (each linked object's ring of line nodes), the line pile
// (each line's ring of object nodes) and one root node per line in it.
extern NodePile mobjNodePile;
extern NodePile lineNodePile;
extern nodeindex_t* lineLinks;

// The link structures of a new level (level data, zone tag 50): the
// polyobject blockmap (every chain empty), the object pile (256 nodes), the
// line pile (lines + 1000 nodes) and the line roots. The renderer's level
// preparation calls it; the blockmap must be built.
void P_InitLinkStructures();

// Takes the object out of every line ring and frees its nodes.
void P_UnlinkFromLines(MobjBase* mo);
// Links the object to every two-sided line its box crosses.
void P_LinkToLines(MobjBase* mo);
