// The model definitions built from definition files with model files of
// the model writer: the state links, the inter-frame and selector chains,
// what R_PickMobjModel gives, sizes, skins and damaged definitions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/base/m_args.h"
#include "engine/core/defs/def_main.h"
#include "engine/render/model/r_modeldefs.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/lighttex/gl_skins.h"
#include "engine/render/sprites/r_vissprite.h"
#include "kv_test.h"
#include "tools/modelwriter/model_writer.h"

namespace {

const char* kDefs = R"(
Flag { ID = "MG_SMALL"; Value = 4; }
Flag { ID = "MF_SPIN"; Value = 0x20; }
Sprite { ID = "TROO"; }
State { ID = "S_NULL"; Sprite = "TROO"; Tics = -1; Next state = "S_NULL"; }
State { ID = "WALK1"; Sprite = "TROO"; Tics = 10; Next state = "WALK2"; }
State { ID = "WALK2"; Sprite = "TROO"; Tics = 10; Next state = "WALK1"; }
State { ID = "STILL"; Sprite = "TROO"; Tics = 4; }
Thing { ID = "IMP"; Spawn state = "WALK1"; }
Model { State = "WALK1"; Inter = 0; Md2 { File = "imp.md2"; Frame = "stand"; }; }
Model { State = "WALK1"; Inter = 0.5; Md2 { File = "imp.md2"; Frame = "move"; }; }
Model { State = "WALK2"; Flags = "MF_SPIN"; Md2 { File = "imp.md2"; Frame = "move"; Frame range = 5; Skin = 3; }; }
Model { State = "WALK2"; Selector = 2; Group = "MG_SMALL"; Md2 { File = "imp.md2"; }; }
Model { State = "STILL"; Resize = 64; Md2 { File = "broken.qmd"; }; Md2 { File = "imp.md2"; }; }
Model { State = "NOWHERE"; Md2 { File = "imp.md2"; }; }
)";

const ActionLink kNoActions[] = {{nullptr, nullptr}};
intptr_t GameValue(int id) { return id == GV_ACTION_LINKS ? reinterpret_cast<intptr_t>(kNoActions) : 0; }
intptr_t (*const kDefaultGameValue)(int) = defGameGetValue;
int (*const kDefaultHooks)(int) = defCallHooks;
int NoHooks(int) { return 1; }

// Either separator as '/'.
std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

