// Configuration files: reading, writing back and the round trip.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console_fixture.h"
#include "engine/core/console/con_msg.h"
#include "kv_test.h"
#include "platform/fs/fs_path.h"

namespace {

// Saves the console's state to a configuration file in a temporary directory, runs such files, and
// checks the text, the restored values and the messages. Con_SetConfigPath names the file that
// M_SaveDefaults writes; Con_ExecuteFile with 1 reads a file as the main configuration, silently,
// and with 0 as an ordinary one. TakeLines hands over the console lines gathered so far, so a test
// can call it before a step to leave out earlier messages.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ConfigTest : public ConsoleTest {
 protected:
  TempDir dir;
  // Declared after dir because its initializer uses it; members are initialized in order of
  // declaration.
  std::string cfg = dir.file("Ostyl.cfg");
};

TEST_F(ConfigTest, WrittenFileHoldsSavedVariablesEscapedAndAliases) {
  Con_SetConfigPath(cfg.c_str());
  Con_SetString("test-string", "say \"hi\" c:\\dir");
  protectedInt = 3;
  Con_SetAlias("greet", "echo \"hello\"");
  M_SaveDefaults();
  std::string text = ReadFile(cfg);
  EXPECT_EQ(text.rfind("# ", 0), 0u);
  EXPECT_NE(text.find("# First line.\n# Second line.\ntest-int 3\n\n"), std::string::npos);
  EXPECT_NE(text.find("\ntest-nomin 0\n\n"), std::string::npos);  // no help text, no comment
  // A protected variable refuses a plain assignment, so the saved line needs force to work when it
  // is read back.
  EXPECT_NE(text.find("test-protected force 3\n"), std::string::npos);
  EXPECT_NE(text.find("test-string \"say \\\"hi\\\" c:\\\\dir\"\n"), std::string::npos);
  EXPECT_NE(text.find("test-float 0.5\n"), std::string::npos);
  EXPECT_NE(text.find("#\n# BINDINGS\n#\n\n\n#\n# ALIASES\n#\n\nalias \"greet\" \"echo \\\"hello\\\"\"\n"),
            std::string::npos);
  EXPECT_EQ(text.find("bgAlpha"), std::string::npos);  // hidden old names are not saved
  EXPECT_NE(text.find("con-alpha 75"), std::string::npos);
  // The text is written beside the file under .new first; nothing of that name may remain after
  // success.
  EXPECT_FALSE(FS_Exists((cfg + ".new").c_str()));
}

TEST_F(ConfigTest, RoundTripRestoresValuesAndRunsNothingFromAValue) {
  Con_SetConfigPath(cfg.c_str());
  // Quotes, backslashes, line breaks and a semicolon could each end the value or begin a command
  // if written as they are; the final backslash and n must return as two characters, not as a line
  // break.
  const char* tricky = "a\"b\\c\nalias injected \"x\"\r\ncon-alpha 5;echo \\n";
  Con_SetString("test-string", tricky);
  protectedInt = 4;
  plainFloat = 2.25f;
  conAlpha = 60;
  Con_SetAlias("two words", "echo \"q\\\" \n con-alpha 1");
  M_SaveDefaults();

  // The next start: a fresh console reads the file back.
  Con_Shutdown();
  // Changes the values the file must restore, so that leftovers from before the save cannot pass
  // the test.
  protectedInt = 0;
  plainFloat = 0;
  conAlpha = 75;
  SetUp();
  ASSERT_EQ(Con_ExecuteFile(cfg.c_str(), 1), 1);
  EXPECT_TRUE(TakeLines().empty());  // the main file runs silently and without errors
  EXPECT_STREQ(Con_GetString("test-string"), tricky);
  EXPECT_EQ(protectedInt, 4);
  EXPECT_EQ(plainFloat, 2.25f);
  EXPECT_EQ(conAlpha, 60);
  // The value held a whole alias line; the alias would exist now if that line had run.
  EXPECT_EQ(Con_FindAlias("injected"), nullptr);
  ASSERT_NE(Con_FindAlias("two words"), nullptr);
  EXPECT_STREQ(Con_FindAlias("two words"), "echo \"q\\\" \n con-alpha 1");
}

