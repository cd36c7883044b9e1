// Reading the definition sources and the run-time tables built from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/defs/def_main.h"
#include "engine/core/tests/game_actions.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "kv_test.h"
#include "platform/fs/fs_path.h"

namespace {

// The game module's value query, put back after each test.
intptr_t (*const kDefaultGameValue)(int) = defGameGetValue;

void A_Look() {}
void A_Chase() {}

// The reading matches a state's Action string against these names and stores the function's
// address. The null entry ends the search, so it has to stay last.
const ActionLink kActions[] = {{"A_Look", A_Look}, {"A_Chase", A_Chase}, {nullptr, nullptr}};

intptr_t TestGameValue(int id) {
  return id == GV_ACTION_LINKS ? reinterpret_cast<intptr_t>(kActions) : 0;
}

// Answers 0 for the action table too, which makes the reading fatal.
intptr_t GameWithoutActions(int) { return 0; }

int g_hookCalls;
// An optional edit of the database, run from the hook after the sources are read and before the
// tables are built. Null leaves the database as it was parsed.
int (*g_hookEdit)(DefDatabase* db);
// Kept global because the lambda stored in g_hookEdit must convert to a plain function pointer and
// so can't capture it.
HookFunc g_pluginHook;

// Stands for the plug-in hooks of type 2.
int TestHooks(int type) {
  if (type != DEF_HOOK_DEFS) return 0;
  g_hookCalls++;
  return g_hookEdit ? g_hookEdit(&defs) : 0;
}

// S_NULL comes first and becomes state 0. S1, S2 and S3 form a loop that waits, while NONE,
// A_Unknown and NOWHERE are deliberately undefined. The Include pulls in more.qed, which tests
// rewrite to vary the rest.
const char* kMain = R"(
Flag { ID = "MF_SOLID"; Value = 2; }
Flag { ID = "MF_SHOOTABLE"; Value = 4; }
Flag { ID = "MF_SOLID"; Value = 0x10; }   # the later one counts
Sprite { ID = "TROO"; }
Sprite { ID = "POSS"; }
State { ID = "S_NULL"; Sprite = "TROO"; Tics = -1; Next state = "S_NULL"; }
State { ID = "S1"; Sprite = "poss"; Tics = 4; Action = "A_Look"; Next state = "S2"; }
State { ID = "S2"; Sprite = "POSS"; Tics = 4; Action = "A_Chase"; Next state = "S3"; }
State { ID = "S3"; Sprite = "NONE"; Tics = 4; Action = "A_Unknown"; Next state = "S1"; }
State { ID = "S4"; Tics = 2; Next state = "NOWHERE"; }
Include "more.qed";
)";

// The repeated POSSESSED, e1m1 and HELLO show how each kind of table treats duplicates. The raw
// string leaves the backslash sequences for the parser and Def_Unescape.
const char* kMore = R"(
Sound { ID = "pistol"; Lump = "DSPISTOL"; Name = "Pistol"; Link = "shotgn"; Link pitch = 3; Flags = "MF_SHOOTABLE"; }
Sound { ID = "shotgn"; Lump = "DSSHOTGN"; Name = "Shotgun"; }
Thing { ID = "POSSESSED"; VornEd number = 3004; Spawn state = "S1"; See sound = "pistol";
        Death sound = "nosuch"; Speed = 1.5; Radius = -0.5; Flags = "MF_SOLID MF_SHOOTABLE"; Pain state = "NOSTATE"; }
Thing { ID = "SHOTGUY"; See state = "S2"; Spawn health = 30; }
Thing { ID = "POSSESSED"; VornEd number = 9; Spawn state = "S1"; }
Music { ID = "e1m1"; Lump = "D_E1M1"; }
Music { ID = "e1m1"; Lump = "D_OTHER"; CD track = 4; }
Text { ID = "HELLO"; Text = "Hi\_there\nyou\\"; }
Text { ID = "hello"; Text = "lower"; }
Text { ID = "HELLO"; Text = "second\t"; }
Light { State = "S2"; Flags = "MF_SHOOTABLE"; Size = 2; }
Light { State = "S9"; }
Generator { State = "S3"; Mobj = "SHOTGUY"; Alt mobj = "nothing"; }
Generator { State = "S_NULL"; }
)";

