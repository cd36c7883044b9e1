// The fatal path of the real program: shutdown, the log and exit code 1.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "console_fixture.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_con.h"
#include "kv_test.h"

namespace {

// A file that can't be opened yields an empty string, so a missing log shows up as a failed
// comparison in the test and not as an error here.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int CCmdFailFatally(int, char**) { Con_FatalError("Failed %d", 7); }

int shutdownCalls = 0;
// Raises a fatal error while one is already being handled. The counter goes into the message, so
// "second error 1" in the log proves that this step ran once and was not entered again.
void ShutdownThatFails() {
  shutdownCalls++;
  Con_FatalError("second error %d", shutdownCalls);
}

class FatalTest : public ConsoleTest {
 protected:
  TempDir dir;

  // In the child: the log and the configuration file in the folder.
  void StartProgram() {
    // The folder must change first, because the log and the configuration are opened by relative
    // names. Code 3 keeps a failed setup apart from the code 1 that the tests expect.
    if (chdir(dir.path().c_str()) != 0) _exit(3);
    if (!freopen("Kelvarne.out", "w", stdout)) _exit(3);
    // Unbuffered, so what was printed is in the file however the process ends.
    setvbuf(stdout, nullptr, _IONBF, 0);
    conDump = 1;
    Con_SetConfigPath("Ostyl.cfg");
    static Ccmd cmd[] = {{"failfatally", CCmdFailFatally, "Fails."}, {nullptr, nullptr, nullptr}};
    Con_RegisterCommands(cmd);
  }
};

TEST_F(FatalTest, CommandRaisingFatalErrorEndsWithCodeOneAndTheLog) {
  std::ofstream(dir.file("Ostyl.cfg")) << "con-alpha 10\n";
  // The block runs in a child process and the pattern is matched against its stderr. The
  // redirected stdout is seen by the parent only through the file, which it reads afterwards.
  EXPECT_EXIT(
      {
        StartProgram();
        Con_Print("line one\nline two\n");
        Con_ExecuteLine("failfatally", 0);
      },
      ::testing::ExitedWithCode(1), "line one\nline two\n\nFailed 7");
  std::string log = ReadFile(dir.file("Kelvarne.out"));
  EXPECT_NE(log.find("line two\nFailed 7\n"), std::string::npos) << log;
  // The fatal exit must leave the configuration as it was written above.
  EXPECT_EQ(ReadFile(dir.file("Ostyl.cfg")), "con-alpha 10\n");
}

// The box shows the recent messages whole, not cut where the console's
// text buffer wraps them, also when the dedicated text console is open.
TEST_F(FatalTest, BoxShowsTheRecentMessagesWhole) {
  // 97 characters, while the text buffer wraps at 70. A box built from wrapped lines would break
  // inside "runs" and miss the pattern.
  const char* kLong = "W_AddFile: ERROR: Vorn refused: directory of 2000 lumps at 27220478 runs past the end of the file";
  for (bool textConsole : {false, true}) {
    EXPECT_EXIT(
        {
          StartProgram();
          if (textConsole) Sys_ConOpen(open("/dev/null", O_RDONLY), open("/dev/null", O_WRONLY), false, 80, 25);
          Con_Print("first\nsecond\n%s\nlast\n", kLong);
          Con_FatalError("W_CheckIWAD: Init aborted.");
        },
        ::testing::ExitedWithCode(1),
        "second\nW_AddFile: ERROR: Vorn refused: directory of 2000 lumps at 27220478 runs past the end of the "
        "file\nlast\n\nW_CheckIWAD: Init aborted.")
        << (textConsole ? "text console" : "text buffer");
  }
}

TEST_F(FatalTest, FatalErrorDuringTheFatalPathOnlyEnds) {
  EXPECT_EXIT(
      {
        StartProgram();
        ConFatalSteps steps{};
        steps.sysShutdown = ShutdownThatFails;
        Con_SetFatalSteps(steps);
        Con_FatalError("first error");
      },
      ::testing::ExitedWithCode(1), "^first error\n$");  // the error that started it, not the second
  // stderr has only the first error, which the anchored pattern enforces, while the log has both.
  std::string log = ReadFile(dir.file("Kelvarne.out"));
  EXPECT_EQ(log, "first error\nsecond error 1\n");
}

TEST_F(FatalTest, EmptyMessageShowsNoBoxButOpensTheLog) {
  // If the box step ran, its "box shown" would break the anchored pattern. The log step must
  // receive the name given after -out.
  EXPECT_EXIT(
      {
        StartProgram();
        ArgInit("Kelvarne -out other.log");
        ConFatalSteps steps{};
        steps.messageBox = [](const char*, int) { fputs("box shown\n", stderr); };
        steps.openLog = [](const char* file) { fprintf(stderr, "open %s\n", file); };
        Con_SetFatalSteps(steps);
        Con_FatalError("%s", "");
      },
      ::testing::ExitedWithCode(1), "^open other.log\n$");
}

TEST_F(FatalTest, MissingGlNodesWritesAdviceToTheLog) {
  EXPECT_EXIT(
      {
        StartProgram();
        Con_FatalGwaError("MAP01", 0);
      },
      ::testing::ExitedWithCode(1), "");
  // The empty pattern accepts any stderr text, so the exact log comparison carries this test.
  EXPECT_EQ(ReadFile(dir.file("Kelvarne.out")),
            "\n\nERROR: MAP01\n\n      No accompanying GWA file found.\n\n"
            "Use the GL node builder shipped with Kelvarne to create a gwa file.\nSee the OstylREADME.txt.\n");
}

// The catcher turns the fatal error into an exception, so no child process is needed. Length
// starts at 0, so the test also fails if nothing is thrown.
TEST_F(FatalTest, LongMessageIsCutTo255) {
  FatalCatcher catcher;
  size_t length = 0;
  try {
    Con_FatalError("%s", std::string(400, 'x').c_str());
  } catch (const KvFatal& f) {
    length = f.message.size();
  }
  EXPECT_EQ(length, 255u);
}

}  // namespace
