// Savegames on a small level of the specials' fixture: saving and loading
// gives back the same world (the same bytes when saved again, and the same
// world after further tics as the game that was never saved), stopped
// movers stay stopped, pointers come back as pointers; damaged files are
// refused with a message and the running game goes on untouched; names and
// directories stay in the user directory.
#include <gtest/gtest.h>
#include <strings.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/rules/player/p_player.h"
#include "game/rules/save/sv_local.h"
#include "game/rules/save/tests/save_fixture.h"
#include "game/rules/specials/tests/specials_fixture.h"
#include "kv/values.h"
#include "platform/fs/fs_path.h"

namespace {

// Runs the save code against a small live level and compares worlds through the unpacked bytes of
// their saves. StartLevel sets movers, lights and monsters going, Save writes a file into a
// temporary directory, and the tests then load it, damage it or change the directory around it.
// LayoutOf walks a good save to find the offsets that the damage cases overwrite. The level,
// players, arguments and engine values are globals, so what a test changes there has to be put
// back by the test or by TearDown.
class SaveTest : public SpecialsTest {
 public:
  void SetUp() override {
    SpecialsTest::SetUp();
    SV_UseTestNames();
    memcpy(savedWeapons, weaponInfo, sizeof savedWeapons);
    // State 1 is the one the test table makes endless and its own successor, so a weapon put into
    // any of these states stays there. The table is global, which is why it was copied first.
    for (WeaponInfo& w : weaponInfo) w.upState = w.downState = w.readyState = w.atkState = w.flashState = 1;
    gameMode = GM_BREVANE;
    gameSkill = 2, gameEpisode = 1, gameMap = 1;
  }

  // Three rooms: A with the player start, B behind a door line, C tagged 2
  // for the ceiling; the level runs a door, a stopped crusher, a platform,
  // light effects, a scroller, a pusher and two monsters, one chasing the
  // other (saved after it).
  void StartLevel() {
    fake.players[0].inGame = 1;
    wad::MapDesc map = ThreeRooms(1, 0, 0, 128);
    map.rooms[2].tag = 2;
    map.rooms[2].floorFlat = "FLAT5";
    Load(map);
    Mobj* player = P_PlayerMobj(&players[0]);
    ASSERT_NE(player, nullptr);
    Mobj* first = SpawnThing(1, 600, 64);
    Mobj* second = SpawnThing(1, 600, 192);
    first->target = second;
    // A speed of its own gives this monster changing coordinates, so that a lost momentum shows up
    // in the later saves.
    first->momx = U(2);
    P_UseDoor(LineBetween(0, 1), player);
    Ceiling* c = P_NewCeiling(Sec(2));
    c->type = 5;
    c->direction = -1;
    c->speed = FRACUNIT;
    c->bottomHeight = U(8);
    c->topHeight = U(128);
    c->crush = 1;
    // P_NewCeiling only makes the thinker and fills the sector's slot; the list of active ceilings
    // is a separate step, and the loading test checks both.
    P_AddActiveCeiling(c);
    Plat* p = P_NewPlat(Sec(0));
    p->type = 0, p->speed = FRACUNIT, p->low = U(-32), p->high = 0, p->wait = 35, p->status = PLAT_DOWN;
    P_AddActivePlat(p);
    P_AddGlow(Sec(1));
    P_AddLightFlash(Sec(2));
    P_AddScroller(SCROLL_FLOOR, U(1), 0, -1, 2, 0);
    P_AddPusher(PUSH_WIND, U(3), 0, nullptr, 2);
    // The movers run a little first, so that the save catches heights, waits and light counts
    // between their start and end values.
    Tick(5);
    // Only the function is cleared: the direction stays -1 and the record stays in the active
    // list, unlike P_StopCeilings, which also sets the direction to 0.
    c->thinker.function = nullptr;  // stopped in mid-move
  }

  void TearDown() override {
    memcpy(weaponInfo, savedWeapons, sizeof savedWeapons);
    SpecialsTest::TearDown();
  }

