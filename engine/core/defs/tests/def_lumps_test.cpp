// Definitions from WAD lumps: BW_DEFNS lumps, BW_DIREC-mapped definition
// files, and the lump numbers that the tables and queries look up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/defs/def_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/tests/wad_fixture.h"

namespace {

// The game module's value query, put back after each test.
intptr_t (*const kDefaultGameValue)(int) = defGameGetValue;

// The table holds just its terminating null entry. Building the states is fatal when the game
// hands over no table at all, so the query must return this one even though no state here names an
// action.
const ActionLink kNoActions[] = {{nullptr, nullptr}};
intptr_t GameValue(int id) { return id == GV_ACTION_LINKS ? reinterpret_cast<intptr_t>(kNoActions) : 0; }
int NoHooks(int) { return 0; }

wad::Bytes Text(const std::string& s) { return wad::Bytes(s.begin(), s.end()); }

class DefLumps : public WadFixture {
 protected:
  void SetUp() override {
    WadFixture::SetUp();
    defGameGetValue = GameValue;
    defCallHooks = NoHooks;
    FILE* f = fopen(dir_.file("main.qed").c_str(), "wb");
    // One state and one thing are the least a reading accepts, since finding neither is fatal. T
    // takes map-object slot 0, which the lumps' later definitions of T write to.
    fputs("State { ID = \"S0\"; }\nThing { ID = \"T\"; }\n", f);
    fclose(f);
    Def_SetMainFile(dir_.file("main.qed").c_str());
    ArgInit("kv");
  }
  void TearDown() override {
    Def_Destroy();
    ArgShutdown();
    defGameGetValue = kDefaultGameValue;
    Def_SetMainFile(">Defs\\Brimwold.qed");
    WadFixture::TearDown();
  }
  // Must run before the reading, which looks up lump numbers. The ASSERT leaves only this helper,
  // so the test itself goes on after a failed load.
  void AddWad(const std::string& name, const std::vector<std::pair<std::string, std::string>>& lumps) {
    wad::Writer w;
    for (const auto& [n, text] : lumps) w.add(n, Text(text));
    w.save(dir_.file(name), false);
    ASSERT_EQ(W_AddFile(dir_.file(name).c_str()), 1);
  }
  // Def_Init collects the file list from the arguments, so a test that changes them calls ArgInit
  // first. Only the output of BW_ReadDefs is captured.
  std::string Read() {
    Def_Init();
    testing::internal::CaptureStdout();
    BW_ReadDefs();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(DefLumps, DefinitionLumpsAreReadInLumpOrderAfterTheFiles) {
  AddWad("a.wad", {{"DSPISTOL", "snd"},
                   {"BW_DEFNS", "Sound { ID = \"pistol\"; Lump = \"dspistol\"; }\nThing { ID = \"T\"; VornEd number = 1; }"},
                   {"FLOOR1", "flat"},
                   {"BW_DEFNS", "Generator { State = \"S0\"; Flat = \"FLOOR1\"; }\nThing { ID = \"T\"; VornEd number = 2; }"},
                   {"bw_defns", "Sprite { ID = \"LOWR\"; }"}});
  std::string log = Read();
  EXPECT_NE(log.find("ReadLumpDefs: 3 definition lumps read."), std::string::npos) << log;
  EXPECT_EQ(Def_SpriteNumForName("LOWR"), 0);  // the lump name is compared ignoring case
  ASSERT_EQ(countSounds.num, 1);
  EXPECT_EQ(sounds[0].lumpNum, W_FindNumForName("DSPISTOL"));
  EXPECT_EQ(defs.ptcGens[0].flatNum, W_FindNumForName("FLOOR1"));
  EXPECT_EQ(mobjInfo[0].vornEdNum, 2);  // the later lump's definition of T came last

  // Setting the lump name also looks its number up again, which is why the sound moves from
  // DSPISTOL to FLOOR1.
  EXPECT_EQ(Def_Set(DEF_SOUND, 0, DEF_LUMP, "FLOOR1"), 1);
  EXPECT_EQ(sounds[0].lumpNum, W_FindNumForName("FLOOR1"));
}

TEST_F(DefLumps, LumpTextEndsAtTheLumpsLength) {
  // The lump ends inside a string and nothing terminates it.
  AddWad("a.wad", {{"BW_DEFNS", "Sprite { ID = \"AB"}});
  EXPECT_EQ(QED_ReadLump(&defs, W_FindNumForName("BW_DEFNS"), 0), 0);
  EXPECT_STREQ(QED_ErrorMessage(), "Line 1: Syntax error in string value.");
  EXPECT_EQ(QED_ReadLump(&defs, numlumps, 0), 0);
  EXPECT_STREQ(QED_ErrorMessage(), "Line 0: Bad lump number.");
}

TEST_F(DefLumps, BrokenLumpIsFatalAndNamesItsFile) {
  AddWad("bad.wad", {{"BW_DEFNS", "Thing { Bogus = 1; }"}});
  Def_Init();
  EXPECT_FATAL(BW_ReadDefs(), "BW_ReadLumpDefs: Parse error when reading BW_DEFNS from\n  ");
  EXPECT_FATAL(BW_ReadDefs(), "bad.wad.");
}

TEST_F(DefLumps, MappedDefinitionFileReadsItsLump) {
  AddWad("m.wad", {{"BW_DIREC", "MYDEFS defs/extra.qed\n"}, {"MYDEFS", "Sprite { ID = \"MAPD\"; }"}});
  // The mapping comes from a lump, so this runs after AddWad, and before Read has to find
  // defs/extra.qed through it.
  F_InitDirec();
  ArgInit("kv -def defs/extra.qed");
  std::string log = Read();
  EXPECT_EQ(Def_SpriteNumForName("MAPD"), 0) << log;
}

TEST_F(DefLumps, LineTypeLumpParameterGetsTheLumpNumber) {
  AddWad("x.wad", {{"SOMELUMP", "x"},
                   {"BW_DEFNS", "Flag { ID = \"ltc_plane\"; Value = 2; }\n"
                                "Line { ID = 1; Class = \"ltc_plane\"; Ip8 = \"SOMELUMP\"; Ip10 = \"NOSUCH\"; }"}});
  Read();
  XgLineType x{};
  // For line types the key pointer carries the ID number itself, not a string.
  ASSERT_EQ(Def_Get(DEF_XGDATA_LINES, reinterpret_cast<const char*>(1), &x), 1);
  EXPECT_EQ(x.iparm[8], W_FindNumForName("SOMELUMP"));
  // A name that matches no lump gives 0, not -1.
  EXPECT_EQ(x.iparm[10], 0);
}

}  // namespace
