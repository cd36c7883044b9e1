// Binding of the game module, plug-in hooks and the start-up sequence, with
// test game modules and a test plug-in. A whole start-up runs in a child
// process; its log file is read afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_hooks.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/system/sys_window.h"
#include "kv_display.h"
#include "kv_test.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

// Checks how the engine binds a game module, loads plug-ins, scans its command line and goes
// through start-up. The binding and scan tests call engine functions in this process and look at
// the shared tables, so they unload or reset that state when done. Most whole runs go through
// RunEngine, which builds a tiny IWAD and runs BW_Main in a child process; the parent then checks
// the exit code, the standard error text and the log file. LibDir picks the folder whose game
// module a test uses, one folder for each variant.
std::string LibDir(const char* variant) { return std::string(STARTUP_LIB_DIR) + "/" + variant; }

std::string boxes;
// Joins title and text with a colon, which is why the expected messages begin with the program's
// name and version: that part is the box title, not the text.
int RecordBox(const char* title, const char* text, int kind) {
  boxes += std::string(title) + ": " + text + "\n";
  return 0;
}

// Scope guard for the message boxes: it empties the record and installs the recorder, and takes
// the recorder out again at the end of the scope. Made inside a loop, it gives each case a fresh
// record.
struct Boxes {
  Boxes() {
    boxes.clear();
    Sys_SetBoxHandler(RecordBox);
  }
  ~Boxes() { Sys_SetBoxHandler(nullptr); }
};

// ---- binding

TEST(GameBinding, CopiesTheTableTheModuleGives) {
  struct {
    const char* variant;
    int result;
    const char* box;
    bool endFrame, translation;
    int ticcmdSize;
  } cases[] = {
      {"full", 1, "", false, true, 8},
      // The table ends before the end-frame slot: what follows stays empty.
      {"short", 1, "", false, false, 0},
      {"noapi", 0, "Kelvarne 1.8.3: InitGameDLL: Failed to get proc address of GetGameAPI (error ", false, false, 0},
      {"none", 0, "Kelvarne 1.8.3: InitGameDLL: Loading of Ostyl.dll failed (error 2).", false, false, 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.variant);
    Boxes b;
    Sys_SetProgramDir(LibDir(c.variant));
    EXPECT_EQ(InitGameDLL(), c.result);
    EXPECT_NE(boxes.find(c.box), std::string::npos) << boxes;
    if (c.result) {
      EXPECT_EQ(boxes, "");
      EXPECT_NE(gx.G_PreInit, nullptr);
      EXPECT_NE(gx.BeginFrame, nullptr);
      // Comparing against the flag checks both directions: a full table must fill the slot, and a
      // short one must leave it null rather than hold a stray value.
      EXPECT_EQ(gx.EndFrame != nullptr, c.endFrame);
      EXPECT_EQ(gx.InitTranslation != nullptr, c.translation);
      EXPECT_EQ(gx.ticcmdSize, c.ticcmdSize);
      EXPECT_EQ(BW_EngineApi()->size, static_cast<int32_t>(sizeof(EngineApiTable)));
      EXPECT_EQ(BW_EngineApi()->version, 10704);
      EXPECT_EQ(*BW_EngineApi()->validCount, 1);
    }
    // Unloading must clear the bound table, also after a failed binding, so that no pointer into
    // an unloaded module stays and the next variant starts from an empty table.
    BW_UnloadGame();
    EXPECT_EQ(gx.G_PreInit, nullptr);
  }
}

// Serves only as a recognisable address to put in the tables and compare; nothing here calls it.
void Slot() {}

// The copy is bounded twice: by the size the giver states, where a field that is only partly
// covered is left out, and by the size of the destination.
TEST(GameBinding, CopyTakesWholeFieldsOnlyAndAtMostItsOwnSize) {
  GameApiTable given{};
  given.G_PreInit = Slot;
  given.G_Ticker = Slot;
  given.polyobjSize = 7;
  GameApiTable copy;
  // A size that ends inside the ticker slot leaves no half pointer.
  KV_CopyTablePrefix(&copy, &given, offsetof(GameApiTable, G_Ticker) + 4);
  EXPECT_EQ(copy.G_PreInit, Slot);
  EXPECT_EQ(copy.G_Ticker, nullptr);
  // Without the limit to the table's own size, this length of almost 4 GB would run far past both
  // structures. With it, the whole table arrives, the ticker slot and the last field checked
  // included.
  KV_CopyTablePrefix(&copy, &given, 0xFFFFFFF0u);  // far too large
  EXPECT_EQ(copy.G_Ticker, Slot);
  EXPECT_EQ(copy.polyobjSize, 7);
}

