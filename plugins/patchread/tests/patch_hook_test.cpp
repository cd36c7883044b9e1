// The plug-in's entry and hook: which lumps and files it applies, and the
// built plug-in loaded by the engine applying a lump and a file while the
// engine reads its definitions.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/modules/bw_hooks.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "patch_fixture.h"
#include "tools/wadwriter/wad_writer.h"

extern "C" int KV_ReceiveExports(const EngineExports* table);

namespace patchtest {
namespace {

class HookTest : public PatchTest {
 protected:
  void SetUp() override {
    PatchTest::SetUp();
    Z_InitWithSize(8 << 20);
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    BW_ClearHooks();
  }
  void TearDown() override {
    BW_ClearHooks();
    bw_hookDefs = nullptr;
    W_Shutdown();
    Z_Shutdown();
    ASSERT_EQ(chdir(oldDir), 0);
    PatchTest::TearDown();
  }
  void Args(const std::string& line) {
    ArgShutdown();
    ArgInit(("Kelvarne " + line).c_str());
  }
  // Loads a PWAD of the lumps (name, data).
  void LoadWad(const std::vector<std::pair<std::string, std::string>>& lumps) {
    wad::Writer w;
    for (const auto& [name, data] : lumps) w.add(name, wad::Bytes(data.begin(), data.end()));
    w.save(dir.file("patches.wad"), false);
    ASSERT_EQ(W_AddFile(dir.file("patches.wad").c_str()), 1);
  }
  // The hook as the engine calls it, on this test's database.
  void RunHook() {
    bw_hookDefs = &db;
    BW_CallHooks(HOOK_DEFS);
  }
  char oldDir[4096] = {};
  TempDir dir;
};

TEST_F(HookTest, EntryRegistersTheDefinitionHook) {
  ASSERT_EQ(KV_ReceiveExports(&table), 1);
  WriteFile("a.swt", kHeader + "Thing 1\nMass = 5\n");
  Args("-swt a.swt");
  RunHook();
  EXPECT_EQ(db.things[0].mass, 5);
  EXPECT_TRUE(Logged("Applying Snapwelt: a.swt...\n")) << g_log;
}

TEST_F(HookTest, OnlyTheLastSnapweltLumpUnlessAllAreAsked) {
  const std::string first = kHeader + "Thing 1\nMass = 1\nHit points = 1\n";
  const std::string second = kHeader + "Thing 1\nMass = 2\n";
  LoadWad({{"SNAPWELT", first}, {"OTHER", "x"}, {"snapwelt", second}, {"SNAPWELX", kHeader + "Thing 2\nMass = 9\n"}});

  PatchDefsHook(HOOK_DEFS, 0, &db);
  EXPECT_EQ(db.things[0].mass, 2);
  EXPECT_EQ(db.things[0].spawnHealth, 0);
  EXPECT_EQ(db.things[1].mass, 0);
  EXPECT_EQ(g_log, "Applying Snapwelt: lump 2...\n");

  g_log.clear();
  Args("-allswts");
  PatchDefsHook(HOOK_DEFS, 0, &db);
  EXPECT_EQ(db.things[0].mass, 1);  // the earlier lump came last
  EXPECT_EQ(db.things[0].spawnHealth, 1);
  EXPECT_EQ(g_log, "Applying Snapwelt: lump 2...\nApplying Snapwelt: lump 0...\n");
}

TEST_F(HookTest, FilesAfterSwtAreFoundDirectlyOrInTheUserDirectory) {
  std::filesystem::create_directories(dir.file("mine/pwads"));
  WriteFile("a.swt", kHeader + "Thing 1\nMass = 5\n");
  WriteFile("mine/pwads/b.swt", kHeader + "Thing 2\nMass = 6\n");
  WriteFile("mine/pwads/a.swt", kHeader + "Thing 1\nMass = 66\n");
  WriteFile("late.swt", kHeader + "Frame 1\nDuration = 8\n");
  Args("-swt a.swt b.swt c.swt -udir mine late.swt");
  PatchDefsHook(HOOK_DEFS, 0, &db);
  EXPECT_EQ(db.things[0].mass, 5);  // found under its own name
  EXPECT_EQ(db.things[1].mass, 6);
  EXPECT_TRUE(Logged("Applying Snapwelt: .\\mine\\pwads\\b.swt...\n")) << g_log;
  EXPECT_TRUE(Logged("UDIR: .\\mine\\pwads\\c.swt not found\nEntry ignored\n")) << g_log;
  EXPECT_EQ(db.states[1].tics, 2);  // the walk ends at the next option
}

TEST_F(HookTest, MissingFileWithoutUserDirectoryIsSkippedSilently) {
  WriteFile("b.swt", kHeader + "Thing 2\nMass = 6\n");
  Args("-swt nothere.swt b.swt");
  PatchDefsHook(HOOK_DEFS, 0, &db);
  EXPECT_EQ(db.things[1].mass, 6);
  EXPECT_EQ(g_log, "Applying Snapwelt: b.swt...\n");
}

// A patch file or an include that names a device or a pipe is not read: it
// would never end, or wait for a writer.
TEST_F(HookTest, OnlyRegularFilesAreReadAsPatches) {
  ASSERT_EQ(mkfifo(dir.file("pipe.swt").c_str(), 0600), 0);
  WriteFile("real.swt", kHeader + "Thing 1\nMass = 7\n");
  struct Case {
    std::string path;
    bool read;
  } cases[] = {{dir.file("pipe.swt"), false}, {"/dev/null", false}, {dir.path(), false}, {dir.file("real.swt"), true}};
  for (const Case& c : cases) {
    char* text = nullptr;
    size_t length = 0;
    EXPECT_EQ(LoadPatchText(c.path.c_str(), &text, &length), c.read) << c.path;
    free(text);
  }
  EXPECT_TRUE(Logged("/dev/null is not a file; not read.\n")) << g_log;
}

// ---- The built plug-in in the engine ----

void A_Look() {}
void A_Chase() {}
void A_Pain() {}
const ActionLink kActions[] = {{"A_Look", A_Look}, {"A_Chase", A_Chase}, {"A_Pain", A_Pain}, {nullptr, nullptr}};
intptr_t GameValue(int id) { return id == GV_ACTION_LINKS ? reinterpret_cast<intptr_t>(kActions) : 0; }

class LoadedPluginTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    savedGameValue = defGameGetValue;
    defGameGetValue = GameValue;
  }
  void TearDown() override {
    defGameGetValue = savedGameValue;
    Def_Destroy();
    BW_UnloadPlugins();
    Def_SetMainFile(">Defs\\Brimwold.qed");
    HookTest::TearDown();
  }
  intptr_t (*savedGameValue)(int) = nullptr;
};