TEST_F(ConfigTest, FailedWriteKeepsTheOldFile) {
  Con_SetConfigPath(cfg.c_str());
  WriteFile(cfg, "con-alpha 10\n");
  // The directory takes up the name, which makes the opening fail even for a user whom file
  // permissions do not stop.
  ASSERT_EQ(mkdir((cfg + ".new").c_str(), 0755), 0);  // the new file cannot be created
  M_SaveDefaults();
  EXPECT_EQ(ReadFile(cfg), "con-alpha 10\n");
  bool logged = false;
  for (const std::string& l : TakeLines()) logged |= l.find("M_SaveDefaults: Can't open") == 0;
  EXPECT_TRUE(logged);
}

// A main file that did not read as a configuration is kept beside the new one.
TEST_F(ConfigTest, MainFileWithFailingLinesIsKeptAsBackup) {
  struct Case {
    const char* what;
    std::string text;
    bool kept;
  } cases[] = {
      {"every line runs", "con-alpha 10\n# note\n", false},
      {"a line that fails", "con-alpha 10\nnosuch thing\n", true},
      {"binary junk", std::string("\x7f" "ELF\x02\x01\0\0junk\n", 13), true},
      {"an over-long line", std::string(600, 'x') + "\n", true},
  };
  for (const Case& c : cases) {
    // A backup left by the case before would count for this one.
    unlink((cfg + ".bak").c_str());
    WriteFile(cfg, c.text);
    ASSERT_EQ(Con_ExecuteFile(cfg.c_str(), 1), 1) << c.what;
    // Drops the messages of the reading, so log holds just those of the save.
    TakeLines();
    M_SaveDefaults();
    EXPECT_NE(ReadFile(cfg).find("test-int"), std::string::npos) << c.what;  // the generated file
    EXPECT_EQ(FS_Exists((cfg + ".bak").c_str()), c.kept) << c.what;
    std::string log;
    for (const std::string& l : TakeLines()) log += l;
    EXPECT_EQ(log.find("the old file is kept as") != std::string::npos, c.kept) << c.what << ": " << log;
    if (!c.kept) continue;
    EXPECT_EQ(ReadFile(cfg + ".bak"), c.text) << c.what;
    M_SaveDefaults();  // a second write keeps the user's file, not the generated one
    EXPECT_EQ(ReadFile(cfg + ".bak"), c.text) << c.what;
  }
}

TEST_F(ConfigTest, ExecutingFiles) {
  WriteFile(cfg,
            "# a comment\n"
            "   # another\n"
            "\n"
            "echo one\r\n"
            "nosuch\n"
            "echo two; echo three");
  // A missing file gives 0 and no message.
  EXPECT_EQ(Con_ExecuteFile(dir.file("missing.cfg").c_str(), 0), 0);
  EXPECT_TRUE(TakeLines().empty());
  ASSERT_EQ(Con_ExecuteFile(cfg.c_str(), 0), 1);
  // Comments and blank lines count: nosuch is the fifth line.
  std::string error = cfg + "(5): error executing command";
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"one", "nosuch: no such command or variable.", error,
                                                   "  \"nosuch\"", "two", "three"}));
  // As the main file: silent, but the failing line is still logged.
  ASSERT_EQ(Con_ExecuteFile(cfg.c_str(), 1), 1);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{error, "  \"nosuch\""}));
  // The file that was run has become the configuration path, though no line of this test set it.
  EXPECT_EQ(std::string(Con_ConfigPath()), cfg);
}

TEST_F(ConfigTest, OverlongLineIsSkippedWithAMessage) {
  // The first line has 611 characters, 100 above the limit; the second shows that reading goes on
  // after the skip.
  WriteFile(cfg, "con-alpha 1" + std::string(600, '0') + "\ncon-alpha 7\n");
  Con_ExecuteFile(cfg.c_str(), 0);
  EXPECT_EQ(conAlpha, 7);
  std::string text;
  for (const std::string& l : TakeLines()) text += l;  // the message wraps at the line width
  EXPECT_NE(text.find("(1): line longer than 511 characters, skipped"), std::string::npos) << text;
}

TEST_F(ConfigTest, ExecCommandParsesEachFile) {
  WriteFile(cfg, "echo inside\n");
  Con_ExecuteLine(("exec " + cfg).c_str(), 0);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Parsing " + cfg + ".", "inside"}));
}

// A device read for ever (exec /dev/zero filled memory); it is refused, and
// the next file is read.
TEST_F(ConfigTest, ExecOfADeviceIsRefused) {
  WriteFile(cfg, "echo inside\n");
  Con_ExecuteLine(("exec /dev/zero " + cfg).c_str(), 0);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Parsing /dev/zero.",
                                                   "/dev/zero is not a regular file (a device or a pipe); not read.",
                                                   "Parsing " + cfg + ".", "inside"}));
}

}  // namespace