// Binding itself succeeds here. The refusal comes only when the module's pre-init runs and
// compares versions, so InitGameDLL must give 1 before the fatal error is expected.
TEST(GameBinding, ModuleRefusesAnOlderEngineAtPreInit) {
  Sys_SetProgramDir(LibDir("newer"));
  ASSERT_EQ(InitGameDLL(), 1);
  EXPECT_FATAL(gx.G_PreInit(), "Ostyl requires at least Kelvarne 1.8.5\n");
  BW_UnloadGame();
}

// ---- plug-ins

TEST(Plugins, AtMostTenLoadAndBrokenOnesTakeNoSlot) {
  // Eleven good copies are one more than the limit, so ten can still load after the three broken
  // files have been turned away. One broken name is in capitals, and other.so holds the same good
  // bytes under a name without the qp prefix.
  TempDir dir;
  std::ifstream plugin(LibDir("full") + "/qpTestHooks.so", std::ios::binary);
  std::stringstream bytes;
  bytes << plugin.rdbuf();
  for (char c = 'A'; c <= 'K'; c++) {  // eleven plug-ins
    std::ofstream out(dir.file(std::string("qp") + c + ".so"), std::ios::binary);
    out << bytes.str();
  }
  for (const char* broken : {"qpBroken1.so", "qpBroken2.so", "QPBROKEN3.SO"})
    std::ofstream(dir.file(broken)) << "not a library";
  std::ofstream(dir.file("other.so")) << bytes.str();
  Sys_SetProgramDir(dir.path());
  BW_LoadPlugins();
  EXPECT_EQ(BW_PluginCount(), 10);
  BW_UnloadPlugins();
  EXPECT_EQ(BW_PluginCount(), 0);
  // Hooks are state of the whole process, so they are cleared here to keep later tests from
  // starting with any that are left.
  BW_ClearHooks();
}

// ---- whole runs

int BoxToStderr(const char* title, const char* text, int) {
  fprintf(stderr, "%s: %s\n", title, text);
  return 0;
}

