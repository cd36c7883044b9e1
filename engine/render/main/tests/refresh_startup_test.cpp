// The refresh start-up on a written WAD and its rebuild after a data
// change: the 21 colour translation tables published as the engine value,
// the game's own tables over them, the sky flat by the engine value's name.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/files/w_wad.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/defs/def_main.h"
#include "engine/render/main/r_frame.h"
#include "kv/values.h"
#include "refresh_fixture.h"

namespace {

int gameCalls = 0;
uint8_t seenFromLump = 0;

// As the game module does: its three tables through the engine value.
void GameTranslation() {
  auto* tables = reinterpret_cast<uint8_t*>(BW_GetValue(EV_TRANSLATION_TABLES));
  ASSERT_NE(tables, nullptr);
  seenFromLump = tables[5 * 256 + 9];
  for (int t = 0; t < 3; t++) tables[t * 256 + 112] = static_cast<uint8_t>(200 + t);
  gameCalls++;
}

// The game's answer to the definitions' question for its action table.
const ActionLink kNoActions[] = {{nullptr, nullptr}};
intptr_t GameValue(int id) { return id == 0x4006 ? reinterpret_cast<intptr_t>(kNoActions) : 0; }

class RefreshStartUp : public RefreshFixture {
 protected:
  void SetUp() override {
    RefreshFixture::SetUp();
    ArgInit("Kelvarne -novideo");
    gameCalls = 0;
    seenFromLump = 0;
    gx = GameApiTable{};
    gx.InitTranslation = GameTranslation;
    gx.G_GetValue = GameValue;
  }
  void TearDown() override {
    if (!cwd.empty()) EXPECT_EQ(chdir(cwd.c_str()), 0);
    gx = GameApiTable{};
    Def_Destroy();
    Def_SetMainFile(">Defs\\Brimwold.qed");
    BW_ResetValues();
    RefreshFixture::TearDown();
  }
  static wad::Writer Wad(bool withTables) {
    wad::Writer w;
    w.add("PLAYPAL", wad::playpal(wad::greyPalette(), 1));
    w.add("P_SMALL", wad::patch(wad::Picture::solid(8, 8, 10)));
    w.add("PNAMES", PNames({"P_SMALL"}));
    w.add("TEXTURE1", TextureLump({{"DUMMY", 8, 8, 0, 0, 0, {{0, 0, 0}}}, {"WALL1", 8, 8, 0, 0, 0, {{0, 0, 0}}}}));
    w.add("F_SKY1", wad::flat(7));
    w.add("FLOOR2", wad::flat(50));
    if (withTables) {
      w.add("TRANTBL0", wad::Bytes(256, 0));
      for (int i = 1; i < 21; i++) w.add("TR" + std::to_string(i), wad::Bytes(256, uint8_t(i)));
    }
    return w;
  }
  // The definitions that a rebuild reads again: only the test's own, with
  // the test's folder current (the engine's other files are looked for there).
  void OwnDefinitions() {
    FILE* f = fopen(dir.file("main.qed").c_str(), "wb");
    fputs("State { ID = \"S0\"; }\nThing { ID = \"T\"; }\n", f);
    fclose(f);
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    cwd = buf;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Def_SetMainFile(dir.file("main.qed").c_str());
    Def_Init();
  }
  std::string cwd;
  void Open(const wad::Writer& w) {
    w.save(dir.file("test.wad"), true);
    std::string path = dir.file("test.wad");
    const char* list[] = {path.c_str(), nullptr};
    testing::internal::CaptureStdout();
    W_InitMultipleFiles(list);
    testing::internal::GetCapturedStdout();
  }
};

TEST_F(RefreshStartUp, PublishesTheTablesAndTheGameFillsItsOwnAfterTheLumps) {
  Open(Wad(true));
  BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("F_SKY1"));  // as the game's pre-init does
  R_Init();
  ASSERT_EQ(numtextures, 2);
  EXPECT_EQ(BW_GetValue(EV_SKYFLATNUM), W_GetNumForName("F_SKY1"));

