// Console scripts fed to the dedicated server's piped input, and the
// registry's typed access.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/main/bw_main.h"
#include "console_fixture.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/system/sys_con.h"
#include "kv_test.h"

namespace {

// Runs command lines through the console and compares what it prints and changes. The table-driven
// tests write lines to a pipe that stands in for the server's input, let Sys_ConPostEvents run
// them, advance delayed commands with Tick and compare the output pipe with the expected text.
// Further tests call Con_ExecuteLine, Con_ExecuteLineFrom or the registry directly and look at
// TakeLines, Con_RecentLines, captured output or the variables themselves. Aliases and links live
// in shared state, so a case has to undo what would disturb the next.
struct ScriptCase {
  const char* name;
  std::vector<std::string> steps;  // a command line, or "tick N" to run N tics
  std::string expected;            // the console output
};

class ConsoleScript : public ConsoleTest, public ::testing::WithParamInterface<ScriptCase> {};

// Takes what the pipe holds now. The descriptor must be non-blocking: with the writing end still
// open, a read of an empty pipe would wait for ever instead of returning -1 and ending the loop.
std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

TEST_P(ConsoleScript, PipedInputGivesExpectedOutput) {
  const ScriptCase& c = GetParam();
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  // Input is made non-blocking as its writing end stays open, where a plain read of the empty pipe
  // would wait.
  fcntl(in[0], F_SETFL, O_NONBLOCK);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  Sys_ConOpen(in[0], out[1], false, 80, 25);
  std::string output;
  for (const std::string& step : c.steps) {
    // rfind from position 0 can match just at the start, so this tests a prefix; "tick 34" gives
    // 34 tics.
    if (step.rfind("tick ", 0) == 0) {
      Tick(std::stoi(step.substr(5)));
    } else {
      std::string line = step + "\n";
      ASSERT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
      Sys_ConPostEvents();
    }
    // Draining after each step keeps the pipe from filling up and blocking the console's writes.
    output += Drain(out[0]);
  }
  EXPECT_EQ(output, c.expected);
  // The console is closed before its descriptors, so that it does not hold closed ones.
  Sys_ConClose();
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

// Each case starts from the fixture's values, such as con-alpha at 75. Timed cases check both
// sides of a limit: with "after 35" the line is still waiting after tick 34 and runs in the next
// tic. In Repeat each further 35 tics give one r, three in all, and the last 100 tics show that no
// fourth comes. With force, 500 goes in where 150 is refused.
const ScriptCase kScripts[] = {
    {"AliasArguments", {"alias pq \"echo %1 %0\"", "pq p q"}, "p\np\nq\n"},
    {"AliasArgumentMissing", {"alias one \"echo [%2]\"", "one a"}, "[]\n"},
    {"RangeBothLimits", {"con-alpha 150", "con-alpha"}, "Error: 0 <= con-alpha <= 100\ncon-alpha = 75\n"},
    {"RangeLowerOnly", {"test-nomax 0"}, "Error: test-nomax >= 1\n"},
    {"RangeUpperOnly", {"test-nomin 11", "test-nomin -50", "test-nomin"}, "Error: test-nomin <= 10\ntest-nomin = -50\n"},
    {"BaseZeroParsingAndForce", {"con-alpha 0x20", "con-alpha", "con-alpha force 500", "con-alpha"},
     "con-alpha = 32\ncon-alpha = 500\n"},
    {"ByteKeepsLowBits", {"test-byte 257", "test-byte"}, "test-byte = 1\n"},
    {"VariableWithTwoValuesPrints", {"con-alpha 1 2"}, "con-alpha = 75\n"},
    {"Protected",
     {"test-protected 2", "test-protected force 2", "test-protected"},
     "test-protected is protected. You shouldn't change its value.\n"
     "Use the command: 'test-protected force 2' to modify it anyway.\n"
     "test-protected : 2\n"},
    {"AfterRunsThirtyFiveTicsLater", {"after 35 \"echo tick\"", "tick 34", "echo -", "tick 1"}, "-\ntick\n"},
    {"AfterTheLongestDelayWaits", {"after 2147483647 \"echo never\"", "tick 2", "echo -"}, "-\n"},
    {"AfterNegativeRunsAtOnce", {"after -5 \"echo now\"; echo later"}, "later\nnow\n"},  // queued behind the rest of the line, same run
    {"Repeat",
     {"repeat 3 35 \"echo r\"", "tick 34", "echo a", "tick 1", "echo b", "tick 35", "echo c", "tick 35", "echo d", "tick 100"},
     "a\nr\nb\nr\nc\nr\nd\n"},
    {"Semicolons", {"echo a; echo \"b;c\"", ";;;", "echo d;;;echo e"}, "a\nb;c\nd\ne\n"},
    {"QuotesAndEscapes", {"echo \"a b\" \"\" \\\"q\\\" \"x\\\\y\""}, "a b\n\n\"q\"\nx\\y\n"},
    {"CommandShadowsVariableAndAlias", {"test-shadow"}, ""},
    {"UnknownWord", {"nosuch 1"}, "nosuch: no such command or variable.\n"},
    {"FailingHandler", {"inc nosuch"}, "Error: 'inc' failed.\n"},
    {"SelfAliasOverflows", {"alias loop loop", "loop", "echo after"},
     "Console execution buffer overflow! Everything \"loop\" started is canceled.\nafter\n"},
    // What another line queued, a quit say, outlives the overflow.
    {"OverflowKeepsOtherLines", {"after 2 \"echo kept\"", "alias loop loop", "loop", "tick 2"},
     "Console execution buffer overflow! Everything \"loop\" started is canceled.\nkept\n"},
    {"IncDecClampUnlessForced",
     {"con-alpha 100", "inc con-alpha", "con-alpha", "inc con-alpha force", "con-alpha", "dec con-alpha", "con-alpha"},
     "con-alpha = 100\ncon-alpha = 101\ncon-alpha = 100\n"},
    {"SubTruncatesToward0", {"sub test-int 1.5", "test-int", "add test-float 0.25", "test-float"},
     "test-int = 1\ntest-float = 0.75\n"},
    {"ListVarsFilter", {"listvars con-a"}, "Console variables:\n  con-alpha = 75\n"},
    {"ListVarsHidesOldNamesAndSecrets", {"test-secret hunter2", "listvars test-s", "listvars bga"},
     "Console variables:\n  test-secret = ********\n  test-shadow = 3\n  test-string = \nConsole variables:\n"},
    {"ListCmdsFilter", {"listcmds lista"}, "Console commands:\n  listaliases\n"},
    {"ListAliases", {"alias zz \"echo 1\"", "listaliases z"}, "Aliases:\n  zz == echo 1\n"},
    {"AliasDeleteAndMissing", {"alias zz \"echo 1\"", "alias zz", "alias zz", "zz"},
     "Alias 'zz' deleted.\nzz: no such command or variable.\n"},
    {"Help", {"help (what)", "help echo", "help con-alpha", "help nothing"},
     "You've got to be kidding!\nEcho the parameters on separate lines.\nConsole background translucency."
     "There's no help about 'nothing'.\n"},
    {"SetGamma", {"setgamma", "setgamma 9", "setgamma 4", "setgamma 0x1", "setgamma -3", "setgamma 0"},
     "Usage: setgamma (0-4)\nGamma correction set to level 4.\nGamma correction already set to 4.\n"
     "Gamma correction set to level 1.\nGamma correction set to level 0.\nGamma correction already set to 0.\n"},
    {"FontUsage", {"font", "font a b c"},
     "Usage: font (cmd) (args)\nCommands: default, name, size, xsize, ysize.\n"
     "Names: Fixed, Fixed12, System, System12, Large, Small7, Small8, Small10.\nSize 1.0 is normal.\n"
     "Usage: font (cmd) (args)\nCommands: default, name, size, xsize, ysize.\n"
     "Names: Fixed, Fixed12, System, System12, Large, Small7, Small8, Small10.\nSize 1.0 is normal.\n"},
    {"Usage", {"after 1", "repeat"},
     "Usage: after (tics) (cmd)\nFor example, 'after 35 \"echo End\"'.\n"
     "Usage: repeat (count) (interval) (cmd)\nFor example, 'repeat 10 35 \"screenshot\".\n"},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, ConsoleScript, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, PipedInputRunsItsLastLineAtTheEnd) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  Sys_ConOpen(in[0], out[1], false, 80, 25);
  ASSERT_EQ(write(in[1], "echo a\r\necho b", 15), 15);
  // Closing the writing end makes the reader see the end of input, the one sign that the last
  // line, which has no line break, is complete.
  close(in[1]);
  Sys_ConPostEvents();
  Sys_ConPostEvents();  // after the end nothing more is read
  EXPECT_EQ(Drain(out[0]), "a\nb\n");
  Sys_ConClose();
  for (int fd : {in[0], out[0], out[1]}) close(fd);
}

// A repeat count past what one line may start stops at the first command
// refused (it looped two billion times before); a line typed while the
// buffer is full still goes in, delayed or not.
TEST_F(ConsoleTest, RepeatStopsAtTheLinesBoundAndLaterLinesStillGoIn) {
  // Both numbers are the largest int, so the refusal must stop the queueing itself; no repeat
  // after the first would become due during the test.
  Con_ExecuteLine("repeat 2147483647 2147483647 \"echo never\"", 0);
  std::vector<std::string> last = Con_RecentLines(1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0],
            "Console: \"repeat 2147483647 2147483647 \"echo never\"\" started more than 65536 commands; the rest are "
            "not run.");
  // Delayed by one tic, this goes in while the earlier line still fills the buffer: the bound
  // counts what one line started, not everything queued.
  Con_ExecuteLine("after 1 \"echo later\"", 0);
  Con_ExecuteLine("echo now", 0);
  EXPECT_EQ(Con_RecentLines(1)[0], "now");
  Tick(1);
  EXPECT_EQ(Con_RecentLines(1)[0], "later") << "a new line is queued though the buffer is full";
}

