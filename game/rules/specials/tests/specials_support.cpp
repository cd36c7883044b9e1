// The specials' fixture.
#include <strings.h>

#include <cstring>

#include "engine/core/base/z_zone.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/world/links/p_links.h"
#include "engine/world/thinkers/p_think.h"
#include "kv/values.h"
#include "specials_fixture.h"

std::vector<int> SpecialsTest::sounds;
std::map<int, int> SpecialsTest::textureShown;
std::map<int, int> SpecialsTest::textureHeights;

namespace {
// Numbers go up from 1 in order of first use, because TextureNum answers 0 for a side without a
// texture.
std::map<std::string, int> textureNumbers;
std::map<std::string, int> flatNumbers;
MobjInfo types[200];
// The engine table holds the address of a table pointer and not of the table itself, so the
// pointer needs a place that outlives the setup call. stateTablePtr serves the states the same
// way.
MobjInfo* typesPtr = types;
State stateTable[8];
State* stateTablePtr = stateTable;
State* savedStates = nullptr;
DefCount savedCount;


std::string Upper(const char* name) {
  std::string s(name, strnlen(name, 8));
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}
int FlatNum(const char* name) {
  // The size is read before the insertion, so the first name gets 1. For a known name emplace
  // changes nothing and returns the old entry.
  auto it = flatNumbers.emplace(Upper(name), static_cast<int>(flatNumbers.size()) + 1).first;
  return it->second;
}
int TextureNum(const char* name) {
  if (name[0] == '-') return 0;
  return SpecialsTest::Texture(Upper(name));
}
void PlayShared(int sound, MobjBase*) { SpecialsTest::sounds.push_back(sound); }
void PlayFor(int sound, MobjBase*, int) { SpecialsTest::sounds.push_back(sound); }
int SwapTexture(int texture, int shown) {
  SpecialsTest::textureShown[texture] = shown;
  return 0;
}
int SwapFlat(int, int) { return 0; }
// The level preparation's link step, which things need before they spawn.
void PrepareLevel(const char*, int flags) {
  if (flags & 0x80) P_InitLinkStructures();
}
// A height query has its answer written to a second value: the caller sets the query id with a
// texture number and then reads EV_QUERY_RESULT. A texture without an entry in textureHeights
// gives 128 * FRACUNIT. Other ids are stored and acted on as by the plain fake.
void SetValue(int id, intptr_t value) {
  if (id == EV_TEXTURE_HEIGHT_QUERY) {
    auto it = SpecialsTest::textureHeights.find(static_cast<int>(value));
    fake.values[EV_QUERY_RESULT] = (it == SpecialsTest::textureHeights.end() ? 128 : it->second) * FRACUNIT;
    return;
  }
  fake.values[id] = value;
  FakeEngineConsoleValue(id, value);
}
}  // namespace

int SpecialsTest::Texture(const std::string& name) {
  auto it = textureNumbers.find(name);
  if (it != textureNumbers.end()) return it->second;
  int n = static_cast<int>(textureNumbers.size()) + 1;
  textureNumbers[name] = n;
  return n;
}

void SpecialsFixtureSetUp(bool fakeTextures) {
  gx = gameTable;       // the engine's world model reads the records by the game's sizes
  trial = TrialMove{};  // its touched-line list may have lived in another zone
  flatNumbers.clear();
  textureNumbers.clear();
  SpecialsTest::sounds.clear();
  SpecialsTest::textureShown.clear();
  SpecialsTest::textureHeights.clear();
  if (fakeTextures) {
    GameTest::SetExport(export_ordinal::R_FlatNumForName, reinterpret_cast<void*>(&FlatNum));
    GameTest::SetExport(export_ordinal::R_TextureNumForName, reinterpret_cast<void*>(&TextureNum));
    GameTest::SetExport(export_ordinal::R_LookupTextureNum, reinterpret_cast<void*>(&TextureNum));
    GameTest::SetExport(export_ordinal::R_SwapTextureTranslation, reinterpret_cast<void*>(&SwapTexture));
    GameTest::SetExport(export_ordinal::R_SwapFlatTranslation, reinterpret_cast<void*>(&SwapFlat));
    GameTest::SetExport(export_ordinal::BW_SetValue, reinterpret_cast<void*>(&SetValue));
  }
  GameTest::SetExport(export_ordinal::S_PlaySoundShared, reinterpret_cast<void*>(&PlayShared));
  GameTest::SetExport(export_ordinal::S_PlaySoundForPlayer, reinterpret_cast<void*>(&PlayFor));
  GameTest::SetExport(export_ordinal::R_PrepareLevel, reinterpret_cast<void*>(&PrepareLevel));
  // Type 0 the player, 1 a monster, 16 a missile, 39 the fog, 41 the
  // teleport marker, 139 and 140 the push sources. State 0 removes, state 1
  // lasts for ever.
  memset(types, 0, sizeof(types));
  // Saved before the globals are pointed at the small table here. SpecialsFixtureTearDown puts
  // both back, so a second setup without a teardown would save the small table itself.
  savedStates = ::states;
  savedCount = countStates;
  memset(stateTable, 0, sizeof(stateTable));
  stateTable[1].tics = -1;
  stateTable[1].nextState = 1;
  ::states = stateTable;
  countStates.num = 8;
  engineTable.states = &stateTablePtr;
  fake.values[EV_NUMMOBJTYPES] = 200;
  engineTable.mobjInfo = &typesPtr;
  fake.values[EV_GRAVITY] = FRACUNIT;
  // Takes whole map units and starts each type in state 1, so no state change removes a thing
  // during a test.
  auto define = [](int type, int radius, int height, uint32_t flags, int health) {
    MobjInfo& m = types[type];
    m = MobjInfo{};
    m.spawnState = 1;
    m.radius = U(radius);
    m.height = U(height);
    m.flags = static_cast<int32_t>(flags);
    m.spawnHealth = health;
    m.speed = U(8);
  };
  define(MT_PLAYER, 16, 56, MF_SOLID | MF_SHOOTABLE | MF_DROPOFF | MF_PICKUP, 100);
  define(1, 20, 56, MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL, 20);
  define(MT_TFOG, 20, 16, MF_NOBLOCKMAP | MF_NOGRAVITY, 0);
  define(16, 11, 8, MF_NOBLOCKMAP | MF_MISSILE | MF_DROPOFF | MF_NOGRAVITY, 0);
  define(41, 20, 16, MF_NOBLOCKMAP, 0);
  define(139, 10, 10, MF_NOBLOCKMAP, 0);
  define(140, 10, 10, MF_NOBLOCKMAP, 0);
  static const char* kKeyTexts[6] = {"blue key, either kind", "red key, either kind", "yellow key, either kind",
                                      "blue card", "red card", "yellow card"};
  for (int i = 0; i < 6; i++) GameTest::texts[TXT_PD_BLUEO + i] = const_cast<char*>(kKeyTexts[i]);
  for (Player& p : players) p = Player{};
  players[0].plr = &fake.players[0];
  fake.players[0] = EnginePlayer{};
  fake.players[0].viewHeight = U(41);
  players[0].health = 100;
  P_InitPicAnims();  // none: no animation of another test runs on
}