  std::string Save(const std::string& name, const char* description = "test") {
    std::string path = dir.file(name);
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. After
    // a failure the path still goes back to the caller.
    EXPECT_EQ(P_SaveGame(path.c_str(), description), 1) << TakeLog();
    return path;
  }
  static int CountThinkers() {
    int n = 0;
    SV_ForEachThinker([&](Thinker*) { n++; });
    return n;
  }

  TempDir dir;
  WeaponInfo savedWeapons[NUM_WEAPONS];
};

// The unsaved run gives the reference: save, 40 tics, save. Then the first file is loaded, saved
// at once and run for the same 40 tics. Any field that the loader drops shows up either in the
// immediate save or, if it only steers later movement, in the second comparison.
TEST_F(SaveTest, ALoadedGameIsTheSavedGameAndGoesOnAsItWould) {
  StartLevel();
  std::string a = Save("a.ksg");
  Tick(40);
  std::string later = Save("later.ksg");

  ASSERT_EQ(SV_LoadGame(a.c_str()), 1) << TakeLog();
  // Saved before any tic, so this comparison tests the loader alone.
  std::string again = Save("again.ksg");
  EXPECT_EQ(SV_WithoutGameId(SV_ReadUnpacked(again)), SV_WithoutGameId(SV_ReadUnpacked(a))) << "saved again, the same bytes";
  Tick(40);
  std::string loadedLater = Save("loaded-later.ksg");
  EXPECT_EQ(SV_WithoutGameId(SV_ReadUnpacked(loadedLater)), SV_WithoutGameId(SV_ReadUnpacked(later)))
      << "the loaded game went on as the saved one did";
}

TEST_F(SaveTest, MoversPointersAndListsComeBack) {
  StartLevel();
  std::string a = Save("a.ksg");
  ASSERT_EQ(SV_LoadGame(a.c_str()), 1) << TakeLog();

  // Pointers are fetched again from the sectors after the load; the ones held before it may point
  // to records that are gone.
  auto* ceiling = static_cast<Ceiling*>(Sec(2)->specialData[MOVER_CEILING]);
  ASSERT_NE(ceiling, nullptr);
  EXPECT_EQ(ceiling->thinker.function, nullptr) << "a stopped ceiling stays stopped";
  EXPECT_TRUE(P_IsActiveCeiling(ceiling)) << "and stays in the active list, so that it can start again";
  auto* plat = static_cast<Plat*>(Sec(0)->specialData[MOVER_FLOOR]);
  ASSERT_NE(plat, nullptr);
  EXPECT_TRUE(P_IsActivePlat(plat));
  auto* door = static_cast<Door*>(Sec(1)->specialData[MOVER_CEILING]);
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->line, LineBetween(0, 1)) << "the door's line is a line of this level";
  EXPECT_NE(Sec(1)->specialData[MOVER_LIGHT], nullptr);

  std::vector<Mobj*> monsters;
  SV_ForEachThinker([&](Thinker* th) {
    // The thinker list also holds movers and lights, for which P_MobjOfThinker gives null; type 1
    // then picks out the two monsters, in list order.
    if (Mobj* mo = P_MobjOfThinker(th); mo && mo->type == 1) monsters.push_back(mo);
  });
  ASSERT_EQ(monsters.size(), 2u);
  // When the first monster is read the second does not exist yet, so the number in the file can
  // only become a pointer once the objects have been made.
  EXPECT_EQ(monsters[0]->target, monsters[1]) << "a target saved after its chaser";
  EXPECT_EQ(P_PlayerMobj(&players[0])->player, &players[0]);
  EXPECT_EQ(players[0].plr->mo, P_PlayerMobj(&players[0]));
  EXPECT_EQ(players[0].update, 0x37F7);
}