// Lines whose commands multiply, now or tic by tic, end with the message
// that names the line; what the program queues after them (its -command
// lines, their quit) still runs.
TEST_F(ConsoleTest, ALineThatMultipliesItsCommandsIsStopped) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int tics;
    const char* line;  // named in the message
  } cases[] = {
      {"repeated now", {"repeat 2147483647 0 \"echo x\""}, 0, "repeat 2147483647 0 \"echo x\""},
      {"an alias that doubles", {"alias a \"a;a\"", "a"}, 0, "a"},
      {"an alias that chains", {"alias loop \"l;loop\"", "loop"}, 0, "loop"},
      {"an alias that doubles each tic", {"alias a \"after 1 a; after 1 a\"", "a"}, 20, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    {
      conDump = 1;  // the lines run go to the log, not to the test's output
      // The block ends the capture's life before the checks print anything; the text is copied out
      // while the capture still exists.
      StdoutCapture log;
      for (const std::string& line : c.lines) Con_ExecuteLine(line.c_str(), 0);
      // The last case doubles its copies each tic and reaches 2^16 = 65536 after sixteen, so 20
      // tics are enough; the others need none.
      Tick(c.tics);
      Con_ExecuteLine("after 3 \"echo still-runs\"", 0);
      Tick(25);
      conDump = 0;
      text = log.Text();
    }
    EXPECT_NE(text.find(std::string("Console: \"") + c.line + "\" started more than 65536 commands; the rest are not run."),
              std::string::npos);
    EXPECT_NE(text.find("still-runs\n"), std::string::npos);
    // Removes the aliases because the cases reuse the names a and loop.
    Con_ExecuteLine("alias a; alias loop", 0);
  }
}