TEST_F(LoadedPluginTest, EngineLoadsThePluginAndItsHookPatchesTheTablesAtEveryReading) {
  Sys_SetProgramDir(KV_RUN_DIR);
  BW_LoadPlugins();
  ASSERT_EQ(BW_PluginCount(), 1);
  WriteFile("main.qed", kDefs);
  Def_SetMainFile(dir.file("main.qed").c_str());
  LoadWad({{"SNAPWELT", kHeader + "Thing 1\nHit points = 250\nFrame 2\nDuration = 17\nNext frame = 1\nPointer 0\nCodep Frame = 2\n"}});
  WriteFile("file.swt", kHeader + "Thing 2\nWidth = 1310720\n\nText 4 4\nTROOIMPX\n");
  Args("-swt file.swt");
  Def_Init();
  BW_ReadDefs();
  ASSERT_EQ(countMobjInfo.num, 2);
  EXPECT_EQ(mobjInfo[0].spawnHealth, 250);
  EXPECT_EQ(mobjInfo[1].radius, 20 << 16);
  EXPECT_EQ(states[2].tics, 17);
  EXPECT_EQ(states[2].nextState, 1);
  EXPECT_EQ(states[1].action, A_Pain);  // pointer 0 is state 1, bound by name
  EXPECT_STREQ(sprnames[0].name, "IMPX");
  EXPECT_EQ(states[0].sprite, -1);  // its state still names TROO
  // A second reading starts from the files again and patches them again.
  BW_ReadDefs();
  EXPECT_EQ(mobjInfo[0].spawnHealth, 250);
  EXPECT_STREQ(sprnames[0].name, "IMPX");
}

}  // namespace
}  // namespace patchtest