class ModelDefs : public ::testing::Test {
 protected:
  void SetUp() override {
    defGameGetValue = GameValue;
    defCallHooks = NoHooks;
    models = dir.file("models");
    std::filesystem::create_directories(models);
    Write("models/imp.md2", modelwriter::WriteMd2(modelwriter::SampleModel()));
    std::vector<uint8_t> broken = modelwriter::WriteQmd(modelwriter::SampleModel());
    broken.resize(broken.size() / 2);
    Write("models/broken.qmd", broken);
    WriteText("main.qed", kDefs);
    Def_SetMainFile(dir.file("main.qed").c_str());
  }
  void TearDown() override {
    R_FreeModels();
    GL_ClearSkinRegistry();
    Def_Destroy();
    ArgShutdown();
    Def_SetMainFile(">Defs\\Brimwold.qed");
    defGameGetValue = kDefaultGameValue;
    defCallHooks = kDefaultHooks;
    useModels = 1;
  }
  void Write(const std::string& name, const std::vector<uint8_t>& b) {
    FILE* f = fopen(dir.file(name).c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
  }
  void WriteText(const std::string& name, const std::string& text) {
    Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Reads the definitions and builds the models; the log is returned.
  std::string Build() {
    ArgInit(("kv -modeldir " + models).c_str());
    testing::internal::CaptureStdout();
    Def_Init();
    BW_ReadDefs();
    R_InitModels();
    return testing::internal::GetCapturedStdout();
  }
  State* St(const char* id) { return &states[Def_StateNumForId(id)]; }
  MobjBase Object(const char* state, int tics, int selector = 0) {
    MobjBase mo{};
    mo.state = St(state);
    mo.tics = tics;
    mo.selector = selector;
    return mo;
  }
  TempDir dir;
  std::string models;
};

TEST_F(ModelDefs, StatesLinkedAndOneSlotPerFile) {
  std::string log = Build();
  EXPECT_NE(log.find("R_SetupModel: Undefined state 'NOWHERE'.\n"), std::string::npos) << log;
  ASSERT_EQ(numModelDefs, 5);
  StateModel* walk1 = R_StateModel(St("WALK1"), 0);
  ASSERT_NE(walk1, nullptr);
  EXPECT_EQ(walk1->interMark, 0);
  EXPECT_EQ(walk1->interNext->interMark, 0.5f);
  EXPECT_EQ(R_StateModel(St("S_NULL"), 0), nullptr);
  // Every definition of imp.md2 shares one model slot.
  for (int i = 0; i < numModelDefs; i++)
    for (const SubModel& sm : modefs[i].sub)
      if (sm.model) EXPECT_EQ(sm.model, walk1->sub[0].model);
  EXPECT_EQ(walk1->sub[0].frame, 0);
  EXPECT_EQ(walk1->interNext->sub[0].frame, 1);
  EXPECT_EQ(walk1->skinTics, 1);
}

TEST_F(ModelDefs, PickFollowsTheInterChainToTheNextState) {
  Build();
  StateModel *d, *next;
  // f = 1 - 4/10 = 0.6: past the second mark, towards WALK2's definition.
  MobjBase mo = Object("WALK1", 4);
  EXPECT_FLOAT_EQ(R_PickMobjModel(&mo, &d, &next), 0.6f);
  EXPECT_EQ(d->interMark, 0.5f);
  EXPECT_EQ(next, R_StateModel(St("WALK2"), 0));
  // f = 0.2: the first mark, towards the second.
  mo.tics = 8;
  EXPECT_FLOAT_EQ(R_PickMobjModel(&mo, &d, &next), 0.2f);
  EXPECT_EQ(d->interMark, 0);
  EXPECT_EQ(next->interMark, 0.5f);
  // A state without a model.
  MobjBase none = Object("S_NULL", -1);
  EXPECT_EQ(R_PickMobjModel(&none, &d, &next), -1);
  EXPECT_EQ(d, nullptr);
}

TEST_F(ModelDefs, SelectorAndGroupAndReplacedSprite) {
  Build();
  StateModel *d, *next;
  StateModel* plain = R_StateModel(St("WALK2"), 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->flags & MFF_SPIN, MFF_SPIN);
  EXPECT_EQ(R_StateModel(St("WALK2"), 0x55000002)->selector, 2);  // the low 24 bits
  EXPECT_EQ(R_StateModel(St("WALK2"), 7), plain);                  // no such selector
  // rend-model 4 hides the definitions whose group has bit 2.
  MobjBase small = Object("WALK2", 5, 2);
  useModels = 4;
  EXPECT_EQ(R_PickMobjModel(&small, &d, &next), -1);
  MobjBase big = Object("WALK2", 5);
  EXPECT_GE(R_PickMobjModel(&big, &d, &next), 0);
  useModels = 1;
  EXPECT_GE(R_PickMobjModel(&small, &d, &next), 0);
  // A sprite replaced by a later data file: no model for its states.
  SpriteSet set{};
  set.replaced = 1;
  SpriteSet* kept = sprites;
  int keptCount = numsprites;
  sprites = &set;
  numsprites = 1;
  EXPECT_EQ(R_StateModel(St("WALK1"), 0), nullptr);
  sprites = kept;
  numsprites = keptCount;
}

TEST_F(ModelDefs, FramesAndSkinsCheckedAgainstTheFile) {
  std::string log = Build();
  const SubModel& sm = R_StateModel(St("WALK2"), 0)->sub[0];
  // Frame 1 with a range of 5 in a model of 2 frames; skin 3 of 1.
  EXPECT_NE(log.find("frames 1-5 past the model's 2"), std::string::npos) << log;
  EXPECT_EQ(sm.frame + sm.frameRange, 2);
  EXPECT_NE(log.find("no skin 3"), std::string::npos) << log;
  EXPECT_EQ(sm.skin, 0);
}

TEST_F(ModelDefs, DamagedFileRefusedAndResizeScalesTheRest) {
  std::string log = Build();
  EXPECT_NE(Slashes(log).find("R_LoadModel: " + models + "/broken.qmd: "), std::string::npos) << log;
  StateModel* still = R_StateModel(St("STILL"), 0);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->sub[0].model, 0);
  EXPECT_NE(still->sub[1].model, 0);
  // Sub-model 0 has no model: nothing to measure, the scale stays.
  EXPECT_EQ(still->scale[0], 1);
}

TEST_F(ModelDefs, ResizeToAHeight) {
  std::string text = kDefs;
  text += R"(Model { State = "STILL"; Resize = 64; Offset = 2; Md2 { File = "imp.md2"; }; })";
  WriteText("main.qed", text);
  Build();
  StateModel* still = R_StateModel(St("STILL"), 0);
  const float h = 32 * modelAspect;  // the sample stands 32 units tall
  EXPECT_FLOAT_EQ(still->scale[0], 64 / h);
  EXPECT_FLOAT_EQ(still->scale[1], 64 / h);
  EXPECT_FLOAT_EQ(still->offset[1], 2);  // its lowest vertex is at 0
  EXPECT_GT(still->visualRadius, 0);
}

TEST_F(ModelDefs, SkinNamesTriedBesideTheModelThenAlongThePath) {
  // "skin" has no extension: skin.png, then .tga, then .pcx; beside the
  // model first, then along the model path, for each in turn.
  std::filesystem::create_directories(dir.file("other"));
  Write("models/skin.tga", {0});
  const std::string model = models + "/imp.md2";
  char path[256];
  EXPECT_GE(R_FindModelSkin("skin", model.c_str(), path, sizeof path), 0);
  EXPECT_EQ(Slashes(path), models + "/skin.tga");
  Write("other/skin.png", {0});
  R_AddModelPath(dir.file("other").c_str(), 1);
  EXPECT_GE(R_FindModelSkin("skin", model.c_str(), path, sizeof path), 0);
  EXPECT_EQ(Slashes(path), dir.file("other") + "/skin.png");
  EXPECT_STREQ(GL_GetSkinEntry(GL_SkinIndex(path))->path, (dir.file("other") + "/skin.png").c_str());
  EXPECT_EQ(R_FindModelSkin("absent", model.c_str(), path, sizeof path), -1);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(R_FindModelSkin("", model.c_str(), nullptr, 0), -1);
  R_ClearModelPath();
}

}  // namespace
