/*
 * Builds a small two-room map for the tests' own WADs, and adds a map's lumps to a WAD byte for
 * byte, without checking or rebuilding them.
 */
#include "pwad_support.h"

wad::MapDesc TwoIwadRooms() {
  wad::MapDesc map;
  map.rooms.push_back(wad::Room::rect(0, 0, 256, 256));
  map.rooms.push_back(wad::Room::rect(256, 0, 512, 256));
  for (wad::Room& room : map.rooms) {
    room.floorFlat = "FLOOR4_8";
    room.ceilingFlat = "CEIL3_5";
    room.wall = "STARTAN3";
  }
  map.things.push_back({64, 64, 90, 1});
  return map;
}

void AddMapLumps(wad::Writer& pwad, const std::string& name, const wad::MapLumps& m) {
  static const char* const names[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                      "SSECTORS", "NODES",   "SECTORS",  "REJECT",   "BLOCKMAP"};
  // Both arrays share one index, so a name and its lump must keep the same position. The order is
  // the one the map format lays down after the marker.
  const wad::Bytes* lumps[] = {&m.things, &m.linedefs, &m.sidedefs, &m.vertexes, &m.segs,
                               &m.ssectors, &m.nodes, &m.sectors, &m.reject, &m.blockmap};
  pwad.add(name);
  for (int i = 0; i < 10; i++) pwad.add(names[i], *lumps[i]);
}
