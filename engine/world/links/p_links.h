// Links of map objects into their sector's thing list, the ring of their
// blockmap cell and the two-sided lines their box touches, and the
// iterators over cells, lines, sectors and objects.
#pragma once

#include "engine/core/base/m_nodepile.h"
#include "kv/engine_exports.h"
#include "kv/world.h"

// The link-node piles are made by the renderer's level preparation (its step
// 0x80, engine/render/level/r_prepare.h): the object pile (each linked
// object's ring of line nodes), the line pile (each line's ring of object
// nodes) and one root node per line in it.

// Makes them for a new level (the blockmap must be built): that step of
// the level preparation alone.
void P_InitLinkStructures();

// Takes the object out of every line ring and frees its nodes.
void P_UnlinkFromLines(MobjBase* mo);
// Links the object to every two-sided line its box crosses.
void P_LinkToLines(MobjBase* mo);