TEST_F(SaveTest, FlatsAreFoundAgainByNameInAnotherDirectory) {
  StartLevel();
  int before = Sec(2)->floorPic;
  std::string a = Save("a.ksg");
  // SV_TestFlat searches from the last lump backwards, so from here on the name leads to the new
  // lump while the sector still holds the old number.
  AddLump("FLAT5", std::string(4096, '\2'));  // a later file's flat of the name: another number
  DirectoryChanged();
  ASSERT_EQ(SV_LoadGame(a.c_str()), 1) << TakeLog();
  // Guards the next check: with an unchanged number it would pass even if the loader kept plain
  // numbers.
  EXPECT_NE(Sec(2)->floorPic, before);
  EXPECT_EQ(Sec(2)->floorPic, SV_TestFlat("FLAT5"));
}

TEST_F(SaveTest, HeaderDescriptionFragsAndRandomCursors) {
  StartLevel();
  players[0].frags[3] = 7;
  prndIndex = 77;
  rndIndex = 11;
  // The 25 letters are cut to 23, A to W, and X and Y are lost.
  std::string a = Save("a.ksg", "ABCDEFGHIJKLMNOPQRSTUVWXY");  // 25 characters
  char description[SV_DESCRIPTION_SIZE];
  ASSERT_EQ(SV_GetSaveDescription(a.c_str(), description), 1);
  EXPECT_STREQ(description, "ABCDEFGHIJKLMNOPQRSTUVW");
  // Cleared so that the values checked below can only come from the file.
  players[0].frags[3] = 0;
  prndIndex = rndIndex = 0;
  ASSERT_EQ(SV_LoadGame(a.c_str()), 1) << TakeLog();
  EXPECT_EQ(players[0].frags[3], 7);
  EXPECT_EQ(prndIndex, 77);
  EXPECT_EQ(rndIndex, 11);

  std::ofstream(dir.file("plain.ksg")) << "not a save";
  EXPECT_EQ(SV_GetSaveDescription(dir.file("plain.ksg").c_str(), description), 0);
  EXPECT_EQ(SV_GetSaveDescription(dir.file("none.ksg").c_str(), description), 0);
}

// Where the records of a save lie, found by walking its sections.
struct Layout {
  size_t world = 0, firstSector = 0, thinkers = 0, specials = 0, end = 0;
  std::vector<size_t> mobjs;                         // record starts
  std::vector<std::pair<int, size_t>> specialRecs;   // class, record start
};
// Finds the offsets by decoding the start and the world with the real readers and stepping over
// the rest by record size. The world is decoded with the shape of the running level, so the level
// that was saved must still be loaded.
Layout LayoutOf(const std::vector<uint8_t>& b) {
  Layout l;
  SaveReader r{b.data(), b.size()};
  SaveHeader h;
  SV_DecodeGameStart(r, h);
  // A player in the game takes 270 bytes, an absent one none.
  for (uint8_t present : h.present) r.pos += present ? 4 + 266 : 0;
  l.world = r.pos;
  // Counts are two bytes, low byte first, each followed by names of 8 bytes. With 2 flats the
  // texture count lies 18 bytes after the world's start, and with 3 textures the first sector 26
  // bytes after that.
  int flats = b[r.pos] | b[r.pos + 1] << 8;
  size_t textures = r.pos + 2 + 8 * flats;
  l.firstSector = textures + 2 + 8 * (b[textures] | b[textures + 1] << 8);
  SaveShape shape;
  SV_ShapeOfLevel(shape);
  SV_FillLookups(shape);
  SaveImage image;
  image.header = h;
  // Moves the reader past the whole world, so its position is then that of the first thinker
  // class.
  SV_DecodeWorld(r, shape, h.version, image);
  l.thinkers = r.pos;
  size_t p = l.thinkers;
  while (b[p] != TC_END) {
    if (b[p] == TC_MOBJ) l.mobjs.push_back(p + 1);
    // One class byte and then the record: 126 bytes in all for a map object, 59 for the other
    // class. The stored starts point behind the class byte, so field offsets count from the record
    // itself.
    p += 1 + (b[p] == TC_MOBJ ? 125 : 58);
  }
  // Steps over the end mark of the thinkers to the first special's class byte.
  l.specials = ++p;
  while (b[p] != SC_END) {
    l.specialRecs.emplace_back(b[p], p + 1);
    p += 1 + kSpecialSize[b[p]];
  }
  // The last byte of the file, which is the one the case without an end mark overwrites.
  l.end = b.size() - 1;
  return l;
}
// Low byte first, so -1 becomes FF FF. With at() an offset beyond the file throws rather than
// writing outside the buffer.
void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  // Also right for negative values: -2 gives FE FF FF FF.
  for (int i = 0; i < 4; i++) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
