// Definition queries (Def_Get, Def_Set) and the XG type conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/defs/def_main.h"
#include "engine/core/base/m_args.h"
#include "kv/values.h"
#include "kv_test.h"

namespace {

// The game module's value query, put back after each test.
intptr_t (*const kDefaultGameValue)(int) = defGameGetValue;

const ActionLink kNoActions[] = {{nullptr, nullptr}};
intptr_t GameValue(int id) { return id == GV_ACTION_LINKS ? reinterpret_cast<intptr_t>(kNoActions) : 0; }
int NoHooks(int) { return 0; }

// Position matters as much as content, because the tests expect table indexes: ZOMBIE is thing 1,
// doropn sound 1 and e1m2 song 1. The repeated map, text, value, finale and line IDs are there to
// show which definition wins. The raw string hands escapes such as \n to the parser as two
// characters.
const char* kDefs = R"(
Flag { ID = "ltc_music"; Value = 11; }
Flag { ID = "ltc_plane"; Value = 2; }
Flag { ID = "ltc_none"; Value = 99; }
Flag { ID = "pf_a"; Value = 1; }
Flag { ID = "pf_b"; Value = 4; }
Flag { ID = "map_fog"; Value = 0x20; }
State { ID = "S0"; Tics = -1; }
Thing { ID = "IMP"; }
Thing { ID = "ZOMBIE"; }
Sprite { ID = "TROO"; }
Sound { ID = "pistol"; Lump = "DSPISTOL"; Name = "Pistol"; }
Sound { ID = "doropn"; Lump = "DSDOROPN"; Name = "Door open"; }
Music { ID = "e1m1"; Lump = "D_E1M1"; }
Music { ID = "e1m2"; Lump = "D_E1M2"; }
Map { ID = "E1M1"; Name = "Old"; }
Map { ID = "e1m1"; Name = "Landing Yard"; Author = "Someone"; Music = "e1m2"; Flags = "map_fog"; Gravity = 0.5; Par time = 30; Ambient light = 0.25; }
Map { ID = "E1M2"; }
Text { ID = "First"; Text = "one\n"; }
Text { ID = "FIRST"; Text = "two"; }
Values { Player { Health = "100"; }; player { health = "200"; }; }
Finale { After = "E1M8"; Game = 1; Script { early }; }
Finale { After = "E1M8"; Game = 1; Script { late }; }
Finale { After = "E1M8"; Game = 2; Script { other }; }
Finale { Before = "E2M1"; Game = 1; Script { before }; }
Line { ID = 100; Class = "ltc_music"; Ip0 = "e1m2"; Ip1 = 9; Act sound = "doropn"; Deact sound = "nosuch";
       Ap9 = "ZOMBIE"; Ap4 = "pf_a pf_b"; Act message = "Opened"; Sp2 = "two"; Flags2 = "pf_b"; Count = 3; }
Line { ID = 101; Class = "ltc_music"; Ip0 = "nosuch"; }
Line { ID = 102; Class = "ltc_plane"; Ip0 = 7; Ip8 = 5; Ip10 = ""; Ip2 = "pf_a"; Ip4 = "pistol"; Ip5 = 3; }
Line { ID = 103; Class = "ltc_none"; Ip0 = 7; Ip4 = "pistol"; Fp3 = 1.5; }
Line { ID = 104; Class = "no_such_class"; Ip0 = 7; }
Line { ID = 100; Class = "ltc_plane"; Comment = "the later one wins"; }
Sector { ID = 5; Ambient sound = "doropn"; Floor chain flags = "pf_a pf_b"; Ticker chain = 3;
         Light fn = "abcz"; Light fn max tics = 8; Green fn = "zz"; Floor fn scale = 2; Ceiling fn = "c"; }
Sector { ID = 6; Ambient sound = ""; }
)";

// Each test gets a database freshly read from kDefs, so changes made through Def_Set don't reach
// the next one.
class DefQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    FILE* f = fopen(dir.file("q.qed").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(kDefs, f);
    fclose(f);
    ArgInit("kv");
    defGameGetValue = GameValue;
    defCallHooks = NoHooks;
    // Def_Init takes the main file's name into the file list and BW_ReadDefs then reads that list,
    // so the three calls keep this order.
    Def_SetMainFile(dir.file("q.qed").c_str());
    Def_Init();
    BW_ReadDefs();
  }
  void TearDown() override {
    Def_Destroy();
    ArgShutdown();
    defGameGetValue = kDefaultGameValue;
    Def_SetMainFile(">Defs\\Brimwold.qed");
  }
  // Some queries take a number in the place of the key string, and engine values return pointers
  // as intptr_t. This cast serves both directions.
  static const char* Num(intptr_t n) { return reinterpret_cast<const char*>(n); }
  TempDir dir;
};

