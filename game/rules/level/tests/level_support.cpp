// The level-setup fixture.
#include <cstring>

#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_game.h"
#include "engine/world/thinkers/p_think.h"
#include "kv/values.h"
#include "level_fixture.h"

// Runs level setup against a fake engine: maps from the WAD writer become lumps, while stubs
// answer the flat, texture, renderer and music calls. SetUp installs the stubs and points the
// engine's table at bw_map, AddMap then fills the lump directory, and P_SetupLevel reads it. The
// two static vectors keep what the stubs were asked, emptied for each SetUp.
std::vector<std::string> LevelTest::prepared;
std::vector<int> LevelTest::musicStarted;

namespace {

int FlatNum(const char* name) { return name[0] == 'F' ? 1 : 2; }
// Comparing 8 characters takes in the end of a shorter name, so BSTONE3 must match whole. Other
// names get 1 to 8 from their first letter: S is 0x53, its low bits are 3, giving 4. Names in N
// also give 7, like NUKE24.
int TextureNum(const char* name) {
  if (name[0] == '-') return 0;
  if (!strncasecmp(name, "NUKE24", 8)) return 7;
  if (!strncasecmp(name, "BSTONE3", 8)) return 20;
  if (!strncasecmp(name, "BRICKLIT", 8)) return 21;
  return 1 + (name[0] & 7);
}
void PrepareLevel(const char* name, int flags) { LevelTest::prepared.push_back(std::string(name) + " " + std::to_string(flags)); }
uint8_t* NoReject(int lump) { return nullptr; }
void Nothing() {}
int StartMusic(int index, int looped) {
  LevelTest::musicStarted.push_back(index);
  return 1;
}

}  // namespace

void LevelTest::SetUp() {
  GameTest::SetUp();
  // The zone outlives a test, since TearDown frees only tags within it.
  if (!Z_Zone()) Z_InitWithSize(32 << 20);
  prepared.clear();
  musicStarted.clear();
  SetExport(export_ordinal::R_FlatNumForName, reinterpret_cast<void*>(&FlatNum));
  SetExport(export_ordinal::R_TextureNumForName, reinterpret_cast<void*>(&TextureNum));
  SetExport(export_ordinal::R_LookupTextureNum, reinterpret_cast<void*>(&TextureNum));
  SetExport(export_ordinal::R_PrepareLevel, reinterpret_cast<void*>(&PrepareLevel));
  SetExport(export_ordinal::P_CacheRejectMatrix, reinterpret_cast<void*>(&NoReject));
  SetExport(export_ordinal::R_CacheLevelGraphics, reinterpret_cast<void*>(&Nothing));
  SetExport(export_ordinal::S_ClearChannelEmitters, reinterpret_cast<void*>(&Nothing));
  SetExport(export_ordinal::S_StartMusicByIndex, reinterpret_cast<void*>(&StartMusic));
  fake.values[EV_MAP_MUSIC] = -1;

  // The game publishes its map into the engine's own table.
  EngineApiTable engine{};
  // The table holds the addresses of bw_map's fields, so whatever the game publishes lands there
  // and tests can compare both views.
  BwMapData& m = bw_map;
  engine.validCount = &validCount;
  engine.thinkerHead = &thinkerCap;
  engine.numVertexes = &m.numVertexes, engine.vertexes = &m.vertexes;
  engine.numSegs = &m.numSegs, engine.segs = &m.segs;
  engine.numSectors = &m.numSectors, engine.sectors = &m.sectors;
  engine.numSubsectors = &m.numSubsectors, engine.subsectors = &m.subsectors;
  engine.numNodes = &m.numNodes, engine.nodes = &m.nodes;
  engine.numLines = &m.numLines, engine.lines = &m.lines;
  engine.numSides = &m.numSides, engine.sides = &m.sides;
  engine.blockmapWidth = &m.blockmapWidth, engine.blockmapHeight = &m.blockmapHeight;
  engine.blockmapOriginX = &m.blockmapOriginX, engine.blockmapOriginY = &m.blockmapOriginY;
  StartModule(&engine);
  gameMode = GM_BREVANE;
  gameState = GS_LEVEL;
}

void LevelTest::TearDown() {
  Z_FreeTagRange(ZONE_LEVEL, 99);
  // The old pointers lead into the level memory just freed, and the next test expects an empty
  // map.
  bw_map = BwMapData{};
  GameTest::TearDown();
}

wad::MapDesc LevelTest::TwoRooms() {
  wad::MapDesc map;
  map.rooms.push_back(wad::Room::rect(0, 0, 256, 256));
  // Its left edge at x 256 is the first room's right edge, so the two share one two-sided line.
  map.rooms.push_back(wad::Room::rect(256, 0, 512, 256, 16, 128));
  map.things.push_back({64, 64, 90, 1});
  return map;
}

void LevelTest::AddMap(const std::string& name, const wad::MapDesc& map, bool gl, const Change& change) {
  wad::MapLumps m = wad::buildMap(map);
  // The bytes come by value, so a change never touches the built map.
  auto add = [&](const std::string& lump, wad::Bytes data) {
    if (change) change(lump, data);
    AddLump(lump, std::string(data.begin(), data.end()));
  };
  AddLump(name);
  // Setup checks lumps by their place after the marker, so this order matters: SSECTORS must be
  // sixth.
  add("THINGS", m.things);
  add("LINEDEFS", m.linedefs);
  add("SIDEDEFS", m.sidedefs);
  add("VERTEXES", m.vertexes);
  add("SEGS", m.segs);
  add("SSECTORS", m.ssectors);
  add("NODES", m.nodes);
  add("SECTORS", m.sectors);
  add("REJECT", m.reject);
  add("BLOCKMAP", m.blockmap);
  if (gl) {
    AddLump("GL_" + name);
    add("GL_VERT", m.glVert);
    add("GL_SEGS", m.glSegs);
    add("GL_SSECT", m.glSsect);
    add("GL_NODES", m.glNodes);
  }
  DirectoryChanged();
}

// Needed after lumps are added or erased directly, or the count goes stale.
void LevelTest::DirectoryChanged() { fake.values[EV_NUMLUMPS] = static_cast<intptr_t>(fake.lumps.size()); }