TEST_F(ConsoleTest, FontScalesAboveZeroOrOne) {
  Con_ExecuteLine("font size 2.5", 0);
  EXPECT_FLOAT_EQ(conFont.sizeX, 2.5f);
  EXPECT_FLOAT_EQ(conFont.sizeY, 2.5f);
  Con_ExecuteLine("font ysize 0", 0);
  Con_ExecuteLine("font xsize 0.5", 0);
  EXPECT_FLOAT_EQ(conFont.sizeX, 0.5f);
  EXPECT_FLOAT_EQ(conFont.sizeY, 1.0f) << "a scale that is not above 0 becomes 1";
}

TEST_F(ConsoleTest, CommandShadowsVariableShadowsAlias) {
  // The fixture has test-shadow as a command, a variable and an alias, and the command must win.
  EXPECT_EQ(Con_ExecuteLine("test-shadow", 0), 1);
  EXPECT_EQ(ranCommands, std::vector<std::string>{"test-shadow"});
  EXPECT_TRUE(TakeLines().empty());  // neither the variable nor the alias ran
}

TEST_F(ConsoleTest, ExecuteLineResultAndSilence) {
  // One failing command makes the result 0, yet the commands after it still run.
  EXPECT_EQ(Con_ExecuteLine("echo a; nosuch; echo b", 0), 0);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"a", "nosuch: no such command or variable.", "b"}));
  // The 1 silences the output; consoleSilent must be back at 0 afterwards so that later lines
  // print.
  EXPECT_EQ(Con_ExecuteLine("echo quiet", 1), 1);
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_EQ(consoleSilent, 0);
}

