// Purge tags of zone memory blocks, shared by every deliverable.
#pragma once

enum {
  ZONE_STATIC = 1,         // lives until freed
  ZONE_LEVEL = 50,         // the running level; freed with 50..99
  ZONE_LEVEL_SPECIAL = 51, // thinkers of the level's specials
  ZONE_PURGEABLE = 100,    // this tag and all above may be reclaimed; need an owner
  ZONE_CACHE = 101,        // cached lumps
};