// SetUp only prepares the files and hooks. Each test calls ReadWith itself, so that it can first
// rewrite a file, install an edit or choose arguments.
class DefTables : public ::testing::Test {
 protected:
  void SetUp() override {
    defGameGetValue = TestGameValue;
    defCallHooks = TestHooks;
    g_hookCalls = 0;
    g_hookEdit = nullptr;
    Write("main.qed", kMain);
    Write("more.qed", kMore);
    Def_SetMainFile(dir.file("main.qed").c_str());
  }
  // Some tests have already called Def_Destroy by now, so it has to bear being called twice.
  void TearDown() override {
    Def_Destroy();
    ArgShutdown();
    defGameGetValue = kDefaultGameValue;
    Def_SetMainFile(">Defs\\Brimwold.qed");
  }
  // Replaces the whole file if it exists. A failed open ends only this helper, not the test.
  void Write(const std::string& name, const std::string& text) {
    FILE* f = fopen(dir.file(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  }
  // Def_Init builds the file list from the arguments, so ArgInit comes first. A later BW_ReadDefs
  // on its own reads the same list again.
  void ReadWith(const std::string& args = "kv") {
    ArgInit(args.c_str());
    Def_Init();
    BW_ReadDefs();
  }
  int S(const char* id) { return Def_StateNumForId(id); }
  TempDir dir;
};

TEST_F(DefTables, StatesAreNumberedAndLinked) {
  ReadWith();
  ASSERT_EQ(countStates.num, 5);
  ASSERT_EQ(countSprNames.num, 2);
  EXPECT_EQ(S("S2"), 2);
  const State& s1 = states[S("S1")];
  EXPECT_EQ(s1.sprite, 1);  // sprite names ignore case
  // S1 names S2 before S2 is defined, so the links can be resolved only once the whole database is
  // read.
  EXPECT_EQ(s1.nextState, S("S2"));
  EXPECT_EQ(s1.action, A_Look);
  EXPECT_EQ(states[S("S2")].action, A_Chase);
  EXPECT_EQ(states[S("S3")].action, nullptr);
  EXPECT_EQ(states[S("S3")].sprite, -1);
  // An unknown next state is -1, unlike an unknown state in a thing, which becomes 0.
  EXPECT_EQ(states[S("S4")].nextState, -1);
  EXPECT_EQ(states[S("S3")].nextState, S("S1"));
}

TEST_F(DefTables, MapObjectTypesTakeStatesSoundsFlagsAndFixedPoint) {
  ReadWith();
  // The duplicate keeps its slot, so three definitions give three entries. Its values move to the
  // first POSSESSED, and slot 2 is left zeroed.
  ASSERT_EQ(countMobjInfo.num, 3);
  const MobjInfo& m = mobjInfo[0];
  // A second definition of POSSESSED replaced the first one's values.
  EXPECT_EQ(m.vornEdNum, 9);
  // The later definition replaces the earlier one as a whole. It gives no Speed, so the 1.5 of the
  // first doesn't survive.
  EXPECT_EQ(m.speed, 0);
  const MobjInfo& zero = mobjInfo[2];
  EXPECT_EQ(zero.vornEdNum, 0);
  EXPECT_EQ(zero.spawnState, 0);
  const MobjInfo& shot = mobjInfo[1];
  EXPECT_EQ(shot.seeState, S("S2"));
  EXPECT_EQ(shot.spawnHealth, 30);
  EXPECT_EQ(shot.seeSound, -1);
}

// Speeds and sizes past what fixed point holds stop at its edge (their
// conversion overflowed before).
TEST_F(DefTables, SpeedsAndSizesPastTheFixedRangeStopAtItsEdge) {
  // Fixed point has 16 fraction bits, so even 40000 is too large: 40000 * 65536 = 2621440000,
  // above INT32_MAX at 2147483647.
  Write("more.qed", "Thing { ID = \"POSSESSED\"; Speed = 1e12; Radius = -1e12; Height = 40000; }\n");
  ReadWith();
  const MobjInfo& m = mobjInfo[0];
  EXPECT_EQ(m.speed, INT32_MAX);
  EXPECT_EQ(m.radius, INT32_MIN);
  EXPECT_EQ(m.height, INT32_MAX);
}

TEST_F(DefTables, FixedPointFlagsAndUnknownReferences) {
  // Without the duplicate, the first definition's values stand.
  std::string more = kMore;
  // With just a position, erase drops everything from there to the end, so the music, texts,
  // lights and generators go as well.
  more.erase(more.find("Thing { ID = \"POSSESSED\"; VornEd number = 9;"));
  Write("more.qed", more);
  ReadWith();
  const MobjInfo& m = mobjInfo[0];
  EXPECT_EQ(m.vornEdNum, 3004);
  // 1.5 * 65536 = 98304, and the radius below is -0.5 * 65536 = -32768.
  EXPECT_EQ(m.speed, 98304);
  EXPECT_EQ(m.radius, -32768);
  // MF_SOLID counts as 0x10 from its second definition, not 2, and MF_SHOOTABLE adds 4.
  EXPECT_EQ(m.flags, 0x10 | 4);
  EXPECT_EQ(m.spawnState, S("S1"));
  EXPECT_EQ(m.painState, 0);   // unknown state
  EXPECT_EQ(m.seeSound, 0);    // sound number of "pistol"
  EXPECT_EQ(m.deathSound, -1); // unknown sound
}

TEST_F(DefTables, VerboseNamesTheUnknownReferences) {
  testing::internal::CaptureStdout();
  ReadWith("kv -verbose");
  std::string log = testing::internal::GetCapturedStdout();
  // NOSTATE and nosuch appear only in the first POSSESSED, so references are looked up, and
  // reported, even in a definition that a later one replaces. A generator's unknown thing is
  // reported under its state's id, S3.
  for (const char* line : {"Unknown state 'NOSTATE' in POSSESSED", "Unknown sound 'nosuch' in POSSESSED",
                           "Unknown sprite 'NONE' in S3", "Unknown state 'NOWHERE' in S4",
                           "Unknown thing 'nothing' in S3"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DefTables, OwnerTableFollowsStateSequences) {
  ReadWith();
  ASSERT_EQ(countStateOwners.num, countStates.num);
  // POSSESSED's spawn S1 -> S2 -> S3 -> S1; SHOTGUY's see state S2 is taken over.
  EXPECT_EQ(stateOwners[S("S1")], &mobjInfo[0]);
  // SHOTGUY comes later and takes S2, which it names. S3 and S1 follow from S2 as well but stay
  // with POSSESSED.
  EXPECT_EQ(stateOwners[S("S2")], &mobjInfo[1]);
  EXPECT_EQ(stateOwners[S("S3")], &mobjInfo[0]);
  // State 0 also stands for "no state" in a thing's fields, as in the zeroed slot 2, so it gets no
  // owner.
  EXPECT_EQ(stateOwners[S("S_NULL")], nullptr);
  EXPECT_EQ(stateOwners[S("S4")], nullptr);
}

TEST_F(DefTables, SoundsMusicTextsLightsAndGenerators) {
  ReadWith();
  ASSERT_EQ(countSounds.num, 2);
  const SoundInfo& p = sounds[0];
  EXPECT_STREQ(p.lumpName, "DSPISTOL");
  EXPECT_EQ(p.lumpNum, -1);  // no such lump loaded
  EXPECT_STREQ(p.name, "Pistol");
  // The link is a pointer into the sound table, and shotgn is defined after pistol, so the table
  // must be complete before links are set.
  EXPECT_EQ(p.link, &sounds[1]);
  EXPECT_EQ(p.linkPitch, 3);
  EXPECT_EQ(p.flags, 4);
  EXPECT_EQ(sounds[1].link, nullptr);

  // Both songs stay, and the later one's lump and CD track are copied into the earlier. A search
  // from the front thus finds the newer values.
  ASSERT_EQ(defs.count[DEFK_MUSIC].num, 2);
  EXPECT_STREQ(defs.music[0].lumpName, "D_OTHER");
  EXPECT_EQ(defs.music[0].cdTrack, 4);
  EXPECT_STREQ(defs.music[1].lumpName, "D_OTHER");

  // The table has one slot for each text definition. The second HELLO gives its string to slot 0
  // and its own slot becomes null, so readers of the table must expect null entries.
  ASSERT_EQ(countTexts.num, 3);
  EXPECT_STREQ(texts[0], "second\t");  // the later HELLO handed over its text
  EXPECT_STREQ(texts[1], "lower");     // ids differing in case are both kept
  EXPECT_EQ(texts[2], nullptr);
  EXPECT_STREQ(defs.text[0].text, "Hi\\_there\\nyou\\");  // the database keeps the escapes

  // The state points at the light in the database. The light for the unknown state S9 is attached
  // to nothing.
  EXPECT_EQ(states[S("S2")].light, &defs.lights[0]);
  EXPECT_EQ(defs.lights[0].flagsValue, 4);
  EXPECT_EQ(states[S("S3")].ptcGen, &defs.ptcGens[0]);
  // The thing ids are resolved to numbers, with SHOTGUY as thing 1. An unknown id, or a flat that
  // isn't given, is -1.
  EXPECT_EQ(defs.ptcGens[0].typeNum, 1);
  EXPECT_EQ(defs.ptcGens[0].type2Num, -1);
  EXPECT_EQ(defs.ptcGens[0].flatNum, -1);
  EXPECT_EQ(states[S("S_NULL")].ptcGen, nullptr);  // state 0 starts no generator
}

TEST_F(DefTables, UnescapeTurnsTheSequencesIntoCharacters) {
  // Both \_ and \s give a space. An unknown sequence loses its backslash, so \q becomes q, and a
  // single backslash at the end is dropped.
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"a\\_b\\sc", "a b c"}, {"l1\\nl2\\r\\t", "l1\nl2\r\t"}, {"\\q\\\\", "q\\"}, {"end\\", "end"}};
  for (const auto& c : cases) {
    // The result is a new allocation that the caller releases with free.
    char* u = Def_Unescape(c.in);
    EXPECT_STREQ(u, c.out) << c.in;
    free(u);
  }
}

TEST_F(DefTables, PluginHookEditsTheDatabaseBeforeTheBuild) {
  // A loaded plug-in whose hook works through the engine's exports.
  Sys_SetProgramDir(std::string(KV_BINARY_DIR) + "/tests");
  // The library is given by file name alone, so the program directory has to be set before this.
  void* plugin = Sys_LoadLibrary("kvtestdefsplugin.dll");
  ASSERT_NE(plugin, nullptr) << Sys_LibraryError();
  g_pluginHook = reinterpret_cast<HookFunc>(Sys_GetProcAddress(plugin, "TestPlugin_DefsHook"));
  ASSERT_NE(g_pluginHook, nullptr);
  g_hookEdit = [](DefDatabase* db) { return g_pluginHook(DEF_HOOK_DEFS, 0, db); };
  ReadWith();
  EXPECT_EQ(g_hookCalls, 1);
  int n = Def_ThingNumForId("PLUGIN_THING");
  // more.qed defines things 0 to 2, so the one the hook adds comes after them as number 3.
  ASSERT_EQ(n, 3);
  ASSERT_EQ(countMobjInfo.num, 4);
  EXPECT_EQ(mobjInfo[n].vornEdNum, 4242);
  EXPECT_EQ(mobjInfo[n].radius, 20 << 16);
  EXPECT_EQ(mobjInfo[n].spawnState, S("PLUGIN_STATE"));
  EXPECT_EQ(states[S("PLUGIN_STATE")].tics, 7);
  EXPECT_EQ(stateOwners[S("PLUGIN_STATE")], &mobjInfo[n]);
  // Removing TROO moves POSS down to index 0, so sprite numbers are settled only after the hook
  // has run.
  EXPECT_EQ(countSprNames.num, 1);  // the hook removed TROO
  EXPECT_STREQ(sprnames[0].name, "POSS");
  // Each reading calls the hooks again.
  BW_ReadDefs();
  EXPECT_EQ(g_hookCalls, 2);
  // Still 4, not 8: a reading starts from an empty database instead of adding to the old one.
  EXPECT_EQ(countMobjInfo.num, 4);
  // The tables are emptied while the plug-in is still loaded. g_hookEdit still leads into it
  // afterwards, until the next SetUp clears the pointer.
  Def_Destroy();
  Sys_FreeLibrary(plugin);
}

TEST_F(DefTables, FileListTakesDefsAndDefArgumentsAndReadsEachFileOnce) {
  Write("extra.qed", "Sprite { ID = \"EXTR\"; }");
  Write("last.qed", "Sprite { ID = \"LAST\"; }");
  std::string e = dir.file("extra.qed"), l = dir.file("last.qed");
  // -defs takes files up to the next option, so -nosound ends its list, and -def then adds one
  // more.
  ArgInit(("kv -defs " + e + " " + e + " -nosound -def " + l).c_str());
  Def_Init();
  EXPECT_STREQ(defFiles[1], "Defs\\Ostyl\\KVObjects.qed");
  EXPECT_STREQ(defFiles[2], "Defs\\Ostyl\\KVSprites.qed");
  EXPECT_EQ(defFiles[3], e);
  // The list keeps the repeated name. It is the reading that skips a file it has already read.
  EXPECT_EQ(defFiles[4], e);
  EXPECT_EQ(defFiles[5], l);
  EXPECT_EQ(defFiles[6], nullptr);
  BW_ReadDefs();
  ASSERT_EQ(countSprNames.num, 4);
  EXPECT_STREQ(sprnames[2].name, "EXTR");
  EXPECT_STREQ(sprnames[3].name, "LAST");
}

TEST_F(DefTables, PatternsReadEveryMatchingFile) {
  Write("b1.QED", "Sprite { ID = \"BBB1\"; }");
  Write("b2.qed", "Sprite { ID = \"BBB2\"; }");
  Write("c.txt", "Sprite { ID = \"NOPE\"; }");
  ReadWith("kv -defs " + dir.path() + "/b*.qed");
  // TROO and POSS from main.qed plus one sprite from each match. b1.QED is among them, so the
  // pattern ignores case.
  EXPECT_EQ(countSprNames.num, 4);
  EXPECT_EQ(Def_SpriteNumForName("NOPE"), -1);
  // The order in which the directory returns the two files isn't fixed, so only the place after
  // main.qed's sprites is checked.
  EXPECT_GE(Def_SpriteNumForName("bbb2"), 2);
}

TEST_F(DefTables, ZeroTicLoopIsGivenATicAtLoad) {
  Write("more.qed",
        "Thing { ID = \"T\"; }\n"
        "State { ID = \"L1\"; Tics = 0; Next state = \"L2\"; }\n"
        "State { ID = \"L2\"; Tics = 0; Next state = \"L1\"; }\n"
        "State { ID = \"Z\"; Tics = 0; Next state = \"S4\"; }\n");
  ReadWith();
  const State& l1 = states[S("L1")];
  const State& l2 = states[S("L2")];
  // One tic anywhere in the loop is enough to break it. The sum leaves open which of the two
  // states receives it.
  EXPECT_EQ(l1.tics + l2.tics, 1);
  EXPECT_EQ(states[S("Z")].tics, 0);  // ends in a state that waits
  EXPECT_EQ(states[S("S1")].tics, 4);
}

TEST_F(DefTables, StateSequenceMembership) {
  ReadWith();
  const State* s1 = &states[S("S1")];
  const State* s3 = &states[S("S3")];
  EXPECT_EQ(Def_IsStateInSequence(s3, s1), 1);
  EXPECT_EQ(Def_IsStateInSequence(s1, s1), 1);
  // S1, S2 and S3 lead round to S1 again, so the search has to notice the loop to come to an end.
  EXPECT_EQ(Def_IsStateInSequence(&states[S("S_NULL")], s1), 0);
  // S4 has next state -1, which ends the walk before S1 is met.
  EXPECT_EQ(Def_IsStateInSequence(s1, &states[S("S4")]), 0);
  EXPECT_EQ(Def_IsStateInSequence(nullptr, s1), 0);
}

TEST_F(DefTables, FailuresAreFatal) {
  ArgInit("kv");
  Def_Init();
  // The action table is asked for during BW_ReadDefs, so the query can still be swapped after
  // Def_Init.
  defGameGetValue = GameWithoutActions;
  EXPECT_FATAL(BW_ReadDefs(), "GetActionPtr: Game DLL doesn't have an action function link table.");
  // A fatal error stops the reading part of the way, so the tables are emptied before the next
  // attempt.
  Def_Destroy();

  Write("more.qed", "Thing { ID = \"X\" }");
  defGameGetValue = TestGameValue;
  Def_Init();
  EXPECT_FATAL(BW_ReadDefs(), "failed.\n  Line 1: Missing semicolon.");
  Def_Destroy();

  // This main file has no Include, so more.qed isn't read and a lone sprite is left, with no state
  // or thing.
  Write("main.qed", "Sprite { ID = \"TROO\"; }");
  Def_Init();
  EXPECT_FATAL(BW_ReadDefs(), "BW_ReadDefs: No state or mobj definitions found!");
}

// Other code may keep pointers to texts and lights across a reading, so the old strings and
// definitions must stay allocated when new tables replace them.
TEST_F(DefTables, TextsHandedOutStayReadableAcrossARereading) {
  ReadWith();
  const char* dbText = nullptr;
  ASSERT_EQ(Def_Get(DEF_TEXT, "hello", &dbText), 0);  // the first of HELLO and hello
  const char* tableText = texts[1];
  const LightDef* light = states[S("S2")].light;
  Write("more.qed", "Thing { ID = \"X\"; }\nText { ID = \"hello\"; Text = \"changed\"; }");
  BW_ReadDefs();  // a run-time load or unload of files reads everything again
  EXPECT_STREQ(texts[0], "changed");
  // The sanitizer reports a read of freed memory here if the old generation went.
  EXPECT_STREQ(dbText, "Hi\\_there\\nyou\\");
  EXPECT_STREQ(tableText, "lower");
  EXPECT_EQ(light->size, 2.0f);
}

TEST_F(DefTables, DestroyEmptiesEveryTable) {
  ReadWith();
  ASSERT_TRUE(Def_AreRead());
  // A local stands in for the current map, which shows that Def_Destroy clears the pointer
  // whatever it points to. Left set, it could refer to map information that is gone.
  MapInfoDef kept{};
  defCurrentMapInfo = &kept;
  Def_Destroy();
  EXPECT_EQ(defCurrentMapInfo, nullptr);
  EXPECT_FALSE(Def_AreRead());
  EXPECT_EQ(countStates.num, 0);
  EXPECT_EQ(states, nullptr);
  EXPECT_EQ(countTexts.num, 0);
  EXPECT_EQ(defs.count[DEFK_THING].num, 0);
  // Def_Destroy leaves an empty database with its version filled in, not one that is all zero.
  EXPECT_EQ(defs.version, 5);
}

}  // namespace

namespace {

// The game's own definition set, as the start-up reads it.
TEST(GameDefinitions, ReadCleanlyIntoTheTables) {
  // This test has no fixture, so it sets up and puts back the directory, the hooks and the main
  // file by itself.
  FS_SetBaseDir(KV_SOURCE_DIR "/data/");
  // Unknown references are reported only with -verbose. Without it the search of the log below
  // would find nothing even in faulty definitions.
  ArgInit("kv -verbose -defs >Defs\\Ostyl\\KVObjects.qed >Defs\\Ostyl\\KVSprites.qed");
  defGameGetValue = kv_test::GameValue;
  defCallHooks = TestHooks;
  // The plug-in test may have left this pointing at code that is no longer loaded.
  g_hookEdit = nullptr;
  Def_SetMainFile(">Defs\\Corva\\Corva.qed");
  Def_Init();
  testing::internal::CaptureStdout();
  BW_ReadDefs();
  std::string log = testing::internal::GetCapturedStdout();
  if (getenv("KV_SHOW_DEFS_LOG")) fputs(log.c_str(), stderr);
  // The message's substr is evaluated only when a check fails, so find has a position there. With
  // npos it would throw.
  for (const char* bad : {"Unknown ", "Undefined ", "links back"})
    EXPECT_EQ(log.find(bad), std::string::npos) << log.substr(log.find(bad), 200);
  // These are exact totals for the definitions under data, so adding or removing a thing or state
  // there means changing them here.
  EXPECT_EQ(countMobjInfo.num, 144);
  EXPECT_EQ(countStates.num, 968);
  // defs.states and states share their numbering, so index i is the same state in both. Each
  // action that is named must have been found in the game's table.
  for (int i = 0; i < countStates.num; i++) {
    if (defs.states[i].action[0]) {
      EXPECT_NE(states[i].action, nullptr) << defs.states[i].id;
    }
  }
  EXPECT_GT(countSounds.num, 0);
  EXPECT_GT(countTexts.num, 0);
  EXPECT_GT(defs.count[DEFK_MAPINFO].num, 0);
  Def_Destroy();
  ArgShutdown();
  defGameGetValue = kDefaultGameValue;
  FS_SetBaseDir("");
  Def_SetMainFile(">Defs\\Brimwold.qed");
}

}  // namespace