size_t SpecialOf(const Layout& l, int cls) {
  for (auto& [c, at] : l.specialRecs)
    if (c == cls) return at;
  // Makes the test fail but lets it go on, with offset 0 in place of the missing record.
  ADD_FAILURE() << "no special of class " << cls;
  return 0;
}

// Each case damages one place of a good save, and the load has to fail with its message before it
// changes anything in the running game. Thinker count, a ceiling height, the level time and the
// player's object stand for the world as a whole.
TEST_F(SaveTest, DamagedSavesAreRefusedAndTheGameGoesOn) {
  StartLevel();
  std::string good = Save("good.ksg");
  const std::vector<uint8_t> bytes = SV_ReadUnpacked(good);
  const Layout at = LayoutOf(bytes);
  // The cases write into the first two map objects; the level has at least the player and two
  // monsters.
  ASSERT_GE(at.mobjs.size(), 3u);
  // Lets the case that names map 2 get past the check that the map exists, so that it is refused
  // for another reason.
  AddMap("MAP02", TwoRooms(), true);  // a map of another shape

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    // Null where it is enough that the load is refused, whatever the reason given.
    const char* message;
  };
  // Offsets written as 4 + n count from behind the version word, those from the layout count from
  // a record's start. Many values are the first one out of range: the three rooms are sectors 0 to
  // 2, so 3 is refused, and the table of 1000 states ends at 999. A player field of 0 on the first
  // map object means no player, which leaves player 1 without an object. The weapon's sum comes to
  // byte 181.
  const Case cases[] = {
      {"cut short in the world", [&](auto& b) { b.resize(at.firstSector + 3); }, "the file ends"},
      {"cut short in the map objects", [&](auto& b) { b.resize(at.mobjs[1] + 40); }, "the file ends"},
      {"cut before the end mark", [&](auto& b) { b.resize(b.size() - 1); }, "the file ends"},
      {"another version word", [&](auto& b) { Put32(b, 0, 0xAE000002); }, "Attempted load of version AE000002"},
      {"bad magic", [&](auto& b) { Put32(b, 4, 0x1DEAD667); }, "Bad magic"},
      {"another save version", [&](auto& b) { Put32(b, 8, 9); }, "save version 9"},
      {"another game mode", [&](auto& b) { Put32(b, 12, GM_ALTIVOR); }, "not from gamemode 2"},
      {"a map not in the files", [&](auto& b) { b[4 + 38] = 7; }, "map map07 is not in the loaded files"},
      {"a save of another map", [&](auto& b) { b[4 + 38] = 2; }, nullptr},
      {"a negative flat count", [&](auto& b) { Put16(b, at.world, -1); }, "the flat archive's count -1"},
      {"a flat count too large", [&](auto& b) { Put16(b, at.world, 30000); }, "the file ends"},
      {"a flat index out of range", [&](auto& b) { Put16(b, at.firstSector + 5, 40); }, "flat archive index 40"},
      {"a map object's state out of range", [&](auto& b) { Put32(b, at.mobjs[1] + 74, 1000); }, "a map object's state 1000"},
      {"a map object's type out of range", [&](auto& b) { Put32(b, at.mobjs[1] + 66, 5000); }, "type 5000"},
      {"a map object's player out of range", [&](auto& b) { Put32(b, at.mobjs[0] + 106, 40); }, "player 40"},
      {"a player without a map object", [&](auto& b) { Put32(b, at.mobjs[0] + 106, 0); },
       "player 1 of the save has no map object"},
      {"a door's sector out of range", [&](auto& b) { Put32(b, SpecialOf(at, SC_DOOR) + 20, 3); }, "sector 3"},
      {"a door's line out of range", [&](auto& b) { Put32(b, SpecialOf(at, SC_DOOR) + 44, 999); }, "line 999"},
      {"a scroller's sector out of range", [&](auto& b) { Put32(b, SpecialOf(at, SC_SCROLLER) + 24, -2); },
       "sector -2"},
      {"an unknown thinker class", [&](auto& b) { b[at.thinkers] = 7; }, "Unknown tclass 7"},
      {"an unknown special class", [&](auto& b) { b[at.specials] = 12; }, "Unknown tclass 12"},
      {"a weapon out of range", [&](auto& b) { Put32(b, 4 + 68 + 4 + 1 + 4 + 16 + 16 + 48 + 4 + 16, 12); },
       "ready weapon 12"},
      {"no end mark", [&](auto& b) { b[at.end] = '.'; }, "consistency test failed"},
  };
  Mobj* playerMobj = P_PlayerMobj(&players[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that damage does not add up.
    std::vector<uint8_t> b = bytes;
    c.damage(b);
    std::string path = dir.file("damaged.ksg");
    SV_WritePacked(path, b);
    int thinkers = CountThinkers();
    fixed_t ceiling = Sec(2)->ceilingHeight;
    int time = leveltime;
    // Empties the log, so that the text searched below comes from this load alone.
    TakeLog();
    EXPECT_EQ(SV_LoadGame(path.c_str()), 0);
    std::string log = TakeLog();
    EXPECT_NE(log.find("was not loaded"), std::string::npos) << log;
    if (c.message) EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(CountThinkers(), thinkers);
    EXPECT_EQ(Sec(2)->ceilingHeight, ceiling);
    EXPECT_EQ(leveltime, time);
    EXPECT_EQ(P_PlayerMobj(&players[0]), playerMobj) << "the running game is untouched";
  }
  EXPECT_EQ(SV_LoadGame(dir.file("missing.ksg").c_str()), 0) << "a file that cannot be opened fails";
  EXPECT_NE(TakeLog().find("couldn't open"), std::string::npos);
  SetArgs("-nosavecheck");
  // The same change that was refused above as another game mode; only the argument differs. It
  // stands last because this load succeeds and replaces the running level.
  std::vector<uint8_t> other = bytes;
  Put32(other, 12, GM_ALTIVOR);
  SV_WritePacked(dir.file("other.ksg"), other);
  EXPECT_EQ(SV_LoadGame(dir.file("other.ksg").c_str()), 1) << "-nosavecheck loads another mode's save";
}

