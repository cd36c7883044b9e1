// The SNAPWELT lump that each IWAD of the game data carries, applied by the
// built patch reader while the engine reads the run tree's definitions: its
// par times reach the map information, its frame changes reach the states,
// and its [STRINGS] section (and the text lines that follow it) is reported
// and changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_hooks.h"
#include "engine/core/system/sys_library.h"
#include "kv_test.h"
#include "platform/fs/fs_path.h"

namespace {

const ActionLink kNoActions[] = {{nullptr, nullptr}};
intptr_t GameValue(int id) { return id == GV_ACTION_LINKS ? reinterpret_cast<intptr_t>(kNoActions) : 0; }

// What a patch's text asks, read apart from the reader: the par time of each
// map (the last line for a map counts) and the fields of each frame.
struct PatchAsks {
  std::map<std::string, int> pars;
  std::map<int, std::map<std::string, int>> frames;  // state -> key -> value
};

PatchAsks ReadPatchText(const std::string& text) {
  PatchAsks asks;
  std::istringstream in(text);
  std::string line;
  std::regex frameLine(R"(^Frame (\d+)\s*$)"), keyLine(R"(^([A-Za-z ]+?) = (-?\d+)\s*$)");
  std::regex par3(R"(^par\s+(\d)\s+(\d)\s+(\d+)\s*(#.*)?$)"), par2(R"(^par\s+(\d+)\s+(\d+)\s*(#.*)?$)");
  enum { kNone, kFrame, kPars } section = kNone;
  int frame = -1;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, frameLine)) {
      section = kFrame;
      frame = std::stoi(m[1]);
    } else if (line == "[PARS]") {
      section = kPars;
    } else if (!line.empty() && line[0] == '[') {
      break;  // [STRINGS]: nothing after it may change the definitions
    } else if (section == kFrame && std::regex_match(line, m, keyLine)) {
      asks.frames[frame][m[1]] = std::stoi(m[2]);
    } else if (section == kPars && std::regex_match(line, m, par3)) {
      asks.pars["E" + m[1].str() + "M" + m[2].str()] = std::stoi(m[3]);
    } else if (section == kPars && std::regex_match(line, m, par2)) {
      char id[16];
      snprintf(id, sizeof id, "MAP%02d", std::stoi(m[1]) % 100);
      asks.pars[id] = std::stoi(m[2]);
    }
  }
  return asks;
}

// The run-time tables and texts of a reading, to compare two readings.
struct Tables {
  std::vector<State> states;
  std::vector<std::string> things, texts, sprites, music;
  std::map<std::string, float> pars;
};

Tables TakeTables() {
  Tables t;
  t.states.assign(states, states + countStates.num);
  for (int i = 0; i < countMobjInfo.num; i++)
    t.things.emplace_back(reinterpret_cast<const char*>(&mobjInfo[i]), sizeof(MobjInfo));
  for (int i = 0; i < countTexts.num; i++) t.texts.emplace_back(texts[i] ? texts[i] : "");
  for (int i = 0; i < countSprNames.num; i++) t.sprites.emplace_back(sprnames[i].name);
  for (int i = 0; i < defs.count[DEFK_MUSIC].num; i++) t.music.emplace_back(defs.music[i].lumpName);
  for (int i = 0; i < defs.count[DEFK_MAPINFO].num; i++) t.pars[defs.mapInfo[i].id] = defs.mapInfo[i].parTime;
  return t;
}

class SnapweltLump : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(32 << 20);
    char cwd[4096];
    oldDir_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(KV_RUN_DIR), 0);
    FS_SetBaseDir(KV_RUN_DIR "/");
    ArgInit("Kelvarne");
    savedGameValue_ = defGameGetValue;
    defGameGetValue = GameValue;
    BW_ClearHooks();
  }
  void TearDown() override {
    Def_Destroy();
    BW_UnloadPlugins();
    BW_ClearHooks();
    defGameGetValue = savedGameValue_;
    Def_SetMainFile(">Defs\\Brimwold.qed");
    W_Shutdown();
    ArgShutdown();
    FS_SetBaseDir("");
    Z_Shutdown();
    (void)chdir(oldDir_.c_str());
  }
  std::string oldDir_;
  intptr_t (*savedGameValue_)(int) = nullptr;
};

TEST_F(SnapweltLump, EachIwadsPatchReachesParTimesAndStatesAndItsStringsChangeNothing) {
  REQUIRE_GAME_DATA(data);
  for (const char* iwad : {"Vorn.wad", "Vorn2.wad", "Arena.wad"}) {
    SCOPED_TRACE(iwad);
    W_Shutdown();
    ASSERT_EQ(W_AddFile((data + "/iwad/" + iwad).c_str()), 1);
    int lump = -1;
    for (int i = 0; i < numlumps; i++)
      if (strncasecmp(lumpinfo[i].name, "SNAPWELT", 8) == 0) lump = i;
    ASSERT_GE(lump, 0) << "no SNAPWELT lump";
    std::string text(static_cast<size_t>(W_LumpLength(lump)), '\0');
    W_ReadLump(lump, text.data());
    PatchAsks asks = ReadPatchText(text);
    ASSERT_FALSE(asks.pars.empty());
    ASSERT_FALSE(asks.frames.empty());

    // The definitions as the files hold them, then with the plug-in.
    Def_SetMainFile(">Defs\\Corva\\Corva.qed");
    Def_Init();
    testing::internal::CaptureStdout();
    BW_ReadDefs();
    testing::internal::GetCapturedStdout();
    Tables plain = TakeTables();
    Sys_SetProgramDir(KV_RUN_DIR);
    BW_LoadPlugins();
    ASSERT_EQ(BW_PluginCount(), 1);
    testing::internal::CaptureStdout();
    BW_ReadDefs();
    std::string log = testing::internal::GetCapturedStdout();
    Tables patched = TakeTables();
    BW_UnloadPlugins();
    BW_ClearHooks();

    EXPECT_NE(log.find("Applying Snapwelt: lump " + std::to_string(lump) + "...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Strings] patches not supported\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("out of context"), std::string::npos) << log;
    EXPECT_EQ(log.find("No map information"), std::string::npos) << log;

    std::map<std::string, float> pars = plain.pars;
    for (const auto& [map, seconds] : asks.pars) {
      ASSERT_TRUE(pars.count(map)) << map;
      pars[map] = static_cast<float>(seconds);
    }
    EXPECT_EQ(patched.pars, pars);

    std::vector<State> expected = plain.states;
    for (const auto& [n, keys] : asks.frames) {
      ASSERT_LT(n, static_cast<int>(expected.size()));
      for (const auto& [key, value] : keys) {
        if (key == "Sprite subnumber") expected[n].frame = value;
        else if (key == "Duration") expected[n].tics = value;
        else ADD_FAILURE() << "the test reads no key " << key;
      }
    }
    ASSERT_EQ(patched.states.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
      EXPECT_EQ(patched.states[i].frame, expected[i].frame) << "state " << i;
      EXPECT_EQ(patched.states[i].tics, expected[i].tics) << "state " << i;
      EXPECT_EQ(patched.states[i].sprite, expected[i].sprite) << "state " << i;
      EXPECT_EQ(patched.states[i].nextState, expected[i].nextState) << "state " << i;
    }
    // Nothing of [STRINGS] or of the text lines after it was applied.
    EXPECT_EQ(patched.texts, plain.texts);
    EXPECT_EQ(patched.things, plain.things);
    EXPECT_EQ(patched.sprites, plain.sprites);
    EXPECT_EQ(patched.music, plain.music);
    Def_Destroy();
  }
}

}  // namespace
