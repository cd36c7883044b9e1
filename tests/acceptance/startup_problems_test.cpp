// A start-up that cannot go on, in the real program as a player meets it:
// an IWAD that is missing, cut short or far too small, a data file that can
// stand in for the IWAD, a display where a message box cannot be answered,
// and a user folder named without the program's folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

// Runs the run tree's program with a terminal of its own as its controlling
// terminal, its standard input and output; answers "y" once the terminal
// shows a question. Returns the exit code, or -1 when it had to be killed.
int RunOnTerminal(const std::vector<std::string>& args, const std::string& workDir, std::string* shown) {
  std::vector<std::string> words = {KelvarnePath()};
  words.insert(words.end(), args.begin(), args.end());
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(workDir.c_str()) != 0) _exit(126);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(words[0].c_str(), argv.data());
    _exit(127);
  }
  auto start = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  bool answered = false;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (seconds() > 600) {  // a bound for a busy machine
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(master);
      return -1;
    }
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    if (poll(&p, 1, 50) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) shown->append(buf, static_cast<size_t>(n));
    }
    if (!answered && shown->find("(y/n)") != std::string::npos) {
      answered = write(master, "y\n", 2) == 2;
    }
  }
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each IWAD that cannot be used ends the start-up with a message that names
// the file given and why, whole; on a display without a window manager the
// box goes to the terminal (standard error) instead of waiting for ever.
TEST(StartupProblemsRun, AnUnusableIwadEndsWithAMessageThatNamesItWhole) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string vorn2 = data + "/iwad/Vorn2.wad";
  struct Case {
    const char* what;
    std::string iwad;  // "" for a file of the first size bytes of Vorn2.wad
    long size;
    std::string reason;
  } cases[] = {
      {"missing", "/nonexistent/Vorn.wad", 0, "/nonexistent/Vorn.wad: not found"},
      {"cut short", "", 5000000, "refused: directory of 3645 lumps at 28470066 runs past the end of the file (5000000 bytes)"},
      {"100 bytes", "", 100, "refused: directory of 3645 lumps at 28470066 runs past the end of the file (100 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    std::string iwad = c.iwad;
    if (iwad.empty()) {
      iwad = user.file("Vorn2.wad");
      std::ifstream in(vorn2, std::ios::binary);
      std::string bytes(static_cast<size_t>(c.size), '\0');
      in.read(bytes.data(), c.size);
      std::ofstream(iwad, std::ios::binary) << bytes;
    }
    KelvarneRun run;
    run.video = true;
    run.realGame = true;
    run.timeoutSeconds = 600;  // a bound for a busy machine
    ProgramResult r = RunKelvarne(user, iwad, run);
    std::string log = ReadTextFile(user.file("Kelvarne.out"));
    ASSERT_FALSE(r.timedOut) << log;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (const std::string* text : {&log, &r.output})
      EXPECT_EQ(MissingInOrder(*text, {"W_CheckIWAD: Init aborted: no IWAD could be used:\n", c.reason + "\n",
                                       "  No IWAD in the default places (", " tried; the log lists them).\n"}),
                "")
          << *text;
  }
}

// A data file that holds what the game draws with (here a copy of Vorn.wad
// marked as a patch WAD) can stand in for the missing IWAD: the question
// names the IWAD given, is asked on the terminal where no box can be
// answered, and Yes goes on to the title.
TEST(StartupProblemsRun, GoingOnWithoutTheIwadIsAskedAndYesReachesTheTitle) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  {
    std::ifstream in(data + "/iwad/Vorn.wad", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.replace(0, 4, "PWAD");
    std::ofstream(user.file("standin.wad"), std::ios::binary) << bytes;
  }
  std::filesystem::copy_file(data + "/iwad/Vorn.gwa", user.file("standin.gwa"));
  std::string shown;
  int code = RunOnTerminal({"-win", "-userdir", user.path(), "-gl", std::string(KV_RUN_DIR) + "/qrKVOpenGL.so", "-iwad",
                            "/nonexistent/Vorn.wad", "-file", user.file("standin.wad"), "-command",
                            "after 1 \"echo main-loop-running\"", "after 35 quit!"},
                           user.path(), &shown);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  EXPECT_EQ(code, 0) << shown;
  EXPECT_NE(shown.find("/nonexistent/Vorn.wad: not found"), std::string::npos) << shown;
  EXPECT_EQ(MissingInOrder(log, {"W_CheckIWAD: No IWAD could be used:\n  /nonexistent/Vorn.wad: not found\n",
                                 "main-loop-running\n"}),
            "")
      << log;
}