// A directory argument that is missing, absolute or climbs up with ".." falls back to the default.
// A separator already at the end is kept, so "mine/" gives "mine/PellSav3.ksg", while "mine" gets
// a backslash.
TEST_F(SaveTest, SaveNamesStayInTheUserDirectory) {
  struct Case {
    const char* args;
    const char* slot3;
  };
  const Case cases[] = {
      {"", "savegame\\PellSav3.ksg"},
      {"-savedir mine", "mine\\PellSav3.ksg"},
      {"-savedir mine/", "mine/PellSav3.ksg"},
      {"-savedir", "savegame\\PellSav3.ksg"},
      {"-savedir ../../etc", "savegame\\PellSav3.ksg"},
      {"-savedir /tmp", "savegame\\PellSav3.ksg"},
      {"-udir bob", ".\\bob\\savegame\\PellSav3.ksg"},
      {"-udir ../..", "savegame\\PellSav3.ksg"},
  };
  char cwd[4096];
  // The working directory belongs to the whole process, so it is noted here and put back at the
  // end.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);  // the folders are made in the user directory
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    SetArgs(c.args);
    SV_InitSaveDirs();
    char name[256];
    SV_SaveGameFileName(3, name, sizeof name);
    EXPECT_STREQ(name, c.slot3);
    EXPECT_EQ(std::string(SV_ClientDir()), std::string(SV_SaveDir()) + "client\\");
  }
  SetArgs("-udir bob");
  SV_InitSaveDirs();
  char client[256];
  // The number is written as eight hexadecimal digits with leading zeros: AB12 becomes 0000AB12.
  SV_ClientSaveFileName(0xAB12, client, sizeof client);
  EXPECT_STREQ(client, ".\\bob\\savegame\\client\\PellCl0000AB12.wsg");
  EXPECT_TRUE(FS_IsDirectory("bob/savegame/client"));
  // The directory names are kept between calls, so they are set back to the defaults for later
  // tests.
  SetArgs("");
  SV_InitSaveDirs();
  ASSERT_EQ(chdir(cwd), 0);
}

