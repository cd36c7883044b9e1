// The program installed in one place and the user's files in another: an
// empty user directory with -userdir, the run tree as -basedir.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accept_support.h"

namespace {

TEST(TwoDirectories, EmptyUserDirAndBaseDirReadEveryDefinitionFileAndStart) {
  REQUIRE_GAME_DATA(data);
  namespace fs = std::filesystem;
  TempDir user;
  KelvarneRun run;
  run.realGame = true;
  run.args = {"-basedir", KV_RUN_DIR, "-verbose"};
  run.input = "quit!\n";
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn2.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << log;

  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(std::string(KV_RUN_DIR) + "/Defs"))
    if (e.path().extension() == ".qed") files.push_back(e.path().lexically_normal().string());
  ASSERT_GE(files.size(), 3u);
  for (const std::string& f : files)
    EXPECT_NE(log.find("ReadQEDFile: " + f + "\n"), std::string::npos) << f << " not read:\n" << log;
  EXPECT_EQ(log.find("No state or mobj definitions"), std::string::npos) << log;
  EXPECT_EQ(MissingInOrder(log, {"Applying Snapwelt: lump ", "[Strings] patches not supported\n", " states\n",
                                 "Sys_Init: Setting up machine state.\n", "Con_StartupInit: Init startup screen.\n"}),
            "")
      << log;
  // The user's files went to the user directory, the program's stayed put.
  EXPECT_TRUE(fs::exists(user.file("Ostyl.cfg")));
  EXPECT_FALSE(fs::exists(user.file("Defs")));
}

}  // namespace