// A display that cannot be opened: the program says so and ends, where it
// ran before with no window anyone saw (the video layer fell back to drawing
// into memory).
TEST(StartupProblemsRun, ADisplayThatCannotBeOpenedEndsTheProgram) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  ProgramOptions options;
  options.workDir = user.path();
  options.timeoutSeconds = 120;
  options.env = {"ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null", "DISPLAY=:65000", "WAYLAND_DISPLAY=",
                 "SDL_VIDEODRIVER="};
  ProgramResult r = RunProgram(KelvarnePath(), {"-win", "-userdir", user.path(), "-iwad", data + "/iwad/Vorn.wad",
                                                "-command", "after 10 quit!"},
                               options);
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_EQ(r.signal, 0) << r.output;
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("Couldn't initialize application."), std::string::npos) << r.output;
}

// An X server of its own, without a window manager (and without the X
// core fonts): no box can be answered there although the display works.
struct BareDisplay {
  pid_t pid = -1;
  std::string name;
  BareDisplay() {
    if (!KvStartXvfb({"-screen", "0", "800x600x24", "-nolisten", "tcp", "-fp", "built-ins"}, &pid, &name)) name.clear();
  }
  ~BareDisplay() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(StartupProblemsRun, AQuestionThatCannotBeAnsweredInABoxLogsWhy) {
  REQUIRE_GAME_DATA(data);
  BareDisplay display;
  if (display.name.empty()) {
    if (getenv("CI") && std::string(getenv("CI")) == "true") FAIL() << "no Xvfb";
    GTEST_SKIP() << "no Xvfb";
  }
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  {
    std::ifstream in(data + "/iwad/Vorn.wad", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.replace(0, 4, "PWAD");
    std::ofstream(user.file("standin.wad"), std::ios::binary) << bytes;
  }
  ProgramOptions options;
  options.workDir = user.path();
  options.timeoutSeconds = 600;  // a bound for a busy machine
  options.env = {"ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null", "DISPLAY=" + display.name};
  // In a session of its own the program has no terminal to ask on.
  ProgramResult r = RunProgram("/usr/bin/setsid",
                               {KelvarnePath(), "-win", "-userdir", user.path(), "-iwad", "/nonexistent/Vorn.wad", "-file",
                                user.file("standin.wad")},
                               options);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"Sys_AskYesNo: the display has no window manager, so a message box could not be "
                                 "answered.\n",
                                 "Sys_AskYesNo: no terminal either to ask \"No IWAD could be used:\n"}),
            "")
      << log << r.output;
  EXPECT_EQ(log.find("no display and no terminal"), std::string::npos) << log;
}

// -userdir alone: the definitions are looked for in the user folder, and
// the message says where and what -basedir is for.
TEST(StartupProblemsRun, AUserFolderWithoutTheProgramsFolderSaysWhereTheDefinitionsWereLookedFor) {
  REQUIRE_GAME_DATA(data);
  TempDir user;  // holds neither Data nor Defs
  KelvarneRun run;
  run.realGame = true;
  run.input = "quit!\n";
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 1) << r.output;
  const std::string folder = std::filesystem::canonical(user.path()).string();
  EXPECT_EQ(MissingInOrder(log, {"BW_ReadDefs: No state or mobj definitions found!\n",
                                 "  " + folder + "/Defs/Corva/Corva.qed.\n",
                                 "-basedir names the program's folder, the one that holds Data and Defs.\n"}),
            "")
      << log;
}

}  // namespace