TEST_F(ConsoleTest, OverlongCommandIsRefusedNotCut) {
  // Cut at 255 characters this would read as con-alpha 5 and set the variable, so an unchanged 75
  // proves the refusal.
  std::string line = "con-alpha 5" + std::string(300, ' ') + "0";
  EXPECT_EQ(Con_ExecuteLine(line.c_str(), 0), 0);  // refused is not success
  EXPECT_EQ(conAlpha, 75);
  TakeLines();
  EXPECT_EQ(Con_ExecuteLine(("echo a; " + line + "; echo b").c_str(), 0), 0);
  // The refusal comes before a, which shows that the line is split and measured before its
  // commands run.
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Command too long (more than 255 characters); not run.", "a", "b"}));
  EXPECT_EQ(Con_ExecuteFormatted(0, "echo %s", std::string(5000, 'x').c_str()), 0);
}

TEST_F(ConsoleTest, TypedAccess) {
  plainByte = 200;
  EXPECT_EQ(Con_GetInt("test-byte"), 200);
  EXPECT_EQ(Con_GetByte("test-int"), 3);
  // Reading converts between byte and int but not to float or text: those give 0 and an empty text
  // for an int variable.
  EXPECT_EQ(Con_GetFloat("test-int"), 0.0f);
  EXPECT_STREQ(Con_GetString("test-int"), "");
  EXPECT_EQ(Con_GetInt("missing"), 0);
  // 0x1FF is 511; a byte keeps the low eight bits, 255.
  Con_SetInt("test-byte", 0x1FF);
  EXPECT_EQ(plainByte, 0xFF);
  Con_SetFloat("test-int", -2.9f);
  EXPECT_EQ(plainInt, -2);
  Con_SetInt("test-float", 7);
  EXPECT_EQ(plainFloat, 7.0f);
  Con_SetString("test-string", "one");
  Con_SetString("test-string", "two");  // the first copy is freed
  EXPECT_STREQ(Con_GetString("test-string"), "two");
  EXPECT_FATAL(Con_SetString("con-alpha", "x"), "Con_SetString: cvar is not of type char*.");
}

TEST_F(ConsoleTest, FloatTextTrimsZeros) {
  EXPECT_STREQ(Con_FloatText(0.6f), "0.6");
  EXPECT_STREQ(Con_FloatText(90.0f), "90");
  EXPECT_STREQ(Con_FloatText(0.0f), "0");
}

TEST_F(ConsoleTest, RegistrationMayMoveFoundRecord) {
  // Not to be dereferenced after the registrations below: the vector may move its records when it
  // grows, and sorting shifts them.
  Cvar* before = Con_FindVariable("con-alpha");
  ASSERT_NE(before, nullptr);
  for (int i = 0; i < 64; i++) {
    // Static because the registry keeps these addresses after the loop ends.
    static int storage[64];
    static char names[64][16];
    snprintf(names[i], sizeof names[i], "zz-%d", i);
    Cvar v{names[i], 0, CVT_INT, &storage[i], 0, 1, nullptr};
    Con_RegisterVariable(&v);
  }
  Cvar* after = Con_FindVariable("con-alpha");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->ptr, &conAlpha);  // same record content, wherever it lives now
}

