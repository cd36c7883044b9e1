// The sector links of the SCT9K lumps: "$link9001" and "$link9002" each join
// a sector to a deep-water sector, whose marker object gives the place the
// display player moves to.
#include <cstdio>

#include "game/rules/level/p_setup.h"
#include "kv/imports.h"
#include "kv/world.h"
#include "kv/zone_tags.h"

// Builds the array of linked sector pairs from the lumps found under the map's name, growing it by
// one entry per link, then gives each link a place. The sectors must already have their
// heightSector values, which ReadLinks checks, and their thing lists, which the marker search
// walks. A link whose second sector holds no marker keeps the place 0, 0.
SectorLink* sectorLinks;
int numSectorLinks;

namespace {

enum { MT_LINK_MARKER_A = 141, MT_LINK_MARKER_B = 142 };

int P_ReadLinkSector() {
  SC_RequireNumber();
  int count = NumSectors();
  if (scNumber < 0 || scNumber >= count) {
    char text[80];
    snprintf(text, sizeof(text), "Bad link index %i exceeds numsectors %i", scNumber, count - 1);
    SC_Fail(text);
  }
  return scNumber;
}

void ReadLinks(int lump) {
  SC_OpenLump(lump);
  while (SC_ReadToken()) {
    if (scToken[0] != '$') continue;
    if (!SC_TokenIs("$link9001") && !SC_TokenIs("$link9002")) SC_Fail("Unknown command");
    sectorLinks = static_cast<SectorLink*>(
        Z_Resize(sectorLinks, sizeof(SectorLink) * static_cast<size_t>(numSectorLinks + 1), ZONE_LEVEL));
    SectorLink& link = sectorLinks[numSectorLinks++];
    link.a = P_ReadLinkSector();
    link.b = P_ReadLinkSector();
    link.x = link.y = 0;
    if (link.a == link.b || Sectors()[link.b].heightSector == -1)
      SC_Fail("Linked to self or links not in fake sectors");
  }
  SC_Close();
}

}  // namespace

void P_LoadSectorLinks(int episode, int map) {
  numSectorLinks = 0;
  sectorLinks = nullptr;
  char name[16];
  // Episode 2, map 3 gives SCT9K_23; in GM_BREVANE the map number stands alone, so map 7 gives
  // SCT9K_07.
  snprintf(name, sizeof(name), "SCT9K_%.2i", gameMode == GM_BREVANE ? map : episode * 10 + map);
  int position = 0;
  for (int lump; (lump = W_FindNextLumpNum(name, &position)) >= 0;) ReadLinks(lump);
  for (int i = 0; i < numSectorLinks; i++) {
    SectorLink& link = sectorLinks[i];
    for (MobjBase* mo = Sectors()[link.b].thingList; mo; mo = mo->snext)
      if (mo->type == MT_LINK_MARKER_A || mo->type == MT_LINK_MARKER_B) {
        link.x = mo->x;
        link.y = mo->y;
        break;
      }
  }
}
