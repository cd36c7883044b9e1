// Scripted runs of the real program as a dedicated server: start-up, the
// console through the piped text console, the configuration file, the fatal
// path and the definition set.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "accept_support.h"

namespace {

std::string Vorn(const std::string& data) { return data + "/iwad/Vorn.wad"; }

// Runs the acceptance program with a terminal on its standard input and
// output; once the log shows the end of start-up, types the keys, one
// string at a time. Returns the exit code, or -1 when it had to be killed.
int RunOnTerminal(const TempDir& user, const std::string& iwad, const std::vector<std::string>& keys) {
  std::string program = std::string(ACCEPT_PROGRAM_DIR) + "/Kelvarne";
  std::string lib = std::string(KV_RUN_DIR) + "/qrKVOpenGL.so";
  std::vector<std::string> words = {program, "-dedicated", "-userdir", user.path(), "-gl", lib, "-iwad", iwad};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  auto start = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  auto drain = [&](double forSeconds) {  // the child must never block on a full terminal
    double until = seconds() + forSeconds;
    do {
      pollfd p{master, POLLIN, 0};
      char buf[4096];
      if (poll(&p, 1, 20) > 0 && read(master, buf, sizeof buf) <= 0) return;
    } while (seconds() < until);
  };
  while (seconds() < 20 && ReadTextFile(user.file("Kelvarne.out")).find("accept: post-init") == std::string::npos)
    drain(0.05);
  for (const std::string& k : keys) {
    if (write(master, k.data(), k.size()) != static_cast<ssize_t>(k.size())) break;
    drain(0.3);
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (seconds() > 30) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(master);
      return -1;
    }
    drain(0.05);
  }
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DedicatedRun, LogsTheStartUpInOrderPrintsHelloWritesTheConfigurationAndQuits) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.args = {"-command", "echo hello"};
  run.input = "quit!\n";
  ProgramResult r = RunKelvarne(user, Vorn(data), run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"Con_Init: Initializing the console.\n", "Z_Init: Init zone memory allocation daemon.\n",
                                 "Parsing configuration files.\n", "W_Init: Init WADfiles.\n",
                                 "W_AddFile: " + Vorn(data) + "\n", "Sys_Init: Setting up machine state.\n",
                                 "R_Init: Init the refresh daemon.\n", "Net_InitGame: Initializing game data.\n",
                                 "Con_StartupInit: Init startup screen.\n", "hello\n"}),
            "")
      << log;
  std::string config = ReadTextFile(user.file("Ostyl.cfg"));
  EXPECT_NE(config.find("/ Brimwold Engine 1.7.7\n"), std::string::npos) << config;
  EXPECT_NE(config.find("# CONSOLE VARIABLES"), std::string::npos) << config;
}

// Each script runs through the piped text console; the program quits a
// little later, so that delayed commands have their tics.
TEST(DedicatedRun, ConsoleScriptsGiveTheirOutput) {
  REQUIRE_GAME_DATA(data);
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> expected;  // in this order
    std::vector<std::string> absent;
  } cases[] = {
      {"alias with %1 and %0", "alias greet \"echo hi %1 all %0\"\ngreet bob x\n", {"\nhi\nbob\nall\nbob\nx\n"}, {}},
      {"variable out of range", "con-alpha 500\ncon-alpha\n", {"Error: 0 <= con-alpha <= 100\n", "con-alpha = 75\n"}, {}},
      {"after counts tics", "after 36 \"echo later\"\nafter 35 \"echo tick\"\nafter 34 \"echo before\"\necho now\n",
       {"now\n", "before\n", "tick\n", "later\n"}, {}},
      {"repeat", "repeat 3 2 \"echo again\"\nafter 20 \"echo done\"\n", {"again\nagain\nagain\n", "done\n"}, {"again\nagain\nagain\nagain\n"}},
      {"listvars and listcmds filters", "listvars con-a\nlistcmds lista\n",
       {"Console variables:\n  con-alpha = 75\n", "Console commands:\n  listaliases\n"}, {"con-alpha = 75\n  con-"}},
      {"the password is never shown", "server-password hunter2\nlistvars server-p\nserver-password\n",
       {"  server-password = ********\n", "server-password = ********\n"}, {"hunter2"}},
  };
  for (const Case& c : cases) {
    TempDir user;
    PrepareUserDir(user);
    KelvarneRun run;
    run.input = c.script + "after 60 \"quit!\"\n";
    ProgramResult r = RunKelvarne(user, Vorn(data), run);
    std::string log = ReadTextFile(user.file("Kelvarne.out"));
    ASSERT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.output;
    EXPECT_EQ(MissingInOrder(r.output, c.expected), "") << c.what << "\n" << r.output;
    for (const std::string& a : c.absent) {
      EXPECT_EQ(r.output.find(a), std::string::npos) << c.what << ": " << a;
      EXPECT_EQ(log.find(a), std::string::npos) << c.what << " (log): " << a;
      EXPECT_EQ(ReadTextFile(user.file("Accept.cfg")).find(a), std::string::npos) << c.what << " (config): " << a;
    }
  }
}