void SpecialsFixtureTearDown() {
  for (Player& p : players) p = Player{};
  P_ResetThinkers();
  ::states = savedStates;
  countStates = savedCount;
}

void SpecialsTest::SetUp() {
  // The base goes first: GameTest::SetUp builds the export table and the fake record anew, which
  // would wipe the replacements made by the fixture.
  LevelTest::SetUp();
  SpecialsFixtureSetUp(true);
}

void SpecialsTest::TearDown() {
  SpecialsFixtureTearDown();
  LevelTest::TearDown();
}

void SpecialsTest::Load(const wad::MapDesc& map) {
  AddMap("MAP01", map, true);
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  // Sounds from the setup are dropped and the clock starts at 0, so a test sees just what it
  // starts itself.
  sounds.clear();
  gameState = GS_LEVEL;
  leveltime = 0;
}

Line* SpecialsTest::LineWith(int special) {
  for (int i = 0; i < NumLines(); i++)
    if (P_LineSpecial(&Lines()[i]) == static_cast<unsigned>(special)) return &Lines()[i];
  return nullptr;
}

// The order counts: with A as room 0 and B as room 1, LineBetween(1, 0) does not find the line
// whose front is A. The result is null if no line has these two sides.
Line* SpecialsTest::LineBetween(int front, int back) {
  for (int i = 0; i < NumLines(); i++) {
    Line* l = &Lines()[i];
    if (l->frontSector == Sec(front) && l->backSector == Sec(back)) return l;
  }
  return nullptr;
}

Mobj* SpecialsTest::SpawnPlayer(int x, int y, int angle) {
  Mobj* mo = P_CreateMobj(U(x), U(y), ONFLOORZ, MT_PLAYER);
  mo->player = &players[0];
  mo->dplayer = players[0].plr;
  // Degrees become a fraction of the full 32-bit circle: 90 gives 0x40000000. The product needs 64
  // bits, and 360 wraps to 0 in the cast.
  mo->angle = static_cast<angle_t>(static_cast<uint64_t>(angle) * 0x100000000ull / 360);
  players[0].plr->mo = mo;
  players[0].plr->inGame = 1;
  players[0].health = mo->health = 100;
  return mo;
}

Mobj* SpecialsTest::SpawnThing(int type, int x, int y) { return P_CreateMobj(U(x), U(y), ONFLOORZ, type); }

// Movers run before the level's specials and the clock goes up last, so both see the same
// leveltime within a tic.
void SpecialsTest::Tick(int n) {
  for (int i = 0; i < n; i++) {
    P_TickThinkers();
    P_TickSpecials();
    leveltime++;
  }
}

// Checkpoints are absolute and must rise: 61, 62 and 213 run 61, 1 and 151 tics. A checkpoint at 0
// is checked straight after the trigger, with no tic run.
void RunCheckpoints(const std::vector<Checkpoint>& checkpoints) {
  int done = 0;
  for (const Checkpoint& cp : checkpoints) {
    SpecialsTest::Tick(cp.tics - done);
    done = cp.tics;
    SCOPED_TRACE("after " + std::to_string(cp.tics) + " tics");
    cp.check();
  }
}

// The tag goes on both the line and B, so the line acts on B; the manual door tests pass 0 and
// work on the sector behind the line. Floor and ceiling both 0 give a closed door. With the usual
// width of 64, B covers x 256 to 320 and C 320 to 576.
wad::MapDesc ThreeRooms(int special, int tag, int bFloor, int bCeiling, int width) {
  wad::MapDesc map;
  wad::Room a = wad::Room::rect(0, 0, 256, 256);
  a.edges.resize(4);
  a.edges[2].special = static_cast<int16_t>(special);
  a.edges[2].tag = static_cast<int16_t>(tag);
  a.edges[2].upper = "DOORTRAK";
  a.edges[2].lower = "STEP";
  wad::Room b = wad::Room::rect(256, 0, 256 + width, 256, static_cast<int16_t>(bFloor), static_cast<int16_t>(bCeiling));
  b.tag = static_cast<int16_t>(tag);
  wad::Room c = wad::Room::rect(256 + width, 0, 512 + width, 256);
  map.rooms = {a, b, c};
  map.things.push_back({64, 128, 0, 1});
  return map;
}
