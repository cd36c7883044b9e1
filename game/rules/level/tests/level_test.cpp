// Level setup from map lumps: the records it makes, what the engine is told,
// the player starts, and the maps it refuses.
#include <algorithm>
#include <cmath>

#include "engine/core/modules/bw_game.h"
#include "game/rules/level/p_mapread.h"
#include "kv/values.h"
#include "engine/world/thinkers/p_think.h"
#include "game/rules/mobj/p_mobj.h"
#include "level_fixture.h"

namespace {

using Level = LevelTest;

TEST_F(Level, TwoRoomsWithGLNodesBecomeTheRunningLevel) {
  AddMap("MAP01", TwoRooms(), true);
  leveltime = mapTime = 99;
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  EXPECT_EQ(leveltime, 0);
  EXPECT_EQ(mapTime, 0);
  std::string log = TakeLog();
  EXPECT_NE(log.find("SetupLevel: map01 (GL data found)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GL_VERT v2.0\n"), std::string::npos);

  // Published through the engine's table: the engine's world model sees it.
  ASSERT_EQ(bw_map.numSectors, 2);
  ASSERT_EQ(bw_map.numLines, NumLines());
  EXPECT_EQ(bw_map.lines, Lines());
  EXPECT_GT(bw_map.blockmapWidth, 0);  // built by the engine from our lines

  // The shared line is two-sided between the rooms; its segs face both ways.
  int twoSided = 0;
  for (int i = 0; i < NumLines(); i++) {
    const Line& l = Lines()[i];
    EXPECT_EQ(l.frontSector, Sides()[l.sideNum[0]].sector);
    if (l.backSector) {
      twoSided++;
      EXPECT_NE(l.frontSector, l.backSector);
      EXPECT_EQ(l.glowClass, 1);
      EXPECT_EQ(l.renderSector, -1);
    }
  }
  EXPECT_EQ(twoSided, 1);
  for (int i = 0; i < NumSegs(); i++) {
    const Seg& s = Segs()[i];
    if (!s.line) continue;
    EXPECT_EQ(s.frontSector, s.side->sector);
    EXPECT_EQ(s.backSector != nullptr, s.line->backSector != nullptr);
  }
  // Each room is one subsector of its own sector; each sector lists its lines.
  ASSERT_EQ(NumSubsectors(), 2);
  EXPECT_EQ(Subsectors()[0].sector, &Sectors()[0]);
  EXPECT_EQ(Subsectors()[1].sector, &Sectors()[1]);
  EXPECT_EQ(Sectors()[0].lineCount, 4);
  EXPECT_EQ(Sectors()[1].lineCount, 4);
  EXPECT_EQ(Sectors()[1].soundOrg.x, 384 << 16);
  EXPECT_EQ(Sectors()[1].soundOrg.y, 128 << 16);
  EXPECT_EQ(Sectors()[1].floorHeight, 16 << 16);
  EXPECT_EQ(Sectors()[0].heightSector, -1);
  EXPECT_EQ(Sectors()[0].floorSource, 0x7FFFFFFF);

  // The engine was asked for its links, then for polygons from the GL subsectors.
  EXPECT_EQ(prepared, (std::vector<std::string>{"map01 128", "map01 15"}));
  EXPECT_EQ(numPlayerStarts, 1);
  EXPECT_EQ(players[0].startSpot, 0);
  EXPECT_EQ(musicStarted, std::vector<int>{33});  // map 1 of the 32-map game

  // Another setup frees this level and leaves one of the same size.
  AddMap("MAP02", TwoRooms(), true);
  ASSERT_EQ(P_SetupLevel(1, 2, 0, 2), 1) << TakeLog();
  EXPECT_EQ(NumSectors(), 2);
}

TEST_F(Level, WithoutGLNodesTheMapsOwnNodesNeedNogwa) {
  AddMap("MAP01", TwoRooms(), false);
  EXPECT_FATAL(P_SetupLevel(1, 1, 0, 2), "No accompanying GWA file found.");
  SetArgs("-nogwa");
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  EXPECT_EQ(prepared.back(), "map01 13");
  EXPECT_EQ(NumSubsectors(), 2);
  EXPECT_EQ(Subsectors()[1].sector, &Sectors()[1]);
}

TEST_F(Level, OutdatedGLVertexesEndTheProgramWithTheGwaAdvice) {
  AddMap("MAP01", TwoRooms(), true, [](const std::string& lump, wad::Bytes& b) {
    if (lump == "GL_VERT") b[3] = '1';
  });
  EXPECT_FATAL(P_SetupLevel(1, 1, 0, 2), "Attempting to load outdated v1 GWA");
}

// A map whose lumps do not hold together is refused with the map and the
// lump named; nothing of it stays published, and the game can go on.
struct Damage {
  const char* what;
  const char* args;
  std::function<void(const std::string&, wad::Bytes&)> change;
  const char* message;
};

TEST_F(Level, DamagedMapsAreRefusedWithTheirLumpNamed) {
  const Damage cases[] = {
      {"a line's vertex past the array", "", [](auto& l, auto& b) { if (l == "LINEDEFS") Put16(b, 0, 999); },
       "lump LINEDEFS: line 0 names vertex 999, and the map has"},
      {"a line's side past the array", "", [](auto& l, auto& b) { if (l == "LINEDEFS") Put16(b, 10, 500); },
       "lump LINEDEFS: line 0 names side 500"},
      {"a side's sector past the array", "", [](auto& l, auto& b) { if (l == "SIDEDEFS") Put16(b, 28, 2); },
       "lump SIDEDEFS: side 0 names sector 2, and the map has 2"},
      {"a map seg's vertex above 32767, read unsigned", "-nogwa",
       [](auto& l, auto& b) { if (l == "SEGS") Put16(b, 0, 40000); }, "lump SEGS: seg 0 names vertex 40000"},
      {"a map seg's line past the array", "-nogwa", [](auto& l, auto& b) { if (l == "SEGS") Put16(b, 6, 77); },
       "lump SEGS: seg 0 names line 77"},
      {"a GL seg's GL vertex past the array", "",
       [](auto& l, auto& b) { if (l == "GL_SEGS") Put16(b, 0, 0x8000 | 300); }, "lump GL_SEGS: seg 0 names GL vertex 300"},
      {"a GL seg on side 1 of a one-sided line", "", [](auto& l, auto& b) { if (l == "GL_SEGS") Put16(b, 6, 1); },
       "lump GL_SEGS: seg 0 lies on side 1 of line"},
      {"a subsector's segs past the array", "",
       [](auto& l, auto& b) { if (l == "GL_SSECT") Put16(b, 2, 60000); }, "lump GL_SSECT: subsector 0 has segs 60000"},
      {"a node's subsector past the array", "",
       [](auto& l, auto& b) { if (l == "GL_NODES") Put16(b, 24, 0x8000 | 9); },
       "lump GL_NODES: node 0 names subsector 9, and the map has 2"},
      {"a node that leads back to itself", "", [](auto& l, auto& b) { if (l == "GL_NODES") Put16(b, 26, 0); },
       "lump GL_NODES: node 0 leads back to node 0: the tree has a cycle"},
      {"a node named twice, with no cycle", "",
       [](auto& l, auto& b) {
         if (l != "GL_NODES") return;
         wad::Bytes parent(b.begin(), b.begin() + 28);
         Put16(parent, 24, 0);
         Put16(parent, 26, 0);
         b.insert(b.end(), parent.begin(), parent.end());
       },
       "lump GL_NODES: node 1 names node 0, which the tree already reaches another way"},
      {"a node child of none", "", [](auto& l, auto& b) { if (l == "GL_NODES") Put16(b, 24, 0xFFFF); },
       "lump GL_NODES: node 0 has no right child"},
      {"an empty GL node lump for two subsectors", "", [](auto& l, auto& b) { if (l == "GL_NODES") b.clear(); },
       "lump GL_NODES: the lump holds no nodes, and the map has 2 subsectors"},
      {"an empty node lump for two subsectors", "-nogwa", [](auto& l, auto& b) { if (l == "NODES") b.clear(); },
       "lump NODES: the lump holds no nodes, and the map has 2 subsectors"},
      {"a cut lump", "", [](auto& l, auto& b) { if (l == "SECTORS") b.resize(10); },
       "lump SIDEDEFS: side 0 names sector 0, and the map has 0"},
      {"no player start", "", [](auto& l, auto& b) { if (l == "THINGS") Put16(b, 6, 3004); },
       "lump THINGS: No playerstarts!"},
  };
  for (const Damage& c : cases) {
    TearDown();
    SetUp();
    SetArgs(c.args);
    AddMap("MAP01", TwoRooms(), std::string(c.args) != "-nogwa", c.change);
    EXPECT_EQ(P_SetupLevel(1, 1, 0, 2), 0) << c.what;
    std::string log = TakeLog();
    EXPECT_NE(log.find(std::string("P_SetupLevel: map map01 cannot be played: ") + c.message), std::string::npos)
        << c.what << "\n" << log;
    EXPECT_EQ(bw_map.numLines, 0) << c.what;
    EXPECT_EQ(bw_map.sectors, nullptr) << c.what;
  }
}

// Level memory that runs out at each of setup's blocks in turn, with and
// without GL nodes: the map is refused with the lump named, and no level is
// left behind; once every block fits the map plays.
int tryMallocsLeft = -1;  // the calls that succeed before one fails; -1: all succeed
void* TryMallocUntilFull(size_t size, int tag, void* owner) {
  if (tryMallocsLeft == 0) return nullptr;
  if (tryMallocsLeft > 0) tryMallocsLeft--;
  return Z_TryMalloc(size, tag, owner);
}

TEST_F(Level, MapsThatLevelMemoryCannotHoldAreRefused) {
  for (const char* args : {"", "-nogwa"}) {
    std::string named;  // the lumps the refusals named
    for (int fit = 0;; fit++) {
      ASSERT_LT(fit, 100) << args;
      TearDown();
      SetUp();
      SetArgs(args);
      SetExport(export_ordinal::Z_TryMalloc, reinterpret_cast<void*>(&TryMallocUntilFull));
      AddMap("MAP01", TwoRooms(), std::string(args) != "-nogwa");
      tryMallocsLeft = fit;
      int played = P_SetupLevel(1, 1, 0, 2);
      tryMallocsLeft = -1;
      std::string log = TakeLog();
      if (played) break;
      const std::string refusal = "P_SetupLevel: map map01 cannot be played: lump ";
      size_t at = log.find(refusal);
      ASSERT_NE(at, std::string::npos) << fit << "\n" << log;
      named += log.substr(at + refusal.size(), log.find(':', at + refusal.size()) - at - refusal.size()) + " ";
      EXPECT_NE(log.find(" fit in memory\n"), std::string::npos) << fit << "\n" << log;
      EXPECT_EQ(bw_map.numLines, 0) << fit;
      EXPECT_EQ(bw_map.sectors, nullptr) << fit;
      EXPECT_EQ(thinkerCap.next, &thinkerCap) << fit;
    }
    for (const char* lump : {"VERTEXES ", "SECTORS ", "SIDEDEFS ", "LINEDEFS ", "NODES ", "SEGS ", "THINGS "})
      EXPECT_NE(named.find(lump), std::string::npos) << args << ": " << named;
  }
}

TEST_F(Level, AMapOfOneSubsectorNeedsNoNodes) {
  wad::MapDesc one;
  one.rooms.push_back(wad::Room::rect(0, 0, 256, 256));
  one.things.push_back({64, 64, 90, 1});
  AddMap("MAP01", one, true, [](auto& l, auto& b) { if (l == "GL_NODES") b.clear(); });
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  EXPECT_EQ(NumSubsectors(), 1);
}

TEST_F(Level, MissingAndMisplacedLumpsAreRefused) {
  // A map whose SSECTORS lump is missing: NODES stands in its place.
  AddMap("MAP01", TwoRooms(), true);
  fake.lumps.erase(fake.lumps.begin() + 6);
  DirectoryChanged();
  EXPECT_EQ(P_SetupLevel(1, 1, 0, 2), 0);
  EXPECT_NE(TakeLog().find("map map01 cannot be played: lump SSECTORS: NODES stands in its place"),
            std::string::npos);

  // A map marker at the end of the directory.
  TearDown();
  SetUp();
  AddLump("MAP01");
  DirectoryChanged();
  EXPECT_EQ(P_SetupLevel(1, 1, 0, 2), 0);
  EXPECT_NE(TakeLog().find("lump THINGS: the map ends before it"), std::string::npos);
}

TEST_F(Level, GLNodesOfAnotherMapAreRefused) {
  wad::MapDesc other;
  other.rooms.push_back(wad::Room::rect(0, 0, 256, 256));
  other.rooms.push_back(wad::Room::rect(0, 256, 256, 512));
  other.things.push_back({64, 64, 0, 1});
  wad::MapLumps theirs = wad::buildMap(other);
  AddMap("MAP01", TwoRooms(), true, [&](const std::string& lump, wad::Bytes& b) {
    if (lump == "GL_VERT") b = theirs.glVert;
    if (lump == "GL_SEGS") b = theirs.glSegs;
    if (lump == "GL_SSECT") b = theirs.glSsect;
    if (lump == "GL_NODES") b = theirs.glNodes;
  });
  EXPECT_EQ(P_SetupLevel(1, 1, 0, 2), 0);
  std::string log = TakeLog();
  EXPECT_NE(log.find("lump GL_SEGS: seg "), std::string::npos) << log;
  EXPECT_NE(log.find("does not lie on its line"), std::string::npos) << log;
}

TEST_F(Level, TheNewGameActionSetsTheMapUp) {
  AddMap("MAP03", TwoRooms(), true);
  G_RequestNewGame(3, 1, 3);
  G_Ticker();
  EXPECT_EQ(gameState, GS_LEVEL);
  EXPECT_EQ(gameSkill, 3);
  EXPECT_NE(TakeLog().find("SetupLevel: map03 (GL data found)"), std::string::npos);
  EXPECT_EQ(NumSectors(), 2);
}

TEST_F(Level, TheBlockmapLumpIsNotRead) {
  // The engine builds its own blockmap: offsets past the end do no harm.
  AddMap("MAP01", TwoRooms(), true, [](auto& l, auto& b) {
    if (l == "BLOCKMAP")
      for (size_t i = 8; i + 1 < b.size(); i += 2) Put16(b, i, 0x7FFF);
  });
  EXPECT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  EXPECT_GT(bw_map.blockmapWidth, 0);
}

TEST_F(Level, ARefusedNewGameGoesBackToTheTitleLoop) {
  AddMap("MAP01", TwoRooms(), true, [](auto& l, auto& b) { if (l == "LINEDEFS") Put16(b, 0, 999); });
  G_StartNewGame(2, 1, 1);
  EXPECT_EQ(advanceDemo, 1);  // the title loop starts again
  EXPECT_NE(TakeLog().find("cannot be played"), std::string::npos);
}

TEST_F(Level, SectorsSidesAndLinesAsLoaded) {
  wad::MapDesc map = TwoRooms();
  map.rooms[0].light = 160;
  map.rooms[1].light = 0;
  // The first room's first edge: a deep-water line whose lower name tints.
  map.rooms[0].edges.resize(4);
  map.rooms[0].edges[0].special = 242;
  map.rooms[0].edges[0].lower = "WATERMAP";
  // The second room's edges: translucent by tag.
  map.rooms[1].edges.resize(4);
  map.rooms[1].edges[1].special = 260;
  map.rooms[1].edges[1].tag = 7;
  map.rooms[1].edges[2].tag = 7;
  map.rooms[1].edges[0].lower = "NUKE24";  // the shared line, with no middle texture
  map.rooms[1].edges[3].lower = "NUKE24";
  fake.values[EV_LIGHT_RANGE] = 76;
  // The last line: one-sided but flagged two-sided.
  AddMap("MAP01", map, true, [](auto& l, auto& b) {
    if (l == "LINEDEFS") Put16(b, b.size() - 14 + 4, Get16(b, b.size() - 14 + 4) | ML_TWOSIDED);
  });
  SetArgs("-verbose");
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  std::string log = TakeLog();
  EXPECT_EQ(Sectors()[0].lightLevel, 188);
  EXPECT_EQ(Sectors()[1].lightLevel, 0);
  EXPECT_NE(log.find("ML_TWOSIDED flag on single sided line " + std::to_string(NumLines()) + " reset."),
            std::string::npos) << log;

  const Line* water = nullptr;
  int translucent = 0;
  for (int i = 0; i < NumLines(); i++) {
    const Line& l = Lines()[i];
    if (l.special == 242) water = &l;
    if (l.lineFlagsEx & LFX_TRANSLUCENT) {
      translucent++;
      EXPECT_EQ(l.tag, 7);
    }
  }
  EXPECT_EQ(translucent, 2);
  ASSERT_NE(water, nullptr);
  const Side& side = Sides()[water->sideNum[0]];
  EXPECT_EQ(side.bottomTexture, 0);
  EXPECT_EQ(side.sector->tintBelow, 0x70A54F00u);
  EXPECT_EQ(side.special, 242);
  EXPECT_EQ(side.texturesGiven, TG_MIDDLE | TG_BOTTOM);

  // A side with NUKE24 below and no middle texture sits one unit lower.
  int lowered = 0;
  for (int i = 0; i < NumSides(); i++)
    if (Sides()[i].bottomTexture == 7) {
      lowered++;
      EXPECT_EQ(Sides()[i].rowOffset, Sides()[i].midTexture ? 0 : 0x10000);
    }
  EXPECT_EQ(lowered, 2);
}

TEST(LevelLight, RaisedByTheEngineLightRange) {
  struct Case {
    int range, light, raised;
  } cases[] = {{0, 100, 100}, {76, 0, 0}, {76, 160, 188}, {255, 1, 255}, {255, 254, 255}, {255, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(MR_RaisedLight(c.light, c.range), c.raised) << c.range << " " << c.light;
}

TEST_F(Level, SegLengthsOffsetsAndAngles) {
  AddMap("MAP01", TwoRooms(), true);
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  for (int i = 0; i < NumSegs(); i++) {
    const Seg& s = Segs()[i];
    double dx = (s.v2->x - s.v1->x) / 65536.0, dy = (s.v2->y - s.v1->y) / 65536.0;
    EXPECT_FLOAT_EQ(s.length, static_cast<float>(std::hypot(dx, dy)));
    if (!s.line) continue;
    const Vertex* from = s.side == &Sides()[s.line->sideNum[0]] ? s.line->v1 : s.line->v2;
    EXPECT_EQ(s.offset, static_cast<fixed_t>(std::hypot((s.v1->x - from->x) / 65536.0, (s.v1->y - from->y) / 65536.0) * 65536));
    EXPECT_EQ(s.angle, static_cast<angle_t>(M_VectorAngle16(int(dy), int(dx)) & 0xFFFF) << 16);
  }
}

// A GL seg that starts 62,767 units along a line 65,534 units long: its
// offset wraps as the 32-bit field does (its conversion overflowed before).
TEST_F(Level, SegOffsetsAlongLinesLongerThanTheFixedRangeWrap) {
  wad::MapDesc map;
  map.rooms.push_back(wad::Room::rect(0, -32767, 256, 32767));  // edge 0: (0, -32767) to (0, 32767)
  map.things.push_back({64, 64, 90, 1});
  int glVertex = -1;
  AddMap("MAP01", map, true, [&](const std::string& lump, wad::Bytes& b) {
    if (lump == "GL_VERT") {
      glVertex = static_cast<int>((b.size() - 4) / 8);
      const uint8_t at[8] = {0, 0, 0, 0, 0x00, 0x00, 0x30, 0x75};  // (0, 30000) in fixed point
      b.insert(b.end(), at, at + 8);
    }
    if (lump == "GL_SEGS")
      for (size_t at = 0; at + 10 <= b.size(); at += 10)
        if (Get16(b, at + 4) == 0 && Get16(b, at + 6) == 0) Put16(b, at, 0x8000 | glVertex);
  });
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  const Seg* seg = nullptr;
  for (int32_t i = 0; i < bw_map.numSegs; i++)
    if (bw_map.segs[i].line == &bw_map.lines[0] && bw_map.segs[i].side == &bw_map.sides[bw_map.lines[0].sideNum[0]])
      seg = &bw_map.segs[i];
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(seg->offset, static_cast<fixed_t>(static_cast<uint32_t>(62767u << 16)));
}

TEST_F(Level, ZeroLengthSegs) {
  // A map seg of no length gets 0.01; a GL seg keeps 0.
  auto collapse = [](auto& l, auto& b) {
    if (l == "SEGS" || l == "GL_SEGS") Put16(b, 2, Get16(b, 0));
  };
  AddMap("MAP01", TwoRooms(), true, collapse);
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  EXPECT_EQ(Segs()[0].length, 0.0f);
  TearDown();
  SetUp();
  SetArgs("-nogwa");
  AddMap("MAP01", TwoRooms(), false, collapse);
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  EXPECT_EQ(Segs()[0].length, 0.01f);
}

TEST_F(Level, ThingsOfThe32MapGameEndTheListElsewhere) {
  wad::MapDesc map = TwoRooms();
  map.things.push_back({100, 100, 0, 1});
  map.things.push_back({120, 120, 0, 66});
  map.things.push_back({140, 140, 0, 1});
  for (int mode : {GM_BREVANE, GM_ALTIVOR}) {
    TearDown();
    SetUp();
    gameMode = mode;
    AddMap(mode == GM_BREVANE ? "MAP01" : "E1M1", map, true);
    ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
    EXPECT_EQ(numPlayerStarts, mode == GM_BREVANE ? 3 : 2) << mode;
  }
}

TEST_F(Level, PlayerStartsInSingleAndNetPlay) {
  // Single play: the last type-1 start is player 0's.
  numPlayerStarts = 0;
  for (int16_t type : {1, 2, 1, 3, 1}) {
    MapThing t{0, 0, 0, type, 7};
    P_AddPlayerStart(&t);
  }
  P_AssignPlayerStarts();
  EXPECT_EQ(players[0].startSpot, 4);

  // A net game with colours 0, 0 and 2 and starts of types 1, 2, 3.
  numPlayerStarts = 0;
  for (int16_t type : {1, 2, 3}) {
    MapThing t{0, 0, 0, type, 7};
    P_AddPlayerStart(&t);
  }
  fake.values[EV_NETGAME] = 1;
  for (int i = 0; i < 3; i++) {
    players[i].plr = &fake.players[i];
    fake.players[i].inGame = 1;
  }
  cfg.playerColor[0] = 0, cfg.playerColor[1] = 0, cfg.playerColor[2] = 2;
  P_AssignPlayerStarts();
  EXPECT_EQ(players[0].startSpot, 0);
  EXPECT_EQ(players[1].startSpot, 1);
  EXPECT_EQ(players[2].startSpot, 2);

  // The list keeps its first 100.
  numPlayerStarts = 0;
  for (int i = 0; i < 120; i++) {
    MapThing t{static_cast<int16_t>(i), 0, 0, 1, 7};
    P_AddPlayerStart(&t);
  }
  EXPECT_EQ(numPlayerStarts, 100);
  EXPECT_EQ(playerStarts[99].x, 99);
}

// The wall statics of one 256-unit BSTONE3 or BRICKLIT wall, 128 high.
struct StaticsCase {
  const char* texture;
  int mode;
  const char* args;
  uint8_t analysisFlags;
  int expected;
};

TEST_F(Level, WallStaticsStandInFrontOfLitWallColumns) {
  static MobjInfo info[140];
  static MobjInfo* infoPtr = info;
  const StaticsCase cases[] = {
      {"BSTONE3", GM_BREVANE, "", 0, 4},  {"BRICKLIT", GM_BREVANE, "", 1, 4}, {"BSTONE3", GM_BREVANE, "", 1, 0},
      {"BSTONE3", GM_BREVANE, "-nostatic", 0, 0}, {"BSTONE3", GM_ALTIVOR, "", 0, 0}, {"STARTAN3", GM_BREVANE, "", 0, 0},
  };
  for (const StaticsCase& c : cases) {
    TearDown();
    SetUp();
    SetArgs(c.args);
    engineTable.mobjInfo = &infoPtr;
    fake.values[EV_NUMMOBJTYPES] = 140;
    wad::MapDesc map;
    map.rooms.push_back(wad::Room::rect(0, 0, 256, 256));
    map.rooms[0].edges.resize(4);
    map.rooms[0].edges[0].middle = c.texture;
    map.things.push_back({64, 64, 0, 1});
    // Set up outside the 32-map game, which has no statics, then spawn them.
    gameMode = GM_ALTIVOR;
    AddMap("E1M1", map, true);
    ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
    gameMode = c.mode;
    uint8_t flags = c.analysisFlags;
    P_SpawnWallStatics(&flags);
    int count = 0;
    for (Thinker* th = thinkerCap.next; th != &thinkerCap; th = th->next) {
      const Mobj* mo = reinterpret_cast<const Mobj*>(th);
      if (th->function != P_MobjThinker || mo->type != 137) continue;
      count++;
      EXPECT_EQ(mo->z, (128 - 40) << 16);  // 40 units under the ceiling
      EXPECT_EQ(mo->moveDir, -(40 << 16));
      EXPECT_LE(std::abs(mo->x), 1 << 16) << "in front of the wall at x 0";
    }
    EXPECT_EQ(count, c.expected) << c.texture << " " << c.args << " " << int(c.analysisFlags);
  }
}

TEST_F(Level, TitleAndAuthorOfTheMapArePrinted) {
  static const char name[] = "The Landing Yard", author[] = "Somebody";
  fake.values[EV_MAP_NAME] = reinterpret_cast<intptr_t>(name);
  fake.values[EV_MAP_AUTHOR] = reinterpret_cast<intptr_t>(author);
  AddMap("MAP01", TwoRooms(), true);
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  auto printed = [](int flags, const std::string& text) {
    return std::find(fake.prints.begin(), fake.prints.end(), std::make_pair(flags, text)) != fake.prints.end();
  };
  EXPECT_TRUE(printed(0x102, "The Landing Yard\n"));
  EXPECT_TRUE(printed(0x102, "Author: Somebody\n"));
  // The Qex edition has its own author.
  fake.prints.clear();
  gameMission = MI_QEX;
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  EXPECT_TRUE(printed(0x102, "Author: Team Qex\n"));
}

// The SCT9K link scripts: every lump of the map's name, read in order.
struct LinkCase {
  const char* script;
  int links;           // read, when no error
  const char* error;   // the script error, or NULL
};

TEST_F(Level, SectorLinkScripts) {
  const LinkCase cases[] = {
      {"$link9001 0 1", 1, nullptr},
      {"$LINK9002 1 0\n$link9001 0 1", 2, nullptr},
      {"$link9003 0 1", 0, "Unknown command"},
      {"$link9001 0 7", 0, "Bad link index 7 exceeds numsectors 1"},
      {"$link9001 0", 0, "Missing integer."},
      {"$link9001 1 1", 0, "Linked to self or links not in fake sectors"},
  };
  for (const LinkCase& c : cases) {
    TearDown();
    SetUp();
    AddMap("MAP05", TwoRooms(), true);
    ASSERT_EQ(P_SetupLevel(1, 5, 0, 2), 1) << TakeLog();
    Sectors()[0].heightSector = Sectors()[1].heightSector = 0;  // both show deep water
    AddLump("SCT9K_05", c.script);
    DirectoryChanged();
    if (c.error) {
      EXPECT_FATAL(P_LoadSectorLinks(1, 5), c.error);
      continue;
    }
    P_LoadSectorLinks(1, 5);
    ASSERT_EQ(numSectorLinks, c.links) << c.script;
    EXPECT_EQ(sectorLinks[c.links - 1].a, 0);
    EXPECT_EQ(sectorLinks[c.links - 1].b, 1);
  }
  // A sector that shows no deep water cannot be linked to; a second lump of
  // the name is read too; outside the 32-map game the name is episode x 10 + map.
  Sectors()[1].heightSector = -1;
  EXPECT_FATAL(P_LoadSectorLinks(1, 5), "Linked to self or links not in fake sectors");
  gameMode = GM_ALTIVOR;
  Sectors()[1].heightSector = 0;
  AddLump("SCT9K_23", "$link9001 0 1");
  AddLump("SCT9K_23", "$link9002 1 0");
  DirectoryChanged();
  P_LoadSectorLinks(2, 3);
  EXPECT_EQ(numSectorLinks, 2);

  // The marker object in sector b gives the link its place.
  static MobjInfo info[150];
  static MobjInfo* infoPtr = info;
  engineTable.mobjInfo = &infoPtr;
  fake.values[EV_NUMMOBJTYPES] = 150;
  P_CreateMobj(300 << 16, 100 << 16, 0, 141);
  P_LoadSectorLinks(2, 3);
  EXPECT_EQ(sectorLinks[0].x, 300 << 16);
  EXPECT_EQ(sectorLinks[0].y, 100 << 16);
  EXPECT_EQ(sectorLinks[1].x, 0);  // sector 0 holds no marker
}

TEST(LevelNames, MapAndGLMarkersByGameMode) {
  struct Case {
    int mode, episode, map;
    const char *name, *gl;
  } cases[] = {{GM_BREVANE, 1, 5, "map05", "gl_map05"}, {GM_BREVANE, 1, 12, "map12", "gl_map12"},
               {GM_ALTIVOR, 2, 3, "E2M3", "GL_E2M3"}};
  for (const Case& c : cases) {
    gameMode = c.mode;
    char name[9], gl[12];
    P_MapLumpName(c.episode, c.map, name, gl);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(gl, c.gl);
  }
}

}  // namespace