// A child that runs the engine: boxes go to standard error, nothing to read
// on standard input, and no display unless the run wants video.
void DetachChild(bool video = false) {
  if (!video) {
    // This runs in the forked child, so the parent keeps its display variables for the tests that
    // draw.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  Sys_SetBoxHandler(BoxToStderr);
  int fd = open("/dev/null", O_RDONLY);
  if (fd >= 0) dup2(fd, 0);
}

// Holds the folder and the extra options of one run. The folder goes away with the object, so the
// log and the written files must be read while it lives.
struct EngineRun {
  TempDir dir;
  std::vector<std::string> args;
  // Reads the file anew at each call, so it is of use only after the child has ended. A missing
  // log gives an empty text, which then fails any search for a line.
  std::string log() const {
    std::ifstream in(dir.file("Kelvarne.out"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The test game's definitions, where its pre-init names them (below the
// user directory, with no base directory given).
void WriteTestDefs(const TempDir& dir) {
  std::filesystem::create_directories(dir.file("Defs/TestGame"));
  std::ofstream(dir.file("Defs/TestGame/TestGame.qed"))
      << "State { ID = \"S_NULL\"; Tics = -1; Action = \"A_Nothing\"; }\nThing { ID = \"THING\"; }\n";
}

// Starts the engine in a child with the variant's folder as the program
// directory, the temporary folder as the user directory, and the given
// options; the child must end with the exit code.
void RunEngine(EngineRun& run, const char* variant, int exitCode, const char* stderrPattern = "", bool video = false) {
  // The smallest IWAD these runs start with. The lump dump test expects exactly four lumps with
  // PLAYPAL first, so a lump added to the plain set, or a new order, changes what that test must
  // look for.
  wad::Writer iwad;
  iwad.add("PLAYPAL", wad::playpal(wad::greyPalette()));
  iwad.add("PNAMES", wad::Bytes(4, 0));    // no patches
  iwad.add("TEXTURE1", wad::Bytes(4, 0));  // no textures
  iwad.add("F_SKY", wad::flat(7));
  if (video) iwad.add("DLIGHT", wad::Bytes(64 * 64, 128));  // the light texture (this tree has no engine WAD)
  iwad.save(run.dir.file("test.wad"), /*iwad=*/true);
  WriteTestDefs(run.dir);
  std::vector<std::string> words = {"Kelvarne", video ? "-win" : "-dedicated", "-userdir", run.dir.path(), "-gl",
                                    std::string(KV_RUN_DIR) + "/qrKVOpenGL.so", "-iwad", run.dir.file("test.wad")};
  // The extra options follow the IWAD's name, and bare words after -iwad are taken as more files,
  // so run.args should begin with an option.
  words.insert(words.end(), run.args.begin(), run.args.end());
  // The pointers refer to the strings inside words, so words must not grow or change from here on.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  std::string program = LibDir(variant);
  // The engine runs in a child, so its globals and its exit do not touch the test process. Since a
  // return of 0 from BW_Main becomes 99, an exit code of 0 can come only from the engine's own
  // quit.
  EXPECT_EXIT(
      {
        DetachChild(video);
        Sys_SetProgramDir(program);
        int code = BW_Main(static_cast<int>(argv.size()), argv.data());
        _exit(code ? code : 99);  // a failed start-up must not exit with 0
      },
      ::testing::ExitedWithCode(exitCode), stderrPattern);
}

// The lines in order, each found after the one before.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nlog:\n" << log;
    at = found + line.size();
  }
}

TEST(StartUp, RunsTheStepsInOrderAndQuitsWithZero) {
  EngineRun run;
  run.args = {"-command", "echo hello"};
  RunEngine(run, "full", 0);
  std::string log = run.log();
  std::vector<std::string> order = {
      "Con_Init: Initializing the console.\n",
      "Executable: Version 1.7.7 Mar 10 2003 (QGL).\n",
      "testplugin: hook 0\n",
      "Z_Init: Init zone memory allocation daemon.\n",
      "testgame: pre-init\n",
      "Parsing configuration files.\n",
      "W_Init: Init WADfiles.\n",
  };
  // The plug-in hooks do not run in the order of their numbers: 0 comes before the zone is set up,
  // 2 once the WAD files are in, and 1 after the command words, just before the first frame.
  order.push_back("testplugin: hook 2 with data\n");
  for (const char* line : {"Sys_Init: Setting up machine state.\n", "Sys_Init: Initializing keyboard, mouse and joystick.\n",
                           "Sys_InitTimer.\n", "R_Init: Init the refresh daemon.\n", "testgame: translation tables\n",
                           "Net_InitGame: Initializing game data.\n", "Con_StartupInit: Init startup screen.\n",
                           "testgame: post-init light 76 water 0\n", "hello\n", "testplugin: hook 1\n", "testgame: first frame\n",
                           "testgame: shutdown\n"})
    order.push_back(line);
  ExpectInOrder(log, order);
  // This mark stands before warnings in the log, as the test of the missing user directory shows,
  // so a normal start must have none.
  EXPECT_EQ(log.find("--(!)--"), std::string::npos);
  // The game module's configuration file, written at the quit, names the game.
  std::ifstream cfg(run.dir.file("TestGame.cfg"));
  std::string first;
  std::getline(cfg, first);
  EXPECT_EQ(first, "# TestGame 1.0 / Brimwold Engine 1.7.7");
}

TEST(StartUp, ConfigurationFilesRunInTheirPlaces) {
  EngineRun run;
  // Each file echoes its own name, so the log shows when it ran. No option names startup.cfg or
  // autoexec.cfg; the engine must find these two by itself.
  for (const char* name : {"custom.cfg", "early.cfg", "startup.cfg", "autoexec.cfg", "late.cfg"})
    std::ofstream(run.dir.file(name)) << "echo ran-" << name << "\n";
  run.args = {"-config", "custom.cfg", "-cparse", "early.cfg", "-parse", "late.cfg", "-command", "echo ran-command"};
  RunEngine(run, "full", 0);
  ExpectInOrder(run.log(), {"testgame: pre-init\n", "Parsing configuration files.\n", "Custom config file: custom.cfg\n",
                            "Parsing: early.cfg\n", "ran-early.cfg\n", "W_Init: Init WADfiles.\n",
                            "ran-startup.cfg\n", "Sys_Init: Setting up machine state.\n", "testgame: post-init",
                            "ran-autoexec.cfg\n", "Parsing: late.cfg\n", "ran-late.cfg\n", "ran-command\n",
                            "testplugin: hook 1\n"});
  // The main configuration file runs silently; the quit writes it back.
  EXPECT_EQ(run.log().find("ran-custom.cfg"), std::string::npos);
  // The file held only an echo line before the run, so finding the header as its first line proves
  // that the quit rewrote it.
  std::ifstream cfg(run.dir.file("custom.cfg"));
  std::string first;
  std::getline(cfg, first);
  EXPECT_EQ(first, "# TestGame 1.0 / Brimwold Engine 1.7.7");
}

TEST(StartUp, QuitAmongTheCommandWordsEndsStartUpInOrder) {
  EngineRun run;
  // The quit takes effect while the command words run, before hook 1, yet it must still shut the
  // game down and write its configuration file.
  run.args = {"-command", "echo hello", "quit!"};
  RunEngine(run, "full", 0);
  std::string log = run.log();
  ExpectInOrder(log, {"testgame: post-init", "hello\n", "testgame: shutdown\n"});
  EXPECT_EQ(log.find("testplugin: hook 1"), std::string::npos);
  EXPECT_TRUE(std::ifstream(run.dir.file("TestGame.cfg")).good());
}

TEST(StartUp, LumpDumpsEndBeforeTheMachineSetUp) {
  EngineRun dir;
  dir.args = {"-dumpwaddir"};
  // A dump ends the program with exit code 1 even when it worked, so the text on standard error is
  // what tells success from a failed start.
  RunEngine(dir, "full", 1, "---End of lumps---");
  ExpectInOrder(dir.log(), {"W_Init: Init WADfiles.\n", "Lumps (4 total):\n", "0000 - PLAYPAL  (hndl: "});
  EXPECT_EQ(dir.log().find("Sys_Init"), std::string::npos);

  EngineRun lump;
  lump.args = {"-dumplump", "PLAYPAL"};
  RunEngine(lump, "full", 1, "PLAYPAL dumped to PLAYPAL.dum.");
  // Opening at the end makes tellg give the file's size. A palette is 256 colours of 3 bytes, 768
  // in all, so fourteen take 10752 bytes; a missing file gives -1 and fails too.
  std::ifstream dump(lump.dir.file("PLAYPAL.dum"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<long>(dump.tellg()), 14 * 768);  // the whole lump: fourteen palettes
  EXPECT_EQ(lump.log().find("Sys_Init"), std::string::npos);
}

TEST(StartUp, WithVideoTheWindowShowsAndOneFrameIsDrawn) {
  if (!KvEnsureDisplay()) GTEST_SKIP() << "no X server (Xvfb) to draw into";
  EngineRun run;
  // The video run needs the extra light texture lump and keeps the display variables, both of
  // which RunEngine sees to through this flag.
  RunEngine(run, "full", 0, "", /*video=*/true);
  // Not a server: the control panel's help texts are read (this tree has none).
  ExpectInOrder(run.log(), {"QH_ReadStrings: >Data\\CPHelp.txt not found.\n", "Net_InitGame: Initializing game data.\n",
                            "GL_Init: Initializing Brimwold Graphics Library.\n",
                            "Con_StartupInit: Init startup screen.\n", "testgame: post-init", "testgame: first frame\n",
                            "testgame: drawer\n", "testgame: drawer\n", "testgame: shutdown\n"});
}

// The short module's table has neither an end-frame nor a translation slot. The engine must skip
// such null slots instead of calling them, so the run still reaches its first frame and ends with
// 0.
TEST(StartUp, ShortTableSkipsTheSlotsItLacks) {
  EngineRun run;
  RunEngine(run, "short", 0);
  std::string log = run.log();
  ExpectInOrder(log, {"testgame: pre-init\n", "R_Init: Init the refresh daemon.\n", "testgame: post-init",
                      "testgame: first frame\n"});
  EXPECT_EQ(log.find("translation"), std::string::npos);
}

// Covers the limits and defaults: 150 is cut to 100, -5 is raised to 0, and 76 applies when no
// light value is given. The value -5 must be read as a number although it starts with a dash like
// an option. The short and the long water option must do the same.
TEST(StartUp, LightRangeAndWaterDynamicsFromTheCommandLine) {
  struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"-lc", "150"}, "light 100 water 0"},
      {{"-lc", "-5"}, "light 0 water 0"},
      {{"-lc", "42", "-wd"}, "light 42 water 1"},
      {{"-waterdynamics"}, "light 76 water 1"},
  };
  for (auto& c : cases) {
    EngineRun run;
    run.args = c.args;
    RunEngine(run, "full", 0);
    EXPECT_NE(run.log().find(c.line), std::string::npos) << c.line << "\n" << run.log();
  }
}

TEST(StartUp, UnusableLogFileIsReportedAndStartUpGoesOn) {
  EngineRun badOut;
  badOut.args = {"-out", "/nonexistent/dir/log.out"};
  // The expected text is a regular expression, so the parentheses of the message are escaped. Exit
  // code 0 shows that start-up went on without the log file.
  RunEngine(badOut, "full", 0, "Kelvarne 1.8.3: Redirection of stdout failed. You won't see anything that's printf\\(\\)ed.");
}

TEST(StartUp, MissingUserDirectoryIsLoggedOnceTheConsoleIsUp) {
  // RunEngine always passes the temporary folder as the user directory, so this test sets up its
  // own run with a path that does not exist.
  EngineRun run;
  wad::Writer iwad;
  iwad.add("PLAYPAL", wad::playpal(wad::greyPalette()));
  iwad.add("PNAMES", wad::Bytes(4, 0));    // no patches
  iwad.add("TEXTURE1", wad::Bytes(4, 0));  // no textures
  iwad.add("F_SKY", wad::flat(7));
  iwad.save(run.dir.file("test.wad"), /*iwad=*/true);
  WriteTestDefs(run.dir);
  // The IWAD is named without a folder because the child first changes into the temporary one. The
  // log lands there as well, which is how run.log() finds it.
  std::vector<std::string> words = {"Kelvarne", "-dedicated", "-userdir", "/nonexistent/kelvarne/user", "-gl",
                                    std::string(KV_RUN_DIR) + "/qrKVOpenGL.so", "-iwad", "test.wad"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  std::string dir = run.dir.path();
  EXPECT_EXIT(
      {
        DetachChild();
        if (chdir(dir.c_str()) != 0) _exit(98);
        Sys_SetProgramDir(LibDir("full"));
        BW_Main(static_cast<int>(argv.size()), argv.data());
        _exit(99);
      },
      ::testing::ExitedWithCode(0), "");
  ExpectInOrder(run.log(), {"Con_Init: Initializing the console.\n",
                            "--(!)-- User directory not found (check -userdir).\n", "testgame: first frame\n"});
}

TEST(StartUp, FailedStartUpEndsWithNonZeroExit) {
  // The messages serve as patterns for standard error, hence the escaped parentheses. The first
  // two variants fail at binding, the last in the module's pre-init.
  struct {
    const char* variant;
    int code;
    const char* message;
  } cases[] = {
      {"none", 1, "InitGameDLL: Loading of Ostyl.dll failed \\(error 2\\)"},
      {"noapi", 1, "InitGameDLL: Failed to get proc address of GetGameAPI"},
      {"newer", 1, "Ostyl requires at least Kelvarne 1.8.5"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.variant);
    EngineRun run;
    RunEngine(run, c.variant, c.code, c.message);
  }
}

TEST(StartUp, UnusableRendererLibraryEndsWithNonZeroExit) {
  struct {
    std::string library;
    const char* message;
  } cases[] = {
      {"/nonexistent/qrNothing.so", "BW_InitQGL: Loading of /nonexistent/qrNothing.so failed (error 2)."},
      {std::string(KV_BINARY_DIR) + "/tests/kvfakeqgl_v13.so", "BW_InitQGL: Version 13 renderer found. Version 14 is required."},
  };
  // These failures make BW_Main return instead of ending the process, so it can run right here
  // with its boxes recorded. The messages are compared as plain text, so their parentheses are not
  // escaped.
  for (auto& c : cases) {
    SCOPED_TRACE(c.library);
    std::vector<std::string> words = {"Kelvarne", "-gl", c.library};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    Boxes b;
    Sys_SetProgramDir(LibDir("full"));
    EXPECT_NE(BW_Main(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_NE(boxes.find(std::string("Kelvarne 1.8.3: ") + c.message), std::string::npos) << boxes;
    // With no child process to throw away, the renderer and the argument list must be released by
    // hand before the next case.
    BW_ShutdownQGL();
    ArgShutdown();
  }
}

// ---- command-line scans

TEST(CommandLine, BaseDirectory) {
  // Slashes become backslashes, spaces at the end are dropped, and the result ends in exactly one
  // backslash: games\kv gives games\kv\, and "/data/kv/  " gives \data\kv\. When both options are
  // present, -basedir wins over -stdbasedir.
  struct {
    const char* line;
    const char* base;
  } cases[] = {
      {"Kelvarne", ""},
      {"Kelvarne -stdbasedir", "..\\..\\"},
      {"Kelvarne -sbd -basedir \"/data/kv/  \"", "\\data\\kv\\"},
      {"Kelvarne -bd games\\kv", "games\\kv\\"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    ArgInit(c.line);
    // The character after the dash picks the short form: b gives -bd for -basedir, and s gives
    // -sbd for -stdbasedir. ArgInit comes first in each case, and the aliases are added again
    // after it.
    for (const char* alias : {"-basedir", "-stdbasedir"}) ArgAddAlias(alias, alias[1] == 'b' ? "-bd" : "-sbd");
    BW_SetBaseDir();
    EXPECT_EQ(bw_startup.baseDir, c.base);
    BW_SetMainDefsName("Corva\\Corva.qed");
    EXPECT_EQ(bw_startup.mainDefsName, std::string(c.base) + "Defs\\Corva\\Corva.qed");
  }
  // Scanning a line without options replaces the base directory left by the last case, so later
  // tests do not inherit it.
  ArgInit("Kelvarne");
  BW_SetBaseDir();
  ArgShutdown();
}

TEST(CommandLine, FilesAndCommandWords) {
  // Bare words after a file option are files until the next option, and those after a command
  // option are commands. A word before any option, such as x.wad in the fifth case, belongs to
  // neither. Option names match in either case, and several file options add to one list in order.
  struct {
    std::string line;
    std::vector<std::string> files;
    std::vector<std::string> commands;
  } cases[] = {
      {"Kelvarne -cmd \"echo " + std::string(600, 'x') + "\" b", {}, {"b"}},  // cut by the command line: not run
      {"Kelvarne -command a b -file x.wad", {"x.wad"}, {"a", "b"}},
      {"Kelvarne -file a.wad -FILE b.wad -iwad i.wad c.wad -f d.wad", {"a.wad", "b.wad", "i.wad", "c.wad", "d.wad"}, {}},
      {"Kelvarne -file", {}, {}},
      {"Kelvarne x.wad -cmd", {}, {}},
      {"Kelvarne -cmd \"echo hello\" -CMD quit!", {}, {"echo hello", "quit!"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    ArgInit(c.line.c_str());
    // The file list grows with each call, so it must be emptied or a case would also see the files
    // of the one before.
    BW_ResetStartup();
    BW_AddCommandLineFiles();
    EXPECT_EQ(bw_startup.startupFiles, c.files);
    std::vector<std::string> words;
    for (const char* w : BW_CommandWords()) words.push_back(w);
    EXPECT_EQ(words, c.commands);
    // The array form carries no count; a null pointer right after the last name marks its end.
    const char* const* array = BW_StartupFileArray();
    EXPECT_EQ(array[c.files.size()], nullptr);
  }
  // Commas, semicolons, spaces and tabs all separate names, and a run of them, as in ", " or at
  // the end, adds no empty name. The last case above left no files, so the four counted all come
  // from this text.
  BW_AddStartupFileList("one.wad, two.wad;three.wad\tfour.wad  ");
  EXPECT_EQ(bw_startup.startupFiles.size(), 4u);
  EXPECT_EQ(bw_startup.startupFiles.back(), "four.wad");
  BW_ResetStartup();
  ArgShutdown();
}

}  // namespace