TEST_F(ConsoleTest, KnownWordsLeaveHiddenOut) {
  std::vector<std::string> words;
  for (int i = 0; i < Con_KnownWordCount(); i++) words.push_back(Con_KnownWord(i));
  EXPECT_NE(std::find(words.begin(), words.end(), "con-alpha"), words.end());
  EXPECT_EQ(std::find(words.begin(), words.end(), "bgAlpha"), words.end());
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end(),
                             [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }));
}

TEST_F(ConsoleTest, OldNameSharesStorage) {
  Con_ExecuteLine("bgAlpha 40", 0);
  EXPECT_EQ(Con_GetInt("con-alpha"), 40);
}

TEST_F(ConsoleTest, SharedStringIsFreedOnceAtShutdown) {
  static char* shared = nullptr;
  static Cvar names[] = {{"OldName", CVF_NO_ARCHIVE | CVF_HIDE, CVT_CHARPTR, &shared, 0, 0, nullptr},
                         {"new-name", 0, CVT_CHARPTR, &shared, 0, 0, nullptr},
                         {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterVariables(names);
  // Setting the text by one name and then by the other leaves a single owned copy behind two
  // names, the case in which a free for each name would go wrong.
  Con_ExecuteLine("new-name first; OldName second", 0);
  EXPECT_STREQ(Con_GetString("new-name"), "second");
  Con_Shutdown();  // the sanitizer catches a second free
  EXPECT_EQ(shared, nullptr);
  // The registry is empty after the shutdown, so the console is brought up again before the test
  // ends.
  BW_InitConsole();
}

TEST_F(ConsoleTest, SecretsAreMaskedInEchoedLines) {
  char buf[256];
  EXPECT_STREQ(Con_MaskSecrets("echo a; test-secret \"pw\"; echo b", buf, sizeof buf),
               "echo a; test-secret ********; echo b");
  EXPECT_STREQ(Con_MaskSecrets("test-secret", buf, sizeof buf), "test-secret");
  // login has its argument hidden too, while an ordinary variable below keeps its own.
  EXPECT_STREQ(Con_MaskSecrets("login pw", buf, sizeof buf), "login ********");
  EXPECT_STREQ(Con_MaskSecrets("test-string pw", buf, sizeof buf), "test-string pw");
  Con_ExecuteLine("test-secret pw", 0);
  Con_ExecuteLine("test-secret", 0);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"test-secret = ********"});
}

}  // namespace