TEST_F(DefQuery, IndexesById) {
  // Thing, state, sound and music ids compare with case, while sprites, texts and sound names
  // ignore it. A missing id gives -1, but a missing sound name gives 0, as does a query kind that
  // isn't known.
  struct {
    int kind;
    const char* key;
    int result;
  } cases[] = {
      {DEF_THING, "ZOMBIE", 1}, {DEF_THING, "zombie", -1}, {DEF_STATE, "S0", 0},   {DEF_STATE, "S1", -1},
      {DEF_SPRITE, "troo", 0},  {DEF_SPRITE, "POSS", -1},  {DEF_SOUND, "doropn", 1}, {DEF_SOUND, "", -1},
      {DEF_MUSIC, "e1m2", 1},   {DEF_MUSIC, "E1M2", -1},   {DEF_SOUND_BY_NAME, "door OPEN", 1},
      {DEF_SOUND_BY_NAME, "none", 0}, {DEF_TEXT, "first", 0}, {DEF_TEXT, "second", -1}, {12345, "x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Def_Get(c.kind, c.key, nullptr), c.result) << c.kind << " " << c.key;
}

TEST_F(DefQuery, EngineValuesCountTheTables) {
  EXPECT_EQ(BW_GetValue(44), 2);  // map-object types
  EXPECT_EQ(BW_GetValue(48), 2);  // sounds
  EXPECT_EQ(BW_GetValue(49), 2);  // songs
  // Index -2 appends a song instead of changing one, so the count goes from 2 to 3.
  Def_Set(DEF_MUSIC, -2, DEF_ID, "new");
  EXPECT_EQ(BW_GetValue(49), 3);
}

// The map the level's preparation found answers the map queries of the
// engine values: its name, author and song number, NULL (or -1) for what it
// leaves empty and when there is no map information.
TEST_F(DefQuery, EngineValuesOfTheCurrentMap) {
  struct {
    const char* map;
    const char* name;
    const char* author;
    int music;
  } cases[] = {
      {"E1M1", "Landing Yard", "Someone", 1},
      {"E1M2", nullptr, nullptr, -1},
      {nullptr, nullptr, nullptr, -1},
  };
  for (const auto& c : cases) {
    // The engine values read this pointer on each call, so setting it is enough to switch maps.
    defCurrentMapInfo = c.map ? Def_FindMapInfo(c.map) : nullptr;
    const char* name = Num(BW_GetValue(EV_MAP_NAME));
    const char* author = Num(BW_GetValue(EV_MAP_AUTHOR));
    if (c.name) EXPECT_STREQ(name, c.name);
    else EXPECT_EQ(name, nullptr) << (c.map ? c.map : "no map");
    if (c.author) EXPECT_STREQ(author, c.author);
    else EXPECT_EQ(author, nullptr) << (c.map ? c.map : "no map");
    EXPECT_EQ(BW_GetValue(EV_MAP_MUSIC), c.music) << (c.map ? c.map : "no map");
  }
  defCurrentMapInfo = nullptr;
}

TEST_F(DefQuery, TextsValuesAndMapInformation) {
  const char* text = nullptr;
  // Both First and FIRST match, since case is ignored, and the earlier one at index 0 answers.
  // Values and finales work the other way round.
  EXPECT_EQ(Def_Get(DEF_TEXT, "FIRST", &text), 0);
  EXPECT_STREQ(text, "one\\n");  // the database's text, escapes still in it

  const char* value = nullptr;
  // The key is the path through the blocks, joined with | and compared ignoring case, so Player
  // and player are the same block.
  EXPECT_EQ(Def_Get(DEF_VALUE, "PLAYER|HEALTH", &value), 1);
  EXPECT_STREQ(value, "200");  // the last one wins
  EXPECT_EQ(Def_Get(DEF_VALUE, "Player|Armor", &value), 0);

  MapInfoQuery q{};
  // Map ids ignore case, so e1m1 redefines E1M1 and its name replaces "Old".
  ASSERT_EQ(Def_Get(DEF_MAPINFO, "E1M1", &q), 1);
  EXPECT_STREQ(q.name, "Landing Yard");
  EXPECT_STREQ(q.author, "Someone");
  EXPECT_EQ(q.music, 1);
  // The flag names are already evaluated: map_fog is defined as 0x20.
  EXPECT_EQ(q.flags, 0x20);
  EXPECT_EQ(q.gravity, 0.5f);
  EXPECT_EQ(q.parTime, 30.0f);
  EXPECT_EQ(q.ambient, 0.25f);
  // q still holds the first map's answer, so these checks also show that the query writes the
  // defaults over it: no song is -1 and gravity is 1.
  ASSERT_EQ(Def_Get(DEF_MAPINFO, "e1m2", &q), 1);
  EXPECT_EQ(q.music, -1);
  EXPECT_EQ(q.flags, 0);
  EXPECT_EQ(q.gravity, 1.0f);
  EXPECT_EQ(Def_Get(DEF_MAPINFO, "MAP01", &q), 0);
}

TEST_F(DefQuery, FinalesMatchMapAndGameAndTheLaterOneWins) {
  FinaleQuery f{};
  // game is read by the query along with the key, and the other fields are its answer. It has to
  // be set before each call.
  f.game = 1;
  ASSERT_EQ(Def_Get(DEF_FINALE_AFTER, "e1m8", &f), 1);
  EXPECT_STREQ(f.script, "late");
  EXPECT_STREQ(f.id, "E1M8");
  // Both finales after E1M8 for game 1 stay in the database. The result points at the second one,
  // index 1, not at a copy.
  EXPECT_EQ(f.def, &defs.finales[1]);
  f.game = 2;
  ASSERT_EQ(Def_Get(DEF_FINALE_AFTER, "E1M8", &f), 1);
  EXPECT_STREQ(f.script, "other");
  f.game = 1;
  ASSERT_EQ(Def_Get(DEF_FINALE_BEFORE, "E2M1", &f), 1);
  EXPECT_STREQ(f.script, "before");
  // E1M8 has finales that come after it but none before it, and the two kinds are searched apart.
  EXPECT_EQ(Def_Get(DEF_FINALE_BEFORE, "E1M8", &f), 0);
  f.game = 3;
  EXPECT_EQ(Def_Get(DEF_FINALE_AFTER, "E1M8", &f), 0);
}

TEST_F(DefQuery, SoundLumpNames) {
  // Lump names have at most eight characters, and the ninth byte holds the terminator.
  char name[9] = {};
  EXPECT_EQ(Def_Get(DEF_SOUND_LUMPNAME, Num(1), name), 1);
  EXPECT_STREQ(name, "DSDOROPN");
  EXPECT_EQ(Def_Get(DEF_SOUND_LUMPNAME, Num(2), name), 0);
  EXPECT_EQ(Def_Get(DEF_SOUND_LUMPNAME, Num(-1), name), 0);
}

TEST_F(DefQuery, SetChangesSoundsAndMusic) {
  // The name is cut to eight characters, so DSNEWONE_TOOLONG is kept as DSNEWONE. No such lump is
  // loaded, hence the number -1.
  EXPECT_EQ(Def_Set(DEF_SOUND, 0, DEF_LUMP, "DSNEWONE_TOOLONG"), 1);
  EXPECT_STREQ(sounds[0].lumpName, "DSNEWONE");
  EXPECT_EQ(sounds[0].lumpNum, -1);
  EXPECT_FATAL(Def_Set(DEF_SOUND, 2, DEF_LUMP, "X"), "Def_Set: Sound index 2 is invalid.");

  // With two songs present the new one gets index 2, which Def_Set returns in place of the usual
  // 1. Its id stays empty until it is set.
  int n = Def_Set(DEF_MUSIC, -2, DEF_LUMP, "D_NEW");
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(defs.music[n].lumpName, "D_NEW");
  EXPECT_STREQ(defs.music[n].id, "");
  EXPECT_EQ(Def_Set(DEF_MUSIC, n, DEF_ID, "added"), 1);
  EXPECT_EQ(Def_Get(DEF_MUSIC, "added", nullptr), n);
  EXPECT_EQ(Def_Set(DEF_MUSIC, n, DEF_CD_TRACK, Num(7)), 1);
  EXPECT_EQ(defs.music[n].cdTrack, 7);
  // A null lump name leaves the old name in place and still counts as success.
  EXPECT_EQ(Def_Set(DEF_MUSIC, n, DEF_LUMP, nullptr), 1);
  EXPECT_STREQ(defs.music[n].lumpName, "D_NEW");
  EXPECT_FATAL(Def_Set(DEF_MUSIC, 3, DEF_ID, "x"), "Def_Set: Music index 3 is invalid.");
  // Def_Set doesn't change things. It answers 0 for such a kind, whereas a bad index of a
  // supported kind is fatal.
  EXPECT_EQ(Def_Set(DEF_THING, 0, DEF_ID, "x"), 0);
}

TEST_F(DefQuery, LineTypesConvertByClass) {
  XgLineType x{};
  ASSERT_EQ(Def_Get(DEF_XGDATA_LINES, Num(100), &x), 1);
  EXPECT_EQ(x.lineClass, 2);  // the later ID 100 wins
  EXPECT_EQ(Def_Get(DEF_XGDATA_LINES, Num(999), &x), 0);
  // A null result pointer makes the query a plain test for existence.
  EXPECT_EQ(Def_Get(DEF_XGDATA_LINES, Num(101), nullptr), 1);

  // The earlier definition of 100, converted directly.
  Def_ConvertLineType(&x, &defs.lineTypes[0]);
  EXPECT_EQ(x.lineClass, 11);
  EXPECT_EQ(x.iparm[0], 1);  // music number of e1m2
  EXPECT_EQ(x.iparm[1], 9);
  EXPECT_EQ(x.actSound, 1);
  EXPECT_EQ(x.deactSound, 0);  // unknown: 0
  // Ap9 takes a thing id and ZOMBIE is thing 1, while Ap4 takes flags, where pf_a and pf_b give 1
  // | 4 = 5.
  EXPECT_EQ(x.aparm[9], 1);
  EXPECT_EQ(x.aparm[4], 5);
  EXPECT_EQ(x.flags2, 4);
  EXPECT_EQ(x.actCount, 3);
  // The message pointer is the database's own string, so x doesn't own it and mustn't free it.
  EXPECT_EQ(x.actMsg, defs.lineTypes[0].actMsg);
  EXPECT_STREQ(x.sparm[2], "two");

  ASSERT_EQ(Def_Get(DEF_XGDATA_LINES, Num(101), &x), 1);
  EXPECT_EQ(x.iparm[0], 0);  // unknown music
  EXPECT_EQ(x.aparm[9], -1);

  // The class decides how each integer parameter is read. For ltc_plane, Ip0 and Ip2 are flags,
  // Ip4 and Ip5 sounds, and Ip8 and Ip10 lumps.
  ASSERT_EQ(Def_Get(DEF_XGDATA_LINES, Num(102), &x), 1);
  EXPECT_EQ(x.iparm[0], 0);  // a flags parameter given as a number becomes 0
  EXPECT_EQ(x.iparm[8], 5);  // a lump parameter given as a number keeps it
  EXPECT_EQ(x.iparm[10], 0);
  EXPECT_EQ(x.iparm[2], 1);
  EXPECT_EQ(x.iparm[4], 0);  // sound "pistol" is number 0
  EXPECT_EQ(x.iparm[5], 0);  // a sound given as a number: no such sound id

  ASSERT_EQ(Def_Get(DEF_XGDATA_LINES, Num(103), &x), 1);
  EXPECT_EQ(x.lineClass, 99);
  EXPECT_EQ(x.iparm[0], 7);  // a class without conversions keeps the number forms
  // This class converts no parameter, so the string "pistol" isn't looked up and the number form
  // stays 0.
  EXPECT_EQ(x.iparm[4], 0);
  EXPECT_EQ(x.fparm[3], 1.5f);

  ASSERT_EQ(Def_Get(DEF_XGDATA_LINES, Num(104), &x), 1);
  // An unknown class name becomes class 0, and the line type is still found and keeps its numbers.
  EXPECT_EQ(x.lineClass, 0);
  EXPECT_EQ(x.iparm[0], 7);
}

TEST_F(DefQuery, SectorTypesConvert) {
  XgSectorType s{};
  ASSERT_EQ(Def_Get(DEF_XGDATA_SECTORS, Num(5), &s), 1);
  EXPECT_EQ(s.ambientSound, 1);
  // The chains are arrays. Floor is entry 0 and ticker entry 3, and the flags give 1 | 4 = 5.
  EXPECT_EQ(s.chainFlags[0], 5);
  EXPECT_EQ(s.chain[3], 3);
  EXPECT_STREQ(s.lightFunc, "abcz");
  // Entry 1 is the longest interval of the light function. In colFunc below, entry 1 is green.
  EXPECT_EQ(s.lightInterval[1], 8);
  EXPECT_STREQ(s.colFunc[1], "zz");
  EXPECT_EQ(s.floorMul, 2.0f);
  EXPECT_STREQ(s.ceilFunc, "c");
  ASSERT_EQ(Def_Get(DEF_XGDATA_SECTORS, Num(6), &s), 1);
  // s held sound 1 from type 5, so the 0 was written by this conversion.
  EXPECT_EQ(s.ambientSound, 0);
  EXPECT_EQ(Def_Get(DEF_XGDATA_SECTORS, Num(7), &s), 0);
}

}  // namespace