  auto* tables = reinterpret_cast<uint8_t*>(BW_GetValue(EV_TRANSLATION_TABLES));
  ASSERT_EQ(tables, translationtables);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(tables) % 256, 0u);
  EXPECT_EQ(gameCalls, 1);
  EXPECT_EQ(seenFromLump, 5);  // the lumps were read before the game's call
  EXPECT_EQ(tables[0 * 256 + 112], 200);
  EXPECT_EQ(tables[2 * 256 + 112], 202);
  EXPECT_EQ(tables[20 * 256 + 255], 20);  // the last of the 21 tables
}

TEST_F(RefreshStartUp, WithoutTableLumpsTheTablesLeaveColoursAlone) {
  Open(Wad(false));
  BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("F_SKY1"));
  R_Init();
  const uint8_t* tables = translationtables;
  for (int t : {3, 11, 20}) EXPECT_EQ(tables[t * 256 + 112], 112) << t;
  EXPECT_EQ(tables[1 * 256 + 112], 201);
}

TEST_F(RefreshStartUp, MissingSkyFlatIsFatal) {
  Open(Wad(true));  // has F_SKY1, not the default name
  EXPECT_FATAL(R_Init(), "R_FlatNumForName: F_SKY not found");
}

std::vector<std::pair<int, int>> updateSteps;  // step, numtextures then
void GameUpdateState(int step) { updateSteps.push_back({step, numtextures}); }

// A file loaded from the console: the game is told before and after, and
// the textures are read again in between.
TEST_F(RefreshStartUp, LoadingAFileRebuildsBetweenTheGamesTwoSteps) {
  Open(Wad(true));
  BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("F_SKY1"));
  R_Init();
  OwnDefinitions();
  wad::Writer pwad;
  pwad.add("TEXTURE2", TextureLump({{"WALL9", 8, 8, 0, 0, 0, {{0, 0, 0}}}}));
  pwad.save(dir.file("more.wad"), false);

  updateSteps.clear();
  gx.G_UpdateState = GameUpdateState;
  W_SetUpdateState(Con_UpdateState);
  std::string path = dir.file("more.wad");
  char* argv[] = {const_cast<char*>("load"), path.data()};
  testing::internal::CaptureStdout();
  EXPECT_EQ(CCmdLoadFile(2, argv), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Updating state...\n"), std::string::npos) << out;
  EXPECT_EQ(updateSteps, (std::vector<std::pair<int, int>>{{11, 2}, {12, 3}}));
  EXPECT_EQ(R_LookupTextureNum("WALL9"), 2);
  EXPECT_EQ(gameCalls, 2);
}

TEST_F(RefreshStartUp, RebuildRereadsTablesAndSkyAndKeepsTheGamesColours) {
  // Nothing is rebuilt before the refresh has started.
  R_UpdateResources();
  EXPECT_EQ(gameCalls, 0);

  Open(Wad(true));
  BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("F_SKY1"));
  R_Init();
  OwnDefinitions();

  R_SwapTextureTranslation(1, 0);
  translationtables[20 * 256 + 1] = 77;
  BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("FLOOR2"));
  BW_GetPlayerRecord(3)->psprites[1].state = reinterpret_cast<State*>(&gameCalls);

  testing::internal::CaptureStdout();
  R_UpdateResources();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(texturetranslation[1], 1);
  EXPECT_EQ(skyflatnum, W_GetNumForName("FLOOR2"));
  auto* tables = reinterpret_cast<uint8_t*>(BW_GetValue(EV_TRANSLATION_TABLES));
  ASSERT_EQ(tables, translationtables);
  EXPECT_EQ(tables[20 * 256 + 1], 20);
  EXPECT_EQ(gameCalls, 2);
  EXPECT_EQ(tables[1 * 256 + 112], 201);
  EXPECT_EQ(BW_GetPlayerRecord(3)->psprites[1].state, nullptr);
}

}  // namespace
