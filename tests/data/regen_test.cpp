// The generator makes the same files again from the sources, and refuses a
// broken table with the line it stops at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data_files.h"
#include "kv_test.h"

namespace {

namespace fs = std::filesystem;

// Gives the generator's exit code, or -1 when the shell did not end normally. Both output streams
// go to the log, where the tests search for messages. Leak detection is switched off so that, in
// an AddressSanitizer build, leaks at exit cannot change the code.
int runGenerator(const std::string& tables, const std::string& out, const std::string& log) {
  const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 '") + KV_DATAGEN + "' '" + tables + "' '" +
                          KV_DEJAVU_DIR + "' '" + out + "' >'" + log + "' 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DataGenerator, MakesTheBuiltFilesAgainByteForByte) {
  TempDir dir;
  ASSERT_EQ(runGenerator(std::string(KV_SOURCE_DIR) + "/data/tables", dir.path(), dir.file("log")), 0)
      << datatest::readText(dir.file("log"));
  int compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path() + "/Data")) {
    if (!e.is_regular_file()) continue;
    // Taken relative to dir, not to its Data folder, so rel keeps the "Data/" prefix and also fits
    // below KV_RUN_DIR.
    const std::string rel = fs::relative(e.path(), dir.path()).string();
    EXPECT_EQ(datatest::readFile(e.path().string()), datatest::readFile(std::string(KV_RUN_DIR) + "/" + rel))
        << rel << " differs from the build's copy";
    ++compared;
  }
  // Without this an empty Data folder would pass, as nothing would be compared.
  EXPECT_GT(compared, 0);
}

TEST(DataGenerator, RefusesABrokenTableNamingItsLine) {
  struct Case {
    const char* switches;
    const char* animated;
    const char* message;
  };
  const Case cases[] = {
      {"SW1A SW2A 1\nSW1TOOLONGNAME SW2A 1\n", "flat A1 A2 8\n", "line 2"},
      {"SW1A SW2A 4\n", "flat A1 A2 8\n", "line 1"},
      {"SW1A SW2A 1\n", "# frames\nwall A1 A2 8\n", "line 2"},
      {"SW1A SW2A 1\n", "flat A1 A2 1\n", "line 1"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::ofstream(dir.file("switches.txt")) << c.switches;
    std::ofstream(dir.file("animated.txt")) << c.animated;
    EXPECT_EQ(runGenerator(dir.path(), dir.file("out"), dir.file("log")), 1) << c.switches << c.animated;
    EXPECT_NE(datatest::readText(dir.file("log")).find(c.message), std::string::npos)
        << datatest::readText(dir.file("log"));
  }
}

}  // namespace