namespace {

// A line from a map, or from a file that a WAD stands in for, may not run the
// commands that write files or end the game: not directly, not through what
// it starts. The same command typed still runs.
TEST_F(ConsoleTest, ARestrictedLineRunsNoRestrictedCommand) {
  TempDir dir;
  std::string file = dir.file("more.cfg");
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // exec reads it.
  std::ofstream(file) << "test-shadow\n";
  Con_RestrictCommand("test-shadow");
  // Defined by the player without restriction, so running it from the map's line must carry that
  // line's restriction through the expansion.
  ASSERT_EQ(Con_ExecuteLine("alias w test-shadow", 0), 1);  // the player's own alias
  struct Case {
    const char* what;
    std::string line;
    int tics;
    int result;  // of the line itself: a command queued for later has not failed yet
  } cases[] = {
      {"directly", "test-shadow", 0, 0},
      {"through the player's alias", "w", 0, 0},
      {"later", "after 2 test-shadow", 2, 1},
      {"repeated", "repeat 2 1 test-shadow", 2, 1},
      {"from a file it executes", "exec " + file, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ranCommands.clear();
    std::string text;
    int result;
    {
      StdoutCapture log;
      result = Con_ExecuteLineFrom(c.line.c_str(), 1, "the map's line 7");
      // Delayed cases fail now, after the line itself has already returned 1; "repeat 2 1" is
      // given two tics for its runs.
      Tick(c.tics);
      text = log.Text();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(ranCommands.empty());
    EXPECT_NE(text.find("test-shadow: refused: the map's line 7 may not write files or end the game.\n"),
              std::string::npos);
  }
  ranCommands.clear();
  // The same alias typed by the player works: the restriction belongs to the line, not to the
  // alias.
  EXPECT_EQ(Con_ExecuteLine("w", 0), 1);
  EXPECT_EQ(ranCommands, std::vector<std::string>{"test-shadow"});
  EXPECT_EQ(Con_ExecuteLineFrom("echo fine", 0, "the map's line 7"), 1) << "other commands run";
  // Logged in to a server's remote console, a restricted line still runs
  // here: the server would take it as the logged-in user's.
  static std::vector<std::string> forwarded;
  forwarded.clear();
  // Being static, the vector needs no capture, so the lambda can serve as a plain function
  // pointer.
  Con_SetRemoteLinks({nullptr, [](const char* line, int) {
                        forwarded.push_back(line);
                        return 1;
                      }});
  Con_ExecuteLineFrom("test-shadow", 0, "the map's line 7");
  Con_ExecuteLine("echo typed", 0);
  // Unlinks the remote console, so that later lines run here again.
  Con_SetRemoteLinks({});
  EXPECT_EQ(forwarded, std::vector<std::string>{"echo typed"});
}

// Aliases and the controls that a restricted line would change run later
// as the player's own, without the restriction: a restricted line may not
// change them, and the player's stay as they were.
TEST_F(ConsoleTest, ARestrictedLineChangesNeitherTheControlsNorTheAliases) {
  Con_RestrictCommand("test-shadow");
  Con_RestrictControlCommand("bgturn");  // stands in for bind and its kin
  ASSERT_EQ(Con_ExecuteLine("alias w \"echo mine\"", 0), 1);
  const struct {
    const char* line;
    const char* refused;
  } cases[] = {
      {"alias w test-shadow", "alias"},
      {"alias fresh test-shadow", "alias"},
      {"alias w", "alias"},  // deleting it
      {"after 1 \"alias w test-shadow\"", "alias"},
      {"bgturn 5", "bgturn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string text;
    {
      StdoutCapture log;
      // Silent mode does not hide the refusal: the line runs with 1 and the message is still found
      // in the output.
      Con_ExecuteLineFrom(c.line, 1, "the map's line 7");
      // One tic lets the "after 1" case reach its alias command; the other lines have been refused
      // by then.
      Tick(1);
      text = log.Text();
    }
    EXPECT_NE(text.find(std::string(c.refused) + ": refused: the map's line 7 may not change the controls or the aliases.\n"),
              std::string::npos)
        << text;
    EXPECT_STREQ(Con_FindAlias("w"), "echo mine");
    EXPECT_EQ(Con_FindAlias("fresh"), nullptr);
  }
  EXPECT_EQ(Con_ExecuteLine("alias w \"echo other\"", 0), 1) << "the player's own lines still may";
  EXPECT_STREQ(Con_FindAlias("w"), "echo other");
}

// Aliases by the thousand are found ignoring case, listed in name order,
// deleted, and offered by completion.
TEST_F(ConsoleTest, ManyAliasesAreFoundListedAndCompleted) {
  // Adds in falling order, so the rising order found later comes from the container and not from
  // the order of adding.
  for (int i = 2999; i >= 0; i--) {
    char name[16];
    snprintf(name, sizeof name, "al%04d", i);
    Con_SetAlias(name, name);
  }
  // A null expansion deletes the alias, and each later name moves up one place.
  Con_SetAlias("al0005", nullptr);
  EXPECT_STREQ(Con_FindAlias("AL2999"), "al2999");
  EXPECT_EQ(Con_FindAlias("al0005"), nullptr);
  ASSERT_EQ(Con_AliasCount(), 3000);  // the fixture's own alias and 2999 of these
  EXPECT_STREQ(Con_AliasName(0), "al0000");
  // Index 5 holds al0006 because al0005 is gone; index 2999 is the last, test-shadow, which sorts
  // after all the al names.
  EXPECT_STREQ(Con_AliasName(5), "al0006");
  EXPECT_STREQ(Con_AliasName(2999), "test-shadow");
  bool offered = false;
  // Adding aliases marked the known words stale, so the first count rebuilds them.
  for (int i = 0; i < Con_KnownWordCount(); i++) offered |= !strcmp(Con_KnownWord(i), "al1234");
  EXPECT_TRUE(offered);
}

}  // namespace
