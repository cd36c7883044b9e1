// A start-up that cannot go on, in the real program as a player meets it:
// an IWAD that is missing, cut short or far too small, a data file that can
// stand in for the IWAD, a display whose message box cannot be drawn, and a
// user folder named without the program's folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

struct Geometry {
  std::string window;
  int x = 0, y = 0, width = 0, height = 0;
};

// The message box: a visible window of the program's title once the log
// holds the text (the main window and the start-up window are gone by then
// on the fatal path, and hidden while the start-up asks).
Geometry FindBox(const std::string& log, const std::string& text) {
  Geometry g;
  if (!WaitForText(log, text, 60)) return g;
  // The program's own windows have its class; the box has none. Its line
  // of the tree: id "title": ()  WIDTHxHEIGHT+X+Y  +X+Y
  for (int tries = 0; tries < 100 && g.window.empty(); tries++) {
    ProgramOptions options;
    options.timeoutSeconds = 10;
    ProgramResult tree = RunProgram("/usr/bin/xwininfo", {"-root", "-tree"}, options);
    std::istringstream lines(tree.output);
    for (std::string line; std::getline(lines, line);) {
      size_t name = line.find("\"Kelvarne"), bare = line.find("\": ()  ");
      if (name == std::string::npos || bare == std::string::npos) continue;
      std::istringstream(line) >> g.window;
      sscanf(line.c_str() + bare + 7, "%dx%d+%d+%d", &g.width, &g.height, &g.x, &g.y);
    }
    if (g.window.empty()) usleep(100000);
  }
  return g;
}

// The screen of the display in use, as xdpyinfo-free as it gets.
void ScreenSize(int* width, int* height) {
  ProgramResult shape = Xdotool({"getdisplaygeometry"});
  std::istringstream(shape.output) >> *width >> *height;
}

struct Background {
  TempDir user;
  KelvarneRun run;
  std::atomic<int> pid{0};
  ProgramResult result;
  std::thread thread;
  std::string Log() const { return user.file("Kelvarne.out"); }
  void Start(const std::string& iwad) {
    run.started = [this](int p) { pid = p; };
    thread = std::thread([this, iwad] { result = RunKelvarne(user, iwad, run); });
  }
  void Stop() {
    if (thread.joinable()) thread.join();
  }
};

// Each IWAD that cannot be used ends the start-up with a box that fits the
// screen and a message that names the file given and why, whole.
TEST(StartupProblemsRun, AnUnusableIwadEndsWithABoxOnTheScreenThatNamesItWhole) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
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
  int screenWidth = 0, screenHeight = 0;
  ScreenSize(&screenWidth, &screenHeight);
  ASSERT_GT(screenHeight, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Background b;
    PrepareUserDir(b.user, /*realGame=*/true);
    std::string iwad = c.iwad;
    if (iwad.empty()) {
      iwad = b.user.file("Vorn2.wad");
      std::ifstream in(vorn2, std::ios::binary);
      std::string bytes(static_cast<size_t>(c.size), '\0');
      in.read(bytes.data(), c.size);
      std::ofstream(iwad, std::ios::binary) << bytes;
    }
    b.run.video = true;
    b.run.realGame = true;
    b.run.timeoutSeconds = 120;
    b.Start(iwad);
    Geometry box = FindBox(b.Log(), "W_CheckIWAD: Init aborted");
    if (!box.window.empty()) {
      Xdotool({"windowfocus", "--sync", box.window});
      Xdotool({"key", "Return"});
    }
    // Without a box the program ends by itself.
    b.Stop();
    std::string log = ReadTextFile(b.Log());
    ASSERT_FALSE(b.result.timedOut) << log;
    EXPECT_EQ(b.result.exitCode, 1) << b.result.output;
    EXPECT_FALSE(box.window.empty()) << "no message box:\n" << b.result.output;
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width, screenWidth) << box.width;
    EXPECT_LE(box.y + box.height, screenHeight) << box.height;
    EXPECT_EQ(MissingInOrder(log, {"W_CheckIWAD: Init aborted: no IWAD could be used:\n", c.reason + "\n",
                                   "  No IWAD in the default places (", " tried; the log lists them).\n"}),
              "")
        << log;
  }
}

// A data file that holds what the game draws with (here a copy of Vorn.wad
// marked as a patch WAD) can stand in for the missing IWAD: the question
// names the IWAD given, fits the screen, and Yes goes on to the title.
TEST(StartupProblemsRun, GoingOnWithoutTheIwadIsAskedOnTheScreenAndYesReachesTheTitle) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  Background b;
  PrepareUserDir(b.user, /*realGame=*/true);
  {
    std::ifstream in(data + "/iwad/Vorn.wad", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.replace(0, 4, "PWAD");
    std::ofstream(b.user.file("standin.wad"), std::ios::binary) << bytes;
  }
  std::filesystem::copy_file(data + "/iwad/Vorn.gwa", b.user.file("standin.gwa"));
  b.run.video = true;
  b.run.realGame = true;
  b.run.timeoutSeconds = 120;
  b.run.args = {"-file", b.user.file("standin.wad"), "-command", "after 1 \"echo main-loop-running\"", "after 35 quit!"};
  b.Start("/nonexistent/Vorn.wad");
  Geometry box = FindBox(b.Log(), "Are you sure you want to continue?");
  int screenWidth = 0, screenHeight = 0;
  ScreenSize(&screenWidth, &screenHeight);
  if (!box.window.empty()) {
    Xdotool({"windowfocus", "--sync", box.window});
    Xdotool({"key", "Return"});  // Yes
  } else if (b.pid.load() > 0) {
    kill(b.pid.load(), SIGKILL);
  }
  b.Stop();
  std::string log = ReadTextFile(b.Log());
  ASSERT_FALSE(box.window.empty()) << "no question on the screen:\n" << log;
  EXPECT_LE(box.y + box.height, screenHeight) << box.height;
  EXPECT_LE(box.x + box.width, screenWidth) << box.width;
  EXPECT_EQ(MissingInOrder(log, {"W_CheckIWAD: No IWAD could be used:\n  /nonexistent/Vorn.wad: not found\n",
                                 "main-loop-running\n"}),
            "")
      << log;
  EXPECT_EQ(b.result.exitCode, 0) << b.result.output;
}

// An X server of its own without the X core fonts: the message box cannot
// be drawn there although the display works.
struct BareDisplay {
  pid_t pid = -1;
  std::string name;
  BareDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-fp",
             "built-ins", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n > 0) name = ":" + std::to_string(atoi(buf));
  }
  ~BareDisplay() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(StartupProblemsRun, AQuestionThatCannotBeDrawnLogsWhy) {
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
  options.timeoutSeconds = 120;
  options.env = {"ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null", "DISPLAY=" + display.name};
  // In a session of its own the program has no terminal to ask on.
  ProgramResult r = RunProgram("/usr/bin/setsid",
                               {KelvarnePath(), "-win", "-userdir", user.path(), "-iwad", "/nonexistent/Vorn.wad", "-file",
                                user.file("standin.wad")},
                               options);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"Sys_AskYesNo: the message box could not be shown on the display (",
                                 "xfonts-base.\n", "Sys_AskYesNo: no terminal either to ask \"No IWAD could be used:\n"}),
            "")
      << log;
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