// Tab in the terminal console: an ambiguous prefix lists the words it could
// become, a unique one is completed and runs with Enter.
TEST(DedicatedRun, TerminalConsoleCompletesAPrefix) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user);
  int code = RunOnTerminal(user, Vorn(data), {"list\t", "\n", "listv\t", "\n", "quit!\n"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(MissingInOrder(log, {"Completions:\n  listaliases\n  listbindings\n  listcmds\n  listfiles\n  listvars\n",
                                 ">list\n", ">listvars \n", "Console variables:\n"}),
            "")
      << log;
}

// The configuration written at quit! comes back at the next start: a
// number, an alias, and a text holding a quote, a backslash and a line feed
// that must not become a command of its own.
TEST(DedicatedRun, ConfigurationRoundTripKeepsValuesAndRunsNothing) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user);
  // A line feed reaches a value only from the configuration file, where it
  // is written "\n" inside quotes.
  std::ofstream(user.file("Accept.cfg")) << "accept-text \"say \\\"hi\\\" C:\\\\dir\\necho INJECTED\"\n";
  KelvarneRun first;
  first.input = "con-alpha 42\nalias greet \"echo hello there\"\nquit!\n";
  ProgramResult r1 = RunKelvarne(user, Vorn(data), first);
  ASSERT_EQ(r1.exitCode, 0) << r1.output;
  std::string config = ReadTextFile(user.file("Accept.cfg"));
  EXPECT_NE(config.find("con-alpha 42\n"), std::string::npos) << config;
  EXPECT_EQ(config.find("\necho INJECTED"), std::string::npos) << "a line feed written as is:\n" << config;

  KelvarneRun second;
  second.input = "con-alpha\ngreet\naccept-text\nquit!\n";
  ProgramResult r2 = RunKelvarne(user, Vorn(data), second);
  ASSERT_EQ(r2.exitCode, 0) << r2.output;
  EXPECT_EQ(MissingInOrder(r2.output, {"con-alpha = 42\n", "hello\nthere\n",
                                       "accept-text = say \"hi\" C:\\dir\necho INJECTED\n"}),
            "")
      << r2.output;
  for (const std::string* out : {&r1.output, &r2.output})
    EXPECT_EQ(out->find("\nINJECTED\n"), std::string::npos) << "the text ran as a command:\n" << *out;
}

TEST(DedicatedRun, FatalErrorExitsWithOneLogsTheMessageAndKeepsTheConfiguration) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user);
  const std::string before = "# kept as it was\ncon-alpha 10\n";
  std::ofstream(user.file("Accept.cfg")) << before;
  KelvarneRun run;
  run.input = "con-alpha 42\nfail \"out of cheese\"\n";
  ProgramResult r = RunKelvarne(user, Vorn(data), run);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(ReadTextFile(user.file("Kelvarne.out")).find("fail: out of cheese"), std::string::npos);
  EXPECT_EQ(ReadTextFile(user.file("Accept.cfg")), before);
}

// The real game module starts with the whole definition set; -verbose
// lists the counts of the run-time tables, at least as many as the game's
// numbers need.
TEST(DedicatedRun, DefinitionSetLoadsAndItsTableCountsAreReported) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun run;
  run.realGame = true;
  run.args = {"-verbose"};
  run.input = "quit!\n";
  ProgramResult r = RunKelvarne(user, Vorn(data), run);
  ASSERT_FALSE(r.timedOut);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"Reading definition file: Defs\\Corva\\Corva.qed\n",
                                 "Reading definition file: Defs\\Ostyl\\KVObjects.qed\n",
                                 "Reading definition file: Defs\\Ostyl\\KVSprites.qed\n", " sprite names\n",
                                 "Sys_Init: Setting up machine state.\n"}),
            "")
      << log;
  struct {
    const char* table;
    int least;  // one past the highest number the game relies on
  } counts[] = {{"states", 896}, {"things", 144}, {"sound effects", 109}, {"songs", 68}, {"text strings", 334}};
  for (const auto& c : counts) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("\n *([0-9]+) " + std::string(c.table) + "\n"))) << c.table;
    EXPECT_GE(std::stoi(m[1]), c.least) << c.table;
  }
}

}  // namespace