// A client save is loaded into the running level: the player's object keeps its address and only
// its values change, so mo stays usable after SV_LoadClient.
TEST_F(SaveTest, AClientSaveBringsBackItsPlayerAndTheWorld) {
  StartLevel();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  SetArgs("");
  SV_InitSaveDirs();
  Mobj* mo = P_PlayerMobj(&players[0]);
  SV_SaveClient(0x1234);
  char name[256];
  SV_ClientSaveFileName(0x1234, name, sizeof name);
  EXPECT_FALSE(FS_Exists(name)) << "only a network client writes one";

  fake.values[EV_CLIENT] = 1;
  players[0].health = 55;
  fixed_t x = mo->x, floor = Sec(0)->floorHeight;
  SV_SaveClient(0x1234);
  ASSERT_TRUE(FS_Exists(name)) << TakeLog();
  players[0].health = 10;
  // Taken out of the position lists before the move and put back after it, so that the lists match
  // the new place.
  P_UnlinkMobj(mo);
  mo->x += U(32);
  P_LinkMobj(mo);
  Tick(20);
  // The platform must have moved by now, or the floor check after the load would prove nothing.
  ASSERT_NE(Sec(0)->floorHeight, floor);
  SV_LoadClient(0x1234);
  EXPECT_EQ(players[0].health, 55);
  EXPECT_EQ(mo->x, x);
  EXPECT_EQ(players[0].plr->mo, mo);
  EXPECT_EQ(Sec(0)->floorHeight, floor);

  std::vector<uint8_t> b = SV_ReadUnpacked(name);
  // In a client save the magic comes first; in an ordinary save it stands at byte 4. Flipping one
  // bit is enough to have it refused.
  b[0] ^= 1;  // another magic
  SV_WritePacked(name, b);
  TakeLog();
  SV_LoadClient(0x1234);
  EXPECT_NE(TakeLog().find("SV_LoadClient: Bad magic!"), std::string::npos);
  fake.values[EV_CLIENT] = 0;
  ASSERT_EQ(chdir(cwd), 0);
}

// Number 0 is kept for null, so slot 0 has number 1. A pointer asked for again gets its old
// number, and numbers that are unused or out of range give null. The addresses are only compared,
// so two plain ints can stand in for map objects.
TEST(ThingArchive, NumbersAreSlotsPlusOne) {
  SV_ClearThingArchive();
  int a = 0, b = 0;
  EXPECT_EQ(SV_ThingArchiveNum(nullptr), 0);
  EXPECT_EQ(SV_ThingArchiveNum(&a), 1);
  EXPECT_EQ(SV_ThingArchiveNum(&b), 2);
  EXPECT_EQ(SV_ThingArchiveNum(&a), 1);
  EXPECT_EQ(SV_GetArchiveThing(2), reinterpret_cast<Mobj*>(&b));
  for (int n : {0, -1, SV_MAX_ARCHIVED_THINGS + 1, 3}) EXPECT_EQ(SV_GetArchiveThing(n), nullptr) << n;
  // A number beyond the last slot is ignored when setting, too.
  SV_SetArchiveThing(reinterpret_cast<Mobj*>(&b), SV_MAX_ARCHIVED_THINGS + 1);
  EXPECT_EQ(SV_GetArchiveThing(SV_MAX_ARCHIVED_THINGS + 1), nullptr);
}

}  // namespace
